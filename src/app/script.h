// The runner's script: timed commands that play the game as a player would.
//
//   # comments and blank lines are skipped
//   at 0.5  press EngineBtn
//   at 2    input throttle 1
//   at 9.25 teleport-to-tag stoplz 0
//
// Times are game seconds since the run began; commands due in a frame run, in file order, in
// that frame's platform phase (before the fixed steps). docs/script.md lists every command.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/engine.h"
#include "core/math.h"

namespace ds::app {

struct ScriptCommand {
    enum Kind {
        Press,          // press <object-name>
        Release,        // release <object-name>
        Call,           // call <Component>.<operation> [argument]
        Input,          // input throttle|brake|steer|handbrake <value>
        Teleport,       // teleport <x> <y> <z> [yaw]
        TeleportTo,     // teleport-to <object-name>
        TeleportToTag,  // teleport-to-tag <tag> [k]
        Background,
        Return,
        Slider,  // slider <object-name> <value>
        Type,    // type <object-name> "<text>"
        CloseAd,
        WatchAd,
        Quit,
    };
    double at = 0;
    Kind kind = Quit;
    int line = 0;
    std::string text;                // the command as written, after "at <t>"
    std::string target;              // object name, component type, tag, or input axis
    std::string op;                  // Call: operation
    std::optional<std::string> arg;  // Call: its argument; Type: the text
    float value = 0;                 // Input
    Vec3 position{};                 // Teleport
    std::optional<float> yaw;
    int index = 0;  // TeleportToTag: k
};

struct Script {
    std::vector<ScriptCommand> commands;  // sorted by time, file order kept among equals
};

/// Parses a whole script. On faults, every bad line as "file:line: message" and no script.
std::variant<Script, std::vector<std::string>> ParseScript(std::string_view text,
                                                           std::string_view file);

/// Runs a script's commands when they are due. Faults at run time (no such object, an
/// operation that does not fit) are logged errors; the run goes on.
class ScriptPlayer final : public EngineSystem {
  public:
    ScriptPlayer(Engine& engine, Script script);
    void PlatformEvents() override;
    /// No command is left to run.
    bool finished() const { return next_ >= script_.commands.size(); }

    /// Runs one command now (also used by the autopilot for its button presses).
    static void Execute(Engine& engine, const ScriptCommand& c);

  private:
    Engine& engine_;
    Script script_;
    std::size_t next_ = 0;
};

}  // namespace ds::app
