/*
 * Keeps one object known to its engine's culling manager and answers that manager's questions
 * about positions. Start makes missing edge points before it registers, so the manager is handed
 * an object whose edges exist, and OnDestroy takes it off the list again. Positions are cached by
 * transform and version, and one mark pairs each switching off with a switching on.
 */
#include "platform/widgets/culling.h"

#include <string>

#include "core/engine.h"
#include "core/object.h"

namespace ds {

namespace {
struct Manager {
    CullingRegistry* registry = nullptr;
};
}  // namespace

// Hands out the engine's slot by reference so the manager can set and clear it; it is null until
// then.
CullingRegistry*& FrustumCullingObject::registry(Engine& engine) {
    return engine.Local<Manager>().registry;
}

void FrustumCullingObject::Awake() {
    if (!renderer) renderer = gameObject().GetComponentInChildren<Renderer>();
}

void FrustumCullingObject::Start() {
    if (edges.empty() && renderer) MakeEdges();
    // Without a manager at this moment the object stays unregistered, as Start does not try again
    // later.
    if (CullingRegistry* r = registry(engine()); renderer && r) {
        r->Add(gameObject());
        registered_ = true;
    }
}

void FrustumCullingObject::OnDestroy() {
    // A registered object that goes with its scene (or alone) must not stay in the list.
    if (CullingRegistry* r = registry(engine()); registered_ && r) r->Remove(gameObject());
    registered_ = false;
}

void FrustumCullingObject::MakeEdges() {
    const Renderer& r = *renderer.get();  // Start checked it
    Transform& rt = r.transform();
    const Vec3 c = r.boundsCenter;
    const Vec3 h = r.boundsSize * 0.5f;
    const Vec3 corners[kTestedEdges] = {
        {c.x - h.x, c.y, c.z - h.z},
        {c.x + h.x, c.y, c.z - h.z},
        {c.x + h.x, c.y, c.z + h.z},
        {c.x - h.x, c.y, c.z + h.z},
    };
    for (std::size_t i = 0; i < kTestedEdges; ++i) {
        GameObject& e = engine().CreateObject("CullEdge" + std::to_string(i), &gameObject());
        // The corners are in the renderer's own space, so they go through its transform, while the
        // new points become children of this object and move with it.
        e.transform().SetPosition(rt.TransformPoint(corners[i]));
        edges.push_back(&e);
    }
}

Transform* FrustumCullingObject::Edge(std::size_t i) const {
    GameObject* e = i < edges.size() ? edges[i].get() : nullptr;
    return e ? &e->transform() : nullptr;
}

const Vec3& FrustumCullingObject::PlaceOf(Place& p, const Transform& t) {
    // The address is compared as well as the version, since another transform put in the same edge
    // slot could carry an equal version.
    if (p.transform != &t || p.version != t.version()) p = {&t, t.version(), t.position()};
    return p.position;
}

bool FrustumCullingObject::EdgePosition(std::size_t i, Vec3& out) const {
    const Transform* t = Edge(i);
    if (!t) return false;
    out = i < kTestedEdges ? PlaceOf(edgePlaces_[i], *t) : t->position();
    return true;
}

Vec3 FrustumCullingObject::position() const {
    return PlaceOf(place_, transform());
}

GameObject& FrustumCullingObject::Target(bool root) const {
    GameObject* o = &gameObject();
    if (root)
        while (o->parent()) o = o->parent();
    return *o;
}

void FrustumCullingObject::DisableObject(bool root) {
    // The mark, not the active state, decides. It does not record which object was switched off,
    // so the matching EnableObject needs the same `root`.
    if (off_) return;
    off_ = true;
    Target(root).SetActive(false);
}

void FrustumCullingObject::EnableObject(bool root) {
    if (!off_) return;
    off_ = false;
    Target(root).SetActive(true);
}

}  // namespace ds
