// Timed routines: C++20 coroutines owned by a component and resumed by the frame loop.
//
//   Routine Gamemanager::EngineCall() {
//       co_await Wait(0.05);     // game seconds; resumes in the first frame with time >= T + t
//       co_await NextFrame();    // one frame
//       co_await OtherCall();    // runs another routine to its end, as part of this one
//   }
//   StartRoutine("EngineCall", EngineCall());   // the first step runs inside this call
//
// A routine is never destroyed while it executes: stopping the running routine (directly,
// or through anything it calls) takes effect when it next suspends.
// Member coroutines only: a coroutine lambda that captures by reference dangles.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ds {

class Component;
class Scheduler;
struct RoutineState;

/// Names one started routine; stale handles are harmless.
inline constexpr std::uint32_t kNoRoutine = 0xffffffffu;

/// Recycles coroutine frames by size class: starting a routine must not cost a malloc.
struct FramePool {
    static void* Allocate(std::size_t size);
    static void Release(void* p, std::size_t size) noexcept;
};

struct RoutineHandle {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;  // 0 is never a live generation
    bool IsValid() const { return generation != 0; }
    bool operator==(const RoutineHandle&) const = default;
};

class [[nodiscard]] Routine {
  public:
    struct promise_type {
        RoutineState* state = nullptr;
        std::coroutine_handle<> continuation;  // the routine awaiting this one, if nested

        static void* operator new(std::size_t size) { return FramePool::Allocate(size); }
        static void operator delete(void* p, std::size_t size) noexcept {
            FramePool::Release(p, size);
        }

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept;
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    ~Routine() {
        if (h_) h_.destroy();
    }

    // Awaiting a routine runs it inside the awaiting one, to its end.
    bool await_ready() const noexcept { return !h_ || h_.done(); }
    std::coroutine_handle<> await_suspend(Handle awaiting) noexcept;
    void await_resume() const noexcept {}

    Handle Release() { return std::exchange(h_, {}); }

  private:
    Handle h_;
};

/// Waits `seconds` of game time (frozen while the time scale is 0).
struct WaitSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};
/// Waits until the next frame's routine phase.
struct WaitFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};
inline WaitSeconds Wait(double seconds) {
    return {seconds};
}
inline WaitFrame NextFrame() {
    return {};
}

struct RoutineState {
    std::coroutine_handle<> root;     // outermost frame, owned
    std::coroutine_handle<> current;  // innermost suspended frame, resumed next
    Scheduler* scheduler = nullptr;
    Component* owner = nullptr;
    std::string name;
    std::uint32_t generation = 0;
    std::uint32_t index = 0;
    std::uint32_t ownerPrev = kNoRoutine;  // the owner's routines form a list through the slots
    std::uint32_t ownerNext = kNoRoutine;
    bool running = false;
    bool stopped = false;
    bool waiting = false;
};

/// Owns every routine's frame and resumes them when due. The Engine owns one.
class Scheduler {
  public:
    Scheduler();
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    /// Registers a routine without running it (its owner can then name it from its first
    /// step); FirstStep runs that step.
    RoutineHandle Create(Component* owner, std::string name, Routine r);
    void FirstStep(RoutineHandle h);
    /// Ends a routine; a running one ends at its next suspension.
    void Stop(RoutineHandle h);
    bool IsAlive(RoutineHandle h) const;

    // The routines of one component.
    void StopAllOf(Component& owner);
    void StopNamed(Component& owner, std::string_view name);
    void StopAllExcept(Component& owner, std::initializer_list<std::string_view> keep);
    bool IsRunning(const Component& owner, std::string_view name) const;
    const RoutineState* Get(RoutineHandle h) const;

    /// Resumes every routine due at game time `now` (waits registered during this call wait
    /// for a later frame).
    void RunDue(double now);
    /// Game time and frame, read once per frame by the engine.
    void SetClock(double now, std::uint64_t frame) {
        now_ = now;
        frame_ = frame;
    }
    std::size_t LiveCount() const { return live_; }

    // Used by the awaiters.
    void WaitUntil(RoutineState& s, double wake);
    void WaitNextFrame(RoutineState& s);

  private:
    struct Timed {
        double wake;
        std::uint64_t seq;
        std::uint32_t index;
        std::uint32_t generation;
        std::uint64_t frame = 0;  // when the wait began
    };
    struct Later {
        bool operator()(const Timed& a, const Timed& b) const {
            return a.wake != b.wake ? a.wake > b.wake : a.seq > b.seq;
        }
    };
    void Resume(std::uint32_t index);
    void Free(std::uint32_t index);
    RoutineState* Lookup(std::uint32_t index, std::uint32_t generation);

    // Chunked so that addresses stay put (promises point into it) and indexing is a shift.
    class Slots {
      public:
        RoutineState& operator[](std::uint32_t i) { return chunks_[i >> kShift][i & kMask]; }
        const RoutineState& operator[](std::uint32_t i) const {
            return chunks_[i >> kShift][i & kMask];
        }
        std::uint32_t size() const { return size_; }
        RoutineState& emplace_back() {
            if ((size_ & kMask) == 0)
                chunks_.push_back(std::make_unique<RoutineState[]>(kMask + 1));
            return (*this)[size_++];
        }

      private:
        static constexpr std::uint32_t kShift = 8, kMask = (1u << kShift) - 1;
        std::vector<std::unique_ptr<RoutineState[]>> chunks_;
        std::uint32_t size_ = 0;
    };
    // Waits begun in one frame form a run sorted by (wake, seq); the heap orders the runs by
    // their first entry, so a frame with many routines due pays a heap step per run, not per
    // routine.
    struct Run {
        std::vector<Timed> items;
        std::size_t head = 0;
        const Timed& front() const { return items[head]; }
    };
    struct RunLater {
        bool operator()(const Run* a, const Run* b) const {
            return Later{}(a->front(), b->front());
        }
    };
    void PushRun(std::vector<Timed>&& items);

    Slots slots_;
    std::vector<Run*> runs_;  // min-heap of runs on their front entry
    std::vector<std::unique_ptr<Run>> runStore_;
    std::vector<Run*> spareRuns_;
    std::vector<std::uint32_t> free_;
    std::vector<Timed> incoming_;  // timed waits not yet in the heap
    std::vector<Timed> nextFrame_;
    std::vector<Timed> resumeNow_;
    std::vector<Timed> held_;  // reused by RunDue: no allocation in a frame's routine phase
    std::uint64_t seq_ = 0;
    double now_ = 0;
    std::uint64_t frame_ = 0;
    std::size_t live_ = 0;
    bool inRunDue_ = false;
};

}  // namespace ds
