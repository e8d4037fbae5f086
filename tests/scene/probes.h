// Components used by the scene tests: one with a field of every kind, one with operations,
// one with a child-layout rule.
#pragma once

#include <string>
#include <vector>

#include "core/component.h"
#include "core/object.h"
#include "scene/registry.h"
#include "scene/validate.h"

namespace ds::test {

// A plain struct, not a component, so its Fields is not virtual. It lets a list field hold
// structured entries, whose faults are then located by index and field, as in "path/1/at".
struct Waypoint {
    Vec3 at{};
    float wait = 0;
    void Fields(FieldVisitor& v) {
        Field(v, "at", at);
        Field(v, "wait", wait);
    }
};

// Has one operation for each argument form: none, integer, number and text. Each leaves a trace in
// a member, so a test can tell which one ran and with what value.
class Receiver : public Component {
  public:
    DS_COMPONENT(Receiver)
    int hits = 0;
    int total = 0;
    float speed = 0;
    std::string said;
    void Operations(OperationTable& t) override {
        // The lambdas capture this, so the table's entries must not be called once the component
        // is gone.
        t.Add("Hit", [this] { ++hits; });
        t.Add("Add", [this](int n) { total += n; });
        t.Add("SetSpeed", [this](float f) { speed = f; });
        t.Add("Say", [this](const std::string& s) { said = s; });
    }
};

class Probe : public Component {
  public:
    DS_COMPONENT(Probe)
    int count = 0;
    float speed = 0;
    bool flag = false;
    std::string label;
    Vec3 offset{};
    AudioClipRef clip;
    Ref<GameObject> target;
    Ref<Receiver> receiver;
    std::vector<Ref<GameObject>> levels;
    std::vector<int> perCar;
    std::vector<Waypoint> path;
    OpBinding onHit;

    // What Awake saw: fields are set and references resolved before it runs.
    bool awoke = false;
    // Starts null, so an Awake that ran before references were resolved would leave null here.
    GameObject* targetInAwake = nullptr;
    int enables = 0;

    void Fields(FieldVisitor& v) override {
        Field(v, "count", count);
        Field(v, "speed", speed);
        Field(v, "flag", flag);
        Field(v, "label", label);
        Field(v, "offset", offset);
        Field(v, "clip", clip);
        Field(v, "target", target, kRequired);
        Field(v, "receiver", receiver);
        Field(v, "levels", levels, kPerLevel | kRequired);
        Field(v, "perCar", perCar, kPerVehicle);
        Field(v, "path", path);
        Field(v, "onHit", onHit);
    }
    void Awake() override {
        awoke = true;
        targetInAwake = target.get();
    }
    void OnEnable() override { ++enables; }
};

class Pointer : public Component {
  public:
    DS_COMPONENT(Pointer)
    Ref<GameObject> at;
    int n = 0;
    void Fields(FieldVisitor& v) override {
        Field(v, "at", at);
        Field(v, "n", n);
    }
};

/// Zones tagged "stoplz" need child 0 with its child 0; `holder` needs child 1 with a
/// Receiver on it.
class LayoutRule : public Component {
  public:
    DS_COMPONENT(LayoutRule)
    Ref<GameObject> holder;
    void Fields(FieldVisitor& v) override { Field(v, "holder", holder); }
    void Validate(ValidationContext& ctx) const override {
        for (ObjectView zone : ctx.Tagged("stoplz"))
            ctx.RequireChild(zone, {0, 0}, "the zone marker");
        ctx.RequireChild(ctx.Ref("holder"), {1}, "the end-of-level sound", "Receiver");
    }
};

/// Warns about overlapping box colliders among the objects tagged "zone".
class OverlapRule : public Component {
  public:
    DS_COMPONENT(OverlapRule)
    void Validate(ValidationContext& ctx) const override {
        ctx.WarnOverlaps(ctx.Tagged("zone"), "test zones");
    }
};

inline void RegisterProbes(ComponentRegistry& r) {
    r.Add<OverlapRule>();
    r.Add<Receiver>();
    r.Add<Probe>();
    r.Add<LayoutRule>();
    r.Add<Pointer>();
}

}  // namespace ds::test
