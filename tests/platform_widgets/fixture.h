// A world stepped at a fixed 60 frames per second, a component with bindable operations, and
// a trace recorder.
#pragma once

#include <string>
#include <vector>

#include "core/component.h"
#include "core/engine.h"
#include "core/events.h"

namespace ds::test {

inline constexpr double kFrame = 1.0 / 60.0;

struct World {
    Engine engine;
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.Step(kFrame);
    }
    /// Steps until game time reaches t (the frame that crosses it included).
    void RunUntil(double t) {
        while (engine.time() < t - 1e-9) engine.Step(kFrame);
    }
    GameObject& Make(std::string name, GameObject* parent = nullptr) {
        return engine.CreateObject(std::move(name), parent);
    }
};

/// Journals the operations bound to it.
class Target : public Component {
  public:
    DS_COMPONENT(Target)
    void Operations(OperationTable& t) override {
        t.Add("Ping", [this] { calls.push_back("Ping"); });
        t.Add("Add", [this](int n) { calls.push_back("Add " + std::to_string(n)); });
        t.Add("OnValue", [this](float f) {
            values.push_back(f);
            if (onValue) onValue(f);
        });
    }
    std::vector<std::string> calls;
    std::vector<float> values;
    std::function<void(float)> onValue;
};

/// Keeps the trace events of one type.
struct Trace {
    Trace(Engine& engine, std::string type)
        : sub(engine.events().Subscribe([this, type = std::move(type)](const Event& e) {
              if (e.type == type) events.push_back(e);
          })) {}
    std::vector<Event> events;
    Subscription sub;
};

}  // namespace ds::test
