#include "app/trace.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>

namespace ds::app {

std::string EventToJson(const Event& e, std::uint64_t frame, double time) {
    nlohmann::ordered_json j;
    j["frame"] = frame;
    j["time"] = std::round(time * 1e6) / 1e6;
    j["type"] = Name(e.type);
    for (const auto& [k, v] : e.fields) std::visit([&, key = k](const auto& x) { j[key] = x; }, v);
    // Text typed by the player is kept as typed: replace, never throw, on invalid UTF-8.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

TraceWriter::TraceWriter(Engine& engine, std::FILE* out, std::string* error)
    : engine_(engine), out_(out), errorOut_(error) {
    sub_ = engine.events().Subscribe([this](const Event& e) { Write(e); });
}

void TraceWriter::Write(const Event& e) {
    if (!out_) return;
    buffer_ += EventToJson(e, engine_.frameCount(), engine_.time());
    buffer_ += '\n';
    ++lines_;
}

void TraceWriter::EndFrame() {
    if (buffer_.empty() || !out_) return;
    errno = 0;
    const bool ok = std::fwrite(buffer_.data(), 1, buffer_.size(), out_) == buffer_.size() &&
                    std::fflush(out_) == 0;
    buffer_.clear();
    if (!ok) {
        error_ = errno ? std::strerror(errno) : "write failed";
        if (errorOut_) *errorOut_ = error_;
        out_ = nullptr;  // a broken trace is reported once, at the end, not line by line
    }
}

}  // namespace ds::app
