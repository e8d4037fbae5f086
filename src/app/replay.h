// `drivingschool play --replay FILE`: a recorded run (a `--record` file or any runner script)
// played again by the game itself, deterministically, for the page to watch, pause and
// restart from any moment (docs/web.md, Replays).
//
//   ReplayGame r(options, script);
//   r.Start(0, why);              // a fresh game, its script from the beginning
//   r.Step();                     // one frame, as `run --script` would play it
//   r.Start(12.5, why);           // again from the start, played unpaced to 12.5 s of game time
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "app/options.h"
#include "app/script.h"
#include "core/engine.h"

namespace ds::app {

class Game;
struct PlayHooks;

/// What the page may ask of a replay: {"t":"replay","action":"pause"|"play"|"restart","at":S}.
struct ReplayRequest {
    enum Action { Pause, Play, Restart } action = Play;
    double at = 0;  ///< Restart: game seconds to start watching from
};

/// Reads a replay request; false when `text` is not one (it may be another page message).
bool ParseReplayRequest(std::string_view text, ReplayRequest& out);

/// One replay's game, built afresh at each start exactly as `run --script` builds it: the
/// shared statics reset, the store empty (or a fresh copy of --data-dir), the --pref values
/// seeded, the trace (when asked for) rewritten from the beginning.
class ReplayGame {
  public:
    ReplayGame(RunOptions run, Script script);
    ~ReplayGame();
    ReplayGame(const ReplayGame&) = delete;
    ReplayGame& operator=(const ReplayGame&) = delete;

    /// Starts the game over and plays it, unpaced and unseen, up to game time `at`. False with
    /// the reason when it cannot start or its trace cannot be written.
    bool Start(double at, std::string& why);
    /// One frame of the fixed frame time; nothing once the game has ended.
    void Step();
    /// The game quit (a recording ends with the player's quit) or could not go on.
    bool ended() const;
    Engine& engine();
    /// Why writing the trace failed, or "".
    const std::string& traceError() const { return traceError_; }

  private:
    void Stop();
    RunOptions run_;
    Script script_;
    std::unique_ptr<Game> game_;
    std::FILE* trace_ = nullptr;
    std::string traceError_;
    std::filesystem::path dataCopy_;  // this start's copy of --data-dir
};

/// `play --replay`: serves the page as play does and shows the replay, its controls answered.
/// Exit status as RunPlay's; 2 also for a script that cannot be read.
int RunReplay(const PlayOptions& play, const PlayHooks& hooks);

}  // namespace ds::app
