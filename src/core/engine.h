// The engine: owns the scene's objects, the clock, the frame loop, timed routines, delayed
// calls, scenes, engine systems (physics, ads, ...), device services, the preferences store,
// the event stream (and its muting) and every other piece of run-time state, most of it as
// Local<T> (live cameras and vehicles, the mobile controls, the global vignette, the culling
// manager, the reward routes, operation tables, clip and material tables): two engines in one
// process share no state of the engine's. What the process holds once is the game's own
// statics (core/statics.h, put back by ResetSharedStatics, and the SceneSingleton fields,
// cleared as their holders go) and bookkeeping no game reads (the Ref table's generations,
// the component and routine pools, the log sink).
//
// Structural changes in the middle of a frame are safe:
//  - LoadSceneNow while engine callbacks run acts as LoadScene (end of frame), with a log line;
//  - a system added while the systems are walked joins after that walk;
//  - an object destroyed during a scene's teardown is freed with that scene, never twice;
//  - an object the teardown's callbacks create goes with the old scene (unless marked to
//    survive), and one created under a dying parent goes with that parent; both with a warning.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "core/component.h"
#include "core/detail/buckets.h"
#include "core/device.h"
#include "core/events.h"
#include "core/object.h"
#include "core/routine.h"

namespace ds {

class Prefs;

/// The game clock, read by components through engine().clock().
struct Clock {
    double time = 0;               ///< game seconds since start (scaled)
    double deltaTime = 0;          ///< this frame's game time (frame time x time scale)
    double unscaledDeltaTime = 0;  ///< this frame's real frame time
    double fixedDeltaTime = 0.02;  ///< game seconds per fixed step
    double maximumDeltaTime =
        1.0 / 3.0;  ///< a longer frame runs at most this many fixed steps' worth
    double timeScale = 1;
    std::uint64_t frameCount = 0;
    int targetFrameRate = -1;  ///< kept for the front-end; -1: platform default
    int sleepTimeout = -2;     ///< screen-sleep setting; -1 never sleep, -2 system setting
};

/// A subsystem stepped by the frame loop: physics, the ad network, the navmesh.
class EngineSystem {
  public:
    virtual ~EngineSystem() = default;
    virtual void PlatformEvents() {}          ///< phase 1
    virtual void FixedStep(double /*dt*/) {}  ///< phase 2, after the components' FixedUpdate
    virtual void SceneUnloading() {}          ///< before the old scene's objects go
    virtual void SceneLoaded() {}             ///< after the new scene's objects are built
    virtual void EndFrame() {}                ///< phase 8
    /// A watched object's transform version changed (GameObject::WatchTransform): its own
    /// transform, a parent's or its parent. Called inside the change; game code is running.
    virtual void TransformChanged(GameObject& /*object*/) {}
};

/// What changed in the scene since its reader last cleared it (Engine::WatchScene): objects
/// whose own transform was set and objects whose own active flag flipped, as it happened (an
/// object may be listed more than once), and whether the tree changed (an object made,
/// destroyed or put under another parent). Once the tree has changed the lists stay empty
/// until cleared: the reader has to look at the whole tree then, and a listed object may go.
struct SceneChanges {
    std::vector<GameObject*> moved;
    std::vector<GameObject*> switched;
    bool tree = true;  // a new reader has seen nothing yet
    void Clear() {
        moved.clear();
        switched.clear();
        tree = false;
    }
};

/// One scene of the build list. `validate` (optional) answers "" when the scene can load, or
/// why not; `build` creates its objects.
struct SceneDef {
    std::string name;
    std::function<void(Engine&)> build;
    std::function<std::string()> validate;
};

/// Per-class record of the frame phases a component class takes part in.
struct ComponentType;

class Engine {
  public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    /// The engine whose callbacks are running on this thread, else the engine made last that
    /// is still alive; nullptr when none. Only for what has no engine at hand: the static
    /// Log (its lines are events of this engine) and a null Ref's inert stand-in (core/ref.h:
    /// made in, and muting the events of, this engine). Code that has a component, object or
    /// system uses its engine instead.
    static Engine* Current();

    /// Marks engine callbacks on the stack while it lives (the frame, a scene switch, an
    /// activation walk): LoadSceneNow then defers, and Current() is this engine.
    class CallbackScope {
      public:
        explicit CallbackScope(Engine& e);
        ~CallbackScope();
        CallbackScope(const CallbackScope&) = delete;
        CallbackScope& operator=(const CallbackScope&) = delete;

      private:
        Engine& engine_;
        Engine* outer_;
    };
    /// Whether engine callbacks are running (inside Step, a scene switch, SetActive, ...).
    bool inCallbacks() const { return callbackDepth_ > 0; }

    /// Everything a player would see or hear in this engine's game.
    EventStream& events() { return events_; }

    // ---- frame loop --------------------------------------------------------------------
    /// Runs one frame of `frameTime` real seconds, in the documented phase order.
    void Step(double frameTime);
    Clock& clock() { return clock_; }
    const Clock& clock() const { return clock_; }
    void SetTimeScale(double s);
    double time() const { return clock_.time; }
    double deltaTime() const { return clock_.deltaTime; }
    std::uint64_t frameCount() const { return clock_.frameCount; }

    // ---- objects -----------------------------------------------------------------------
    /// A new object; `active` sets its own active flag without an event (scene building).
    GameObject& CreateObject(std::string name, GameObject* parent = nullptr, bool active = true);
    /// Destroys at the end of the frame, with OnDisable/OnDestroy. Destroying an object
    /// during a scene switch's teardown frees it with that scene.
    void Destroy(GameObject* obj);
    /// The first active object with that name, searching roots in order, depth first.
    GameObject* Find(std::string_view name) const;
    /// Any object (active or not) with that name.
    GameObject* FindAny(std::string_view name) const;
    const std::vector<GameObject*>& roots() const { return roots_; }
    void DontDestroyOnLoad(GameObject* obj);

    // ---- scenes ------------------------------------------------------------------------
    void SetBuildList(std::vector<SceneDef> scenes);
    int sceneCount() const { return static_cast<int>(scenes_.size()); }
    const std::string& activeSceneName() const { return activeScene_; }
    int activeSceneIndex() const { return activeIndex_; }
    /// Replaces the scene at the end of the frame; an unknown name is logged and ignored.
    void LoadScene(std::string_view name);
    void LoadSceneAsync(int buildIndex);
    /// Loads now (start-up and tests): true when the scene loaded. Called while engine
    /// callbacks run (a component callback, a routine, a delayed call, a scene's build), it
    /// logs and acts as LoadScene, since loading now would free the caller: it then answers
    /// whether the scene is known, and the change happens at the end of the frame.
    bool LoadSceneNow(std::string_view name);
    std::string SceneNameAt(int buildIndex) const;

    // ---- systems, services -------------------------------------------------------------
    /// Adds a system; safe at any time. Added while the systems are walked (a lazy lookup
    /// from a system's or component's callback), it is first called in the next phase.
    template <class T, class... A>
    T& AddSystem(A&&... a) {
        auto s = std::make_unique<T>(std::forward<A>(a)...);
        T& r = *s;
        systems_.push_back(std::move(s));
        return r;
    }
    template <class T>
    T* GetSystem() const {
        for (const auto& s : systems_)
            if (auto* t = dynamic_cast<T*>(s.get())) return t;
        return nullptr;
    }
    Device& device() { return device_; }
    Prefs& prefs() { return *prefs_; }
    void SetPrefs(std::unique_ptr<Prefs> p);
    Scheduler& scheduler() { return scheduler_; }
    /// This engine's own state of a subsystem that is not stepped (live cameras, the clip
    /// table): one T per engine, made on first use, destroyed after the engine's objects.
    template <class T>
    T& Local() {
        auto& slot = locals_[std::type_index(typeid(T))];
        if (!slot) slot = std::make_shared<T>();
        return *static_cast<T*>(slot.get());
    }

    /// Queues work for the next frame's platform phase; safe from any thread.
    void Post(std::function<void()> fn);
    /// The app goes to the background (true) or returns (false); delivered in the platform
    /// phase of the next frame.
    void SetApplicationPaused(bool paused);
    bool applicationPaused() const { return paused_; }

    // ---- delayed calls (used through Component) -----------------------------------------
    void Invoke(Component& c, std::string_view op, double delay);
    void CancelInvoke(Component& c, std::string_view op);  ///< empty op: all of them
    bool IsInvoking(const Component& c, std::string_view op) const;
    void InvokeMember(Component& c, const MemberCall& m, double delay);
    void CancelInvokeMember(Component& c, const MemberCall& m);
    bool IsInvokingMember(const Component& c, const MemberCall& m) const;

    /// From now on `log` is told every change of the scene (see SceneChanges) until Unwatch.
    void WatchScene(SceneChanges& log) { sceneWatchers_.push_back(&log); }
    void UnwatchScene(SceneChanges& log) { std::erase(sceneWatchers_, &log); }

    /// Live components of all objects, in tree order (for broadcasts).
    template <class F>
    void ForEachLiveComponent(F&& f);

  private:
    friend class GameObject;
    friend class Transform;
    friend class Component;
    template <class T>
    friend void RegisterComponentType(Engine& e, Component& c);

    template <class T>
    ComponentType& TypeOf();
    void ComponentActivated(Component& c);    // its object became active in the hierarchy
    void ComponentDeactivated(Component& c);  // its object stopped being active
    void GoLive(Component& c);
    void LeaveLive(Component& c);
    void AddToBuckets(Component& c);
    void RemoveFromBuckets(Component& c);
    void RunPhase(int phase);
    void RunStarts();
    void RunDelayedCalls();
    void DestroyNow(GameObject* obj, bool detach = true);
    void ForgetComponent(Component& c);
    void FreeDestroyed();
    static std::unordered_map<const Component*, std::unique_ptr<OperationTable>>& OpTablesOf(
        const Component& c);
    void EndOfFrame();
    void SwitchScene(int index);
    void DrainPosted();
    template <class F>
    void ForEachSystem(F&& f);
    void TransformChanged(GameObject& o) {
        ForEachSystem([&o](EngineSystem& s) { s.TransformChanged(o); });
    }
    void NoteMoved(GameObject& o) {
        for (SceneChanges* w : sceneWatchers_)
            if (!w->tree) w->moved.push_back(&o);
    }
    void NoteSwitched(GameObject& o) {
        for (SceneChanges* w : sceneWatchers_)
            if (!w->tree) w->switched.push_back(&o);
    }
    void NoteTreeChanged() {
        for (SceneChanges* w : sceneWatchers_) {
            w->moved.clear();
            w->switched.clear();
            w->tree = true;
        }
    }

    // Declared first, destroyed last: everything below may emit or look up its state.
    EventStream events_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> locals_;
    std::unordered_map<const Component*, std::unique_ptr<OperationTable>> opTables_;
    int callbackDepth_ = 0;

    Clock clock_;
    double fixedAccumulator_ = 0;
    Scheduler scheduler_;
    Device device_;
    std::unique_ptr<Prefs> prefs_;
    std::vector<std::unique_ptr<EngineSystem>> systems_;

    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<GameObject*> roots_;
    std::vector<GameObject*> pendingDestroy_;
    std::vector<SceneChanges*> sceneWatchers_;
    bool anyDestroyed_ = false;
    bool unloadingScene_ = false;  // the going scene's objects are being destroyed

    std::unordered_map<std::type_index, std::unique_ptr<ComponentType>> types_;
    std::vector<ComponentType*> typeOrder_;
    std::vector<Component*> startQueue_;
    std::uint32_t startBase_ = 0;  // ticket of startQueue_[0]; tickets wrap, differences don't

    struct DelayedCall {
        double wake;
        std::uint64_t seq;
        Component* target;
        std::string op;       // empty for a member call
        std::uint64_t frame;  // when it was scheduled
        MemberCall member{};
    };
    void Schedule(DelayedCall d, double delay);
    template <class Match>
    void CancelDelayed(Match match);
    template <class Match>
    bool AnyDelayed(Match match) const;
    std::vector<DelayedCall> delayed_;  // min-heap on (wake, seq)
    std::vector<DelayedCall> delayedIncoming_;
    std::uint64_t delayedSeq_ = 0;

    std::vector<SceneDef> scenes_;
    std::string activeScene_;
    int activeIndex_ = -1;
    int requestedScene_ = -1;

    std::mutex postMutex_;
    std::vector<std::function<void()>> posted_;
    bool paused_ = false;
};

template <class T>
ComponentType& Engine::TypeOf() {
    auto& slot = types_[std::type_index(typeid(T))];
    if (!slot) {
        slot = std::make_unique<ComponentType>();
        if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), decltype(&Component::FixedUpdate)>)
            slot->phase[kFixedUpdate] = std::make_unique<TypedBucket<T, kFixedUpdate>>();
        if constexpr (!std::is_same_v<decltype(&T::Update), decltype(&Component::Update)>)
            slot->phase[kUpdate] = std::make_unique<TypedBucket<T, kUpdate>>();
        if constexpr (!std::is_same_v<decltype(&T::LateUpdate), decltype(&Component::LateUpdate)>)
            slot->phase[kLateUpdate] = std::make_unique<TypedBucket<T, kLateUpdate>>();
        typeOrder_.push_back(slot.get());
    }
    return *slot;
}

template <class T>
void RegisterComponentType(Engine& e, Component& c) {
    c.type_ = &e.TypeOf<T>();
}

template <class T>
void GameObject::RegisterType(Engine& e, Component& c) {
    RegisterComponentType<T>(e, c);
}

template <class F>
void Engine::ForEachSystem(F&& f) {
    // By index, over the systems there were when the walk began: a callback may add one.
    for (std::size_t i = 0, n = systems_.size(); i < n; ++i) f(*systems_[i]);
}

template <class F>
void Engine::ForEachLiveComponent(F&& f) {
    std::vector<Component*> live;
    std::vector<GameObject*> stack(roots_.rbegin(), roots_.rend());
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        if (!o->activeInHierarchy()) continue;
        for (const auto& c : o->components())
            if (c->isActiveAndEnabled()) live.push_back(c.get());
        for (auto it = o->children().rbegin(); it != o->children().rend(); ++it)
            stack.push_back(*it);
    }
    for (Component* c : live)
        if (c->isActiveAndEnabled()) f(*c);
}

}  // namespace ds
