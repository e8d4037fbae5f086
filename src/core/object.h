// Scene objects: a name, a tag, a layer, an own active flag, a transform, ordered children
// and the components attached to it.
//
// Lifecycle contract (also see component.h):
//  - an object is active in the hierarchy when it and all its parents are active;
//  - SetActive runs the affected components' Awake/OnEnable or OnDisable inside the call,
//    parents before children, components in the order they were added;
//  - deactivating an object ends the timed routines of every component that goes inactive;
//  - a callback may reparent, activate or deactivate objects during such a walk: every child
//    that is still a child when the walk reaches it is refreshed, none is skipped;
//  - Destroy is deferred to the end of the frame;
//  - a component added to an object that is being destroyed (from an OnDestroy) gets no
//    callbacks at all, runs no routines and goes with its object; a child created under such
//    an object goes with it too; both with a warning;
//  - nothing leaves an object that is being destroyed: a descendant's SetParent (from its own
//    OnDisable, say) is refused with a warning, and it goes with its parent.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/component.h"
#include "core/detail/component_pool.h"
#include "core/math.h"

namespace ds {

class Component;
class Engine;
class GameObject;

/// Position, rotation and scale relative to the parent; world values walk up the parents.
class Transform {
  public:
    explicit Transform(GameObject& owner) : owner_(owner) {}

    const Vec3& localPosition() const { return localPosition_; }
    const Quat& localRotation() const { return localRotation_; }
    const Vec3& localScale() const { return localScale_; }
    void SetLocalPosition(const Vec3& p);
    void SetLocalRotation(const Quat& q);
    void SetLocalScale(const Vec3& s);
    Vec3 localEulerAngles() const { return localRotation_.EulerAngles(); }
    void SetLocalEulerAngles(const Vec3& e) { SetLocalRotation(Quat::Euler(e)); }

    Vec3 position() const;
    Quat rotation() const;
    Vec3 lossyScale() const;
    void SetPosition(const Vec3& world);
    void SetRotation(const Quat& world);
    Vec3 eulerAngles() const { return rotation().EulerAngles(); }
    void SetEulerAngles(const Vec3& e) { SetRotation(Quat::Euler(e)); }

    Vec3 forward() const { return rotation() * Vec3::Forward(); }
    Vec3 right() const { return rotation() * Vec3::Right(); }
    Vec3 up() const { return rotation() * Vec3::Up(); }
    Vec3 TransformPoint(const Vec3& local) const;
    Vec3 InverseTransformPoint(const Vec3& world) const;

    /// Bumped on every change of this transform, and of a parent's (or a new parent): world
    /// poses compare it to follow what moved.
    unsigned version() const { return version_; }

  private:
    friend class GameObject;
    void Touch();
    void Moved();  // its own values were set
    GameObject& owner_;
    Vec3 localPosition_{};
    Quat localRotation_{};
    Vec3 localScale_ = Vec3::One();
    unsigned version_ = 0;
};

class GameObject {
  public:
    GameObject(Engine& engine, std::string name);
    ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    Engine& engine() const { return engine_; }
    const std::string& name() const { return name_; }
    const std::string& tag() const { return tag_; }
    void SetTag(std::string t) { tag_ = std::move(t); }
    bool CompareTag(std::string_view t) const { return tag_ == t; }
    int layer() const { return layer_; }
    void SetLayer(int l) { layer_ = l; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    /// Runs OnEnable/OnDisable of the affected components before it returns.
    void SetActive(bool active);

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    /// From now on every change that bumps this object's transform version is told to the
    /// engine's systems (EngineSystem::TransformChanged), inside the change: a system that
    /// follows a few moving objects among many still ones need not poll them all.
    void WatchTransform() { watchTransform_ = true; }

    GameObject* parent() const { return parent_; }
    int childCount() const { return static_cast<int>(children_.size()); }
    /// nullptr (and a log line) when index is out of range.
    GameObject* GetChild(int index) const;
    /// The child reached by a path of child indices, ChildAt({0, V + 2}) = GetChild(0) then
    /// its child V + 2. nullptr when the path leaves the data (an index out of range at any
    /// step), with one log line per object and path naming the object and the missing step.
    GameObject* ChildAt(std::initializer_list<int> path) const;
    /// Direct child by name, or a path "a/b/c" of names below this object; nullptr if none.
    GameObject* Find(std::string_view path) const;
    const std::vector<GameObject*>& children() const { return children_; }
    /// Moves this object under a new parent (nullptr: a root), keeping its local transform.
    /// Refused, with a warning, when either is being destroyed, this one also when one of its
    /// parents is (a child leaving in its own OnDisable would escape its parent's destruction).
    void SetParent(GameObject* parent);
    /// Index among its parent's children (or among the roots).
    int siblingIndex() const;

    /// Creates and attaches a component; Awake/OnEnable run at once if the object is active.
    /// On an object being destroyed it stays inert and goes with it (a warning says so).
    template <class T, class... Args>
    T& AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        T* made = ComponentPool<T>::New(std::forward<Args>(args)...);
        ComponentPtr owned(made);
        Attach(std::move(owned), &RegisterType<T>);
        T& ref = *made;
        return ref;
    }
    template <class T>
    T* GetComponent() const {
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    T* GetComponentInChildren() const;
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    const std::vector<ComponentPtr>& components() const { return components_; }

    /// For the engine; game code asks a Ref<GameObject>, which also holds after the memory goes.
    bool destroyed() const { return destroyed_; }
    /// Marked by `Engine::DontDestroyOnLoad`: it stays when a scene replaces the one it came with.
    bool survivesSceneLoad() const { return survivesSceneLoad_; }
    /// The full path from the root, "Root/Child/Leaf", for messages.
    std::string Path() const;

  private:
    friend class Engine;
    friend class Component;
    friend class Transform;
    friend std::uint32_t detail::HandleOf(const GameObject* o);
    friend void detail::RetireRef(GameObject& o);
    friend GameObject* detail::InertObject();
    friend Component* detail::InertComponent(const std::type_info&, Component* (*)());
    template <class T>
    static void RegisterType(Engine& e, Component& c);
    void Attach(ComponentPtr c, void (*reg)(Engine&, Component&));
    void RefreshHierarchy(bool parentActive);
    /// It or one of its parents is being destroyed.
    bool Dying() const;

    Engine& engine_;
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    // Packed beside its flags so the object keeps its size.
    std::uint32_t ref_ : 24;  // its slot in the Ref table (core/ref.h); kNone once destroyed
    bool activeSelf_ : 1 = true;
    bool activeInHierarchy_ : 1 = false;
    bool destroyed_ : 1 = false;
    bool survivesSceneLoad_ : 1 = false;
    bool watchTransform_ : 1 = false;
    Transform transform_;
    GameObject* parent_ = nullptr;
    std::vector<GameObject*> children_;
    std::vector<ComponentPtr> components_;
};

template <class T>
T* GameObject::GetComponentInChildren() const {
    if (auto* t = GetComponent<T>()) return t;
    for (GameObject* c : children_)
        if (auto* t = c->GetComponentInChildren<T>()) return t;
    return nullptr;
}

// Null-tolerant show and hide of designer-set objects: nothing happens (and nothing is logged)
// when the reference is unset or its target destroyed, for optional panels.
inline void SetActive(const Ref<GameObject>& o, bool on) {
    if (GameObject* p = o.get()) p->SetActive(on);
}
/// The component's object; for Ref<Image>, Ref<Text>, ... fields that stand for their panel.
template <class T>
requires std::is_base_of_v<Component, T>
void SetActive(const Ref<T>& c, bool on) {
    if (T* p = c.get()) p->gameObject().SetActive(on);
}
template <class R>
void Show(const R& r) {
    SetActive(r, true);
}
template <class R>
void Hide(const R& r) {
    SetActive(r, false);
}

}  // namespace ds
