// The engine log. Every line is also a "log" event on the event stream of Engine::Current():
// the engine whose callbacks run, else the engine made last.
#pragma once

#include <fmt/format.h>

#include <functional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace ds {

enum class LogLevel { Info, Warning, Error };

class Log {
  public:
    using Sink = std::function<void(LogLevel, std::string_view)>;

    static void Write(LogLevel level, std::string_view line);
    template <class... A>
    static void Info(fmt::format_string<A...> f, A&&... a) {
        Write(LogLevel::Info, fmt::format(f, std::forward<A>(a)...));
    }
    template <class... A>
    static void Warn(fmt::format_string<A...> f, A&&... a) {
        Write(LogLevel::Warning, fmt::format(f, std::forward<A>(a)...));
    }
    template <class... A>
    static void Error(fmt::format_string<A...> f, A&&... a) {
        Write(LogLevel::Error, fmt::format(f, std::forward<A>(a)...));
    }

    /// Replaces where lines go besides the event stream (default: stderr). Returns the old sink.
    static Sink SetSink(Sink s);
};

/// `text` made safe for a terminal: control characters (C0, DEL, C1) and bytes that are not
/// UTF-8 become visible escapes ("\x1b"), so text from data files cannot move the cursor or
/// forge a line; past `max` bytes it is cut, with a marker saying how much was left out.
std::string Printable(std::string_view text, std::size_t max = std::string_view::npos);

/// A class's own name for messages, as its scene files and its source write it: demangled,
/// without its namespaces ("Worker"; a template's arguments keep theirs).
std::string ClassName(const std::type_info& type);

/// Collects log lines while it lives, and keeps them off stderr; for tests.
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& Lines() const { return lines_; }
    bool Contains(std::string_view fragment) const;
    void Clear() { lines_.clear(); }

  private:
    std::vector<std::string> lines_;
    Log::Sink previous_;
};

}  // namespace ds
