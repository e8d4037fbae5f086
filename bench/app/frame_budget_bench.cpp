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
// its scene's load to its end (completion or failure, at most 10 minutes): the frame that
// loads the scene and the level-setup frame (the first after the load, where the level
// manager shows the level) are reported on their own, the worst frame of play (the setup
// frame included) with when it came and what it spent in each phase of the frame, and the
// means over the driving part (from the moment the driving controls appear, the cut scene
// left out) pick the dearest level (the autopilot's share left out), which the benchmarks
// then measure; DS_BENCH_LEVEL=<scene>:<n> picks one. The worst frame of all is played again
// (the game is deterministic) to list what happened in it: the events a trace would hold. One
// benchmark iteration is one frame of play; the level starts again when it has ended or after a
// minute, and each benchmark measures 20 000 frames.
//
//   taskset -c 1 build/bench/app/frame_budget_bench
#include <BulletDynamics/Dynamics/btDynamicsWorld.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../ratio_reporter.h"
#include "app/game.h"
#include "app/launch.h"
#include "app/runner.h"
#include "app/soak.h"
#include "core/events.h"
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
constexpr double kLoadFrameGoal = 0.008;   // seconds, for the frame that loads a level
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

// The moments a frame passes the engine systems: one system added before every other (through
// GameOptions::onEngine) and one after, so the spans between them are the frame's phases.
struct PhaseClock {
    Clock::time_point platformFirst, platformLast;  // phase 1, around the other systems
    Clock::time_point fixedFirst, fixedLast;        // phase 2, the last fixed step's
    Clock::time_point endFirst, endLast;            // phase 8, around the systems' end of frame
    double fixedUpdate = 0, fixedSystems = 0;       // summed over the frame's fixed steps
    int fixedSteps = 0;
    void NewFrame() { fixedUpdate = fixedSystems = 0, fixedSteps = 0; }
};
class PhaseMark final : public EngineSystem {
  public:
    PhaseMark(PhaseClock& c, bool first) : c_(c), first_(first) {}
    void PlatformEvents() override { (first_ ? c_.platformFirst : c_.platformLast) = Clock::now(); }
    void FixedStep(double) override {
        const auto now = Clock::now();
        if (first_) {
            // Since the last fixed step's systems (or the platform phase): the components'
            // FixedUpdate.
            c_.fixedUpdate += Seconds(now - (c_.fixedSteps ? c_.fixedLast : c_.platformLast));
            c_.fixedFirst = now;
        } else {
            c_.fixedSystems += Seconds(now - c_.fixedFirst);
            c_.fixedLast = now;
            ++c_.fixedSteps;
        }
    }
    void EndFrame() override { (first_ ? c_.endFirst : c_.endLast) = Clock::now(); }

  private:
    PhaseClock& c_;
    bool first_;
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
    // The phases, in seconds: posted work and the platform systems other than the autopilot;
    // the components' FixedUpdate; the systems' fixed steps less Bullet (the physics layer,
    // trigger callbacks into the rule zones); Start, Update, delayed calls, routines, late
    // update, destruction and a scene switch; the systems' end of frame (the navigation mesh).
    double platform = 0, fixedUpdate = 0, physicsLayer = 0, components = 0, endOfFrame = 0;
    double logic() const { return frame - physics - pilot; }
    /// The dearest phase, by name.
    const char* Dearest() const {
        const std::pair<const char*, double> phases[] = {
            {"platform events", platform},
            {"FixedUpdate", fixedUpdate},
            {"Bullet", physics},
            {"physics layer and trigger callbacks", physicsLayer},
            {"Start, Update, routines, late update, scene switch", components},
            {"systems' end of frame (navigation mesh)", endOfFrame},
            {"autopilot", pilot}};
        const auto* best = &phases[0];
        for (const auto& p : phases)
            if (p.second > best->second) best = &p;
        return best->first;
    }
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
        phases_.NewFrame();
        const int loadsBefore = loads_;
        const auto t0 = Clock::now();
        en.Step(kFrame);
        const auto t1 = Clock::now();
        Split s{Seconds(t1 - t0), BulletTimer::seconds, Seconds(afterPilot_ - beforePilot_),
                loads_ != loadsBefore};
        const PhaseClock& p = phases_;
        const auto afterFixed = p.fixedSteps ? p.fixedLast : p.platformLast;
        s.platform = Seconds(p.platformLast - t0) - s.pilot;
        s.fixedUpdate = p.fixedUpdate;
        s.physicsLayer = std::max(0.0, p.fixedSystems - s.physics);
        s.components = Seconds(p.endFirst - afterFixed);
        s.endOfFrame = Seconds(t1 - p.endFirst);
        return s;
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
        setup.game.onEngine = [this](Engine& e) { e.AddSystem<PhaseMark>(phases_, true); };
        // The marks either side of the autopilot time it; the load count and the phase marks
        // follow them.
        setup.beforeAutopilot = [this](Engine& e) { e.AddSystem<Mark>(beforePilot_); };
        setup.afterAutopilot = [this](Engine& e) {
            e.AddSystem<Mark>(afterPilot_);
            e.AddSystem<LoadCount>(loads_);
            e.AddSystem<PhaseMark>(phases_, false);
        };
        game_ = PrepareLaunch(o, std::move(setup)).game;
        Engine& e = game_->engine();
        if (!game_->Boot()) std::abort();
        timed_ = nullptr;
        for (int i = 0; i < 60 * 60 && e.activeSceneName() != mode_.scene; ++i)
            loadFrame_ = StepOnce();
        for (int i = 0; i < warmup_; ++i) e.Step(kFrame);
        frame_ = 0;
    }

  public:
    /// The frame that loaded the level's scene (its end switched to it).
    const Split& loadFrame() const { return loadFrame_; }

  private:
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
    PhaseClock phases_;
    Split loadFrame_;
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
    LevelMode mode{};
    int levelIndex = 0;
    int frame = -1;  // frames after the scene's load; 0 is the level-setup frame
    double at = 0;   // game seconds since the level's scene loaded
    Split split;
};
WorstFrame gWorstOfAll;
double gWorstLoad = 0;  // the dearest frame that loaded a level's scene

std::string Phases(const Split& s) {
    char line[320];
    std::snprintf(line, sizeof line,
                  "platform %.1f, autopilot %.1f, FixedUpdate %.1f, Bullet %.1f, physics layer "
                  "and triggers %.1f, Start..late update and scene switch %.1f, systems' end of "
                  "frame %.1f us",
                  s.platform * 1e6, s.pilot * 1e6, s.fixedUpdate * 1e6, s.physics * 1e6,
                  s.physicsLayer * 1e6, s.components * 1e6, s.endOfFrame * 1e6);
    return line;
}

// The level played again to frame `w.frame` after its load, listing what happened in that
// frame: each kind of event with how many and the first objects it named.
void DescribeWorstFrame(const WorstFrame& w) {
    LevelFrames replay(w.mode, w.levelIndex, 0);
    Engine& e = replay.engine();
    std::map<std::string, std::vector<std::string>> seen;
    bool listening = w.frame == 0;
    Subscription sub = e.events().Subscribe([&](const Event& ev) {
        if (!listening) return;
        std::string what = ev.Str("object");
        if (what.empty()) what = ev.Str("name");
        if (what.empty()) what = ev.Str("call");
        seen[std::string(Name(ev.type))].push_back(what);
    });
    for (int i = 0; i <= w.frame; ++i) {
        listening = i == w.frame;
        replay.StepOnce();
    }
    std::printf("what that frame did (its events):");
    if (seen.empty()) std::printf(" nothing a trace would show");
    for (const auto& [type, objects] : seen) {
        std::printf("\n  %s x%zu:", type.c_str(), objects.size());
        for (std::size_t i = 0; i < objects.size() && i < 4; ++i)
            std::printf(" %s%s", objects[i].c_str(), i + 1 < objects.size() && i < 3 ? "," : "");
        if (objects.size() > 4) std::printf(" ...");
    }
    std::printf("\n");
}

void FindHeaviest() {
    const auto modes = LevelModes(DefaultContentDir());
    const char* pick = std::getenv("DS_BENCH_LEVEL");
    double dearest = -1;
    std::printf("%-20s %7s %9s %9s %9s %9s | %9s %9s %9s %6s  %s\n", "level (whole length)",
                "driven", "frame us", "phys us", "logic us", "pilot us", "load us", "setup us",
                "worst us", "at s", "the worst frame's dearest phase");
    for (const LevelMode& m : modes) {
        for (int level = 0; level < static_cast<int>(kLevelCount); ++level) {
            const std::string name = std::string(m.scene) + ":" + std::to_string(level + 1);
            if (pick && name != pick) continue;
            LevelFrames probe(m, level, 0);
            Engine& e = probe.engine();
            const double loadedAt = e.time();
            const Split load = probe.loadFrame();
            // The level-setup frame is a frame of play too: the player sees it.
            const Split setup = probe.StepOnce();
            Split sum, worst = setup;
            int worstFrame = 0;
            double worstAt = e.time() - loadedAt;
            int driven = 0;
            for (int i = 1;
                 i < kProbeMaxFrames && e.activeSceneName() == m.scene && !LevelFrames::Ended(e);
                 ++i) {
                const Split s = probe.StepOnce();
                if (s.loading) break;  // the level left its scene: no frame of play
                if (s.frame > worst.frame) worst = s, worstFrame = i, worstAt = e.time() - loadedAt;
                if (!LevelFrames::Driving(e)) continue;
                ++driven;
                sum.frame += s.frame, sum.physics += s.physics, sum.pilot += s.pilot;
            }
            const double n = std::max(driven, 1);
            std::printf("%-20s %6.1fs %9.1f %9.1f %9.1f %9.1f | %9.1f %9.1f %9.1f %6.2f  %s\n",
                        name.c_str(), driven * kFrame, sum.frame / n * 1e6, sum.physics / n * 1e6,
                        sum.logic() / n * 1e6, sum.pilot / n * 1e6, load.frame * 1e6,
                        setup.frame * 1e6, worst.frame * 1e6, worstAt, worst.Dearest());
            gWorstLoad = std::max(gWorstLoad, load.frame);
            if (worst.frame > gWorstOfAll.split.frame)
                gWorstOfAll = {name, m, level, worstFrame, worstAt, worst};
            // The game's frame: the autopilot's share is the player's, not the level's.
            if (driven > 0 && (sum.frame - sum.pilot) / n > dearest) {
                dearest = (sum.frame - sum.pilot) / n;
                gHeaviest = {m, level, true};
            }
        }
    }
    const WorstFrame& w = gWorstOfAll;
    std::printf(
        "worst frame of play in any level: %.1f us in %s, frame %d after the load (%s), at "
        "%.2f s; goal %.0f us: %s\n  %s\n",
        w.split.frame * 1e6, w.level.c_str(), w.frame,
        w.frame == 0 ? "the level-setup frame" : "in play", w.at, kWorstFrameGoal * 1e6,
        w.split.frame <= kWorstFrameGoal ? "ok" : "MISSED", Phases(w.split).c_str());
    if (w.frame >= 0) DescribeWorstFrame(w);
    std::printf("dearest frame that loaded a level's scene: %.1f us; goal %.0f us: %s\n",
                gWorstLoad * 1e6, kLoadFrameGoal * 1e6,
                gWorstLoad <= kLoadFrameGoal ? "ok" : "MISSED");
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
