#include "core/routine.h"

#include <algorithm>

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

Scheduler::Scheduler() = default;

Scheduler::~Scheduler() {
    for (auto& s : slots_)
        if (s.root) s.root.destroy();
}

RoutineHandle Scheduler::Create(Component* owner, std::string name, Routine r) {
    Routine::Handle h = r.Release();
    if (!h) return {};
    std::uint32_t index;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        index = static_cast<std::uint32_t>(slots_.size());
        slots_.emplace_back();
        slots_.back().generation = 1;
        slots_.back().index = index;
    }
    RoutineState& s = slots_[index];
    s.root = h;
    s.current = h;
    s.scheduler = this;
    s.owner = owner;
    s.name = std::move(name);
    s.running = s.stopped = s.waiting = false;
    h.promise().state = &s;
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

void Scheduler::Resume(std::uint32_t index) {
    RoutineState& s = slots_[index];
    s.waiting = false;
    s.running = true;
    s.current.resume();
    s.running = false;
    if (s.stopped || s.root.done() || !s.waiting) Free(index);
}

void Scheduler::Free(std::uint32_t index) {
    RoutineState& s = slots_[index];
    if (!s.root) return;
    auto root = std::exchange(s.root, {});
    s.current = {};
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
    incoming_.push_back({now_ + seconds, seq_++, s.index, s.generation, frame_});
}

void Scheduler::WaitNextFrame(RoutineState& s) {
    s.waiting = true;
    nextFrame_.push_back({0, seq_++, s.index, s.generation, frame_});
}

void Scheduler::RunDue(double now) {
    now_ = now;
    // Waits begun before this frame become eligible; those begun in it wait for a later one.
    std::size_t held = 0;
    for (const Timed& t : incoming_) {
        if (t.frame < frame_) {
            heap_.push_back(t);
            std::push_heap(heap_.begin(), heap_.end(), Later{});
        } else {
            incoming_[held++] = t;
        }
    }
    incoming_.resize(held);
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

    while (!heap_.empty() && heap_.front().wake <= now_ + kTimeEpsilon) {
        std::pop_heap(heap_.begin(), heap_.end(), Later{});
        Timed t = heap_.back();
        heap_.pop_back();
        if (RoutineState* s = Lookup(t.index, t.generation); s && s->waiting && !s->stopped)
            Resume(t.index);
    }
}

}  // namespace ds
