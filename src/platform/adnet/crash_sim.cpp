/*
 * Simulates the crash reporter's dependency check and installs a real terminate handler. The check
 * is answered through the timed queue, like other platform work. The handler, its report directory
 * and the engine it describes are process-wide state, set when fatal reporting is switched on; an
 * uncaught exception then runs OnTerminate, which has WriteReport save a numbered file and aborts.
 */
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>
#include <system_error>

#include "core/engine.h"
#include "core/events.h"
#include "core/prefs.h"
#include "platform/adnet/queue.h"
#include "platform/adnet/sim.h"

namespace ds::adnet {

namespace {

// The fatal handler is process-wide, as the reporter's is on a device.
std::filesystem::path& CrashDir() {
    static std::filesystem::path dir;
    return dir;
}
std::terminate_handler g_previous = nullptr;
bool g_installed = false;
// The engine of the reporter that installed the handler, for the report's scene and frame.
const Engine* g_reporting = nullptr;

[[noreturn]] void OnTerminate() {
    std::string what = "terminate called without an active exception";
    // The pointer is null when terminate was called with no exception in flight, and the default
    // text stays. Otherwise rethrowing is the way to reach the exception's type and message.
    if (std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            what = x.what();
        } catch (...) {
            what = "an exception of unknown type";
        }
    }
    std::filesystem::path report = SimCrashReporter::WriteReport(CrashDir(), what, g_reporting);
    std::fprintf(stderr, "fatal: uncaught exception: %s\n", what.c_str());
    if (!report.empty()) std::fprintf(stderr, "crash report: %s\n", report.string().c_str());
    // A terminate handler must not return, so the process ends here, after the report is written.
    std::abort();
}

// Reports are read by people: keep control characters out of them.
std::string Printable(std::string_view s) {
    // Newlines stay, and other control characters become '?', so a tab between a and b gives a?b.
    // The unsigned cast keeps UTF-8 bytes from 0x80 up, which would be negative where char is
    // signed, from being replaced.
    std::string out;
    for (char c : s)
        out += (static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7f ? '?' : c;
    return out;
}

}  // namespace

SimCrashReporter::SimCrashReporter(Engine& engine, CrashDef def)
    : engine_(engine), def_(std::move(def)), queue_(std::make_unique<TimedQueue>()) {}

SimCrashReporter::~SimCrashReporter() {
    // The handler can outlive this reporter, so it must not keep a pointer to its engine. A report
    // written afterwards leaves out the scene, frame and game time.
    if (g_reporting == &engine_) g_reporting = nullptr;
}

void SimCrashReporter::CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> done) {
    engine_.events().Emit(EventType::Ad, "call", "CheckAndFixDependencies");
    queue_->After(engine_.time(), def_.latency, [this, done = std::move(done)] {
        engine_.events().Emit(EventType::Ad, "event", "dependencies_checked", "status",
                              ToString(def_.status));
        if (done) done(def_.status);
    });
}

CrashApp& SimCrashReporter::DefaultInstance() {
    static CrashApp app{"[DEFAULT]"};
    engine_.events().Emit(EventType::Ad, "call", "DefaultInstance");
    return app;
}

void SimCrashReporter::SetReportUncaughtExceptionsAsFatal(bool on) {
    engine_.events().Emit(EventType::Ad, "call", "ReportUncaughtExceptionsAsFatal", "on", on);
    if (on) {
        CrashDir() = def_.dataDir.empty() ? Prefs::DefaultDataDir() : def_.dataDir;
        g_reporting = &engine_;
        // Only the first switch-on saves the previous handler. Saving again would store
        // OnTerminate itself, and switching off would then put it back. The directory and engine
        // above are still updated each time.
        if (!g_installed) g_previous = std::set_terminate(OnTerminate);
        g_installed = true;
    } else if (g_installed) {
        std::set_terminate(g_previous);
        g_installed = false;
    }
}

bool SimCrashReporter::reportUncaughtExceptionsAsFatal() const {
    return g_installed;
}

void SimCrashReporter::PlatformEvents() {
    queue_->Deliver(engine_.time());
}

std::filesystem::path SimCrashReporter::WriteReport(const std::filesystem::path& dir,
                                                    std::string_view what, const Engine* engine) {
    std::error_code ec;
    if (dir.empty()) return {};
    std::filesystem::create_directories(dir, ec);
    // Takes the first free number so that earlier reports are kept: with crash-1.txt and
    // crash-2.txt present it writes crash-3.txt. If all 9999 are taken, the result is an empty
    // path.
    for (int n = 1; n < 10000; ++n) {
        std::filesystem::path p = dir / ("crash-" + std::to_string(n) + ".txt");
        if (std::filesystem::exists(p, ec)) continue;
        std::ofstream out(p);
        if (!out) return {};
        out << "fatal: uncaught exception\n"
            << "what: " << Printable(what) << "\n";
        if (const Engine* e = engine)
            out << "scene: " << Printable(e->activeSceneName()) << "\nframe: " << e->frameCount()
                << "\ngame time: " << e->time() << "\n";
        out.flush();
        // The stream state is tested after the flush, so a failed write yields an empty path and
        // OnTerminate does not announce a report.
        return out ? p : std::filesystem::path{};
    }
    return {};
}

SimCrashReporter& SimCrash(Engine& e) {
    if (auto* s = e.GetSystem<SimCrashReporter>()) return *s;
    return e.AddSystem<SimCrashReporter>(e);
}

CrashReporter& Crash(Engine& e) {
    if (auto* c = e.GetSystem<CrashReporter>()) return *c;
    return SimCrash(e);
}

}  // namespace ds::adnet
