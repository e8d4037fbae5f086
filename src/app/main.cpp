// drivingschool: play (terminal), run (headless, deterministic), validate (scene data).
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <map>

#include "app/game.h"
#include "app/trace.h"
#include "app/web_play.h"
#include "core/events.h"
#include "core/log.h"
#include "scene/loader.h"
#include "scene/validate.h"

namespace {

volatile std::sig_atomic_t g_interrupted = 0;
void OnSignal(int) {
    g_interrupted = 1;
}

struct RunOptions {
    int frames = 600;
    double fps = 60;
    std::string tracePath;  // "-" for stdout, empty for none
    bool summary = true;
};

// Counts what a player would have noticed, for the readable summary.
struct Summary {
    std::map<std::string, int> byType;
    std::vector<std::string> scenes;
    std::vector<std::string> problems;
    ds::Subscription sub;
    void Watch(ds::Engine& engine) {
        sub = engine.events().Subscribe([this](const ds::Event& e) {
            ++byType[e.type];
            if (e.type == "scene") scenes.push_back(e.Str("name"));
            if (e.type == "log" && e.Str("level") != "info") problems.push_back(e.Str("text"));
        });
    }
};

int Run(const ds::app::GameOptions& gopts, const RunOptions& ro) {
    std::FILE* trace = nullptr;
    if (ro.tracePath == "-") {
        trace = stdout;
    } else if (!ro.tracePath.empty()) {
        trace = std::fopen(ro.tracePath.c_str(), "w");
        if (!trace) {
            std::fprintf(stderr, "cannot write the trace to %s\n", ro.tracePath.c_str());
            return 2;
        }
    }
    Summary summary;
    int rc = 0;
    {
        ds::app::GameOptions opts = gopts;
        opts.onEngine = [&summary](ds::Engine& e) { summary.Watch(e); };
        ds::app::Game game(opts);
        if (!game.storeWarning().empty()) std::fprintf(stderr, "%s\n", game.storeWarning().c_str());
        ds::Engine& e = game.engine();
        if (trace) e.AddSystem<ds::app::TraceWriter>(e, trace);
        if (!game.Boot()) rc = 1;
        const double dt = 1.0 / (ro.fps > 0 ? ro.fps : 60);
        for (int f = 0; rc == 0 && f < ro.frames && !g_interrupted && !e.device().quitRequested();
             ++f)
            e.Step(dt);
        if (ro.summary) {
            std::FILE* out = trace == stdout ? stderr : stdout;
            std::fprintf(out, "Ran %llu frames (%.1f s of game time).\n",
                         static_cast<unsigned long long>(e.frameCount()), e.time());
            std::string path;
            for (const auto& s : summary.scenes) path += (path.empty() ? "" : " -> ") + s;
            std::fprintf(out, "Scenes: %s\n", path.empty() ? "(none)" : path.c_str());
            std::fprintf(out, "Events:");
            for (const auto& [type, n] : summary.byType)
                std::fprintf(out, " %s=%d", type.c_str(), n);
            std::fprintf(out, "\n");
            for (const auto& p : summary.problems) std::fprintf(out, "  ! %s\n", p.c_str());
        }
    }
    if (trace && trace != stdout) std::fclose(trace);
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    CLI::App cli{"Driving School: a driving-test and car-parking game"};
    ds::app::GameOptions gopts;
    gopts.contentDir = ds::app::DefaultContentDir();
    std::string dataDir, contentDir;
    cli.add_option("--data-dir", dataDir, "where progress is saved");
    cli.add_option("--content", contentDir, "the game's content folder (scenes, prefabs)");

    RunOptions ro;
    auto* run = cli.add_subcommand("run", "play headless and deterministic at a fixed frame rate");
    run->add_option("--frames", ro.frames, "frames to run")->check(CLI::NonNegativeNumber);
    run->add_option("--fps", ro.fps, "fixed frame rate")->check(CLI::Range(1.0, 1000.0));
    run->add_option("--trace", ro.tracePath,
                    "write the JSON-lines trace to this file (- for stdout)");
    bool memory = false;
    run->add_flag("--in-memory", memory, "keep no progress between runs");

    ds::app::PlayOptions po;
    auto* play = cli.add_subcommand("play", "play in the browser: serves the game's page");
    play->add_option("--port", po.port, "port to serve the page on (0: any free port)");
    play->add_option("--host", po.host,
                     "address to listen on (0.0.0.0 to play from a phone on this network)");
    play->add_option("--record", po.recordPath,
                     "write the player's inputs as a script for run --script");
    play->add_option("--trace", po.tracePath, "write the JSON-lines trace to this file");
    play->add_flag("--in-memory", memory, "keep no progress between runs");

    std::vector<std::string> files;
    auto* validate = cli.add_subcommand("validate", "check scene files and print every fault");
    validate->add_option("files", files, "scene files (default: every scene of the build list)");

    CLI11_PARSE(cli, argc, argv);
    if (!dataDir.empty()) gopts.dataDir = dataDir;
    if (!contentDir.empty()) gopts.contentDir = contentDir;
    gopts.inMemoryStore = memory;

    if (*validate) {
        if (files.empty())
            for (const auto& entry : ds::ReadBuildList(gopts.contentDir / "scenes"))
                files.push_back(entry.file.string());
        ds::ComponentRegistry registry;
        ds::app::RegisterAllComponents(registry);
        return ds::ValidateFiles(files, std::cout, registry);
    }
    if (*play || (!*run && isatty(STDIN_FILENO))) {
        po.stopRequested = [] { return g_interrupted != 0; };
        po.onListening = [](const std::string& url) {
            std::printf("Driving School is on %s\nOpen it in a browser; Ctrl-C ends the game.\n",
                        url.c_str());
            std::fflush(stdout);
        };
        return ds::app::RunPlay(gopts, po);
    }
    if (!*run) {
        std::printf("Not a terminal: running the headless game for 10 seconds.\n\n");
    }
    return Run(gopts, ro);
}
