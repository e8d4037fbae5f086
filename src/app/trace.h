// The trace: every event of the stream as one JSON line with its frame and game time,
// flushed at the end of each frame.
#pragma once

#include <cstdio>
#include <string>

#include "core/engine.h"
#include "core/events.h"

namespace ds::app {

class TraceWriter final : public EngineSystem {
  public:
    /// Writes to `out` (not owned, may be stdout); the engine supplies frame and time. When a
    /// write fails, writing stops and the reason goes to `error` (if given), which must
    /// outlive the writer.
    TraceWriter(Engine& engine, std::FILE* out, std::string* error = nullptr);
    ~TraceWriter() override { EndFrame(); }
    void EndFrame() override;
    std::size_t lines() const { return lines_; }
    /// Why the trace could not be written ("" while every line got out); writing stops then.
    const std::string& error() const { return error_; }

  private:
    void Write(const Event& e);
    Engine& engine_;
    std::FILE* out_;
    Subscription sub_;
    std::string buffer_;
    std::size_t lines_ = 0;
    std::string error_;
    std::string* errorOut_;
};

/// One event as a JSON object text (no newline): {"frame":F,"time":T,"type":...,fields...}.
std::string EventToJson(const Event& e, std::uint64_t frame, double time);

}  // namespace ds::app
