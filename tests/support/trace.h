// Keeps the trace events of one type, for tests that assert on what the game showed or played.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/engine.h"
#include "core/events.h"

namespace ds::test {

struct Trace {
    Trace(Engine& engine, EventType type)
        : sub(engine.events().Subscribe([this, type](const Event& e) {
              if (e.type == type) events.push_back(e);
          })) {}
    /// Events whose field `key` reads `value`.
    int Count(std::string_view key, std::string_view value) const {
        int n = 0;
        for (const Event& e : events) n += e.Str(key) == value;
        return n;
    }
    std::vector<Event> events;
    Subscription sub;
};

}  // namespace ds::test
