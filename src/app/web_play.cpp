#include "app/web_play.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/game.h"
#include "app/inputs.h"
#include "app/replay.h"
#include "app/runner.h"
#include "app/terminal.h"
#include "app/trace.h"
#include "app/web_input.h"
#include "app/web_protocol.h"
#include "app/web_server.h"
#include "core/log.h"
#include "garage/garage.h"
#include "level/gamemanager.h"
#include "menus/level.h"

namespace ds::app {

std::filesystem::path DefaultWebDir() {
    if (const char* w = std::getenv("DRIVINGSCHOOL_WEB"); w && *w) return w;
    return std::filesystem::path(DS_WEB_DIR);
}

namespace {

std::string ErrorMessage(const std::string& why) {
    return nlohmann::json{{"t", "error"}, {"why", why}}.dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

int RunPlay(const PlayOptions& po, const PlayHooks& hooks) {
    if (!po.replayPath.empty()) return RunReplay(po, hooks);
    const RunOptions& ro = po.run;
    const auto root = hooks.webRoot.empty() ? DefaultWebDir() : hooks.webRoot;
    if (!std::filesystem::exists(root / "index.html") ||
        !std::filesystem::exists(root / "three.module.js")) {
        std::fprintf(stderr,
                     "The page is not built in %s: run scripts/setup (it installs three.js) "
                     "and build again.\n",
                     root.string().c_str());
        return 1;
    }
    const std::filesystem::path content =
        ro.contentDir.empty() ? DefaultContentDir() : std::filesystem::path(ro.contentDir);
    // Checked as run checks them, before any file is opened or the game starts.
    std::map<std::string, std::filesystem::path> replacements;
    {
        const auto lines = CheckSceneFiles(ro.scenes, content, replacements);
        for (const auto& l : lines) std::fprintf(stderr, "%s\n", ForTerminal(l, 1000).c_str());
        if (!lines.empty()) return 2;
    }
    std::FILE* trace = nullptr;
    // As in run: a trace that cannot be opened or written is exit 1, not bad usage.
    if (ro.tracePath && !(trace = std::fopen(ro.tracePath->c_str(), "w"))) {
        std::fprintf(stderr, "--trace: cannot write %s: %s\n", ForTerminal(*ro.tracePath).c_str(),
                     std::strerror(errno));
        return 1;
    }
    // Opened before the game starts, so a path that cannot be written says so at once; lines
    // are written as they come, so a game that is killed keeps what was played.
    std::ofstream record;
    if (!po.recordPath.empty()) {
        record.open(po.recordPath, std::ios::binary | std::ios::trunc);
        record << "# recorded by drivingschool play; replay: drivingschool run --script FILE\n";
        record.flush();
        if (!record) {
            std::fprintf(stderr, "--record: cannot write %s\n", ForTerminal(po.recordPath).c_str());
            if (trace) std::fclose(trace);
            return 2;
        }
    }
    std::size_t recorded = 0;  // bytes of the script written so far
    auto writeRecord = [&](PageInputs& inputs) {
        if (!record.is_open() || inputs.script().size() == recorded) return;
        record << inputs.script().substr(recorded);
        record.flush();
        recorded = inputs.script().size();
    };
    std::string traceError;  // outlives the game, whose trace writer reports into it
    int rc = 0;
    {
        GameOptions opts;
        opts.contentDir = content;
        opts.dataDir = ro.dataDir;
        opts.inMemoryStore = ro.inMemory;
        opts.adAutoCloseAfter = -1;  // a player is there to close full-screen ads
        opts.sceneAfterBoot = ro.mode == GameMode::Drive  ? "GamePlay"
                              : ro.mode == GameMode::Park ? "ParkingGamePlay"
                                                          : "";
        opts.onEngine = hooks.onEngine;
        opts.sceneReplacements = std::move(replacements);
        Game game(opts);
        Engine& e = game.engine();
        // Seeded before the trace starts: what an earlier game left, not a write of this one.
        SeedPrefs(e.prefs(), ro.prefs);
        ConfigureDevice(e, ro);
        if (ro.mode == GameMode::Drive) Level::Levelno = ro.level;
        if (ro.mode == GameMode::Park) Level1::Levelno = ro.level;
        Garage::CarIndex = ro.vehicle;
        if (trace) e.AddSystem<TraceWriter>(e, trace, &traceError);
        PageInputs& inputs = e.AddSystem<PageInputs>(e);
        SceneMirror mirror(e);

        WebServer server({po.host, static_cast<unsigned short>(po.port), root, MakeToken()});
        std::string why;
        if (game.refused()) {
            rc = 3;
        } else if (!server.Start(why)) {
            std::fprintf(stderr, "%s\n", ForTerminal(why).c_str());
            rc = 1;
        } else if (!game.Boot()) {
            rc = 1;
        } else {
            if (!game.storeWarning().empty())
                std::fprintf(stderr, "%s\n", game.storeWarning().c_str());
            if (hooks.onListening) hooks.onListening(server.url());
            if (server.reachableFromNetwork()) {
                // To standard error: scripts/play opens every address it reads on the output.
                std::fprintf(stderr,
                             "play: the game is reachable from the network (--host %s): anyone "
                             "who can reach this machine and has an address below, with its "
                             "token, can drive it. It listens on:\n",
                             ForTerminal(po.host).c_str());
                for (const std::string& u : server.urls())
                    std::fprintf(stderr, "  %s\n", u.c_str());
            }
            using Clock = std::chrono::steady_clock;
            const double dt = 1.0 / (ro.fps > 0 ? ro.fps : 60);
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
                server.Poll();
                if (server.TakeNewConnection()) server.Send(mirror.Snapshot());
                for (const std::string& m : server.TakeMessages()) {
                    auto in = ParsePageMessage(m);
                    if (auto* bad = std::get_if<std::string>(&in))
                        server.Send(ErrorMessage(*bad));
                    else
                        inputs.Queue(std::get<PageInput>(std::move(in)));
                }
                if (!server.connected() && !stopping) {
                    // Nobody is looking: the game waits, so no one misses a moment of it.
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    next = Clock::now();
                    continue;
                }
                e.Step(dt);
                played = true;
                server.Send(mirror.Delta());
                writeRecord(inputs);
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
            writeRecord(inputs);
        }
    }
    if (record.is_open() && !record) {
        std::fprintf(stderr, "--record: writing %s failed\n", ForTerminal(po.recordPath).c_str());
        rc = 2;
    }
    if (trace && std::fclose(trace) != 0 && traceError.empty()) traceError = "close failed";
    if (!traceError.empty()) {
        std::fprintf(stderr, "--trace: writing %s failed: %s\n", ForTerminal(*ro.tracePath).c_str(),
                     traceError.c_str());
        if (rc == 0) rc = 1;
    }
    return rc;
}

}  // namespace ds::app
