// The crash reporter: an asynchronous dependency check, its default app, and reporting of
// uncaught exceptions as fatal. Simulated in sim.h; the fatal handler is real: it writes a
// crash report file into the data directory before the process ends.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace ds::adnet {

enum class DependencyStatus {
    Available,
    UnavailableDisabled,
    UnavailableInvalid,
    UnavailableMissing,
    UnavailablePermission,
    UnavailableUpdaterequired,
    UnavailableUpdating,
    UnavailableOther,
};
std::string_view ToString(DependencyStatus s);

/// The reporter's app instance; one per process.
struct CrashApp {
    std::string name;
};

class CrashReporter {
  public:
    virtual ~CrashReporter() = default;
    /// Completion runs on the main thread in a later frame's platform phase.
    virtual void CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> done) = 0;
    virtual CrashApp& DefaultInstance() = 0;
    /// On: an uncaught exception writes a crash report, then the process ends.
    virtual void SetReportUncaughtExceptionsAsFatal(bool on) = 0;
    virtual bool reportUncaughtExceptionsAsFatal() const = 0;
};

}  // namespace ds::adnet
