// Timed routines: C++20 coroutines owned by a component and resumed by the frame loop.
//
//   Routine Gamemanager::EngineCall(std::string clip) {   // arguments by value, see below
//       co_await Wait(0.05);     // game seconds; resumes in the first frame with time >= T + t
//       co_await NextFrame();    // one frame
//       co_await OtherCall();    // runs another routine to its end, as part of this one
//   }
//   StartRoutine("EngineCall", EngineCall("start"));   // the first step runs inside this call
//
// A routine is never destroyed while it executes: stopping the running routine (directly,
// or through anything it calls) takes effect when it next suspends.
//
// Member coroutines of the component that starts them, taking their arguments by value:
//  - a reference parameter (`const std::string&` bound to a temporary) dangles at the first
//    wait: a coroutine returning Routine with one does not compile, whichever way it is
//    started. Only the object a member coroutine is called on comes by reference (as does a
//    free function's first parameter when it is a component, or a lambda's closure);
//  - StartRoutine refuses (with a log line) a coroutine of another component, a lambda
//    coroutine and a free function: any capturing lambda coroutine dangles once the lambda
//    object is gone, which is at the end of the statement that starts it (a free function
//    whose first parameter is the component is taken as the component's own: it cannot be
//    told from a member).
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace ds {

class Component;
class Scheduler;
struct RoutineState;

/// True when none of these parameters is taken by reference.
template <class... P>
concept RoutineParametersByValue = (!std::is_reference_v<P> && ...);

namespace detail {
template <class T>
concept Complete = requires {
    sizeof(T);
};
/// The object of a member coroutine, as the compiler hands it over: a component, or a
/// lambda's closure, still incomplete while its body compiles (refused when started).
template <class P>
concept RoutineObject = std::is_lvalue_reference_v<P> && std::is_class_v<std::remove_cvref_t<P>> &&
    (!Complete<std::remove_cvref_t<P>> || std::is_base_of_v<Component, std::remove_cvref_t<P>>);
template <class... P>
struct RoutineParameters : std::true_type {};
template <class First, class... Rest>
struct RoutineParameters<First, Rest...>
    : std::bool_constant<(!std::is_reference_v<First> ||
                          RoutineObject<First>)&&RoutineParametersByValue<Rest...>> {};
template <class... P>
struct RefusedRoutine {
    static_assert(sizeof...(P) == 0,
                  "a routine is a member coroutine of a component taking its arguments by "
                  "value: a reference parameter dangles once the routine first waits");
};
}  // namespace detail

/// True when a coroutine with these parameters may return Routine; P are the parameters as
/// std::coroutine_traits sees them, a member's object first.
template <class... P>
concept RoutineSignature = detail::RoutineParameters<P...>::value;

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
        const Component* self = nullptr;       // the component a member coroutine was called on

        promise_type() = default;  // a free function without parameters
        /// A member coroutine gets its object first; a lambda its closure, which is no
        /// component, and a free function its first parameter.
        template <class Self, class... Args>
        explicit promise_type(Self& object, Args&...) {
            // (g++ deduces Self as a reference for the object of a member coroutine)
            if constexpr (std::is_base_of_v<Component, std::remove_cvref_t<Self>>)
                self = static_cast<const Component*>(&object);
        }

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
    /// The component this is a member coroutine of; nullptr for a lambda or free function.
    const Component* Owner() const { return h_ ? h_.promise().self : nullptr; }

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
    std::uint32_t outer = kNoRoutine;  // while running: the routine whose step started it
    bool running = false;
    bool stopped = false;
    bool waiting = false;
};

/// Timed waits ordered by (wake, order pushed): a calendar of buckets 1/kPerSecond game
/// seconds wide, each kept in the order its waits came, and a heap for waits beyond the calendar.
/// A frame's due waits cost a pass over one or two buckets, not a heap step each.
class WaitQueue {
  public:
    struct Entry {
        double wake;
        std::uint64_t seq;  // increasing in the order of Push
        std::uint32_t index;
        std::uint32_t generation;
    };
    WaitQueue();
    /// Entries come in increasing seq.
    void Push(const Entry& e);
    /// Appends every entry with wake <= limit to `out`, ordered by (wake, seq).
    void PopDue(double limit, std::vector<Entry>& out);
    std::size_t size() const { return size_; }
    /// False when PopDue(limit) would find nothing: the frame's quick check.
    bool MayHaveDue(double limit) const {
        return inRing_ != 0 || (!far_.empty() && far_.front().wake <= limit);
    }

    static constexpr double kPerSecond = 128;       // buckets per game second (a power of 2)
    static constexpr std::int64_t kBuckets = 4096;  // the calendar spans 32 s

  private:
    /// Appends [first, last) to `out` stably sorted by wake (their seq order is kept).
    static void AppendByWake(const Entry* first, const Entry* last, std::vector<Entry>& out);
    void Recycle(std::vector<Entry>& bucket);
    void PopCalendar(double limit, std::vector<Entry>& out);
    std::int64_t BucketAtLeastCursor(double scaledWake) const;

    std::vector<std::vector<Entry>> ring_;   // bucket b lives at b % kBuckets
    std::int64_t cursor_ = 0;                // no bucket below it holds an entry
    std::vector<Entry> far_;                 // min-heap on (wake, seq)
    std::vector<std::vector<Entry>> spare_;  // drained buckets' storage, reused
    std::vector<Entry> scratch_;
    std::size_t size_ = 0;
    std::size_t inRing_ = 0;  // entries in the calendar (the rest are in far_)
    double lastLimit_ = 0;
    // The bucket pushed to last, for scaled wakes in [tailFrom_, tailTo_); none after a pop.
    std::vector<Entry>* tail_ = nullptr;
    double tailFrom_ = 1, tailTo_ = 0;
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
    void StopAllExcept(Component& owner, std::initializer_list<std::string_view> keep,
                       RoutineHandle alsoKeep = {});
    bool IsRunning(const Component& owner, std::string_view name) const;
    const RoutineState* Get(RoutineHandle h) const;
    /// The innermost routine of `owner` executing now (a routine's step can start another
    /// component's routine, whose first step runs inside it); invalid when none is.
    RoutineHandle Running(const Component& owner) const;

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
    Slots slots_;
    WaitQueue timed_;
    std::vector<std::uint32_t> free_;
    std::vector<Timed> incoming_;  // waits too short to queue in the frame they began
    std::vector<Timed> nextFrame_;
    std::vector<Timed> resumeNow_;
    std::vector<WaitQueue::Entry> due_;
    std::vector<Timed> held_;  // reused by RunDue: no allocation in a frame's routine phase
    std::uint64_t seq_ = 0;
    double now_ = 0;
    std::uint64_t frame_ = 0;
    std::size_t live_ = 0;
    std::uint32_t running_ = kNoRoutine;  // innermost executing routine; `outer` links the rest
    bool inRunDue_ = false;
};

}  // namespace ds

// Every coroutine returning Routine finds its promise here, so a reference parameter is refused
// at its definition, not only when started through the member form.
template <class... P>
struct std::coroutine_traits<ds::Routine, P...> {
    using promise_type = std::conditional_t<ds::RoutineSignature<P...>, ds::Routine::promise_type,
                                            ds::detail::RefusedRoutine<P...>>;
};
