// The browser front-end's cost against the frame it mirrors: the shipped driving-test level,
// and a car driving circles on a small level (tests/web/scenes/gameplay.json) with N extra still
// objects, the game's frame alone (each a static box collider, as scenery is) against the frame
// plus the delta the server sends for it. Goal: the delta adds at most 10 %. Bytes per delta are
// reported as a counter. The delta alone is also timed (goal: 10 us at 10^5 still objects),
// against the mirror that compares every object every frame.
#include <benchmark/benchmark.h>

#include "../ratio_reporter.h"
#include "app/game.h"
#include "app/launch.h"
#include "app/web_protocol.h"
#include "core/log.h"
#include "platform/physics/physics.h"
#include "platform/physics/vehicle.h"
#include "platform/widgets/ui.h"

namespace {

using namespace ds;

struct Driving {
    LogCapture quiet;
    std::unique_ptr<app::Game> game;
    std::unique_ptr<app::SceneMirror> mirror;
    Engine* e = nullptr;

    // stillObjects < 0: the shipped level as it is, driven past its cut scene and checks.
    explicit Driving(int stillObjects,
                     app::SceneMirror::Follow follow = app::SceneMirror::Follow::Changes) {
        app::RunOptions r;
        r.mode = app::GameMode::Drive;
        r.inMemory = true;
        app::LaunchSetup setup{app::GameOptionsFor(r)};
        if (stillObjects >= 0)
            setup.game.sceneReplacements["GamePlay"] =
                std::filesystem::path(DS_SOURCE_DIR) / "tests/web/scenes/gameplay.json";
        game = app::PrepareLaunch(r, std::move(setup)).game;
        e = &game->engine();
        game->Boot();
        for (int i = 0; i < 600 && e->activeSceneName() != "GamePlay"; ++i) e->Step(1.0 / 60);
        if (stillObjects < 0) {
            // As a player starts the level; a button the content lacks is only a log line.
            for (const char* b : {"skipbtn", "EngineBtn", "SeatbeltBtn"})
                for (int i = 0; i < 60; ++i) {
                    e->Step(1.0 / 60);
                    if (PressButton(*e, b)) break;
                }
            stillObjects = 0;
        }
        // Room to drive circles in, and scenery that stands still.
        GameObject& ground = e->CreateObject("Ground");
        ground.transform().SetPosition({0, -0.3f, 0});
        ground.AddComponent<BoxCollider>().size = {2000, 0.2f, 2000};
        GameObject& scenery = e->CreateObject("Scenery");
        for (int i = 0; i < stillObjects; ++i) {
            GameObject& t = e->CreateObject("Tree", &scenery);
            t.transform().SetPosition(
                {20.0f + static_cast<float>(i % 50) * 4, 1, static_cast<float>(i / 50) * 4});
            t.AddComponent<BoxCollider>().size = {0.5f, 2, 0.5f};
        }
        MobileControls::Of(*e).input = {.gas = true, .left = true};
        mirror = std::make_unique<app::SceneMirror>(*e, follow);
        (void)mirror->Snapshot();
        for (int i = 0; i < 120; ++i) {  // under way before measuring
            e->Step(1.0 / 60);
            (void)mirror->Delta();
        }
    }
};

// Building a level of 10^5 objects takes seconds: the runs of one benchmark (the repetitions,
// and the trial runs that choose the iteration count) share it. One level lives at a time.
std::unique_ptr<Driving> shared;
std::pair<int, app::SceneMirror::Follow> sharedKind;
Driving& Shared(int stillObjects,
                app::SceneMirror::Follow follow = app::SceneMirror::Follow::Changes) {
    if (!shared || sharedKind != std::pair(stillObjects, follow)) {
        shared.reset();
        shared = std::make_unique<Driving>(stillObjects, follow);
        sharedKind = {stillObjects, follow};
    }
    return *shared;
}

void BM_Web_Frame(benchmark::State& state) {
    Driving& d = Shared(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        d.e->Step(1.0 / 60);
        state.PauseTiming();
        (void)d.mirror->Delta();  // keeps the events and tracking as in play
        state.ResumeTiming();
    }
}

void BM_Web_FrameAndDelta(benchmark::State& state) {
    Driving& d = Shared(static_cast<int>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        d.e->Step(1.0 / 60);
        const std::string delta = d.mirror->Delta();
        bytes += delta.size();
        benchmark::DoNotOptimize(delta.data());
    }
    state.counters["bytes_per_frame"] =
        benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}

template <app::SceneMirror::Follow F>
void BM_Web_Delta(benchmark::State& state) {
    Driving& d = Shared(static_cast<int>(state.range(0)), F);
    for (auto _ : state) {
        state.PauseTiming();
        d.e->Step(1.0 / 60);
        state.ResumeTiming();
        const std::string delta = d.mirror->Delta();
        benchmark::DoNotOptimize(delta.data());
    }
}
void BM_Web_DeltaOfChanges(benchmark::State& state) {
    BM_Web_Delta<app::SceneMirror::Follow::Changes>(state);
}
void BM_Web_DeltaOfEveryObject(benchmark::State& state) {
    BM_Web_Delta<app::SceneMirror::Follow::EveryObject>(state);
}

// -1: the shipped driving-test level; else the test level with that many still objects.
void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(-1)->Arg(0)->Arg(1000)->Arg(5000)->Arg(100000)->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_Web_Frame)->Apply(Sizes);
BENCHMARK(BM_Web_FrameAndDelta)->Apply(Sizes);
// The untimed frame around each delta costs far more than the delta: a short timed total.
BENCHMARK(BM_Web_DeltaOfChanges)->Apply(Sizes)->MinTime(0.02);
BENCHMARK(BM_Web_DeltaOfEveryObject)->Apply(Sizes)->MinTime(0.02);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    ds::bench::RatioReporter reporter;
    reporter.Compare("BM_Web_FrameAndDelta", "BM_Web_Frame", 1.10);
    reporter.Compare("BM_Web_DeltaOfChanges", "BM_Web_DeltaOfEveryObject");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    shared.reset();  // before the statics it uses go
    benchmark::Shutdown();
    return 0;
}
