// Checks of programmer errors: DS_ASSERT(cond, "message {}", args...).
//
// A failed check always writes an error line to the log with the file and line. It then aborts
// in debug builds and in the test binaries (which switch aborting on), so a fault cannot pass
// unseen; in a release game it returns and the caller carries on with its safe fallback.
#pragma once

#include <fmt/format.h>

#include <string_view>

namespace ds {

class Assert {
  public:
    /// Whether a failed check aborts; the default is on in debug builds, off in release.
    static bool Aborts();
    /// Returns the previous setting. Test mains switch it on.
    static bool SetAborts(bool on);
    /// Logs (and aborts when Aborts()); used by DS_ASSERT.
    [[gnu::cold]] static void Fail(std::string_view file, int line, std::string_view message);
};

/// Lets a test exercise the release path of a check: failed checks only log while it lives.
class AssertsLogOnly {
  public:
    AssertsLogOnly() : previous_(Assert::SetAborts(false)) {}
    ~AssertsLogOnly() { Assert::SetAborts(previous_); }
    AssertsLogOnly(const AssertsLogOnly&) = delete;
    AssertsLogOnly& operator=(const AssertsLogOnly&) = delete;

  private:
    bool previous_;
};

}  // namespace ds

#define DS_ASSERT(cond, ...)                                                    \
    do {                                                                        \
        if (!(cond)) [[unlikely]]                                               \
            ::ds::Assert::Fail(__FILE__, __LINE__, ::fmt::format(__VA_ARGS__)); \
    } while (0)
