// The frame budget: a frame of the heaviest level (physics, every component, the trace off,
// the careful autopilot at the wheel) against the 1/60 s a frame may take, split into
//  - physics: Bullet's substeps, from its pre-tick to its post-tick callback (the physics
//    layer's overlap collection, which runs in the post-tick, included);
//  - the autopilot: the player's hands, not the game;
//  - logic: everything else in the frame, the game's own work (components, routines, rule
//    zones and their trigger callbacks, UI, ads, the physics layer's bookkeeping).
// Goals: logic under 2 % of the budget and the whole frame under 10 % (the exit status), and
// no frame of play over 2 ms in any level (judged in the probe's summary line only: one
// frame's time is at the mercy of a busy machine).
//
// Before the benchmarks run, every level of every mode the build list holds is played from
// its scene's load to its end (completion or failure, at most 10 minutes): the level-setup
// frame (the first after the load, where the level manager shows the level) is reported on
// its own, the worst frame after it with when it came and what it spent, and the means over
// the driving part (from the moment the driving controls appear) pick the dearest level (the
// autopilot's share left out), which the benchmarks then measure; DS_BENCH_LEVEL=<scene>:<n>
// picks one. One benchmark iteration is one frame of play; the level starts again when it
// has ended or after a minute, and each benchmark measures 20 000 frames.
//
//   taskset -c 1 build/bench/app/frame_budget_bench
#include <BulletDynamics/Dynamics/btDynamicsWorld.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../ratio_reporter.h"
#include "app/game.h"
#include "app/launch.h"
#include "app/runner.h"
#include "app/soak.h"
#include "core/log.h"
#include "core/object.h"
#include "core/reflect.h"
#include "level/level_manager.h"
#include "platform/physics/physics.h"
#include "platform/physics/physics_impl.h"

namespace {

using namespace ds;
using namespace ds::app;
using Clock = std::chrono::steady_clock;

constexpr double kFrame = 1.0 / 60;
constexpr int kWarmupFrames = 120;         // after the level's scene has loaded
constexpr int kWindowFrames = 3600;        // a minute of driving, then the level starts again
constexpr int kProbeMaxFrames = 60 * 600;  // a level's whole length, at most 10 minutes
constexpr double kWorstFrameGoal = 0.002;  // seconds, for any frame of play
constexpr int kFramesMeasured = 20'000;    // per benchmark: over five restarts of the level

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Bullet's substep time, from callbacks around it; the world's own post-tick callback (the
// overlap collection) is kept and called first.
struct BulletTimer {
    static inline btInternalTickCallback original = nullptr;
    static inline Clock::time_point start;
    static inline double seconds = 0;
    static void Pre(btDynamicsWorld*, btScalar) { start = Clock::now(); }
    static void Post(btDynamicsWorld* w, btScalar dt) {
        if (original) original(w, dt);
        seconds += Seconds(Clock::now() - start);
    }
};
// Reads the world's post-tick callback, which Bullet keeps protected.
struct TickPeek : btDynamicsWorld {
    static btInternalTickCallback btDynamicsWorld::*PostTick() {
        return &TickPeek::m_internalTickCallback;
    }
};

// Notes the moment the frame's platform phase reaches it.
class Mark final : public EngineSystem {
  public:
    explicit Mark(Clock::time_point& at) : at_(at) {}
    void PlatformEvents() override { at_ = Clock::now(); }

  private:
    Clock::time_point& at_;
};

// Counts the scenes loaded: a frame that ends in a scene load is a loading frame.
class LoadCount final : public EngineSystem {
  public:
    explicit LoadCount(int& n) : n_(n) {}
    void SceneLoaded() override { ++n_; }

  private:
    int& n_;
};

struct Split {
    double frame = 0, physics = 0, pilot = 0;
    bool loading = false;  // a scene loaded at the end of this frame
    double logic() const { return frame - physics - pilot; }
};

class LevelFrames {
  public:
    /// The level's scene loaded, then `warmup` frames played.
    LevelFrames(LevelMode mode, int level, int warmup = kWarmupFrames)
        : mode_(mode), level_(level), warmup_(warmup) {
        Restart();
    }
    std::string name() const { return std::string(mode_.scene) + ":" + std::to_string(level_ + 1); }
    Engine& engine() { return game_->engine(); }

    /// One frame of play; the level starts again when it has ended or after a minute.
    Split Step() {
        Engine& e = game_->engine();
        if (frame_++ >= kWindowFrames || e.activeSceneName() != mode_.scene || Ended(e)) Restart();
        return StepOnce();
    }
    /// One frame, whatever it is.
    Split StepOnce() {
        Engine& en = game_->engine();
        TimeBullet(en);
        BulletTimer::seconds = 0;
        const int loadsBefore = loads_;
        const auto t0 = Clock::now();
        en.Step(kFrame);
        const auto t1 = Clock::now();
        return {Seconds(t1 - t0), BulletTimer::seconds, Seconds(afterPilot_ - beforePilot_),
                loads_ != loadsBefore};
    }

    // The level is over once it has published its outcome: what follows is not a frame of play.
    // Read from the level's manager, as a listener on the events would have every event built.
    static bool Ended(Engine& /*e*/) {
        const LevelManager* m = LoadedLevelManager();
        return m && m->outcome() != LevelManager::Outcome::None;
    }
    /// The driving controls are up: the level's introduction is over.
    static bool Driving(Engine& e) {
        GameObject* controls = e.FindAny("playerbtn");
        return controls && controls->activeInHierarchy();
    }

  private:
    void Restart() {
        game_.reset();
        RunOptions o;
        o.mode = mode_.mode;
        o.level = level_;
        o.inMemory = true;
        o.autopilot = "careful";
        LaunchSetup setup{GameOptionsFor(o)};
        // The marks either side of the autopilot time it; the load count follows them.
        setup.beforeAutopilot = [this](Engine& e) { e.AddSystem<Mark>(beforePilot_); };
        setup.afterAutopilot = [this](Engine& e) {
            e.AddSystem<Mark>(afterPilot_);
            e.AddSystem<LoadCount>(loads_);
        };
        game_ = PrepareLaunch(o, std::move(setup)).game;
        Engine& e = game_->engine();
        if (!game_->Boot()) std::abort();
        for (int i = 0; i < 60 * 60 && e.activeSceneName() != mode_.scene; ++i) e.Step(kFrame);
        for (int i = 0; i < warmup_; ++i) e.Step(kFrame);
        frame_ = 0;
        timed_ = nullptr;
    }
    // The world is built lazily and again after a scene change: hook each new one.
    void TimeBullet(Engine& e) {
        PhysicsWorld* pw = PhysicsWorld::Of(e);
        btDiscreteDynamicsWorld* w = pw ? pw->impl().world.get() : nullptr;
        if (!w || w == timed_) return;
        BulletTimer::original = w->*TickPeek::PostTick();
        void* info = w->getWorldUserInfo();
        w->setInternalTickCallback(&BulletTimer::Pre, info, true);
        w->setInternalTickCallback(&BulletTimer::Post, info, false);
        timed_ = w;
    }

    LevelMode mode_;
    int level_;
    int warmup_;
    std::unique_ptr<Game> game_;
    Clock::time_point beforePilot_, afterPilot_;
    btDiscreteDynamicsWorld* timed_ = nullptr;
    int frame_ = 0;
    int loads_ = 0;
};

struct Heaviest {
    LevelMode mode{};
    int level = 0;
    bool found = false;
};
Heaviest gHeaviest;

enum class Part { Frame, Logic, Physics };

// The goals, as shares of the budget, and the means the whole-frame benchmark measured.
constexpr double kFrameGoal = 0.10, kLogicGoal = 0.02;
Split gMeasured;
double gP99 = 0, gWorst = 0;  // of the frames of play
int gLoadingFrames = 0;       // frames that ended in a scene load (the level restarting itself)
double gWorstLoading = 0;

void BM_HeaviestLevel(benchmark::State& state, Part part) {
    LevelFrames level(gHeaviest.mode, gHeaviest.level);
    Split sum;
    std::vector<double> frames;  // of play: loading frames are counted apart
    frames.reserve(kFramesMeasured);
    int loadingFrames = 0;
    double worstLoading = 0;
    for (auto _ : state) {
        const Split s = level.Step();
        if (s.loading) {
            ++loadingFrames;
            worstLoading = std::max(worstLoading, s.frame);
        } else {
            frames.push_back(s.frame);
        }
        sum.frame += s.frame, sum.physics += s.physics, sum.pilot += s.pilot;
        state.SetIterationTime(part == Part::Frame   ? s.frame
                               : part == Part::Logic ? s.logic()
                                                     : s.physics);
    }
    const double n = static_cast<double>(state.iterations());
    std::sort(frames.begin(), frames.end());
    const double p99 = frames.empty() ? 0 : frames[frames.size() * 99 / 100];
    const double worst = frames.empty() ? 0 : frames.back();
    if (part == Part::Frame) {
        gMeasured = {sum.frame / n, sum.physics / n, sum.pilot / n};
        gP99 = p99;
        gWorst = worst;
        gLoadingFrames = loadingFrames;
        gWorstLoading = worstLoading;
    }
    state.counters["loading_frames"] = loadingFrames;
    state.counters["worst_loading_frame_us"] = worstLoading * 1e6;
    state.counters["p99_frame_us"] = p99 * 1e6;
    state.counters["worst_frame_us"] = worst * 1e6;
    state.SetLabel(level.name());
    state.counters["frame_us"] = sum.frame / n * 1e6;
    state.counters["physics_us"] = sum.physics / n * 1e6;
    state.counters["logic_us"] = sum.logic() / n * 1e6;
    state.counters["pilot_us"] = sum.pilot / n * 1e6;
    state.counters["physics_share"] = sum.frame > 0 ? sum.physics / sum.frame : 0;
}

// The baseline: the time a frame may take at 60 frames a second.
void BM_FrameBudget(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(kFrame);
}

// The worst frame of play across the levels probed.
struct WorstFrame {
    std::string level;
    double at = 0;  // game seconds since the level's scene loaded
    Split split;
};
WorstFrame gWorstOfAll;

void FindHeaviest() {
    const auto modes = LevelModes(DefaultContentDir());
    const char* pick = std::getenv("DS_BENCH_LEVEL");
    double dearest = -1;
    std::printf("%-20s %7s %9s %9s %9s %9s | %9s %9s %6s %9s %9s %9s\n", "level (whole length)",
                "driven", "frame us", "phys us", "logic us", "pilot us", "setup us", "worst us",
                "at s", "phys us", "logic us", "pilot us");
    for (const LevelMode& m : modes) {
        for (int level = 0; level < static_cast<int>(kLevelCount); ++level) {
            const std::string name = std::string(m.scene) + ":" + std::to_string(level + 1);
            if (pick && name != pick) continue;
            LevelFrames probe(m, level, 0);
            Engine& e = probe.engine();
            const double loadedAt = e.time();
            const Split setup = probe.StepOnce();
            Split sum, worst;
            double worstAt = 0;
            int driven = 0;
            for (int i = 0;
                 i < kProbeMaxFrames && e.activeSceneName() == m.scene && !LevelFrames::Ended(e);
                 ++i) {
                const Split s = probe.StepOnce();
                if (s.loading) break;  // the level left its scene: no frame of play
                if (s.frame > worst.frame) worst = s, worstAt = e.time() - loadedAt;
                if (!LevelFrames::Driving(e)) continue;
                ++driven;
                sum.frame += s.frame, sum.physics += s.physics, sum.pilot += s.pilot;
            }
            const double n = std::max(driven, 1);
            std::printf(
                "%-20s %6.1fs %9.1f %9.1f %9.1f %9.1f | %9.1f %9.1f %6.2f %9.1f %9.1f %9.1f\n",
                name.c_str(), driven * kFrame, sum.frame / n * 1e6, sum.physics / n * 1e6,
                sum.logic() / n * 1e6, sum.pilot / n * 1e6, setup.frame * 1e6, worst.frame * 1e6,
                worstAt, worst.physics * 1e6, worst.logic() * 1e6, worst.pilot * 1e6);
            if (worst.frame > gWorstOfAll.split.frame) gWorstOfAll = {name, worstAt, worst};
            // The game's frame: the autopilot's share is the player's, not the level's.
            if (driven > 0 && (sum.frame - sum.pilot) / n > dearest) {
                dearest = (sum.frame - sum.pilot) / n;
                gHeaviest = {m, level, true};
            }
        }
    }
    const WorstFrame& w = gWorstOfAll;
    std::printf(
        "worst frame of play in any level: %.1f us in %s at %.2f s (physics %.1f, logic %.1f, "
        "autopilot %.1f us); goal %.0f us: %s\n",
        w.split.frame * 1e6, w.level.c_str(), w.at, w.split.physics * 1e6, w.split.logic() * 1e6,
        w.split.pilot * 1e6, kWorstFrameGoal * 1e6,
        w.split.frame <= kWorstFrameGoal ? "ok" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
    Log::SetSink([](LogLevel, std::string_view) {});
    benchmark::Initialize(&argc, argv);
    FindHeaviest();
    if (!gHeaviest.found) {
        std::fprintf(stderr, "frame_budget_bench: the build list holds no level to measure\n");
        return 1;
    }
    std::printf("heaviest: %s level %d\n\n", gHeaviest.mode.scene, gHeaviest.level + 1);
    benchmark::RegisterBenchmark("BM_FrameBudget", BM_FrameBudget)
        ->UseManualTime()
        ->Iterations(kFramesMeasured);  // the same name suffix as the candidates
    benchmark::RegisterBenchmark("BM_HeaviestLevel_Frame", BM_HeaviestLevel, Part::Frame)
        ->UseManualTime()
        ->Iterations(kFramesMeasured)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_HeaviestLevel_Logic", BM_HeaviestLevel, Part::Logic)
        ->UseManualTime()
        ->Iterations(kFramesMeasured)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_HeaviestLevel_Physics", BM_HeaviestLevel, Part::Physics)
        ->UseManualTime()
        ->Iterations(kFramesMeasured)
        ->Unit(benchmark::kMicrosecond);
    ds::bench::RatioReporter reporter;
    reporter.Compare("BM_HeaviestLevel_Frame", "BM_FrameBudget", kFrameGoal);
    reporter.Compare("BM_HeaviestLevel_Logic", "BM_FrameBudget", kLogicGoal);
    reporter.Compare("BM_HeaviestLevel_Physics", "BM_FrameBudget");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (gMeasured.frame <= 0) return 0;  // filtered out
    const Split& m = gMeasured;
    std::printf(
        "\nframe budget of %s level %d: frame %.1f us (%.3g %% of 1/60 s), logic %.1f us "
        "(%.3g %%), physics %.1f us (%.3g %%, %.0f %% of the frame), autopilot %.1f us\n",
        gHeaviest.mode.scene, gHeaviest.level + 1, m.frame * 1e6, m.frame / kFrame * 100,
        m.logic() * 1e6, m.logic() / kFrame * 100, m.physics * 1e6, m.physics / kFrame * 100,
        m.physics / m.frame * 100, m.pilot * 1e6);
    const bool met = m.frame <= kFrameGoal * kFrame && m.logic() <= kLogicGoal * kFrame;
    std::printf(
        "frames of play: 99 %% within %.1f us (%.3g %% of 1/60 s), the worst %.1f us "
        "(%.3g %%); %d frames ended in a scene load, the worst %.1f us (%.3g %%)\n",
        gP99 * 1e6, gP99 / kFrame * 100, gWorst * 1e6, gWorst / kFrame * 100, gLoadingFrames,
        gWorstLoading * 1e6, gWorstLoading / kFrame * 100);
    std::printf("%s\n", met ? "within the budget" : "OVER THE BUDGET");
    return met ? 0 : 1;
}
