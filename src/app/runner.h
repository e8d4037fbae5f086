// `drivingschool run`: the game headless at a fixed frame rate, driven by a script, the
// autopilot or both, with a JSON-lines trace or a readable summary at the end.
#pragma once

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "app/options.h"
#include "core/engine.h"

namespace ds::app {

/// Set by the signal handlers: SIGINT or SIGTERM ends the run after the current frame.
extern volatile std::sig_atomic_t gStopSignal;

/// Where the run writes: the summary and messages for the player.
struct RunOutput {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    /// Called with the game's engine before anything runs on it (tests listen here).
    std::function<void(Engine&)> onEngine;
};

/// Runs the game as `o` says. Exit status: 0 done, 1 the game could not start, the level asked
/// for did not load (the run ends then, with the reason) or its trace could not be opened or
/// written, 2 bad input (script, scene files), 3 another game is running on the data directory,
/// 4 the careful autopilot did not complete the level without a fine, 128 + signal when stopped.
int RunGame(const RunOptions& o, RunOutput io = {});

/// `drivingschool validate`: checks the files given, or the build list and every scene it
/// names; prints each fault as "file:/pointer: message". 0 when all is sound, else 1.
int RunValidate(const ValidateOptions& v, std::ostream& out);

}  // namespace ds::app
