// What the page's player does, handed to the game in the frame's platform phase (the same
// phase a runner script's commands run in), and written down as a runner script on request.
//
//   auto& in = engine.AddSystem<PageInputs>(engine);
//   in.Queue(PressInput{"EngineBtn"});      // runs at the start of the next frame
//   in.script();                            // "at 1.5 press EngineBtn\n..." (docs/script.md)
#pragma once

#include <string>
#include <vector>

#include "app/web_protocol.h"
#include "core/engine.h"
#include "platform/physics/vehicle.h"

namespace ds::app {

class PageInputs final : public EngineSystem {
  public:
    explicit PageInputs(Engine& engine) : engine_(engine) {}
    void Queue(const PageInput& in) { queued_.push_back(in); }
    void PlatformEvents() override;

    /// The inputs applied so far as a script that `drivingschool run --script` replays.
    const std::string& script() const { return script_; }
    /// The player ends the game (Ctrl-C at the server): the next frame quits, as the script's
    /// quit command would, so a replay ends where the game did.
    void QueueQuit() { quit_ = true; }

  private:
    void Apply(const PageInput& in);
    void Line(const std::string& command);

    Engine& engine_;
    std::vector<PageInput> queued_;
    std::string script_;
    double frameStart_ = 0;
    bool paused_ = false;  // as the page last said
    bool quit_ = false;
    VehicleInput recorded_{};  // the driving input the script holds now
};

}  // namespace ds::app
