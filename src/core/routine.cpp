#include "core/routine.h"

#include <algorithm>
#include <limits>

#include "core/component.h"
#include "core/log.h"
#include "core/object.h"

namespace ds {

namespace {
// Game time is a sum of frame times; a wait due "at" a frame's time must not slip a frame.
constexpr double kTimeEpsilon = 1e-9;
}  // namespace

std::coroutine_handle<> Routine::promise_type::FinalAwaiter::await_suspend(
    std::coroutine_handle<promise_type> h) noexcept {
    promise_type& p = h.promise();
    if (p.continuation && p.state && !p.state->stopped) {
        p.state->current = p.continuation;
        return p.continuation;
    }
    return std::noop_coroutine();
}

void Routine::promise_type::unhandled_exception() {
    std::string what = "unknown exception";
    try {
        throw;
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    Log::Error("routine '{}' ended by an exception: {}", state ? state->name : std::string("?"),
               what);
    if (state) state->stopped = true;
}

std::coroutine_handle<> Routine::await_suspend(Handle awaiting) noexcept {
    promise_type& inner = h_.promise();
    inner.state = awaiting.promise().state;
    inner.continuation = awaiting;
    if (inner.state) inner.state->current = h_;
    return h_;
}

void WaitSeconds::await_suspend(Routine::Handle h) const noexcept {
    RoutineState* s = h.promise().state;
    if (!s) return;
    s->current = h;
    if (!s->stopped) s->scheduler->WaitUntil(*s, seconds);
}

void WaitFrame::await_suspend(Routine::Handle h) const noexcept {
    RoutineState* s = h.promise().state;
    if (!s) return;
    s->current = h;
    if (!s->stopped) s->scheduler->WaitNextFrame(*s);
}

// ---- frame pool -----------------------------------------------------------------------------

namespace {
constexpr std::size_t kClass = 64;
constexpr std::size_t kClasses = 32;  // frames up to 2 KiB are recycled
struct FreeNode {
    FreeNode* next;
};
struct Pools {
    FreeNode* heads[kClasses] = {};
    ~Pools() {
        for (FreeNode*& h : heads)
            while (h) ::operator delete(std::exchange(h, h->next));
    }
};
thread_local Pools t_pools;
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;  // let the sanitizer see every frame's lifetime
#else
constexpr bool kPooled = true;
#endif
}  // namespace

void* FramePool::Allocate(std::size_t size) {
    std::size_t c = (size + kClass - 1) / kClass;
    if (!kPooled || c >= kClasses) return ::operator new(size);
    if (FreeNode* n = t_pools.heads[c]) {
        t_pools.heads[c] = n->next;
        return n;
    }
    return ::operator new(c* kClass);
}

void FramePool::Release(void* p, std::size_t size) noexcept {
    std::size_t c = (size + kClass - 1) / kClass;
    if (!kPooled || c >= kClasses) return ::operator delete(p);
    auto* n = static_cast<FreeNode*>(p);
    n->next = t_pools.heads[c];
    t_pools.heads[c] = n;
}

// ---- scheduler ------------------------------------------------------------------------------

Scheduler::Scheduler() = default;

Scheduler::~Scheduler() {
    for (std::uint32_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].root) slots_[i].root.destroy();
}

RoutineHandle Scheduler::Create(Component* owner, std::string name, Routine r) {
    Routine::Handle h = r.Release();
    if (!h) return {};
    std::uint32_t index;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        index = slots_.size();
        RoutineState& fresh = slots_.emplace_back();
        fresh.generation = 1;
        fresh.index = index;
    }
    RoutineState& s = slots_[index];
    s.root = h;
    s.current = h;
    s.scheduler = this;
    s.owner = owner;
    s.name = std::move(name);
    s.running = s.stopped = s.waiting = false;
    h.promise().state = &s;
    s.ownerPrev = kNoRoutine;
    s.ownerNext = kNoRoutine;
    if (owner) {
        s.ownerNext = owner->firstRoutine_;
        if (s.ownerNext != kNoRoutine) slots_[s.ownerNext].ownerPrev = index;
        owner->firstRoutine_ = index;
    }
    ++live_;
    return {index, s.generation};
}

void Scheduler::FirstStep(RoutineHandle h) {
    if (RoutineState* s = Lookup(h.index, h.generation); s && !s->running) Resume(h.index);
}

RoutineState* Scheduler::Lookup(std::uint32_t index, std::uint32_t generation) {
    if (index >= slots_.size()) return nullptr;
    RoutineState& s = slots_[index];
    return (s.generation == generation && s.root) ? &s : nullptr;
}

const RoutineState* Scheduler::Get(RoutineHandle h) const {
    return const_cast<Scheduler*>(this)->Lookup(h.index, h.generation);
}

bool Scheduler::IsAlive(RoutineHandle h) const {
    const RoutineState* s = Get(h);
    return s && !s->stopped;
}

void Scheduler::Stop(RoutineHandle h) {
    RoutineState* s = Lookup(h.index, h.generation);
    if (!s) return;
    s->stopped = true;
    // A running frame is freed by Resume once it suspends.
    if (!s->running) Free(h.index);
}

void Scheduler::StopAllOf(Component& owner) {
    for (std::uint32_t i = owner.firstRoutine_; i != kNoRoutine;) {
        RoutineState& s = slots_[i];
        std::uint32_t next = s.ownerNext;
        Stop({i, s.generation});
        i = next;
    }
}

void Scheduler::StopNamed(Component& owner, std::string_view name) {
    for (std::uint32_t i = owner.firstRoutine_; i != kNoRoutine;) {
        RoutineState& s = slots_[i];
        std::uint32_t next = s.ownerNext;
        if (!s.stopped && s.name == name) Stop({i, s.generation});
        i = next;
    }
}

void Scheduler::StopAllExcept(Component& owner, std::initializer_list<std::string_view> keep,
                              RoutineHandle alsoKeep) {
    for (std::uint32_t i = owner.firstRoutine_; i != kNoRoutine;) {
        RoutineState& s = slots_[i];
        std::uint32_t next = s.ownerNext;
        bool kept = alsoKeep == RoutineHandle{i, s.generation};
        for (std::string_view k : keep) kept = kept || s.name == k;
        if (!s.stopped && !kept) Stop({i, s.generation});
        i = next;
    }
}

bool Scheduler::IsRunning(const Component& owner, std::string_view name) const {
    for (std::uint32_t i = owner.firstRoutine_; i != kNoRoutine; i = slots_[i].ownerNext)
        if (!slots_[i].stopped && slots_[i].name == name) return true;
    return false;
}

RoutineHandle Scheduler::Running(const Component& owner) const {
    for (std::uint32_t i = running_; i != kNoRoutine; i = slots_[i].outer)
        if (slots_[i].owner == &owner && !slots_[i].stopped) return {i, slots_[i].generation};
    return {};
}

void Scheduler::Resume(std::uint32_t index) {
    RoutineState& s = slots_[index];
    s.waiting = false;
    s.running = true;
    s.outer = std::exchange(running_, index);
    s.current.resume();
    running_ = std::exchange(s.outer, kNoRoutine);
    s.running = false;
    if (s.stopped || s.root.done() || !s.waiting) Free(index);
}

void Scheduler::Free(std::uint32_t index) {
    RoutineState& s = slots_[index];
    if (!s.root) return;
    auto root = std::exchange(s.root, {});
    s.current = {};
    if (s.owner) {
        if (s.ownerPrev != kNoRoutine)
            slots_[s.ownerPrev].ownerNext = s.ownerNext;
        else
            s.owner->firstRoutine_ = s.ownerNext;
        if (s.ownerNext != kNoRoutine) slots_[s.ownerNext].ownerPrev = s.ownerPrev;
    }
    s.ownerPrev = s.ownerNext = kNoRoutine;
    s.owner = nullptr;
    s.name.clear();
    s.stopped = true;
    s.waiting = false;
    if (++s.generation == 0) s.generation = 1;
    free_.push_back(index);
    --live_;
    root.destroy();
}

void Scheduler::WaitUntil(RoutineState& s, double seconds) {
    s.waiting = true;
    // A negative or NaN wait is a wait of one frame, never a routine that sleeps forever.
    const double wait = seconds > 0 ? seconds : 0;
    const double wake = now_ + wait;
    // A wake past this frame's limit cannot come due in this frame: straight into the queue.
    // Shorter waits are held until the next frame's routine phase; none of them can share a
    // wake with one queued here, so the queue still sees each wake's waits in start order.
    if (wake > now_ + kTimeEpsilon)
        timed_.Push({wake, seq_++, s.index, s.generation});
    else
        incoming_.push_back({wake, seq_++, s.index, s.generation, frame_});
}

void Scheduler::WaitNextFrame(RoutineState& s) {
    s.waiting = true;
    nextFrame_.push_back({0, seq_++, s.index, s.generation, frame_});
}

void Scheduler::RunDue(double now) {
    now_ = now;
    // Short waits begun before this frame become eligible; those begun in it wait for a later
    // one.
    if (!incoming_.empty()) {
        held_.clear();
        for (const Timed& t : incoming_) {
            if (t.frame < frame_)
                timed_.Push({t.wake, t.seq, t.index, t.generation});
            else
                held_.push_back(t);
        }
        incoming_.swap(held_);
    }
    // One-frame waits registered in an earlier frame.
    resumeNow_.clear();
    std::size_t keep = 0;
    for (const Timed& t : nextFrame_) {
        if (t.frame < frame_)
            resumeNow_.push_back(t);
        else
            nextFrame_[keep++] = t;
    }
    nextFrame_.resize(keep);
    for (const Timed& t : resumeNow_)
        if (RoutineState* s = Lookup(t.index, t.generation); s && s->waiting && !s->stopped)
            Resume(t.index);

    // Every wait due now is taken before any resumes: a wait begun while resuming lands in
    // incoming_ and cannot run in this frame.
    const double limit = now_ + kTimeEpsilon;
    if (!timed_.MayHaveDue(limit)) return;
    due_.clear();
    timed_.PopDue(limit, due_);
    for (const WaitQueue::Entry& t : due_)
        if (RoutineState* s = Lookup(t.index, t.generation); s && s->waiting && !s->stopped)
            Resume(t.index);
}

// ---- wait queue -----------------------------------------------------------------------------

namespace {
bool EarlierEntry(const WaitQueue::Entry& a, const WaitQueue::Entry& b) {
    return a.wake != b.wake ? a.wake < b.wake : a.seq < b.seq;
}
bool LaterEntry(const WaitQueue::Entry& a, const WaitQueue::Entry& b) {
    return EarlierEntry(b, a);
}
}  // namespace

WaitQueue::WaitQueue() = default;

std::int64_t WaitQueue::BucketAtLeastCursor(double q) const {
    return q > static_cast<double>(cursor_) ? static_cast<std::int64_t>(q) : cursor_;
}

void WaitQueue::Push(const Entry& e) {
    ++size_;
    const double q = e.wake * kPerSecond;
    // Waits begun together mostly share a bucket: the last one used takes them at once.
    if (q >= tailFrom_ && q < tailTo_) {
        ++inRing_;
        tail_->push_back(e);
        return;
    }
    // An empty calendar catches up with the time of the last pop, which it skipped.
    if (inRing_ == 0 && lastLimit_ * kPerSecond < static_cast<double>(cursor_ + kBuckets))
        cursor_ = BucketAtLeastCursor(lastLimit_ * kPerSecond);
    // Beyond the calendar (or not a number): the heap.
    if (!(q < static_cast<double>(cursor_ + kBuckets))) {
        far_.push_back(e);
        std::push_heap(far_.begin(), far_.end(), LaterEntry);
        return;
    }
    // A wake in a bucket already passed (a wait of almost nothing) goes in the first live one;
    // no entry of the same wake can be elsewhere, the passed bucket being empty.
    const std::int64_t b = BucketAtLeastCursor(q);
    ++inRing_;
    if (ring_.empty()) ring_.resize(kBuckets);  // an engine that never waits never pays for it
    std::vector<Entry>& bucket = ring_[static_cast<std::size_t>(b % kBuckets)];
    if (bucket.capacity() == 0 && !spare_.empty()) {
        bucket.swap(spare_.back());
        spare_.pop_back();
    }
    bucket.push_back(e);
    tail_ = &bucket;
    tailFrom_ = b == cursor_ ? -std::numeric_limits<double>::infinity() : static_cast<double>(b);
    tailTo_ = static_cast<double>(b + 1);
}

void WaitQueue::Recycle(std::vector<Entry>& bucket) {
    bucket.clear();
    spare_.push_back(std::move(bucket));
    bucket = {};
}

void WaitQueue::AppendByWake(const Entry* first, const Entry* last, std::vector<Entry>& out) {
    // A bucket holds few distinct wakes (one per start frame and wait length): count them and
    // place each entry by its wake's offset, which keeps the push order within a wake.
    constexpr int kKeys = 8;
    double keys[kKeys];
    std::size_t counts[kKeys] = {};
    int k = 0, hit = 0;
    for (const Entry* e = first; e != last; ++e) {
        if (k && keys[hit] == e->wake) {
            ++counts[hit];
            continue;
        }
        int j = 0;
        while (j < k && keys[j] != e->wake) ++j;
        if (j == k) {
            if (k == kKeys) {
                const auto from = static_cast<std::ptrdiff_t>(out.size());
                out.insert(out.end(), first, last);
                // By (wake, seq): the order a stable sort by wake gives, without its buffer.
                std::sort(out.begin() + from, out.end(), EarlierEntry);
                return;
            }
            keys[k++] = e->wake;
        }
        ++counts[j];
        hit = j;
    }
    if (k <= 1) {
        out.insert(out.end(), first, last);
        return;
    }
    // Offsets of each key in wake order.
    std::size_t offsets[kKeys];
    std::size_t at = out.size();
    for (int r = 0; r < k; ++r) {
        int lowest = -1;
        for (int j = 0; j < k; ++j)
            if (counts[j] != static_cast<std::size_t>(-1) && (lowest < 0 || keys[j] < keys[lowest]))
                lowest = j;
        offsets[lowest] = at;
        at += counts[lowest];
        counts[lowest] = static_cast<std::size_t>(-1);  // placed
    }
    out.resize(at);
    for (const Entry* e = first; e != last; ++e) {
        if (keys[hit] != e->wake) {
            hit = 0;
            while (keys[hit] != e->wake) ++hit;
        }
        out[offsets[hit]++] = *e;
    }
}

void WaitQueue::PopDue(double limit, std::vector<Entry>& out) {
    if (size_ == 0) return;
    const std::size_t from = out.size();
    lastLimit_ = limit;
    if (inRing_ != 0) PopCalendar(limit, out);
    // Far waits that came due merge into the calendar's, which are already in order.
    const std::size_t calendar = out.size();
    while (!far_.empty() && far_.front().wake <= limit) {
        std::pop_heap(far_.begin(), far_.end(), LaterEntry);
        out.push_back(far_.back());
        far_.pop_back();
    }
    if (out.size() != calendar && calendar != from)
        std::inplace_merge(out.begin() + static_cast<std::ptrdiff_t>(from),
                           out.begin() + static_cast<std::ptrdiff_t>(calendar), out.end(),
                           EarlierEntry);
    size_ -= out.size() - from;
}

void WaitQueue::PopCalendar(double limit, std::vector<Entry>& out) {
    const std::size_t from = out.size();
    const double q = limit * kPerSecond;
    // The bucket holding `limit`: those below it are due whole (scaling rounds monotonically,
    // so a wake in a lower bucket is below the limit), it is due in part.
    const std::int64_t lastBucket =
        q < static_cast<double>(cursor_ + kBuckets) ? BucketAtLeastCursor(q) : cursor_ + kBuckets;
    for (std::int64_t b = cursor_; b <= lastBucket && b < cursor_ + kBuckets; ++b) {
        std::vector<Entry>& bucket = ring_[static_cast<std::size_t>(b % kBuckets)];
        if (bucket.empty()) continue;
        if (b < lastBucket) {
            AppendByWake(bucket.data(), bucket.data() + bucket.size(), out);
            Recycle(bucket);
            continue;
        }
        scratch_.clear();
        std::size_t stay = 0;
        for (const Entry& e : bucket) {
            if (e.wake <= limit)
                scratch_.push_back(e);
            else
                bucket[stay++] = e;
        }
        bucket.resize(stay);
        AppendByWake(scratch_.data(), scratch_.data() + scratch_.size(), out);
        if (bucket.empty()) Recycle(bucket);
    }
    cursor_ = lastBucket;
    inRing_ -= out.size() - from;
    tailFrom_ = std::numeric_limits<double>::infinity();  // its buckets may have gone
    tailTo_ = -std::numeric_limits<double>::infinity();
}

}  // namespace ds
