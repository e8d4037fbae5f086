// Components: the game's behaviour, attached to scene objects.
//
// Callbacks, in the order the engine makes them:
//  Awake      once, on the object's first activation in the hierarchy (or at attach if active)
//  OnEnable   each time the component becomes live (enabled and its object active in hierarchy)
//  Start      once, in the frame's start phase, before the first Update
//  FixedUpdate / Update / LateUpdate   each frame phase while live
//  OnDisable  each time it stops being live
//  OnDestroy  once, when the component or its object is destroyed (scene change included)
// Override them as public members; the engine keeps the Update calls of one class together.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/log.h"
#include "core/reflect.h"
#include "core/routine.h"

namespace ds {

class Engine;
class GameObject;
class Transform;
class ValidationContext;  // scene/validate.h

/// What a trigger callback learns about the other collider.
struct TriggerInfo {
    GameObject* other = nullptr;  // the other collider's object (valid during the callback)
    std::string tag;              // its tag
    std::string name;             // its object's name
    bool CompareTag(std::string_view t) const { return tag == t; }
};

class Component {
  public:
    Component() = default;
    virtual ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnTriggerEnter(const TriggerInfo&) {}
    virtual void OnTriggerStay(const TriggerInfo&) {}
    virtual void OnTriggerExit(const TriggerInfo&) {}
    /// The application goes to the background (true) or returns from it (false).
    virtual void OnApplicationPause(bool) {}

    /// Designer-set fields, for the scene loader, the validator and the trace.
    virtual void Fields(FieldVisitor&) {}
    /// Named operations for buttons, sliders, animation events and delayed calls.
    virtual void Operations(OperationTable&) {}
    /// Checks of designer data beyond single fields (child layouts, cross-field rules); the
    /// scene validator runs it on an instance whose fields are not set: read data through ctx.
    virtual void Validate(ValidationContext& /*ctx*/) const {}
    /// The class name that scene files use.
    virtual std::string_view TypeName() const = 0;

    GameObject& gameObject() const { return *object_; }
    Transform& transform() const;
    Engine& engine() const;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool e);
    /// Enabled and on an object active in the hierarchy.
    bool isActiveAndEnabled() const { return live_; }

    // ---- timed routines -------------------------------------------------------------
    /// Runs the routine's first step now; later steps follow its waits.
    RoutineHandle StartRoutine(std::string_view name, Routine r);
    void StopRoutine(std::string_view name);
    void StopRoutine(RoutineHandle h);
    void StopAllRoutines();
    void StopAllRoutinesExcept(std::initializer_list<std::string_view> keep);
    bool IsRoutineRunning(std::string_view name) const;

    // ---- delayed calls --------------------------------------------------------------
    /// Calls operation `op` after `delay` game seconds; unknown operations are logged.
    void Invoke(std::string_view op, double delay);
    void CancelInvoke(std::string_view op);
    void CancelInvoke();
    bool IsInvoking(std::string_view op) const;

    /// Calls a named operation now; false (and a log line) when it does not exist or the
    /// argument does not fit.
    bool CallOperation(std::string_view op, const OpArg& arg = {});
    const OperationTable& operations();

  private:
    friend class Engine;
    friend class GameObject;
    friend class Bucket;
    friend class Scheduler;
    template <class T>
    friend void RegisterComponentType(Engine& e, Component& c);
    GameObject* object_ = nullptr;
    bool enabled_ = true;
    bool live_ = false;
    bool awoken_ = false;
    bool started_ = false;
    bool destroyed_ = false;
    bool queuedForStart_ = false;
    std::uint64_t startTicket_ = 0;         // its place in the engine's start queue, while queued
    int slot_[3] = {-1, -1, -1};            // index in the fixed/update/late buckets of its class
    struct ComponentType* type_ = nullptr;  // per-class update buckets, set at attach
    std::uint32_t firstRoutine_ = kNoRoutine;  // head of its routines' list in the scheduler
    std::unique_ptr<OperationTable> ops_;
};

bool OpBinding::Call(const OpArg& value) const {
    if (!bound()) {
        Log::Warn("binding '{}' has no target component", op);
        return false;
    }
    const OperationTable& t = target->operations();
    if (arg.index() == 0 && t.Find(op) && t.ArgKind(op) != 0)
        return target->CallOperation(op, value);
    return target->CallOperation(op, arg);
}

/// Declares the scene-file name of a component class: DS_COMPONENT(Gamemanager).
#define DS_COMPONENT(Class)                               \
    static constexpr std::string_view kTypeName = #Class; \
    std::string_view TypeName() const override {          \
        return kTypeName;                                 \
    }

}  // namespace ds
