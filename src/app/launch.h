// One launch of the game, as run, play, the soak, the run fuzzer and the benchmarks start it.
//
//   LaunchSetup s{GameOptionsFor(o)};     // then the caller's own changes to s.game
//   s.trace = file;                       // optional: the trace, a script, hooks
//   Launch l = PrepareLaunch(o, std::move(s));
//   if (l.game->refused()) ...;           // another game holds the store: nothing was set up
//   l.game->Boot();
//
// The order, once, for every caller: the game is made (its onEngine hook first), the --pref
// values are seeded, the trace writer, the script player and the autopilot join the frame,
// the device and ad network are set up, every shared static is put back as a fresh launch
// has it (core/statics.h), and then the run's level and vehicle are chosen.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/game.h"
#include "app/options.h"
#include "app/script.h"

namespace ds::app {

/// The game options a run's options give: content and data folders, the store, and the
/// gameplay scene --mode starts in. Scene replacements and ad closing are the caller's.
GameOptions GameOptionsFor(const RunOptions& o);

/// What a launch adds to the game beyond its options.
struct LaunchSetup {
    GameOptions game;
    std::FILE* trace = nullptr;         ///< where the trace goes; null: no trace
    std::string* traceError = nullptr;  ///< the trace writer reports a failed write here
    std::optional<Script> script;       ///< played by a ScriptPlayer when set
    /// Called with true before the --pref values are written and with false after: they are
    /// what an earlier run left behind, which a listener counting this run's writes skips.
    std::function<void(bool seeding)> onSeeding;
    /// Systems that sit either side of the autopilot in the frame (a bench's timers).
    std::function<void(Engine&)> beforeAutopilot, afterAutopilot;
};

struct Launch {
    std::unique_ptr<Game> game;      ///< never null
    ScriptPlayer* script = nullptr;  ///< the script's player, when the setup had a script
};

/// Makes the game and sets it up for `o` in the order above; a game whose store another game
/// holds (refused()) is returned as made, with nothing more done.
Launch PrepareLaunch(const RunOptions& o, LaunchSetup setup);

}  // namespace ds::app
