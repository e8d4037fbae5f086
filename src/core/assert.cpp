/*
 * Reports a failed check to the log before reading the process-wide atomic flag that decides
 * whether to abort.
 */
#include "core/assert.h"

#include <atomic>
#include <cstdlib>

#include "core/log.h"

namespace ds {
namespace {
#ifdef NDEBUG
std::atomic<bool> gAborts{false};
#else
std::atomic<bool> gAborts{true};
#endif
}  // namespace

bool Assert::Aborts() {
    return gAborts.load(std::memory_order_relaxed);
}

bool Assert::SetAborts(bool on) {
    // The exchange returns the old setting, which AssertsLogOnly puts back when destroyed.
    return gAborts.exchange(on, std::memory_order_relaxed);
}

void Assert::Fail(std::string_view file, int line, std::string_view message) {
    Log::Error("assertion failed at {}:{}: {}", file, line, message);
    if (Aborts()) std::abort();
}

}  // namespace ds
