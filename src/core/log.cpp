#include "core/log.h"

#include <cstdio>

#include "core/engine.h"
#include "core/events.h"

namespace ds {

namespace {
void StderrSink(LogLevel level, std::string_view line) {
    const char* tag = level == LogLevel::Error     ? "error: "
                      : level == LogLevel::Warning ? "warning: "
                                                   : "";
    std::fprintf(stderr, "%s%.*s\n", tag, static_cast<int>(line.size()), line.data());
}
Log::Sink& CurrentSink() {
    static Log::Sink sink = StderrSink;
    return sink;
}
const char* LevelName(LogLevel l) {
    return l == LogLevel::Error ? "error" : l == LogLevel::Warning ? "warning" : "info";
}
}  // namespace

void Log::Write(LogLevel level, std::string_view line) {
    if (EventStream::Muted()) return;  // a null Ref's stand-in speaks of nothing in the game
    if (auto& s = CurrentSink()) s(level, line);
    // Log is static and called from everywhere, with no engine at hand: its lines are
    // events of the engine whose callbacks run (see Engine::Current()).
    if (Engine* e = Engine::Current())
        e->events().Emit("log", "level", LevelName(level), "text", line);
}

Log::Sink Log::SetSink(Sink s) {
    return std::exchange(CurrentSink(), std::move(s));
}

LogCapture::LogCapture() {
    previous_ = Log::SetSink([this](LogLevel, std::string_view l) { lines_.emplace_back(l); });
}

LogCapture::~LogCapture() {
    Log::SetSink(std::move(previous_));
}

bool LogCapture::Contains(std::string_view fragment) const {
    for (const auto& l : lines_)
        if (l.find(fragment) != std::string::npos) return true;
    return false;
}

}  // namespace ds
