/*
 * Plays a recorded script back through a real game while a web page watches. RunReplay checks the
 * page, script and scene files, starts the server and one ReplayGame, then loops: poll the server,
 * answer page requests, step one frame, send the scene's changes, sleep until the next frame is
 * due. ReplayGame builds a new game for each start, so a restart means running again from frame
 * zero, and going to a later moment means stepping there without pacing. The engine therefore
 * changes with each start, and whatever refers to it must be dropped before Start and made again
 * after.
 */
#include "app/replay.h"

#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <system_error>
#include <thread>

#include "app/game.h"
#include "app/inputs.h"
#include "app/launch.h"
#include "app/runner.h"
#include "app/terminal.h"
#include "app/trace.h"
#include "app/web_play.h"
#include "app/web_protocol.h"
#include "app/web_server.h"

namespace ds::app {

// Parsing runs without exceptions: malformed text gives a discarded value, which fails the object
// test like an array or a number would. On false, out may already hold a Restart, because "at" is
// checked after the action is stored, so callers must look at it only on true.
bool ParseReplayRequest(std::string_view text, ReplayRequest& out) {
    if (text.size() > kMaxPageMessage) return false;
    const auto j = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (!j.is_object()) return false;
    const auto t = j.find("t"), action = j.find("action");
    if (t == j.end() || *t != "replay" || action == j.end() || !action->is_string()) return false;
    if (*action == "pause") {
        out = {ReplayRequest::Pause, 0};
    } else if (*action == "play") {
        out = {ReplayRequest::Play, 0};
    } else if (*action == "restart") {
        out = {ReplayRequest::Restart, 0};
        // "at" is optional and a restart without it begins at 0; when present it must be a number
        // from 0 to 1e7.
        if (auto at = j.find("at"); at != j.end()) {
            if (!at->is_number()) return false;
            const double s = at->get<double>();
            if (!std::isfinite(s) || s < 0 || s > 1e7) return false;
            out.at = s;
        }
    } else {
        return false;
    }
    return true;
}

ReplayGame::ReplayGame(RunOptions run, Script script)
    : run_(std::move(run)), script_(std::move(script)) {}

ReplayGame::~ReplayGame() {
    Stop();
}

// Can be called repeatedly, since each part is cleared once released. The game goes first because
// it still writes to the trace and its store lives in the copied directory; only then is the file
// closed and the copy deleted. An earlier write error is kept over one from closing.
void ReplayGame::Stop() {
    game_.reset();  // its shutdown's events go to the trace, as run's do
    if (trace_ && std::fclose(trace_) != 0 && traceError_.empty())
        traceError_ = std::strerror(errno);
    trace_ = nullptr;
    if (!dataCopy_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dataCopy_, ec);
        dataCopy_.clear();
    }
}

// A false return may leave a trace, a directory copy or a refused game behind; the next Start or
// the destructor releases them through Stop.
bool ReplayGame::Start(double at, std::string& why) {
    Stop();
    GameOptions g = GameOptionsFor(run_);
    // Each start must find the store as the first did: never the directory itself, which the
    // replay would write to, but a fresh copy of it (or nothing, in memory).
    g.inMemoryStore = run_.inMemory || run_.dataDir.empty();
    g.dataDir.clear();
    if (!g.inMemoryStore) {
        std::error_code ec;
        // The path is stored before copying begins, so that Stop also removes a copy that failed
        // halfway.
        dataCopy_ = std::filesystem::temp_directory_path(ec) /
                    fmt::format("drivingschool-replay-{}", MakeToken().substr(0, 12));
        std::filesystem::copy(run_.dataDir, dataCopy_, std::filesystem::copy_options::recursive,
                              ec);
        if (ec) {
            why = fmt::format("cannot copy --data-dir {}: {}", ForTerminal(run_.dataDir),
                              ec.message());
            return false;
        }
        g.dataDir = dataCopy_;
    }
    if (!run_.scenes.empty()) {
        // Checked again at each start, since the files may have changed since the last one; why
        // holds a single message, so just the first fault is passed on.
        const auto lines = CheckSceneFiles(run_.scenes, g.contentDir, g.sceneReplacements);
        if (!lines.empty()) {
            why = lines.front();
            return false;
        }
    }
    g.adAutoCloseAfter = -1;  // the script closes ads, as the player it stands for did
    if (run_.tracePath && !(trace_ = std::fopen(run_.tracePath->c_str(), "w"))) {
        why = fmt::format("--trace: cannot write {}: {}", ForTerminal(*run_.tracePath),
                          std::strerror(errno));
        return false;
    }
    // Through run's own launch, so that the replay's trace is run --script's.
    LaunchSetup setup{std::move(g)};
    setup.trace = trace_;
    setup.traceError = &traceError_;
    // Copied, not moved: the next start needs the script whole again.
    setup.script = script_;
    game_ = PrepareLaunch(run_, std::move(setup)).game;
    Engine& e = game_->engine();
    if (game_->refused()) {
        why = "another game runs on the data directory";
        return false;
    }
    if (!game_->Boot()) {
        why = "the game could not start";
        return false;
    }
    while (!ended() && e.time() + 1e-9 < at) Step();
    return true;
}

void ReplayGame::Step() {
    if (!ended()) game_->engine().Step(1.0 / run_.fps);
}

bool ReplayGame::ended() const {
    return !game_ || game_->engine().device().quitRequested();
}

// Needs a game from an earlier Start; the reference is dead once Start or the destructor runs.
Engine& ReplayGame::engine() {
    return game_->engine();
}

namespace {

std::string ReplayState(const char* state, double time) {
    return fmt::format(R"({{"t":"replay","state":"{}","time":{:.3f}}})", state, time);
}

}  // namespace

int RunReplay(const PlayOptions& po, const PlayHooks& hooks) {
    const auto root = hooks.webRoot.empty() ? DefaultWebDir() : hooks.webRoot;
    if (!std::filesystem::exists(root / "index.html")) {
        std::fprintf(stderr, "The page is not built in %s: run scripts/setup and build again.\n",
                     root.string().c_str());
        return 1;
    }
    auto parsed = ReadScriptFile(po.replayPath, "--replay");
    if (auto* faults = std::get_if<std::vector<std::string>>(&parsed)) {
        for (const auto& f : *faults) std::fprintf(stderr, "%s\n", ForTerminal(f).c_str());
        return 2;
    }
    {
        // Scenes of one's own are checked before anything is served, as play checks them.
        std::map<std::string, std::filesystem::path> replacements;
        // These replacements serve the check alone; Start fills its own. Faults found here give
        // status 2, whereas a failing Start gives 1.
        const auto content = po.run.contentDir.empty() ? DefaultContentDir()
                                                       : std::filesystem::path(po.run.contentDir);
        const auto lines = CheckSceneFiles(po.run.scenes, content, replacements);
        for (const auto& l : lines) std::fprintf(stderr, "%s\n", ForTerminal(l, 1000).c_str());
        if (!lines.empty()) return 2;
    }
    ReplayGame replay(po.run, std::move(std::get<Script>(parsed)));
    WebServer server({po.host, static_cast<unsigned short>(po.port), root, MakeToken()});
    std::string why;
    // The server comes first: if it cannot start, the game is never built and an existing trace
    // file is not overwritten.
    if (!server.Start(why) || !replay.Start(0, why)) {
        std::fprintf(stderr, "%s\n", ForTerminal(why).c_str());
        return 1;
    }
    if (hooks.onListening) hooks.onListening(server.url());
    // The mirror belongs to one start's engine; made after the unseen part, whose events the
    // page is not sent (it would play their sounds at once).
    auto mirror = std::make_unique<SceneMirror>(replay.engine());
    bool paused = false, ended = false;
    auto state = [&] {
        return ReplayState(ended ? "ended" : paused ? "paused" : "playing", replay.engine().time());
    };

    using Clock = std::chrono::steady_clock;
    const double dt = 1.0 / po.run.fps;
    const auto frame =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(dt));
    auto next = Clock::now();
    int rc = 0;
    while (!(hooks.stopRequested && hooks.stopRequested())) {
        server.Poll();
        if (server.TakeNewConnection()) {
            server.Send(mirror->Snapshot());
            server.Send(state());
        }
        for (const std::string& m : server.TakeMessages()) {
            // A replay plays what was recorded: the page's own input would change it.
            ReplayRequest r;
            if (!ParseReplayRequest(m, r)) continue;
            if (r.action == ReplayRequest::Restart) {
                // Start destroys the engine this mirror was made from, so the mirror has to go
                // first.
                mirror.reset();
                if (!replay.Start(r.at, why)) {
                    std::fprintf(stderr, "%s\n", ForTerminal(why).c_str());
                    rc = 1;
                    break;
                }
                mirror = std::make_unique<SceneMirror>(replay.engine());
                server.Send(mirror->Snapshot());
                ended = paused = false;  // a restart is to be watched
            } else {
                // Play does not clear ended; after the end, a restart is what sets the replay
                // moving again.
                paused = r.action == ReplayRequest::Pause;
            }
            server.Send(state());
        }
        // The break above leaves just the message loop. The mirror is null after a failed restart,
        // so the frame code below must not be reached.
        if (rc) break;
        // With no page connected the replay waits, so nothing is missed. Moving next to now keeps
        // the waiting time from being caught up in a burst afterwards.
        if (!server.connected() || paused || ended) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            next = Clock::now();
            continue;
        }
        replay.Step();
        server.Send(mirror->Delta());
        if (replay.ended()) {
            // The end of the recording: the page may watch it again.
            ended = true;
            server.Send(state());
        }
        next += frame;
        const auto now = Clock::now();
        // Small delays are made up because next advances by whole frames; beyond 15 frames behind,
        // 250 ms at 60 fps, the backlog is dropped.
        if (now > next + 15 * frame) next = now;
        std::this_thread::sleep_until(next);
    }
    mirror.reset();
    server.Send(R"({"t":"quit"})");
    // Polls for about 100 ms more so that the quit message can reach the page before the server
    // goes.
    for (int i = 0; i < 20; ++i) {
        server.Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!replay.traceError().empty()) {
        std::fprintf(stderr, "--trace: writing failed: %s\n", replay.traceError().c_str());
        if (rc == 0) rc = 1;
    }
    return rc;
}

}  // namespace ds::app
