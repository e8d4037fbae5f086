// Work handed to the main thread in the frame's platform phase: at the next one, or at the
// first one whose game time has reached a due time. Private to the simulations.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace ds::adnet {

class TimedQueue {
  public:
    /// Runs `fn` in the first platform phase with game time >= now + delay (never in the
    /// phase that is running now).
    void After(double now, double delay, std::function<void()> fn);
    /// Runs `fn` in the next platform phase.
    void Next(std::function<void()> fn);
    /// Runs what is due at `now`: earlier queued work first, in order, then timed work by due
    /// time and order of asking. Work added meanwhile waits for a later phase.
    void Deliver(double now);
    int timedCount() const { return static_cast<int>(timed_.size()); }

  private:
    struct Timed {
        double due;
        std::uint64_t seq;
        std::function<void()> fn;
    };
    std::vector<std::function<void()>> next_;
    std::vector<Timed> timed_;
    std::uint64_t seq_ = 0;
};

}  // namespace ds::adnet
