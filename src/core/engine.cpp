#include "core/engine.h"

#include <algorithm>

#include "core/events.h"
#include "core/log.h"
#include "core/prefs.h"
#include "core/singleton.h"

namespace ds {

namespace {
// Engines alive, in the order they were made, and the one whose callbacks run: only
// Engine::Current() reads them (see engine.h for who may).
std::vector<Engine*>& LiveEngines() {
    static std::vector<Engine*> live;
    return live;
}
thread_local Engine* t_running = nullptr;
constexpr double kTimeEpsilon = 1e-9;

struct DelayedLater {
    template <class D>
    bool operator()(const D& a, const D& b) const {
        return a.wake != b.wake ? a.wake > b.wake : a.seq > b.seq;
    }
};
}  // namespace

Engine::Engine() : prefs_(Prefs::InMemory()) {
    LiveEngines().push_back(this);
    device_.events_ = &events_;
    prefs_->SetEvents(&events_);
}

Engine::~Engine() {
    {
        CallbackScope scope(*this);
        // Objects go first (their OnDestroy may still use systems and prefs), roots in
        // order; roots their callbacks create go in a further round.
        while (!roots_.empty()) {
            for (GameObject* r : std::vector<GameObject*>(roots_)) DestroyNow(r, false);
            std::erase_if(roots_, [](const GameObject* o) { return o->destroyed_; });
        }
        pendingDestroy_.clear();
        objects_.clear();
        systems_.clear();
        if (prefs_) prefs_->Sync();
        // Last: the teardown's own callbacks may still have acted on a null Ref.
        detail::ForgetInerts(*this);
    }
    std::erase(LiveEngines(), this);
}

Engine* Engine::Current() {
    if (t_running) return t_running;
    const auto& live = LiveEngines();
    return live.empty() ? nullptr : live.back();
}

Engine::CallbackScope::CallbackScope(Engine& e) : engine_(e), outer_(t_running) {
    ++e.callbackDepth_;
    t_running = &e;
}

Engine::CallbackScope::~CallbackScope() {
    --engine_.callbackDepth_;
    t_running = outer_;
}

void Engine::SetPrefs(std::unique_ptr<Prefs> p) {
    if (prefs_) prefs_->SetEvents(nullptr);
    prefs_ = p ? std::move(p) : Prefs::InMemory();
    prefs_->SetEvents(&events_);
}

void Engine::SetTimeScale(double s) {
    if (!(s >= 0)) {
        Log::Warn("time scale {} refused; it must be 0 or more", s);
        return;
    }
    clock_.timeScale = s;
}

// ---- the frame ------------------------------------------------------------------------------

void Engine::Step(double frameTime) {
    CallbackScope scope(*this);
    if (!(frameTime >= 0)) frameTime = 0;
    ++clock_.frameCount;
    clock_.unscaledDeltaTime = frameTime;
    clock_.deltaTime = frameTime * clock_.timeScale;
    clock_.time += clock_.deltaTime;
    scheduler_.SetClock(clock_.time, clock_.frameCount);

    // 1. Platform events: input, button presses, background/return, SDK completions.
    DrainPosted();
    ForEachSystem([](EngineSystem& s) { s.PlatformEvents(); });

    // 2. Fixed steps, as many as the game time accumulated allows.
    fixedAccumulator_ += std::min(clock_.deltaTime, clock_.maximumDeltaTime);
    while (fixedAccumulator_ + kTimeEpsilon >= clock_.fixedDeltaTime) {
        fixedAccumulator_ -= clock_.fixedDeltaTime;
        RunPhase(kFixedUpdate);
        ForEachSystem([dt = clock_.fixedDeltaTime](EngineSystem& s) { s.FixedStep(dt); });
    }

    // 3. Start for components that became live and have not started.
    RunStarts();
    // 4. Update.
    RunPhase(kUpdate);
    // 5. Delayed calls that are due.
    RunDelayedCalls();
    // 6. Timed routines that are due.
    scheduler_.RunDue(clock_.time);
    // 7. Late update.
    RunPhase(kLateUpdate);
    // 8. End of frame: deferred destruction and scene change last, so nothing above ever
    //    walks a half-destroyed scene.
    EndOfFrame();
}

void Engine::RunPhase(int phase) {
    // Classes in the order first seen; each class's components in a tight loop.
    for (std::size_t i = 0; i < typeOrder_.size(); ++i)
        if (Bucket* b = typeOrder_[i]->phase[phase].get()) b->Run();
    for (std::size_t i = 0; i < typeOrder_.size(); ++i)
        if (Bucket* b = typeOrder_[i]->phase[phase].get()) b->Sweep(phase);
}

void Engine::RunStarts() {
    const std::size_t n = startQueue_.size();  // made live during Start: next frame
    for (std::size_t i = 0; i < n; ++i) {
        Component* c = startQueue_[i];
        if (!c) continue;
        startQueue_[i] = nullptr;
        c->queuedForStart_ = false;
        if (!c->live_ || c->started_ || c->destroyed_) continue;
        c->started_ = true;
        c->Start();
        if (c->live_) AddToBuckets(*c);
    }
    startQueue_.erase(startQueue_.begin(), startQueue_.begin() + static_cast<std::ptrdiff_t>(n));
    startBase_ += static_cast<std::uint32_t>(n);
}

void Engine::DrainPosted() {
    std::vector<std::function<void()>> work;
    {
        std::lock_guard lock(postMutex_);
        work.swap(posted_);
    }
    for (auto& fn : work) fn();
}

void Engine::Post(std::function<void()> fn) {
    std::lock_guard lock(postMutex_);
    posted_.push_back(std::move(fn));
}

void Engine::SetApplicationPaused(bool paused) {
    Post([this, paused] {
        if (paused_ == paused) return;
        paused_ = paused;
        events_.Emit(EventType::App, "paused", paused);
        if (paused && prefs_) prefs_->Sync();
        ForEachLiveComponent([paused](Component& c) { c.OnApplicationPause(paused); });
    });
}

// ---- objects --------------------------------------------------------------------------------

GameObject& Engine::CreateObject(std::string name, GameObject* parent, bool active) {
    objects_.push_back(std::make_unique<GameObject>(*this, std::move(name)));
    GameObject& o = *objects_.back();
    NoteTreeChanged();
    if (parent && parent->destroyed_) {
        // Its parent's children are gone already: it would outlive the parent, pointing at it.
        Log::Warn("'{}' was created under '{}' while that is being destroyed; it goes with it",
                  o.name_, parent->Path());
        o.activeSelf_ = active;
        o.destroyed_ = true;
        anyDestroyed_ = true;
        return o;
    }
    o.parent_ = parent;
    (parent ? parent->children_ : roots_).push_back(&o);
    o.activeSelf_ = active;
    o.activeInHierarchy_ = active && (parent ? parent->activeInHierarchy_ : true);
    return o;
}

void Engine::Destroy(GameObject* obj) {
    if (!obj || obj->destroyed_) return;
    if (std::find(pendingDestroy_.begin(), pendingDestroy_.end(), obj) == pendingDestroy_.end())
        pendingDestroy_.push_back(obj);
}

void Engine::DontDestroyOnLoad(GameObject* obj) {
    if (!obj) return;
    if (obj->parent_) {
        Log::Warn("'{}' survives scene loads only as a root object", obj->Path());
        return;
    }
    obj->survivesSceneLoad_ = true;
}

namespace {
GameObject* FindIn(const std::vector<GameObject*>& list, std::string_view name, bool activeOnly) {
    for (GameObject* o : list) {
        if (o->destroyed() || (activeOnly && !o->activeInHierarchy())) continue;
        if (o->name() == name) return o;
        if (GameObject* f = FindIn(o->children(), name, activeOnly)) return f;
    }
    return nullptr;
}
}  // namespace

GameObject* Engine::Find(std::string_view name) const {
    return FindIn(roots_, name, true);
}
GameObject* Engine::FindAny(std::string_view name) const {
    return FindIn(roots_, name, false);
}

void Engine::DestroyNow(GameObject* obj, bool detach) {
    if (obj->destroyed_) return;
    anyDestroyed_ = true;
    NoteTreeChanged();  // before anything listed can go
    // Leave the hierarchy first: OnDisable for live components, routines end. Refs to it read
    // null from here on.
    obj->destroyed_ = true;
    detail::RetireRef(*obj);
    obj->RefreshHierarchy(false);
    for (std::size_t i = obj->children_.size(); i-- > 0;) DestroyNow(obj->children_[i], false);
    obj->children_.clear();
    // By index: an OnDestroy may add a component, which is born destroyed (see Attach).
    for (std::size_t i = 0; i < obj->components_.size(); ++i) {
        Component& c = *obj->components_[i];
        if (c.awoken_ && !c.destroyed_) {
            c.destroyed_ = true;
            c.OnDestroy();
        }
        c.destroyed_ = true;
        detail::RetireRef(c);
        ForgetComponent(c);
    }
    if (detach) {  // a whole-scene teardown sweeps the root list once instead
        auto& siblings = obj->parent_ ? obj->parent_->children_ : roots_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), obj), siblings.end());
    }
    obj->parent_ = nullptr;
}

void Engine::ForgetComponent(Component& c) {
    SceneSingletonSlot::Release(c);  // no singleton leads to a destroyed component
    c.StopAllRoutines();
    CancelInvoke(c, {});
    RemoveFromBuckets(c);
    if (c.queuedForStart_)
        startQueue_[static_cast<std::uint32_t>(c.startTicket_ - startBase_)] = nullptr;
    c.queuedForStart_ = false;
    c.live_ = false;
}

// ---- component lifecycle --------------------------------------------------------------------

void Engine::ComponentActivated(Component& c) {
    if (c.destroyed_) return;
    if (!c.awoken_) {
        c.awoken_ = true;
        c.Awake();
        if (!c.object_->activeInHierarchy_ || c.destroyed_) return;
    }
    if (c.enabled_) GoLive(c);
}

void Engine::ComponentDeactivated(Component& c) {
    c.StopAllRoutines();
    LeaveLive(c);
}

void Engine::GoLive(Component& c) {
    if (c.live_ || c.destroyed_) return;
    if (!c.awoken_) {  // enabled while its object was active but before it ever woke
        c.awoken_ = true;
        c.Awake();
        if (!c.object_->activeInHierarchy_ || !c.enabled_ || c.destroyed_) return;
    }
    c.live_ = true;
    c.OnEnable();
    if (!c.live_) return;  // OnEnable switched it off again
    if (c.started_) {
        AddToBuckets(c);
    } else if (!c.queuedForStart_) {
        c.queuedForStart_ = true;
        c.startTicket_ = startBase_ + static_cast<std::uint32_t>(startQueue_.size());
        startQueue_.push_back(&c);
    }
}

void Engine::LeaveLive(Component& c) {
    if (!c.live_) return;
    c.live_ = false;
    RemoveFromBuckets(c);
    c.OnDisable();
}

void Engine::AddToBuckets(Component& c) {
    for (int p = 0; p < 3; ++p)
        if (Bucket* b = c.type_->phase[p].get(); b && c.slot_[p] < 0) b->Add(c, p);
}

void Engine::RemoveFromBuckets(Component& c) {
    if (!c.type_) return;
    for (int p = 0; p < 3; ++p)
        if (Bucket* b = c.type_->phase[p].get(); b && c.slot_[p] >= 0) b->Remove(c, p);
}

void Bucket::Add(Component& c, int phase) {
    c.slot_[phase] = static_cast<int>(items_.size());
    items_.push_back(&c);
}

void Bucket::Remove(Component& c, int phase) {
    items_[static_cast<std::size_t>(c.slot_[phase])] = nullptr;
    c.slot_[phase] = -1;
    holes_ = true;
}

void Bucket::Sweep(int phase) {
    if (!holes_) return;
    std::size_t k = 0;
    for (Component* c : items_)
        if (c) {
            c->slot_[phase] = static_cast<int>(k);
            items_[k++] = c;
        }
    items_.resize(k);
    holes_ = false;
}

// ---- delayed calls --------------------------------------------------------------------------

void Engine::Invoke(Component& c, std::string_view op, double delay) {
    if (c.destroyed_) return;
    if (!c.operations().Find(op)) {
        Log::Error("Trying to Invoke method: {}.{} couldn't be called.", c.TypeName(), op);
        return;
    }
    Schedule({0, 0, &c, std::string(op), 0}, delay);
}

void Engine::InvokeMember(Component& c, const MemberCall& m, double delay) {
    if (c.destroyed_) return;
    Schedule({0, 0, &c, {}, 0, m}, delay);
}

void Engine::Schedule(DelayedCall d, double delay) {
    d.wake = clock_.time + std::max(0.0, delay);
    d.seq = delayedSeq_++;
    d.frame = clock_.frameCount;
    delayedIncoming_.push_back(std::move(d));
}

namespace {
// A delayed call of `c` by name (any of its calls, by name or member, when `op` is empty).
auto ByName(const Component& c, std::string_view op) {
    return [&c, op](const auto& d) {
        return d.target == &c && (op.empty() || (!d.member.call && d.op == op));
    };
}
auto ByMember(const Component& c, const MemberCall& m) {
    return [&c, &m](const auto& d) { return d.target == &c && d.member.call && d.member == m; };
}
}  // namespace

template <class Match>
void Engine::CancelDelayed(Match match) {
    std::erase_if(delayedIncoming_, match);
    std::size_t before = delayed_.size();
    std::erase_if(delayed_, match);
    if (delayed_.size() != before) std::make_heap(delayed_.begin(), delayed_.end(), DelayedLater{});
}

template <class Match>
bool Engine::AnyDelayed(Match match) const {
    return std::any_of(delayed_.begin(), delayed_.end(), match) ||
           std::any_of(delayedIncoming_.begin(), delayedIncoming_.end(), match);
}

void Engine::CancelInvoke(Component& c, std::string_view op) {
    CancelDelayed(ByName(c, op));
}
void Engine::CancelInvokeMember(Component& c, const MemberCall& m) {
    CancelDelayed(ByMember(c, m));
}
bool Engine::IsInvoking(const Component& c, std::string_view op) const {
    return AnyDelayed(ByName(c, op));
}
bool Engine::IsInvokingMember(const Component& c, const MemberCall& m) const {
    return AnyDelayed(ByMember(c, m));
}

void Engine::RunDelayedCalls() {
    // Calls scheduled in this frame run in a later one, however short their delay.
    std::size_t held = 0;
    for (auto& d : delayedIncoming_) {
        if (d.frame < clock_.frameCount) {
            delayed_.push_back(std::move(d));
            std::push_heap(delayed_.begin(), delayed_.end(), DelayedLater{});
        } else {
            // Never onto itself: a string moved onto itself may come out empty.
            if (&delayedIncoming_[held] != &d) delayedIncoming_[held] = std::move(d);
            ++held;
        }
    }
    delayedIncoming_.resize(held);
    while (!delayed_.empty() && delayed_.front().wake <= clock_.time + kTimeEpsilon) {
        std::pop_heap(delayed_.begin(), delayed_.end(), DelayedLater{});
        DelayedCall d = std::move(delayed_.back());
        delayed_.pop_back();
        if (d.member.call)
            d.member.call(*d.target, d.member);
        else
            d.target->CallOperation(d.op);
    }
}

// ---- scenes ---------------------------------------------------------------------------------

void Engine::SetBuildList(std::vector<SceneDef> scenes) {
    scenes_ = std::move(scenes);
}

std::string Engine::SceneNameAt(int buildIndex) const {
    if (buildIndex < 0 || buildIndex >= sceneCount()) return {};
    return scenes_[static_cast<std::size_t>(buildIndex)].name;
}

void Engine::LoadScene(std::string_view name) {
    for (std::size_t i = 0; i < scenes_.size(); ++i)
        if (scenes_[i].name == name) {
            requestedScene_ = static_cast<int>(i);
            return;
        }
    Log::Error("Scene '{}' couldn't be loaded because it has not been added to the build list",
               name);
}

void Engine::LoadSceneAsync(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= sceneCount()) {
        Log::Error("Scene with build index {} couldn't be loaded: the build list has {} scenes",
                   buildIndex, sceneCount());
        return;
    }
    requestedScene_ = buildIndex;
}

bool Engine::LoadSceneNow(std::string_view name) {
    const int before = requestedScene_;
    requestedScene_ = -1;
    LoadScene(name);
    if (requestedScene_ < 0) {
        requestedScene_ = before;  // an unknown name changes nothing
        return false;
    }
    if (inCallbacks()) {
        // Switching now would free the objects whose callback is running.
        Log::Warn(
            "LoadSceneNow(\"{}\") called from an engine callback acts as LoadScene: the scene "
            "changes at the end of the frame",
            name);
        return true;
    }
    int idx = std::exchange(requestedScene_, -1);
    SwitchScene(idx);
    return activeIndex_ == idx;
}

void Engine::FreeDestroyed() {
    // Nothing freed may stay queued: the next frame's end would destroy it again.
    std::erase_if(pendingDestroy_, [](const GameObject* o) { return o->destroyed_; });
    std::erase_if(objects_, [](const auto& o) { return o->destroyed_; });
    anyDestroyed_ = false;
}

void Engine::SwitchScene(int index) {
    CallbackScope scope(*this);
    const SceneDef& def = scenes_[static_cast<std::size_t>(index)];
    if (def.validate) {
        std::string why = def.validate();
        if (!why.empty()) {
            Log::Error("scene '{}' was not loaded: {}", def.name, why);
            return;
        }
    }
    ForEachSystem([](EngineSystem& s) { s.SceneUnloading(); });
    const std::size_t firstMadeInTeardown = objects_.size();
    unloadingScene_ = true;
    for (GameObject* r : std::vector<GameObject*>(roots_))
        if (!r->survivesSceneLoad_) DestroyNow(r, false);
    // Roots the teardown's callbacks made belong to the going scene: only objects marked to
    // survive stay. By index: their own teardown may make more.
    for (std::size_t i = firstMadeInTeardown; i < objects_.size(); ++i) {
        GameObject* o = objects_[i].get();
        if (o->destroyed_ || o->parent_ || o->survivesSceneLoad_) continue;
        Log::Warn("'{}' was created while scene '{}' was unloading; it goes with that scene",
                  o->Path(), activeScene_);
        DestroyNow(o, false);
    }
    unloadingScene_ = false;
    std::erase_if(roots_, [](const GameObject* o) { return o->destroyed_; });
    FreeDestroyed();
    if (prefs_) prefs_->Sync();
    activeScene_ = def.name;
    activeIndex_ = index;
    events_.Emit(EventType::Scene, "name", def.name, "index", index);
    if (def.build) def.build(*this);
    ForEachSystem([](EngineSystem& s) { s.SceneLoaded(); });
}

void Engine::EndOfFrame() {
    // Destruction requested during the frame (including by OnDestroy callbacks).
    while (!pendingDestroy_.empty()) {
        auto batch = std::move(pendingDestroy_);
        pendingDestroy_.clear();
        for (GameObject* o : batch) DestroyNow(o);
    }
    if (requestedScene_ >= 0) SwitchScene(std::exchange(requestedScene_, -1));
    if (anyDestroyed_) FreeDestroyed();
    if (prefs_) prefs_->EndFrame();
    ForEachSystem([](EngineSystem& s) { s.EndFrame(); });
}

}  // namespace ds
