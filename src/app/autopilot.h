// The autopilot: drives the active level's route (LevelRoute) with the real vehicle and the
// level's own controls, as a player would.
//
// It presses the buttons a player presses (engine start, seatbelt, indicators, gears) through
// their bindings and moves the driving input like hands on a wheel. It reads the rule zones
// from the scene by their tags:
//  - careful obeys every rule: the indicator before an indicator zone, a full stop in stop-line
//    and yield zones and at crossings until a second past the rule's check (Gameplay's rule
//    timings), waiting before a red signal until it changes, stopping for pedestrians and
//    traffic ahead, under 80 km/h at the finish;
//  - reckless drives the same route breaking them on purpose: no indicators, no stops, the red
//    signal run, and flat out at the finish.
#pragma once

#include <memory>
#include <string>

#include "core/engine.h"

namespace ds::app {

class Autopilot final : public EngineSystem {
  public:
    enum class Style { Careful, Reckless };
    Autopilot(Engine& engine, Style style);
    ~Autopilot() override;
    void PlatformEvents() override;
    /// Everything it knew of the old scene (route, car, zones, buttons) is forgotten: a level
    /// restarted under the same name is a new scene.
    void SceneUnloading() override;

    /// The route's last step has been reached and the vehicle is at rest there.
    bool arrived() const;

  private:
    struct State;
    Engine& engine_;
    Style style_;
    std::unique_ptr<State> s_;
};

}  // namespace ds::app
