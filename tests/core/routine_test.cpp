#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/routine.h"

namespace ds::test {
namespace {

// The queue against the obvious model: every entry, sorted by (wake, seq) when popped.
TEST(WaitQueue, PopsWhatASortedListWouldInTheSameOrder) {
    const double kInf = std::numeric_limits<double>::infinity();
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        WaitQueue q;
        std::vector<WaitQueue::Entry> model;
        std::uint64_t seq = 0;
        double now = seed % 3 == 0 ? 1e6 : 0;  // also far from zero
        // A few lengths repeat (so wakes tie), the rest are anything from nothing to beyond the
        // calendar's span.
        const double lengths[] = {0, 1e-12, 0.02, 0.05, 0.1, 1.0 / 60, 0.5, 31.99, 32, 40, kInf};
        for (int frame = 0; frame < 400; ++frame) {
            int pushes = static_cast<int>(rng() % 40);
            for (int i = 0; i < pushes; ++i) {
                double t;
                switch (rng() % 4) {
                    case 0:
                    case 1:
                        t = lengths[rng() % std::size(lengths)];
                        break;
                    case 2:
                        t = std::uniform_real_distribution<double>(0, 2)(rng);
                        break;
                    default:
                        t = std::uniform_real_distribution<double>(0, 100)(rng);
                        break;
                }
                WaitQueue::Entry e{now + t, seq++, static_cast<std::uint32_t>(i), 1};
                q.Push(e);
                model.push_back(e);
            }
            // Frames of one size, of none (time scale 0), short, and long jumps.
            switch (rng() % 8) {
                case 0:
                    break;
                case 1:
                    now += std::uniform_real_distribution<double>(0, 50)(rng);
                    break;
                case 2:
                    now += 1e-10;
                    break;
                default:
                    now += 1.0 / 60;
                    break;
            }
            const double limit = now + 1e-9;
            std::vector<WaitQueue::Entry> got;
            q.PopDue(limit, got);
            std::stable_sort(model.begin(), model.end(),
                             [](const auto& a, const auto& b) { return a.seq < b.seq; });
            std::vector<WaitQueue::Entry> want;
            std::erase_if(model, [&](const WaitQueue::Entry& e) {
                if (e.wake > limit) return false;
                want.push_back(e);
                return true;
            });
            std::sort(want.begin(), want.end(), [](const auto& a, const auto& b) {
                return a.wake != b.wake ? a.wake < b.wake : a.seq < b.seq;
            });
            ASSERT_EQ(got.size(), want.size()) << "frame " << frame;
            for (std::size_t i = 0; i < got.size(); ++i)
                ASSERT_EQ(got[i].seq, want[i].seq) << "frame " << frame << ", entry " << i;
            ASSERT_EQ(q.size(), model.size());
        }
    }
}

}  // namespace
}  // namespace ds::test
