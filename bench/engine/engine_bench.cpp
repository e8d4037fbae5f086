// Frame-loop costs against plain baselines measured in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <queue>
#include <random>
#include <vector>

#include "../ratio_reporter.h"
#include "core/engine.h"

namespace {

using namespace ds;

// Times the engine's component updates, timed routines and reference reads, each next to a simpler
// counterpart. A benchmark builds its scene before the timed loop, then repeats whole frames or
// reads inside it. Paired benchmarks use the same arguments and, where they need them, the same
// fixtures, waits and seeds, so a change to one side has to be made on the other too. Engine
// routines go through StartRoutine and Step, bare coroutines through BareHeap's awaiter and Frame.
// main names the pairs and runs them with one reporter.
template <int K>
class Kind : public Component {
  public:
    DS_COMPONENT(Kind)
    void Update() override { value += K; }
    long value = 0;
};

// Four kinds of components on N objects, created in shuffled order.
struct Crowd {
    Engine engine;
    std::vector<Component*> creationOrder;
    explicit Crowd(std::size_t n) {
        std::vector<int> kinds(n);
        for (std::size_t i = 0; i < n; ++i) kinds[i] = static_cast<int>(i % 4);
        // The fixed seed gives both update benchmarks the same order for the same n. Before the
        // shuffle the kinds run 0, 1, 2, 3, 0 and so on, so n = 1000 yields 250 of each.
        std::mt19937 rng(42);
        std::shuffle(kinds.begin(), kinds.end(), rng);
        creationOrder.reserve(n);
        for (int k : kinds) {
            GameObject& o = engine.CreateObject("o");
            Component* c = nullptr;
            switch (k) {
                case 0:
                    c = &o.AddComponent<Kind<1>>();
                    break;
                case 1:
                    c = &o.AddComponent<Kind<2>>();
                    break;
                case 2:
                    c = &o.AddComponent<Kind<3>>();
                    break;
                default:
                    c = &o.AddComponent<Kind<4>>();
                    break;
            }
            creationOrder.push_back(c);
        }
        engine.Step(1.0 / 60);  // Start everything
    }
};

void BM_Update_Engine(benchmark::State& state) {
    Crowd crowd(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) crowd.engine.Step(1.0 / 60);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Calls Update through base pointers in creation order, so the calls jump between four overrides
// in shuffled order, with no engine frame around them.
void BM_Update_VirtualLoop(benchmark::State& state) {
    Crowd crowd(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        for (Component* c : crowd.creationOrder) c->Update();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

class Sleeper : public Component {
  public:
    DS_COMPONENT(Sleeper)
    Routine Nap(double t) {
        co_await Wait(t);
        ++woke;
    }
    long woke = 0;
};

void BM_Frame_RoutinesWaiting(benchmark::State& state) {
    Engine engine;
    auto& s = engine.CreateObject("s").AddComponent<Sleeper>();
    // A wait of 1e9 s is about 6e10 frames, so no routine wakes during the run and the timed
    // frames carry a million waiting routines without resuming any.
    for (int i = 0; i < 1'000'000; ++i) s.StartRoutine("nap", s.Nap(1e9));
    engine.Step(1.0 / 60);
    for (auto _ : state) engine.Step(1.0 / 60);
}

void BM_Frame_Empty(benchmark::State& state) {
    Engine engine;
    engine.CreateObject("s").AddComponent<Sleeper>();
    engine.Step(1.0 / 60);
    for (auto _ : state) engine.Step(1.0 / 60);
}

void BM_Routines_StartAndResume(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    Engine engine;
    auto& s = engine.CreateObject("s").AddComponent<Sleeper>();
    engine.Step(1.0 / 60);
    for (auto _ : state) {
        // 0.01 s is shorter than a frame of about 0.0167 s, so no batch is left over to pile up on
        // the next one.
        for (int i = 0; i < n; ++i) s.StartRoutine("nap", s.Nap(0.01));
        engine.Step(1.0 / 60);  // all fall due in this frame
    }
    // A routine still waiting after the last frame leaves the count short, and less work was timed
    // than the item count claims.
    if (s.woke != static_cast<long>(state.iterations()) * n) state.SkipWithError("not all woke");
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_Routines_BinaryHeapCallbacks(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    struct Entry {
        double wake;
        std::function<void()> fn;
        // priority_queue keeps the greatest entry on top, so the later wake has to count as the
        // smaller one. With wakes 0.01 and 0.02, the 0.01 entry comes out first.
        bool operator<(const Entry& o) const { return wake > o.wake; }
    };
    std::priority_queue<Entry> heap;
    long woke = 0;
    double now = 0;
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) heap.push({now + 0.01, [&woke] { ++woke; }});
        now += 1.0 / 60;
        while (!heap.empty() && heap.top().wake <= now) {
            // Copied before the pop, since top() is a reference to the entry that pop destroys.
            auto fn = heap.top().fn;
            heap.pop();
            fn();
        }
    }
    benchmark::DoNotOptimize(woke);
    state.SetItemsProcessed(state.iterations() * n);
}

// ---- the steady case: every routine resumes and waits again on one of five waits ----------

// The five waits, in game seconds, and a small generator both sides share.
constexpr double kSteadyWaits[5] = {0.02, 0.05, 0.1, 0.25, 0.5};
// Xorshift step that advances the caller's state in place, so one variable gives a repeatable
// series. The state must not be zero, because zero maps to itself. From x = 1 it becomes 270369,
// and 270369 % 5 = 4 picks 0.5 s.
inline double NextWait(std::uint32_t& x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return kSteadyWaits[x % 5];
}

class Looper : public Component {
  public:
    DS_COMPONENT(Looper)
    Routine Loop(std::uint32_t seed) {
        for (;;) {
            // seed is a by-value parameter, so each routine advances its own copy, kept in its
            // coroutine frame across the waits.
            co_await Wait(NextWait(seed));
            ++woke;
        }
    }
    long woke = 0;
};

void BM_Steady_Engine(benchmark::State& state) {
    const auto n = static_cast<std::uint32_t>(state.range(0));
    Engine engine;
    auto& l = engine.CreateObject("l").AddComponent<Looper>();
    // The unsigned product wraps and scatters the seeds; the + 1 gives i = 0 the seed 1 instead of
    // the unusable 0. BM_Steady_BinaryHeapCoroutines has the same formula, so routine i draws the
    // same waits there.
    for (std::uint32_t i = 0; i < n; ++i) l.StartRoutine("loop", l.Loop(i * 2654435761u + 1));
    // 60 frames are one second, twice the longest wait, so the common start of the routines has
    // spread out by then.
    for (int f = 0; f < 60; ++f) engine.Step(1.0 / 60);  // reach the steady state
    long before = l.woke;
    for (auto _ : state) engine.Step(1.0 / 60);
    state.SetItemsProcessed(l.woke - before);
}

// The baseline: a bare coroutine whose wait pushes onto one binary heap of (wake, order).
struct Bare {
    // Bare carries no handle, so a suspended coroutine can be reached only through the handle its
    // awaiter puts in the heap. The body starts at the call itself and runs up to that first wait.
    struct promise_type {
        Bare get_return_object() { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() {}
    };
};
// Minimal scheduler: awaiting an Awaiter pushes the suspended coroutine, and Frame pops it when
// due and resumes it. An entry in the heap owns its waiting coroutine.
struct BareHeap {
    struct Entry {
        double wake;
        std::uint64_t seq;
        std::coroutine_handle<> h;
        bool operator<(const Entry& o) const {
            // The heap functions keep the greatest entry in front, so the comparison is turned
            // round to bring the earliest wake there. Equal wakes go by seq: of 3 and 5, 3 is
            // resumed first.
            return wake != o.wake ? wake > o.wake : seq > o.seq;
        }
    };
    std::vector<Entry> heap;
    std::uint64_t seq = 0;
    double now = 0;
    struct Awaiter {
        BareHeap& q;
        double t;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) {
            q.heap.push_back({q.now + t, q.seq++, h});
            std::push_heap(q.heap.begin(), q.heap.end());
        }
        void await_resume() const noexcept {}
    };
    void Frame(double dt) {
        now += dt;
        // The margin absorbs rounding in the summed frame times: 0.05 s is three frames of 1/60 s,
        // and without it a wake could slip to the fourth. Waits have to be longer than the margin,
        // or a looping coroutine would fall due again in the same frame without end.
        while (!heap.empty() && heap.front().wake <= now + 1e-9) {
            std::pop_heap(heap.begin(), heap.end());
            // The entry leaves the vector before the resume, because the coroutine may push its
            // next wait and move the vector's storage.
            auto h = heap.back().h;
            heap.pop_back();
            h.resume();
        }
    }
    // Coroutines still waiting here have no other owner; destroy() frees their frames without
    // running them any further.
    ~BareHeap() {
        for (auto& e : heap) e.h.destroy();
    }
};
Bare BareLoop(BareHeap& q, std::uint32_t seed, long& woke) {
    for (;;) {
        co_await BareHeap::Awaiter{q, NextWait(seed)};
        ++woke;
    }
}

void BM_Steady_BinaryHeapCoroutines(benchmark::State& state) {
    const auto n = static_cast<std::uint32_t>(state.range(0));
    long woke = 0;
    BareHeap q;
    for (std::uint32_t i = 0; i < n; ++i) BareLoop(q, i * 2654435761u + 1, woke);
    for (int f = 0; f < 60; ++f) q.Frame(1.0 / 60);
    long before = woke;
    for (auto _ : state) q.Frame(1.0 / 60);
    state.SetItemsProcessed(woke - before);
}

// ---- the same with wait lengths spread continuously over 0.25-1.25 s ------------------------

inline double NextSpreadWait(std::uint32_t& x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // Gives 0.25 s to 1.249999 s in microsecond steps; a state of 1 becomes 270369 and yields
    // 0.520369 s.
    return 0.25 + static_cast<double>(x % 1000000u) * 1e-6;
}

class SpreadLooper : public Component {
  public:
    DS_COMPONENT(SpreadLooper)
    Routine Loop(std::uint32_t seed) {
        for (;;) {
            co_await Wait(NextSpreadWait(seed));
            ++woke;
        }
    }
    long woke = 0;
};

void BM_SteadySpread_Engine(benchmark::State& state) {
    const auto n = static_cast<std::uint32_t>(state.range(0));
    Engine engine;
    auto& l = engine.CreateObject("l").AddComponent<SpreadLooper>();
    for (std::uint32_t i = 0; i < n; ++i) l.StartRoutine("loop", l.Loop(i * 2654435761u + 1));
    for (int f = 0; f < 120; ++f) engine.Step(1.0 / 60);  // past the longest wait
    long before = l.woke;
    for (auto _ : state) engine.Step(1.0 / 60);
    state.SetItemsProcessed(l.woke - before);
}

Bare BareSpreadLoop(BareHeap& q, std::uint32_t seed, long& woke) {
    for (;;) {
        co_await BareHeap::Awaiter{q, NextSpreadWait(seed)};
        ++woke;
    }
}

void BM_SteadySpread_BinaryHeapCoroutines(benchmark::State& state) {
    const auto n = static_cast<std::uint32_t>(state.range(0));
    long woke = 0;
    BareHeap q;
    for (std::uint32_t i = 0; i < n; ++i) BareSpreadLoop(q, i * 2654435761u + 1, woke);
    for (int f = 0; f < 120; ++f) q.Frame(1.0 / 60);
    long before = woke;
    for (auto _ : state) q.Frame(1.0 / 60);
    state.SetItemsProcessed(woke - before);
}

// ---- starting: bare coroutines that wait once, pushed on a heap (BM_Routines_StartAndResume) -

// Frees itself when it ends, as a finished routine does.
struct BareOnce {
    struct promise_type {
        BareOnce get_return_object() { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        // Not suspending at the end lets the coroutine frame free itself. BareHeap::Frame has
        // popped the entry by then and leaves the handle alone after the resume, so nothing is
        // destroyed twice.
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() {}
    };
};
BareOnce BareNap(BareHeap& q, double t, long& woke) {
    co_await BareHeap::Awaiter{q, t};
    ++woke;
}

void BM_Routines_BinaryHeapCoroutines(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    BareHeap q;
    long woke = 0;
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) BareNap(q, 0.01, woke);
        q.Frame(1.0 / 60);
    }
    if (woke != static_cast<long>(state.iterations()) * n) state.SkipWithError("not all woke");
    state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_Update_Engine)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Update_VirtualLoop)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Frame_RoutinesWaiting)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_Frame_Empty)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_Routines_StartAndResume)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Routines_BinaryHeapCallbacks)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Steady_Engine)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Steady_BinaryHeapCoroutines)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

}  // namespace

// A designer-set reference read, the way game code reads one each frame: through a Ref field
// of a component, against the same read through a raw pointer field.
class Target : public Component {
  public:
    DS_COMPONENT(Target)
    long value = 1;
};
// Both fields are given the same target, so the two read benchmarks differ only in how they obtain
// the pointer.
class RefHolder : public Component {
  public:
    DS_COMPONENT(RefHolder)
    Ref<Target> viaRef;
    Target* viaRaw = nullptr;
};

// Holders are created in order but point at shuffled targets, so a walk over them reaches the
// targets in scattered order. The fixed seed repeats this order for both benchmarks.
struct RefCrowd {
    Engine engine;
    std::vector<RefHolder*> holders;
    explicit RefCrowd(std::size_t n) {
        std::vector<Target*> targets;
        for (std::size_t i = 0; i < n; ++i)
            targets.push_back(&engine.CreateObject("t").AddComponent<Target>());
        std::mt19937 rng(7);
        std::shuffle(targets.begin(), targets.end(), rng);
        for (Target* t : targets) {
            auto& h = engine.CreateObject("h").AddComponent<RefHolder>();
            h.viaRef = t;
            h.viaRaw = t;
            holders.push_back(&h);
        }
    }
};

void BM_RefRead_Ref(benchmark::State& state) {
    RefCrowd crowd(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        long sum = 0;
        for (const RefHolder* h : crowd.holders)
            if (const Target* t = h->viaRef.get()) sum += t->value;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_RefRead_RawPointer(benchmark::State& state) {
    RefCrowd crowd(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        long sum = 0;
        for (const RefHolder* h : crowd.holders)
            if (const Target* t = h->viaRaw) sum += t->value;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_SteadySpread_Engine)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SteadySpread_BinaryHeapCoroutines)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Routines_BinaryHeapCoroutines)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefRead_Ref)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefRead_RawPointer)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Initialize comes first because it takes the benchmark flags out of argv. The pairs are named
// before the run, as the reporter receives results while it goes on; the strings must follow any
// renaming of the functions.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    ds::bench::RatioReporter reporter;
    reporter.Compare("BM_Update_Engine", "BM_Update_VirtualLoop", 0.5);
    reporter.Compare("BM_Frame_RoutinesWaiting", "BM_Frame_Empty", 2.0);
    reporter.Compare("BM_Routines_StartAndResume", "BM_Routines_BinaryHeapCallbacks", 1.5);
    reporter.Compare("BM_RefRead_Ref", "BM_RefRead_RawPointer", 2.0);
    reporter.Compare("BM_Steady_Engine", "BM_Steady_BinaryHeapCoroutines", 1.0);
    reporter.Compare("BM_SteadySpread_Engine", "BM_SteadySpread_BinaryHeapCoroutines", 1.0);
    reporter.Compare("BM_Routines_StartAndResume", "BM_Routines_BinaryHeapCoroutines", 1.5);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
