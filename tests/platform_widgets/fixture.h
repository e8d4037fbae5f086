// A world stepped at a fixed 60 frames per second, a component with bindable operations, and
// a trace recorder.
#pragma once

#include <string>
#include <vector>

#include "core/component.h"
#include "core/engine.h"
#include "core/events.h"

#include "../support/world.h"

namespace ds::test {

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

}  // namespace ds::test
