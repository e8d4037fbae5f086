// What the page's player does, handed to the game in the frame's platform phase (the same
// phase a runner script's commands run in), and written down as a runner script on request.
// Drive input counts only while the game shows its driving controls (DrivingControlsShown);
// when they go, whatever the page held is let go of.
//
//   auto& in = engine.AddSystem<PageInputs>(engine);
//   in.Queue(PressInput{"EngineBtn"});      // runs at the start of the next frame
//   in.script();                            // "at 1.5 press EngineBtn\n..." (docs/script.md)
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/web_protocol.h"
#include "core/engine.h"
#include "platform/physics/vehicle.h"

namespace ds::app {

class PageInputs final : public EngineSystem {
  public:
    /// `controlsShown` says whether the game shows its driving controls this frame.
    explicit PageInputs(Engine& engine,
                        std::function<bool(Engine&)> controlsShown = DrivingControlsShown)
        : engine_(engine), controlsShown_(std::move(controlsShown)) {}
    void Queue(const PageInput& in) { queued_.push_back(in); }
    void PlatformEvents() override;

    /// The inputs applied so far as a script that `drivingschool run --script` replays.
    const std::string& script() const { return script_; }
    /// The player ends the game (Ctrl-C at the server): the next frame quits, as the script's
    /// quit command would, so a replay ends where the game did.
    void QueueQuit() { quit_ = true; }

  private:
    void Apply(const PageInput& in);
    /// Hands the page's pedals and steering to the vehicle's controls, and records them.
    void Drive(const DriveInput& d);
    void Line(const std::string& command);

    Engine& engine_;
    std::vector<PageInput> queued_;
    std::string script_;
    double frameStart_ = 0;
    bool paused_ = false;  // as the page last said
    bool quit_ = false;
    VehicleInput recorded_{};  // the driving input the script holds now
    std::function<bool(Engine&)> controlsShown_;
    bool shown_ = false;  // the game shows its driving controls this frame
    bool held_ = false;   // the page holds a pedal or the steering
};

}  // namespace ds::app
