#include "app/trace.h"

#include <nlohmann/json.hpp>

namespace ds::app {

std::string EventToJson(const Event& e, std::uint64_t frame, double time) {
    nlohmann::ordered_json j;
    j["frame"] = frame;
    j["time"] = std::round(time * 1e6) / 1e6;
    j["type"] = e.type;
    for (const auto& [k, v] : e.fields) std::visit([&, key = k](const auto& x) { j[key] = x; }, v);
    // Text typed by the player is kept as typed: replace, never throw, on invalid UTF-8.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

TraceWriter::TraceWriter(Engine& engine, std::FILE* out) : engine_(engine), out_(out) {
    sub_ = engine.events().Subscribe([this](const Event& e) { Write(e); });
}

void TraceWriter::Write(const Event& e) {
    buffer_ += EventToJson(e, engine_.frameCount(), engine_.time());
    buffer_ += '\n';
    ++lines_;
}

void TraceWriter::EndFrame() {
    if (buffer_.empty() || !out_) return;
    std::fwrite(buffer_.data(), 1, buffer_.size(), out_);
    std::fflush(out_);
    buffer_.clear();
}

}  // namespace ds::app
