// `drivingschool play`: the game at a fixed frame time paced to the clock, behind the page
// the executable serves (docs/web.md). The game waits while no page is connected.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "app/game.h"

namespace ds::app {

struct PlayOptions {
    std::string host = "127.0.0.1";  ///< --host: 0.0.0.0 to reach it from a phone
    unsigned short port = 8080;      ///< --port; 0: any free port
    std::string recordPath;          ///< --record: the player's inputs as a runner script
    std::string tracePath;           ///< --trace: the JSON-lines trace as `run` writes it
    double fps = 60;                 ///< fixed frame rate
    std::filesystem::path webRoot;   ///< the page's files; empty: DefaultWebDir()
    /// Polled once a frame: true ends the game (a signal, a test).
    std::function<bool()> stopRequested;
    /// Called with the page's address once the server listens.
    std::function<void(const std::string& url)> onListening;
};

/// Where the build put the page: $DRIVINGSCHOOL_WEB, else the build tree's web/ folder.
std::filesystem::path DefaultWebDir();

/// Runs until the game quits or stopRequested says so. 0 done, 1 cannot serve or start.
int RunPlay(const GameOptions& game, const PlayOptions& play);

}  // namespace ds::app
