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
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "core/log.h"
#include "core/ref.h"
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

class Component;

/// Gives a component back to where it was allocated (its class's pool, or the heap).
struct ComponentDeleter {
    void operator()(Component* c) const noexcept;
};
using ComponentPtr = std::unique_ptr<Component, ComponentDeleter>;

class Component {
  public:
    Component();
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
    // Name them with class constants (DS_NAME(EngineCall) declares kEngineCall).
    /// Runs the routine's first step now; later steps follow its waits. Refuses, with a log
    /// line, an object that is inactive and a coroutine that is not a member coroutine of
    /// this component (another component's, a lambda's, a free function's unless its first
    /// parameter is this component): the routine is destroyed unrun and the handle is invalid.
    RoutineHandle StartRoutine(std::string_view name, Routine r);
    /// Starts `(this->*method)(args...)`; this component must be a T. A parameter of `method`
    /// taken by reference does not compile: routines take their arguments by value.
    template <class T, class... P, class... A>
    RoutineHandle StartRoutine(std::string_view name, Routine (T::*method)(P...),
                               A&&... args) requires RoutineParametersByValue<P...>;
    void StopRoutine(std::string_view name);
    void StopRoutine(RoutineHandle h);
    void StopAllRoutines();
    /// Stops every routine of this component but those named and `alsoKeep`; from inside a
    /// routine, StopAllRoutinesExcept({}, CurrentRoutine()) stops all the others.
    void StopAllRoutinesExcept(std::initializer_list<std::string_view> keep,
                               RoutineHandle alsoKeep = {});
    /// Stops every routine of this component but `keep`.
    void StopAllRoutinesExcept(RoutineHandle keep) { StopAllRoutinesExcept({}, keep); }
    bool IsRoutineRunning(std::string_view name) const;
    /// The routine of this component executing now (the innermost one), else invalid.
    RoutineHandle CurrentRoutine() const;

    // ---- delayed calls --------------------------------------------------------------
    // They survive deactivation and end with the component.
    /// Calls operation `op` after `delay` game seconds; unknown operations are logged.
    void Invoke(std::string_view op, double delay);
    void CancelInvoke(std::string_view op);
    /// Cancels every delayed call of this component, by name or by member.
    void CancelInvoke();
    bool IsInvoking(std::string_view op) const;
    /// Calls `(this->*method)()` after `delay` game seconds; this component must be a T. The
    /// method need not be an operation, so no button can bind it.
    template <class T, class R>
    void Invoke(R (T::*method)(), double delay);
    template <class T, class R>
    void CancelInvoke(R (T::*method)());
    template <class T, class R>
    bool IsInvoking(R (T::*method)()) const;

    /// Calls a named operation now; false (and a log line) when it does not exist or the
    /// argument does not fit.
    bool CallOperation(std::string_view op, const OpArg& arg = {});
    const OperationTable& operations();

  private:
    void InvokeMember(const MemberCall& m, double delay);
    void CancelInvokeMember(const MemberCall& m);
    bool IsInvokingMember(const MemberCall& m) const;
    /// Logs and returns false when this component is not a T (`isT`); `type` is T, `name` the
    /// routine's or delayed call's name (empty for a member that has none).
    bool IsA(const std::type_info& type, bool isT, std::string_view what,
             std::string_view name) const;

    friend class Engine;
    friend class GameObject;
    friend class OperationTable;
    friend class Bucket;
    friend class Scheduler;
    template <class T>
    friend void RegisterComponentType(Engine& e, Component& c);
    // Laid out to fit, with a small subclass, in one cache line: the per-class update loop
    // reads one line per component.
    GameObject* object_ = nullptr;
    struct ComponentType* type_ = nullptr;  // per-class update buckets, set at attach
    int slot_[3] = {-1, -1, -1};            // index in the fixed/update/late buckets of its class
    std::uint32_t firstRoutine_ = kNoRoutine;  // head of its routines' list in the scheduler
    std::uint32_t startTicket_ = 0;  // its place in the engine's start queue, while queued
    std::uint32_t ref_ : 24;  // its entry in the Ref table (core/ref.h); kNone once destroyed
    bool enabled_ : 1 = true;
    bool live_ : 1 = false;
    bool awoken_ : 1 = false;
    bool started_ : 1 = false;
    bool destroyed_ : 1 = false;
    bool queuedForStart_ : 1 = false;
    bool hasOps_ : 1 = false;  // its operation table has been built (kept beside, by address)
    void (*release_)(Component*) = nullptr;  // set by the pool that allocated it
    friend struct ComponentDeleter;
    template <class T>
    friend class ComponentPool;
    friend std::uint32_t detail::HandleOf(const Component* c);
    friend void detail::RetireRef(Component& c);
    friend Component* detail::InertComponent(const std::type_info&, Component* (*)());
};

bool OpBinding::Call(const OpArg& value) const {
    Component* c = target.get();
    if (!c || op.empty()) {
        if (target.expired())
            Log::Warn("binding '{}' not called: its target component was destroyed", op);
        else
            Log::Warn("binding '{}' has no target component", op);
        return false;
    }
    const OperationTable& t = c->operations();
    if (arg.index() == 0 && t.Find(op) && t.ArgKind(op) != 0) return c->CallOperation(op, value);
    return c->CallOperation(op, arg);
}

template <class T, class... P, class... A>
RoutineHandle Component::StartRoutine(std::string_view name, Routine (T::*method)(P...),
                                      A&&... args) requires RoutineParametersByValue<P...> {
    static_assert(std::is_base_of_v<Component, T>, "a routine is a member of a component");
    T* self = dynamic_cast<T*>(this);
    if (!IsA(typeid(T), self != nullptr, "routine", name)) return {};
    return StartRoutine(name, (self->*method)(std::forward<A>(args)...));
}

namespace detail {
/// The operation name `m` is registered under in T's table, read from a detached T as the
/// scene registry's prototypes are; empty when it is none (or T cannot be made).
template <class T>
std::string OperationNameOf(const MemberCall& m) {
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
        auto prototype = std::make_unique<T>();
        return std::string(prototype->operations().NameOf(m));
    } else {
        return {};
    }
}
}  // namespace detail

template <class T, class R>
void Component::Invoke(R (T::*method)(), double delay) {
    static_assert(std::is_base_of_v<Component, T>, "a delayed call is a member of a component");
    const MemberCall m = MemberCall::Of(method);
    if (dynamic_cast<T*>(this))
        InvokeMember(m, delay);
    else
        IsA(typeid(T), false, "delayed call", detail::OperationNameOf<T>(m));
}
template <class T, class R>
void Component::CancelInvoke(R (T::*method)()) {
    CancelInvokeMember(MemberCall::Of(method));
}
template <class T, class R>
bool Component::IsInvoking(R (T::*method)()) const {
    return IsInvokingMember(MemberCall::Of(method));
}

/// A routine or operation name used in code, as a constant of its class, so that a typo does
/// not compile: DS_NAME(EngineCall) declares kEngineCall = "EngineCall".
#define DS_NAME(Name) static constexpr std::string_view k##Name = #Name

/// Declares the scene-file name of a component class: DS_COMPONENT(Gamemanager).
#define DS_COMPONENT(Class)                               \
    static constexpr std::string_view kTypeName = #Class; \
    std::string_view TypeName() const override {          \
        return kTypeName;                                 \
    }

}  // namespace ds
