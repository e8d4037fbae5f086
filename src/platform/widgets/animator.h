// Animators: the parameters scene code sets, and whether the animation runs.
//
// There is no animation graph: the animator stands for one, so what it keeps is what the
// game reads back and what the player would see change. A trigger stays pending until the
// animator next runs (its first update while live), which consumes it and fires its animation.
// Animation events are designer-set calls at a time into the animation: each runs once per
// enabling, in the first update at or after its time (game seconds since it became live).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/component.h"

namespace ds {

/// A call made by an animation at `time` seconds into it.
struct AnimationEvent {
    float time = 0;
    OpBinding call;
    void Fields(FieldVisitor& v) {
        Field(v, "time", time);
        Field(v, "call", call);
    }
};

class Animator : public Component {
  public:
    DS_COMPONENT(Animator)

    /// The animation set this animator plays, for the trace.
    std::string controller;
    std::vector<AnimationEvent> events;

    void Fields(FieldVisitor& v) override {
        Field(v, "controller", controller);
        Field(v, "events", events);
    }
    void Operations(OperationTable& t) override {
        t.Add("SetTrigger", [this](const std::string& n) { SetTrigger(n); });
        t.Add("ResetTrigger", [this](const std::string& n) { ResetTrigger(n); });
    }

    /// Unset parameters read as false.
    bool GetBool(std::string_view name) const;
    void SetBool(std::string_view name, bool value);
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    bool IsTriggerPending(std::string_view name) const;
    /// How many triggers this animator has fired, for tests and the trace.
    int firedTriggers() const { return fired_; }

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

  private:
    struct Param {
        std::string name;
        bool value;
    };
    std::vector<Param> bools_;
    std::vector<std::string> pending_;
    int fired_ = 0;
    double playTime_ = 0;           // game seconds since it became live
    std::vector<bool> eventsDone_;  // per entry of `events`, this enabling
};

}  // namespace ds
