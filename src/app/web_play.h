// `drivingschool play`: the game at a fixed frame time paced to the clock, behind the page
// the executable serves (docs/web.md). The game waits while no page is connected.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "app/options.h"
#include "core/engine.h"

namespace ds::app {

struct PlayHooks {
    std::filesystem::path webRoot;  ///< the page's files; empty: DefaultWebDir()
    /// Polled once a frame: true ends the game (a signal, a test).
    std::function<bool()> stopRequested;
    /// Called with the page's address once the server listens.
    std::function<void(const std::string& url)> onListening;
    /// Called with the game's engine before anything runs on it.
    std::function<void(Engine&)> onEngine;
};

/// Where the build put the page: $DRIVINGSCHOOL_WEB, else the build tree's web/page folder.
std::filesystem::path DefaultWebDir();

/// Runs until the game quits or stopRequested says so. 0 done, 1 the page or the game cannot
/// start or the trace cannot be opened or written, 2 bad input (a scene file) or a --record file
/// that cannot be written, 3 another game runs on the data directory.
int RunPlay(const PlayOptions& play, const PlayHooks& hooks = {});

}  // namespace ds::app
