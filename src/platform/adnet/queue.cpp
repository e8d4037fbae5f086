/*
 * Holds callbacks until Deliver runs them on the caller's thread. Deliver takes the due work out
 * of both lists before it runs the first callback, so a callback may queue more without disturbing
 * the loop.
 */
#include "platform/adnet/queue.h"

#include <algorithm>

namespace ds::adnet {

namespace {
// Absorbs rounding in summed frame times: ten steps of 0.1 give just under 1.0, yet work due at
// 1.0 still runs.
constexpr double kTimeEpsilon = 1e-9;
}

void TimedQueue::After(double now, double delay, std::function<void()> fn) {
    timed_.push_back({now + std::max(0.0, delay), seq_++, std::move(fn)});
}

void TimedQueue::Next(std::function<void()> fn) {
    next_.push_back(std::move(fn));
}

void TimedQueue::Deliver(double now) {
    std::vector<std::function<void()>> run = std::move(next_);
    next_.clear();
    auto notDue = std::stable_partition(timed_.begin(), timed_.end(), [now](const Timed& t) {
        return t.due <= now + kTimeEpsilon;
    });
    std::vector<Timed> due(std::make_move_iterator(timed_.begin()),
                           std::make_move_iterator(notDue));
    timed_.erase(timed_.begin(), notDue);
    std::sort(due.begin(), due.end(), [](const Timed& a, const Timed& b) {
        return a.due != b.due ? a.due < b.due : a.seq < b.seq;
    });
    for (auto& t : due) run.push_back(std::move(t.fn));
    for (auto& fn : run) fn();
}

}  // namespace ds::adnet
