/*
 * Keeps the scene tree and what hangs on it: poses, active state and attached components. Local
 * values are stored, while world values are computed on request by recursing up the parents, so a
 * change has no cached pose to repair and only raises version counters down the subtree.
 * Activation and reparenting both end in the same downward refresh, which runs component callbacks
 * that may change the tree again. A link lives in two places, the child's parent pointer and the
 * parent's child list or the engine's root list, and both must change together.
 */
#include "core/object.h"

#include <algorithm>
#include <utility>

#include "core/component.h"
#include "core/engine.h"
#include "core/events.h"
#include "core/log.h"

namespace ds {

// ---- Transform ------------------------------------------------------------------------------

void Transform::Touch() {
    ++version_;
    if (owner_.watchTransform_) owner_.engine_.TransformChanged(owner_);
    // The whole subtree is bumped because its world poses depend on this one. The owner's
    // notification above comes first, so the children's versions are still the old ones during it.
    for (GameObject* c : owner_.children()) c->transform().Touch();
}

// Reports just the object whose own values were set; descendants are reached through Touch.
void Transform::Moved() {
    // The stand-in of a null Ref and an object born under a dying parent are in no tree.
    if (!owner_.destroyed_) owner_.engine_.NoteMoved(owner_);
}

void Transform::SetLocalPosition(const Vec3& p) {
    localPosition_ = p;
    Moved();
    Touch();
}
void Transform::SetLocalRotation(const Quat& q) {
    // Stored at unit length because the world-to-local conversions use the conjugate as the
    // inverse; a near-zero quaternion becomes the identity.
    localRotation_ = q.Normalized();
    Moved();
    Touch();
}
void Transform::SetLocalScale(const Vec3& s) {
    localScale_ = s;
    Moved();
    Touch();
}

Vec3 Transform::position() const {
    GameObject* p = owner_.parent();
    return p ? p->transform().TransformPoint(localPosition_) : localPosition_;
}

Quat Transform::rotation() const {
    GameObject* p = owner_.parent();
    return p ? p->transform().rotation() * localRotation_ : localRotation_;
}

Vec3 Transform::lossyScale() const {
    GameObject* p = owner_.parent();
    // Multiplies axis by axis and ignores rotations between levels, so it is approximate for a
    // turned child under uneven scale.
    return p ? Scale(p->transform().lossyScale(), localScale_) : localScale_;
}

Vec3 Transform::TransformPoint(const Vec3& local) const {
    // Scale, then rotate, then translate. With scale 2, 90 degrees about Y and position (5, 0, 0),
    // local (1, 0, 0) becomes (2, 0, 0), (0, 0, -2) and finally (5, 0, -2).
    return position() + rotation() * Scale(lossyScale(), local);
}

Vec3 Transform::InverseTransformPoint(const Vec3& world) const {
    Vec3 d = rotation().Conjugate() * (world - position());
    Vec3 s = lossyScale();
    // An axis scaled to nearly zero has no inverse and yields 0; testing the magnitude lets
    // negative, mirroring scales through.
    auto inv = [](float v, float k) { return std::fabs(k) > 1e-9f ? v / k : 0.0f; };
    return {inv(d.x, s.x), inv(d.y, s.y), inv(d.z, s.z)};
}

void Transform::SetPosition(const Vec3& world) {
    GameObject* p = owner_.parent();
    SetLocalPosition(p ? p->transform().InverseTransformPoint(world) : world);
}

void Transform::SetRotation(const Quat& world) {
    GameObject* p = owner_.parent();
    // Solves parent * local = world for local, so the parent's inverse must stand on the left.
    SetLocalRotation(p ? p->transform().rotation().Conjugate() * world : world);
}

// ---- GameObject -----------------------------------------------------------------------------

GameObject::GameObject(Engine& engine, std::string name)
    : engine_(engine),
      name_(std::move(name)),
      ref_(detail::RefTable::Acquire()),
      transform_(*this) {}

GameObject::~GameObject() {
    detail::RetireRef(*this);
}

void GameObject::SetActive(bool active) {
    if (destroyed_) return;
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    engine_.NoteSwitched(*this);
    EventStream& ev = engine_.events();
    // The path is built only when events are being taken, and the event precedes whatever the
    // callbacks below emit.
    if (ev.Active()) ev.Emit(EventType::Active, "object", Path(), "active", active);
    Engine::CallbackScope scope(engine_);
    // Under an inactive parent this changes nothing; the new own flag counts once the parent is
    // activated.
    RefreshHierarchy(parent_ ? parent_->activeInHierarchy_ : true);
}

void GameObject::RefreshHierarchy(bool parentActive) {
    bool now = parentActive && activeSelf_ && !destroyed_;
    if (now == activeInHierarchy_) return;
    // Set before any callback runs, so a nested SetActive or AddComponent sees the new state.
    activeInHierarchy_ = now;
    // Index loops: callbacks may add components or children, or flip this object again.
    for (std::size_t i = 0; i < components_.size(); ++i) {
        if (activeInHierarchy_ != now) return;  // a callback reversed us; it has done the rest
        Component& c = *components_[i];
        if (now)
            engine_.ComponentActivated(c);
        else
            engine_.ComponentDeactivated(c);
    }
    if (children_.empty()) return;
    // Over a copy: a child's callback may move it, or a sibling, elsewhere (SetParent in its
    // own OnDisable); one that has left is no longer ours, and none may be skipped.
    const std::vector<GameObject*> kids(children_);
    for (GameObject* k : kids) {
        if (activeInHierarchy_ != now) return;
        // A child that moved away was already refreshed against its new parent by SetParent.
        if (k->parent_ == this) k->RefreshHierarchy(now);
    }
}

GameObject* GameObject::GetChild(int index) const {
    if (index < 0 || index >= childCount()) {
        Log::Error("'{}' has no child {} (it has {})", Path(), index, childCount());
        return nullptr;
    }
    return children_[static_cast<std::size_t>(index)];
}

GameObject* GameObject::ChildAt(std::initializer_list<int> path) const {
    const GameObject* cur = this;
    int step = 0;
    for (int i : path) {
        if (i < 0 || i >= cur->childCount()) {
            detail::ShortChildPath(*this, path, step, *cur);
            return nullptr;
        }
        cur = cur->children_[static_cast<std::size_t>(i)];
        ++step;
    }
    // An empty path returns this object itself, whereas Find returns nullptr for one.
    return const_cast<GameObject*>(cur);
}

GameObject* GameObject::Find(std::string_view path) const {
    const GameObject* cur = this;
    while (!path.empty() && cur) {
        std::size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const GameObject* next = nullptr;
        // The first child with the name wins and there is no backtracking: if two are called "a",
        // "a/b" searches only the earlier one.
        for (GameObject* c : cur->children_)
            if (c->name_ == part) {
                next = c;
                break;
            }
        cur = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<GameObject*>(cur == this ? nullptr : cur);
}

void GameObject::SetParent(GameObject* parent) {
    if (parent == parent_) return;
    const GameObject* root = this;
    while (root->parent_) root = root->parent_;
    // While a scene unloads, none of its objects may slip under a survivor before its turn.
    if (Dying() || (parent && parent->destroyed_) ||
        (engine_.unloadingScene_ && !root->survivesSceneLoad_)) {
        Log::Warn("'{}' was not moved: it or its new parent is being destroyed", Path());
        return;
    }
    // Starting at the new parent also catches an object put under itself. A cycle would make every
    // upward walk endless.
    for (GameObject* p = parent; p; p = p->parent_)
        if (p == this) {
            Log::Error("cannot parent '{}' under its own descendant", Path());
            return;
        }
    // The old list is chosen through parent_, so this must come before parent_ is overwritten. The
    // object then goes to the end of its new list.
    auto& from = parent_ ? parent_->children_ : engine_.roots_;
    from.erase(std::remove(from.begin(), from.end(), this), from.end());
    parent_ = parent;
    (parent ? parent->children_ : engine_.roots_).push_back(this);
    engine_.NoteTreeChanged();
    // Local values stay as they were, but the world pose may differ, hence Touch without Moved.
    transform_.Touch();
    Engine::CallbackScope scope(engine_);
    // Moving between two active parents runs no callbacks, since the effective state is unchanged.
    RefreshHierarchy(parent ? parent->activeInHierarchy_ : true);
}

bool GameObject::Dying() const {
    for (const GameObject* p = this; p; p = p->parent_)
        if (p->destroyed_) return true;
    return false;
}

int GameObject::siblingIndex() const {
    const auto& list = parent_ ? parent_->children_ : engine_.roots_;
    auto it = std::find(list.begin(), list.end(), this);
    // -1 means it is in neither list, as for an object outside the tree.
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void GameObject::Attach(ComponentPtr c, void (*reg)(Engine&, Component&)) {
    Component& ref = *c;
    ref.object_ = this;
    reg(engine_, ref);
    if (destroyed_) {
        // Added by a teardown callback: it never wakes and goes with its object.
        Log::Warn("{} was added to '{}' while that is being destroyed; it stays inert",
                  ref.TypeName(), Path());
        ref.destroyed_ = true;
    }
    // Stored before activation so that its callbacks can find it on the object. ref stays valid
    // because it names the component, not the pointer being moved.
    components_.push_back(std::move(c));
    if (activeInHierarchy_) {
        Engine::CallbackScope scope(engine_);
        engine_.ComponentActivated(ref);
    }
}

std::string GameObject::Path() const {
    return parent_ ? parent_->Path() + "/" + name_ : name_;
}

}  // namespace ds
