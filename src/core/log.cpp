#include "core/log.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/engine.h"
#include "core/events.h"

namespace ds {

namespace {
// Long enough for any line the game writes; a line past it carries some runaway name.
constexpr std::size_t kLongestLine = 4096;

void StderrSink(LogLevel level, std::string_view line) {
    const char* tag = level == LogLevel::Error     ? "error: "
                      : level == LogLevel::Warning ? "warning: "
                                                   : "";
    const std::string shown = Printable(line, kLongestLine);
    std::fprintf(stderr, "%s%s\n", tag, shown.c_str());
}

// Bytes in the UTF-8 sequence starting at text[i], or 0 when it is not a valid one.
std::size_t Utf8Length(std::string_view text, std::size_t i) {
    const auto b = static_cast<unsigned char>(text[i]);
    const std::size_t n = b < 0x80                 ? 1
                          : b >= 0xc2 && b <= 0xdf ? 2
                          : b >= 0xe0 && b <= 0xef ? 3
                          : b >= 0xf0 && b <= 0xf4 ? 4
                                                   : 0;
    if (n == 0 || i + n > text.size()) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) return 0;
    return n;
}
Log::Sink& CurrentSink() {
    static Log::Sink sink = StderrSink;
    return sink;
}
const char* LevelName(LogLevel l) {
    return l == LogLevel::Error ? "error" : l == LogLevel::Warning ? "warning" : "info";
}
}  // namespace

std::string Printable(std::string_view text, std::size_t max) {
    std::string out;
    out.reserve(std::min(text.size(), max));
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = Utf8Length(text, i);
        const auto b = static_cast<unsigned char>(text[i]);
        // U+0080..U+009F, the C1 controls, are 0xc2 0x80..0x9f in UTF-8.
        const bool control =
            n == 0 || (n == 1 && (b < 0x20 || b == 0x7f)) ||
            (n == 2 && b == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0);
        std::string piece;
        if (control) {
            for (std::size_t k = 0; k < std::max<std::size_t>(n, 1); ++k)
                piece += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[i + k]));
        } else {
            piece.assign(text.substr(i, n));
        }
        if (out.size() + piece.size() > max) {
            out += fmt::format("\u2026[+{} bytes]", text.size() - i);
            return out;
        }
        out += piece;
        i += std::max<std::size_t>(n, 1);
    }
    return out;
}

std::string ClassName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> d(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    std::string s = status == 0 && d ? d.get() : type.name();
    // Namespaces go; a template's arguments keep theirs.
    std::size_t cut = s.rfind("::", s.find('<'));
    return cut == std::string::npos ? s : s.substr(cut + 2);
}

void Log::Write(LogLevel level, std::string_view line) {
    // Log is static and called from everywhere, with no engine at hand: its lines are
    // events of the engine whose callbacks run (see Engine::Current()).
    Engine* e = Engine::Current();
    if (e && e->events().Muted()) return;  // a null Ref's stand-in speaks of nothing in the game
    if (auto& s = CurrentSink()) s(level, line);
    if (e) e->events().Emit(EventType::Log, "level", LevelName(level), "text", line);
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
