#include "app/web_play.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/game.h"
#include "app/inputs.h"
#include "app/launch.h"
#include "app/replay.h"
#include "app/runner.h"
#include "app/terminal.h"
#include "app/web_input.h"
#include "app/web_protocol.h"
#include "app/web_server.h"
#include "core/log.h"

namespace ds::app {

// The variable counts only when it is set and not empty; otherwise the folder compiled in as
// DS_WEB_DIR is used.
std::filesystem::path DefaultWebDir() {
    if (const char* w = std::getenv("DRIVINGSCHOOL_WEB"); w && *w) return w;
    return std::filesystem::path(DS_WEB_DIR);
}

namespace {

// The reason may quote a type name that ParsePageMessage cut at 40 bytes, which can split a UTF-8
// character. The replace handler substitutes the broken bytes, where the default strict one would
// throw out of the game loop.
std::string ErrorMessage(const std::string& why) {
    return nlohmann::json{{"t", "error"}, {"why", why}}.dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool PageBuilt(const std::filesystem::path& root) {
    if (std::filesystem::exists(root / "index.html") &&
        std::filesystem::exists(root / "three.module.js"))
        return true;
    std::fprintf(stderr,
                 "The page is not built in %s: run scripts/setup (it installs three.js) "
                 "and build again.\n",
                 root.string().c_str());
    return false;
}

// The player's inputs as a runner script, written as they come, so a game that is killed
// keeps what was played.
class Recorder {
  public:
    /// Opened before the game starts, so a path that cannot be written says so at once.
    bool Open(const std::string& path) {
        if (path.empty()) return true;
        path_ = path;
        out_.open(path, std::ios::binary | std::ios::trunc);
        out_ << "# recorded by drivingschool play; replay: drivingschool run --script FILE\n";
        out_.flush();
        if (out_) return true;
        std::fprintf(stderr, "--record: cannot write %s\n", ForTerminal(path).c_str());
        return false;
    }
    void Write(PageInputs& inputs) {
        if (!out_.is_open() || inputs.script().size() == written_) return;
        out_ << inputs.script().substr(written_);
        out_.flush();
        written_ = inputs.script().size();
    }
    /// False, with the reason written, when a write failed.
    bool Sound() const {
        if (!out_.is_open() || out_) return true;
        std::fprintf(stderr, "--record: writing %s failed\n", ForTerminal(path_).c_str());
        return false;
    }

  private:
    std::string path_;
    std::ofstream out_;
    std::size_t written_ = 0;  // bytes of the script written so far
};

// The server listening and the game booted: 0, else the exit status (the reason written).
int StartServing(Game& game, WebServer& server, const PlayOptions& po, const PlayHooks& hooks) {
    std::string why;
    if (game.refused()) return 3;
    if (!server.Start(why)) {
        std::fprintf(stderr, "%s\n", ForTerminal(why).c_str());
        return 1;
    }
    if (!game.Boot()) return 1;
    if (!game.storeWarning().empty()) std::fprintf(stderr, "%s\n", game.storeWarning().c_str());
    if (hooks.onListening) hooks.onListening(server.url());
    if (server.reachableFromNetwork()) {
        // To standard error: scripts/play opens every address it reads on the output.
        std::fprintf(stderr,
                     "play: the game is reachable from the network (--host %s): anyone "
                     "who can reach this machine and has an address below, with its "
                     "token, can drive it. It listens on:\n",
                     ForTerminal(po.host).c_str());
        for (const std::string& u : server.urls()) std::fprintf(stderr, "  %s\n", u.c_str());
    }
    return 0;
}

// The page's messages since the last frame, queued as inputs; a new page gets the whole scene.
void TakePageMessages(WebServer& server, SceneMirror& mirror, PageInputs& inputs) {
    server.Poll();
    if (server.TakeNewConnection()) server.Send(mirror.Snapshot());
    for (const std::string& m : server.TakeMessages()) {
        auto in = ParsePageMessage(m);
        if (auto* bad = std::get_if<std::string>(&in))
            server.Send(ErrorMessage(*bad));
        else
            inputs.Queue(std::get<PageInput>(std::move(in)));
    }
}

// Frames paced to the clock while a page is connected, until the game quits or the hooks ask
// it to stop.
void ServeFrames(Engine& e, WebServer& server, SceneMirror& mirror, PageInputs& inputs,
                 Recorder& record, double fps, const PlayHooks& hooks) {
    using Clock = std::chrono::steady_clock;
    const double dt = 1.0 / (fps > 0 ? fps : 60);
    const auto frame =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(dt));
    auto next = Clock::now();
    bool played = false;
    bool stopping = false;
    for (;;) {
        if (!stopping && hooks.stopRequested && hooks.stopRequested()) {
            if (!played) break;
            // One more frame, which quits as the game's own quit would.
            stopping = true;
            inputs.QueueQuit();
        }
        TakePageMessages(server, mirror, inputs);
        if (!server.connected() && !stopping) {
            // Nobody is looking: the game waits, so no one misses a moment of it.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            next = Clock::now();
            continue;
        }
        e.Step(dt);
        played = true;
        server.Send(mirror.Delta());
        record.Write(inputs);
        if (e.device().quitRequested()) {
            server.Send(R"({"t":"quit"})");
            for (int i = 0; i < 20; ++i) {
                server.Poll();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            break;
        }
        next += frame;
        const auto now = Clock::now();
        if (now > next + 15 * frame) next = now;  // far behind (a debugger): catch up
        std::this_thread::sleep_until(next);
    }
    record.Write(inputs);
}

}  // namespace

int RunPlay(const PlayOptions& po, const PlayHooks& hooks) {
    if (!po.replayPath.empty()) return RunReplay(po, hooks);
    const RunOptions& ro = po.run;
    const auto root = hooks.webRoot.empty() ? DefaultWebDir() : hooks.webRoot;
    if (!PageBuilt(root)) return 1;
    LaunchSetup setup{GameOptionsFor(ro)};
    // Checked as run checks them, before any file is opened or the game starts.
    {
        const auto lines =
            CheckSceneFiles(ro.scenes, setup.game.contentDir, setup.game.sceneReplacements);
        for (const auto& l : lines) std::fprintf(stderr, "%s\n", ForTerminal(l, 1000).c_str());
        if (!lines.empty()) return 2;
    }
    setup.game.adAutoCloseAfter = -1;  // a player is there to close full-screen ads
    setup.game.onEngine = hooks.onEngine;
    std::FILE* trace = nullptr;
    // As in run: a trace that cannot be opened or written is exit 1, not bad usage.
    if (ro.tracePath && !(trace = std::fopen(ro.tracePath->c_str(), "w"))) {
        std::fprintf(stderr, "--trace: cannot write %s: %s\n", ForTerminal(*ro.tracePath).c_str(),
                     std::strerror(errno));
        return 1;
    }
    Recorder record;
    if (!record.Open(po.recordPath)) {
        if (trace) std::fclose(trace);
        return 2;
    }
    std::string traceError;  // outlives the game, whose trace writer reports into it
    setup.trace = trace;
    setup.traceError = &traceError;
    int rc = 0;
    {
        Launch launch = PrepareLaunch(ro, std::move(setup));
        Game& game = *launch.game;
        Engine& e = game.engine();
        PageInputs& inputs = e.AddSystem<PageInputs>(e);
        SceneMirror mirror(e);
        WebServer server({po.host, static_cast<unsigned short>(po.port), root, MakeToken()});
        rc = StartServing(game, server, po, hooks);
        if (rc == 0) ServeFrames(e, server, mirror, inputs, record, ro.fps, hooks);
    }
    if (!record.Sound()) rc = 2;
    if (trace && std::fclose(trace) != 0 && traceError.empty()) traceError = "close failed";
    if (!traceError.empty()) {
        std::fprintf(stderr, "--trace: writing %s failed: %s\n", ForTerminal(*ro.tracePath).c_str(),
                     traceError.c_str());
        if (rc == 0) rc = 1;
    }
    return rc;
}

}  // namespace ds::app
