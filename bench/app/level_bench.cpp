// Every level of both modes driven by the careful autopilot, headless, from the moment the
// driver takes the wheel to the level's end, against stepping the same Bullet world alone for
// the same game time: how much the game adds on top of its physics. Benchmarks are named
// /mode/level (mode 0 driving test, 1 parking; levels from 0); medians of five repetitions.
//
//   taskset -c 1 build/bench/app/level_bench   (prints game seconds per wall second, peak RSS)
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "../ratio_reporter.h"
#include "app/game.h"
#include "app/launch.h"
#include "core/log.h"
#include "core/object.h"
#include "level/level_manager.h"
#include "platform/physics/physics.h"
#include "platform/physics/physics_impl.h"

namespace {

using namespace ds;
constexpr double kFrame = 1.0 / 60;
constexpr double kMaxSeconds = 600;

// The game booted into driving-test (mode 0) or parking (mode 1) level `level`, at the frame
// its driving controls first appear (engine started, seatbelt on, the car in the world).
struct Level {
    std::unique_ptr<app::Game> game;
    explicit Level(int mode, int level) {
        app::RunOptions o;
        o.mode = mode == 0 ? app::GameMode::Drive : app::GameMode::Park;
        o.level = level;
        o.inMemory = true;
        o.autopilot = "careful";
        game = app::PrepareLaunch(o, {app::GameOptionsFor(o)}).game;
        game->Boot();
        // Through the introduction to the moment the driver takes the wheel.
        while (!Driving() && e().time() < 120) e().Step(kFrame);
        manager = LoadedLevelManager();
    }
    Engine& e() { return game->engine(); }
    bool Driving() {
        GameObject* controls = e().activeSceneName() == "boot" ? nullptr : e().FindAny("playerbtn");
        return controls && controls->activeInHierarchy();
    }
    // The outcome the level published, read from its manager: a listener on the events would
    // have every event built, which a game without a trace does not pay for.
    bool Ended() const {
        return manager.get() && manager->outcome() != LevelManager::Outcome::None;
    }
    Ref<LevelManager> manager;
};

// The measured part on its own, so a profiler can be told to collect inside it alone
// (valgrind --tool=callgrind --toggle-collect='*PlayToEnd*').
[[gnu::noinline]] double PlayToEnd(Level& l) {
    const double start = l.e().time();
    while (!l.Ended() && l.e().time() - start < kMaxSeconds) l.e().Step(kFrame);
    return l.e().time() - start;
}

long PeakRssKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

constexpr int kLevels = 10;
double gLevelSeconds[2][kLevels] = {};  // game time the careful run took, per mode and level

void BM_Level_Game(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    const int level = static_cast<int>(state.range(1));
    LogCapture quiet;
    double simulated = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Level l(mode, level);
        state.ResumeTiming();
        simulated = PlayToEnd(l);
        state.PauseTiming();
        l.game.reset();
        state.ResumeTiming();
    }
    gLevelSeconds[mode][level] = simulated;
    state.counters["game_s"] = simulated;
    state.counters["peak_rss_MB"] = static_cast<double>(PeakRssKb()) / 1024;
    state.counters["x_real_time"] = benchmark::Counter(
        simulated * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Level_BulletAlone(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    const int level = static_cast<int>(state.range(1));
    LogCapture quiet;
    const double seconds = gLevelSeconds[mode][level] > 0 ? gLevelSeconds[mode][level] : 60;
    const int steps = static_cast<int>(seconds / 0.02 + 0.5);
    for (auto _ : state) {
        state.PauseTiming();
        Level l(mode, level);
        btDiscreteDynamicsWorld& w = PhysicsWorld::Of(l.e())->impl().World();
        state.ResumeTiming();
        for (int i = 0; i < steps; ++i) w.stepSimulation(0.02f, 1, 0.02f);
        state.PauseTiming();
        l.game.reset();
        state.ResumeTiming();
    }
}

// Every level of both modes; the Bullet-alone runs follow the game runs, whose game time they
// repeat.
const std::vector<std::int64_t> kModes{0, 1}, kLevelNumbers{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
BENCHMARK(BM_Level_Game)
    ->ArgsProduct({kModes, kLevelNumbers})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(5)
    ->ReportAggregatesOnly();
BENCHMARK(BM_Level_BulletAlone)
    ->ArgsProduct({kModes, kLevelNumbers})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    ds::bench::RatioReporter reporter;
    reporter.Compare("BM_Level_Game", "BM_Level_BulletAlone", 1.5);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
