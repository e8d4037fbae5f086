// A small physics world stepped at a fixed frame rate, and a component that records triggers.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/component.h"
#include "core/engine.h"
#include "platform/physics/physics.h"

namespace ds::test {

inline constexpr double kFrame = 1.0 / 60.0;

struct PhysicsFixture {
    Engine engine;
    PhysicsWorld& physics = engine.AddSystem<PhysicsWorld>();

    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.Step(kFrame);
    }
    void Seconds(double s) { Frames(static_cast<int>(s / kFrame + 0.5)); }

    /// A static (or, with mass > 0, dynamic) box at `pos`.
    GameObject& Box(std::string name, Vec3 pos, Vec3 size, bool trigger = false, float mass = 0,
                    GameObject* parent = nullptr) {
        GameObject& o = engine.CreateObject(std::move(name), parent);
        o.transform().SetPosition(pos);
        if (mass > 0) {
            auto& rb = o.AddComponent<Rigidbody>();
            rb.mass = mass;
        }
        auto& c = o.AddComponent<BoxCollider>();
        c.size = size;
        c.SetTrigger(trigger);
        return o;
    }
};

/// Records "Enter:Other", "Stay:Other", "Exit:Other"; runs onEnter after recording.
class TriggerLog : public Component {
  public:
    DS_COMPONENT(TriggerLog)
    std::vector<std::string> events;
    std::vector<std::string> tags;
    std::function<void(const TriggerInfo&)> onEnter;
    void OnTriggerEnter(const TriggerInfo& i) override {
        events.push_back("Enter:" + i.name);
        tags.push_back(i.tag);
        if (onEnter) onEnter(i);
    }
    void OnTriggerStay(const TriggerInfo& i) override { events.push_back("Stay:" + i.name); }
    void OnTriggerExit(const TriggerInfo& i) override { events.push_back("Exit:" + i.name); }

    /// The events with runs of equal entries collapsed: "Enter:Car Stay:Car Exit:Car".
    std::string Summary() const {
        std::string out;
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (i > 0 && events[i] == events[i - 1]) continue;
            if (!out.empty()) out += ' ';
            out += events[i];
        }
        return out;
    }
    int Count(const std::string& e) const {
        int n = 0;
        for (const auto& x : events) n += x == e;
        return n;
    }
};

}  // namespace ds::test
