#include "platform/physics/physics.h"

#include <algorithm>
#include <cmath>

#include "core/log.h"
#include "core/object.h"
#include "platform/physics/physics_impl.h"

namespace ds {

btVector3 ToBt(const Vec3& v) {
    return {v.x, v.y, v.z};
}
Vec3 FromBt(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
btQuaternion ToBt(const Quat& q) {
    return {q.x, q.y, q.z, q.w};
}
Quat FromBt(const btQuaternion& q) {
    return {q.x(), q.y(), q.z(), q.w()};
}

// Folds the transform versions of the object and all its ancestors into one number, so a move
// anywhere up the chain shows as a different sum. The + 1 makes each link count even at version 0:
// versions 3 and 0 give 4 + 1 = 5. Callers only test for equality, so wrapping does no harm.
unsigned ChainVersion(const GameObject& o) {
    unsigned v = 0;
    for (const GameObject* p = &o; p; p = p->parent()) v += p->transform().version() + 1;
    return v;
}

unsigned PlacementVersion(const ColliderEntry& c) {
    // The body's own pose is written back every step; only the links below it place the box.
    const GameObject* top = c.body ? &c.body->rb->gameObject() : nullptr;
    unsigned v = 0;
    // The body's own object is left out: a collider sitting directly on it gives 0, and one on a
    // child at version 4 gives 5. Without a body the walk runs to the root and equals
    // ChainVersion.
    for (const GameObject* p = &c.collider->gameObject(); p != top; p = p->parent())
        v += p->transform().version() + 1;
    return v;
}

namespace {

// Bullet poses carry no scale, so it is left out here; HalfExtents puts it into the box size
// instead.
btTransform PoseOf(const GameObject& o) {
    const Transform& t = o.transform();
    return btTransform(ToBt(t.rotation().Normalized()), ToBt(t.position()));
}

bool Finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Bullet calls this after each simulated substep, when the contact manifolds are up to date. The
// user info is the Impl that World passed in with the callback.
void OnTick(btDynamicsWorld* w, btScalar) {
    auto* impl = static_cast<PhysicsWorld::Impl*>(w->getWorldUserInfo());
    if (impl->collect) impl->Collect();
}

}  // namespace

// ---- Impl: lifetime ----------------------------------------------------------------------------

PhysicsWorld::Impl::Impl() = default;

PhysicsWorld::Impl::~Impl() {
    // Release sets the teardown order explicitly, so it does not hang on the order in which the
    // members are declared.
    Release();
}

btDiscreteDynamicsWorld& PhysicsWorld::Impl::World() {
    if (!world) {
        // Bullet's default pools (4096 manifolds and algorithms, megabytes cleared when the
        // world is made) would cost the first step of every scene milliseconds; a level uses a
        // few dozen, and past the pool Bullet takes memory from the heap as it needs it.
        btDefaultCollisionConstructionInfo pools;
        pools.m_defaultMaxPersistentManifoldPoolSize = 256;
        pools.m_defaultMaxCollisionAlgorithmPoolSize = 256;
        config = std::make_unique<btDefaultCollisionConfiguration>(pools);
        dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
        broadphase = std::make_unique<btDbvtBroadphase>();
        solver = std::make_unique<btSequentialImpulseConstraintSolver>();
        world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(),
                                                          solver.get(), config.get());
        world->setGravity(ToBt(gravity));
        // Static objects never move on their own; the few the game moves are refreshed by hand.
        world->setForceUpdateAllAabbs(false);
        world->setInternalTickCallback(&OnTick, this, false);
    }
    return *world;
}

void PhysicsWorld::Impl::Release() {
    for (auto& b : bodies) DropBody(*b);
    if (world) DropAllFromBroadphase();
    world.reset();  // before the objects it lists go
    for (auto& [id, c] : colliders) DropColliderObject(*c);
    for (auto& [id, c] : colliders) {
        c->built = false;
        MarkDirty(*c);
    }
    for (auto& b : bodies) b->dirty = true;
    anyDirty = true;
    solver.reset();
    broadphase.reset();
    dispatcher.reset();
    config.reset();
    current.clear();
    tick.clear();
}

void PhysicsWorld::Impl::DropAllFromBroadphase() {
    // Removed one by one, a box costs Bullet a walk up its tree: more than a second for 10^5.
    // The pairs hold contact state to free; then the trees and their proxies go at once.
    struct DropEveryPair : btOverlapCallback {
        bool processOverlap(btBroadphasePair&) override { return true; }
    } every;
    broadphase->getOverlappingPairCache()->processAllOverlappingPairs(&every, dispatcher.get());
    btCollisionObjectArray& objects = world->getCollisionObjectArray();
    for (int i = 0; i < objects.size(); ++i) objects[i]->setBroadphaseHandle(nullptr);
    for (btDbvtProxy*& first : broadphase->m_stageRoots) {
        for (btDbvtProxy* p = first; p;) {
            btDbvtProxy* next = p->links[1];
            btAlignedFree(p);  // as btDbvtBroadphase::destroyProxy frees it
            p = next;
        }
        first = nullptr;
    }
    for (btDbvt& tree : broadphase->m_sets) tree.clear();
}

bool PhysicsWorld::Impl::AllGoWithTheScene() const {
    auto goes = [](const GameObject& o) {
        const GameObject* root = &o;
        while (root->parent()) root = root->parent();
        return !root->survivesSceneLoad();
    };
    for (const auto& [id, c] : colliders)
        if (!goes(c->collider->gameObject())) return false;
    for (const auto& b : bodies)
        if (!goes(b->rb->gameObject())) return false;
    return true;
}

// ---- Impl: what changed -------------------------------------------------------------------------

void PhysicsWorld::Impl::MarkDirty(ColliderEntry& c) {
    anyDirty = true;
    if (c.dirty) return;
    c.dirty = true;
    dirtyColliders.push_back(c.id);
}

void PhysicsWorld::Impl::MarkMoved(ColliderEntry& c) {
    if (c.moved) return;
    c.moved = true;
    movedColliders.push_back(c.id);
}

void PhysicsWorld::Impl::Attach(ColliderEntry& c, BodyEntry* b) {
    if (c.body == b) return;
    if (BodyEntry* old = c.body) {
        ColliderEntry* last = old->attached.back();
        old->attached[c.attachedAt] = last;
        last->attachedAt = c.attachedAt;
        old->attached.pop_back();
    }
    c.body = b;
    if (b) {
        c.attachedAt = b->attached.size();
        b->attached.push_back(&c);
    }
}

ColliderEntry* PhysicsWorld::Impl::Live(std::uint64_t id) const {
    auto it = colliders.find(id);
    return it == colliders.end() ? nullptr : it->second.get();
}

std::vector<ColliderEntry*> PhysicsWorld::Impl::TakeLive(std::vector<std::uint64_t>& ids) {
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::vector<ColliderEntry*> out;
    out.reserve(ids.size());
    for (std::uint64_t id : ids)
        if (ColliderEntry* c = Live(id)) out.push_back(c);
    ids.clear();
    return out;
}

// ---- Impl: registration ------------------------------------------------------------------------

ColliderEntry* PhysicsWorld::Impl::Add(BoxCollider& c) {
    auto e = std::make_unique<ColliderEntry>();
    ColliderEntry* raw = e.get();
    raw->collider = &c;
    raw->id = nextId++;
    Attach(*raw, FindBody(c));
    if (raw->body) raw->body->dirty = true;
    colliders.emplace(raw->id, std::move(e));
    dirtyColliders.push_back(raw->id);  // made dirty
    anyDirty = true;
    // Told when it moves, so colliders that stay where they are cost nothing per step.
    c.gameObject().WatchTransform();
    return raw;
}

void PhysicsWorld::Impl::Unhook(ColliderEntry& c) {
    // c.body itself is left set; the callers decide whether the collider stays with that body,
    // moves to another one or goes away.
    if (!c.body) return;
    // A body's shape refers to its solids' boxes: take the body out of the world before one
    // of them changes or goes (it is rebuilt at the next step, keeping its velocity).
    if (std::find(c.body->solids.begin(), c.body->solids.end(), &c) != c.body->solids.end())
        DropBody(*c.body);
    // Erased from both lists, because the trigger flag may have changed since the collider was
    // filed in one of them.
    std::erase(c.body->solids, &c);
    std::erase(c.body->triggers, &c);
    c.body->dirty = true;
    anyDirty = true;
}

void PhysicsWorld::Impl::Remove(ColliderEntry* e) {
    Unhook(*e);
    DropColliderObject(*e);
    Attach(*e, nullptr);
    colliders.erase(e->id);  // frees it; the lists above skip its id from now on
    anyDirty = true;
}

BodyEntry* PhysicsWorld::Impl::Add(Rigidbody& r) {
    auto e = std::make_unique<BodyEntry>();
    e->rb = &r;
    e->id = nextId++;
    BodyEntry* raw = e.get();
    bodies.push_back(std::move(e));
    newBodies.push_back(raw);
    anyDirty = true;
    return raw;
}

void PhysicsWorld::Impl::Remove(BodyEntry* e) {
    DropBody(*e);
    if (e->vehicle) VehicleBodyGone(*e->vehicle);
    // Its colliders are static now, or move with a body further up (found at the next step).
    while (!e->attached.empty()) {
        ColliderEntry& c = *e->attached.back();
        Attach(c, nullptr);
        MarkDirty(c);
        orphans.push_back(c.id);
    }
    std::erase(newBodies, e);
    std::erase_if(bodies, [e](const auto& p) { return p.get() == e; });
    anyDirty = true;
}

BodyEntry* PhysicsWorld::Impl::FindBody(const BoxCollider& c) const {
    // The nearest object up the parents with a live Rigidbody (the first that went live).
    for (const GameObject* o = &c.gameObject(); o; o = o->parent()) {
        BodyEntry* found = nullptr;
        for (const auto& comp : o->components())
            if (auto* rb = dynamic_cast<const Rigidbody*>(comp.get()); rb && rb->entry_)
                if (!found || rb->entry_->id < found->id) found = rb->entry_;
        if (found) return found;
    }
    return nullptr;
}

// ---- Impl: building ----------------------------------------------------------------------------

void PhysicsWorld::Impl::DropColliderObject(ColliderEntry& c) {
    if (c.object && world) world->removeCollisionObject(c.object.get());
    c.object.reset();
    // A solid that is still listed in its body lends its box to the body's shape through a plain
    // pointer, so the box is kept; DropBody frees it once the body is gone.
    const bool inBody = c.body && std::find(c.body->solids.begin(), c.body->solids.end(), &c) !=
                                      c.body->solids.end();
    if (!inBody) c.shape.reset();
}

void PhysicsWorld::Impl::DropBody(BodyEntry& b) {
    // Without a Bullet body the pending velocities are the current ones and must not be
    // overwritten.
    if (!b.body) return;
    if (b.vehicle) DropVehicle(b);
    // Saved here and put back by BuildBody, so a body moving at 20 m/s that is rebuilt because a
    // collider changed carries on at 20 m/s.
    b.pendingVelocity = b.body->getLinearVelocity();
    b.pendingAngular = b.body->getAngularVelocity();
    if (world) world->removeRigidBody(b.body.get());
    b.body.reset();
    b.shape.reset();
    // The boxes are freed only after the body and compound that point at them. The list keeps its
    // entries, since BuildBody makes the new shape from it.
    for (ColliderEntry* c : b.solids) {
        c->shape.reset();
        c->built = false;
    }
}

namespace {
// Half extents after the object's scale; false (and a log line) for a degenerate box.
bool HalfExtents(const BoxCollider& c, btVector3& out) {
    Vec3 s = Scale(c.size, c.gameObject().transform().lossyScale());
    // A mirrored axis has a negative scale, but a box is symmetrical, so only the magnitude
    // counts: size (2, 1, 4) with scale (1, -2, 1) becomes (2, 2, 4), half extents (1, 1, 2).
    s = {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
    // The size is tested before scaling too, since taking magnitudes would hide a negative edge.
    // The positive tests are negated so that NaN fails them.
    if (!Finite(c.size) || !(c.size.x > 0 && c.size.y > 0 && c.size.z > 0) ||
        !(s.x > 0 && s.y > 0 && s.z > 0)) {
        Log::Warn(
            "BoxCollider on '{}' has size ({}, {}, {}); every edge must be above 0, so it "
            "takes no part in physics",
            c.gameObject().Path(), c.size.x, c.size.y, c.size.z);
        return false;
    }
    out = ToBt(s * 0.5f);
    return true;
}

// The half extents a build would give, without a word about a bad box (the build says it).
btVector3 QuietHalfExtents(const BoxCollider& c) {
    const Vec3 s = Scale(c.size, c.gameObject().transform().lossyScale());
    return ToBt(Vec3{std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)} * 0.5f);
}

btTransform ColliderPose(const BoxCollider& c) {
    const Transform& t = c.gameObject().transform();
    // The centre goes through the full transform, so scale and parents shift it, while the
    // rotation is passed on without scale.
    return btTransform(ToBt(t.rotation().Normalized()), ToBt(t.TransformPoint(c.center)));
}
}  // namespace

void PhysicsWorld::Impl::BuildCollider(ColliderEntry& c) {
    c.dirty = false;
    Unhook(c);
    DropColliderObject(c);
    const BoxCollider& bc = *c.collider;
    c.trigger = bc.isTrigger();
    c.chainVersion = PlacementVersion(c);
    if (c.body) {
        if (!c.trigger) {
            // Solid colliders below a body are children of its compound shape.
            c.body->solids.push_back(&c);
            c.body->dirty = true;
            return;
        }
    }
    btVector3 half;
    c.built = HalfExtents(bc, half);
    if (!c.built) return;
    c.shape = std::make_unique<btBoxShape>(half);
    c.half = half;
    const btTransform pose = ColliderPose(bc);
    if (c.body) c.local = PoseOf(c.body->rb->gameObject()).inverse() * pose;
    btDiscreteDynamicsWorld& w = World();
    if (c.trigger) {
        auto obj = std::make_unique<btCollisionObject>();
        obj->setCollisionShape(c.shape.get());
        obj->setWorldTransform(pose);
        const bool moving = c.body != nullptr;
        obj->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE |
                               (moving ? btCollisionObject::CF_KINEMATIC_OBJECT
                                       : btCollisionObject::CF_STATIC_OBJECT));
        // Always awake: a pair is tested while either side is awake, so a body asleep inside a
        // zone keeps its stay events and a zone switched on around a sleeping body hears it.
        obj->setActivationState(DISABLE_DEACTIVATION);
        obj->setUserIndex(kOwnerCollider);
        obj->setUserPointer(&c);
        if (moving) {
            w.addCollisionObject(obj.get(), kGroupTriggerMoving, kGroupAll);
            c.body->triggers.push_back(&c);
        } else {
            w.addCollisionObject(obj.get(), kGroupTriggerStatic, kGroupBody | kGroupTriggerMoving);
        }
        c.object = std::move(obj);
    } else {
        btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, c.shape.get());
        info.m_startWorldTransform = pose;
        auto body = std::make_unique<btRigidBody>(info);
        body->setActivationState(ISLAND_SLEEPING);
        body->setUserIndex(kOwnerCollider);
        body->setUserPointer(&c);
        w.addRigidBody(body.get(), kGroupStatic, kGroupBody | kGroupTriggerMoving);
        c.object = std::move(body);
    }
}

// Builds one Bullet body from the boxes filed in b.solids, so BuildCollider must have run for
// them. The old body is dropped first, which saves its velocity and frees the old boxes.
void PhysicsWorld::Impl::BuildBody(BodyEntry& b) {
    b.dirty = false;
    DropBody(b);
    Rigidbody& rb = *b.rb;
    const GameObject& go = rb.gameObject();
    const btTransform pose = PoseOf(go);
    const btTransform inv = pose.inverse();
    auto compound = std::make_unique<btCompoundShape>(false, static_cast<int>(b.solids.size()));
    std::vector<ColliderEntry*> children;
    for (ColliderEntry* c : b.solids) {
        btVector3 half;
        c->built = HalfExtents(*c->collider, half);
        if (!c->built) continue;
        c->shape = std::make_unique<btBoxShape>(half);
        c->local = inv * ColliderPose(*c->collider);
        c->chainVersion = PlacementVersion(*c);
        compound->addChildShape(c->local, c->shape.get());
        children.push_back(c);
    }
    // Only boxes that went into the compound remain, in the same order, so a Bullet child index is
    // also an index into solids; ColliderOf depends on that. A dropped box returns to the list
    // when BuildCollider runs for it again.
    b.solids = std::move(children);
    float mass = rb.mass;
    // Written as a negated test so that a NaN mass also falls back to 1 kg.
    if (!(mass > 0) || !std::isfinite(mass)) {
        Log::Warn("Rigidbody on '{}' has mass {}; a mass must be above 0 kg, using 1 kg", go.Path(),
                  mass);
        mass = 1;
    }
    btVector3 inertia(0, 0, 0);
    const bool empty = compound->getNumChildShapes() == 0;
    btCollisionShape* shape = nullptr;
    const btTransform& first = empty ? btTransform::getIdentity() : b.solids.front()->local;
    if (empty) {
        // A body without colliders still falls and carries its triggers; it touches nothing.
        b.shape = std::make_unique<btSphereShape>(0.05f);
        shape = b.shape.get();
    } else if (b.solids.size() == 1 && first.getOrigin().fuzzyZero() &&
               first.getBasis() == btMatrix3x3::getIdentity()) {
        // One box centred on the body: Bullet's box-box path, not the compound one.
        shape = b.solids.front()->shape.get();
    } else {
        // In the single-box case the compound is discarded on return, and the box lives on in its
        // collider entry.
        b.shape = std::move(compound);
        shape = b.shape.get();
    }
    if (!rb.isKinematic) shape->calculateLocalInertia(mass, inertia);
    // A kinematic body gets mass 0 and no inertia, so forces and contacts do not move it and only
    // its transform does.
    btRigidBody::btRigidBodyConstructionInfo info(rb.isKinematic ? 0 : mass, nullptr, shape,
                                                  inertia);
    info.m_startWorldTransform = pose;
    info.m_linearDamping = 0;  // drag is ours, see the drag law
    info.m_angularDamping = 0;
    info.m_friction = 0.6f;
    auto body = std::make_unique<btRigidBody>(info);
    body->setUserIndex(kOwnerBody);
    body->setUserPointer(&b);
    // Resting bodies sleep (a parked car costs nothing); a vehicle's chassis is kept awake
    // when its rig is built, since the raycast vehicle never wakes it.
    body->setActivationState(ACTIVE_TAG);
    if (rb.isKinematic)
        body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    btDiscreteDynamicsWorld& w = World();
    w.addRigidBody(body.get(), kGroupBody,
                   empty ? kGroupTriggerStatic | kGroupTriggerMoving : kGroupAll);
    // Has to follow addRigidBody, which gives a dynamic body the world's gravity and would undo a
    // zero set earlier.
    body->setGravity(rb.useGravity && !rb.isKinematic ? ToBt(gravity) : btVector3(0, 0, 0));
    if (!rb.isKinematic) {
        body->setLinearVelocity(b.pendingVelocity);
        body->setAngularVelocity(b.pendingAngular);
    }
    b.body = std::move(body);
    // The pose just used counts as known; otherwise the next Prepare would take it for a move by
    // the game.
    b.writtenVersion = ChainVersion(go);
    // The pose or scale of the body may differ from when these triggers were built, so their
    // offsets are taken anew.
    for (ColliderEntry* t : b.triggers)
        if (t->built) t->local = inv * ColliderPose(*t->collider);
    if (b.vehicle) BuildVehicle(b);
}

// Colliders below a body that went live may move with it now; those of a body that went are
// static now or move with one further up. Found in the order colliders went live, like all
// work that reaches Bullet.
void PhysicsWorld::Impl::Reattach() {
    std::vector<std::uint64_t> ids = std::move(orphans);
    orphans.clear();
    std::vector<const GameObject*> stack;
    for (BodyEntry* b : newBodies) {
        stack.assign(1, &b->rb->gameObject());
        while (!stack.empty()) {
            const GameObject* o = stack.back();
            stack.pop_back();
            for (const auto& comp : o->components())
                if (auto* bc = dynamic_cast<const BoxCollider*>(comp.get()); bc && bc->entry_)
                    ids.push_back(bc->entry_->id);
            stack.insert(stack.end(), o->children().begin(), o->children().end());
        }
    }
    newBodies.clear();
    for (ColliderEntry* c : TakeLive(ids)) {
        BodyEntry* nb = FindBody(*c->collider);
        if (nb == c->body) continue;
        Unhook(*c);
        if (nb) nb->dirty = true;
        DropColliderObject(*c);
        Attach(*c, nb);
        MarkDirty(*c);
    }
}

void PhysicsWorld::Impl::Prepare() {
    if (!newBodies.empty() || !orphans.empty()) Reattach();
    // Colliders whose objects moved (nothing else can have): those below a body, moved
    // relative to it (a child tweened or placed), are rebuilt, and a solid one rebuilds its
    // body's shape, keeping the body's velocity; static ones are rebuilt where they now are.
    std::vector<ColliderEntry*> moved;
    if (!movedColliders.empty()) moved = TakeLive(movedColliders);
    for (ColliderEntry* c : moved) {
        c->moved = false;
        if (!c->body || !c->built || c->dirty) continue;
        if (PlacementVersion(*c) != c->chainVersion) MarkDirty(*c);
    }
    if (anyDirty) {
        anyDirty = false;
        for (ColliderEntry* c : TakeLive(dirtyColliders))
            if (c->dirty) BuildCollider(*c);
        for (auto& b : bodies)
            if (b->dirty) BuildBody(*b);
    }
    // Follow transforms the game moved.
    for (ColliderEntry* c : moved) {
        if (c->body || !c->built || !c->object) continue;
        if (PlacementVersion(*c) == c->chainVersion) continue;
        // A moved static collider (a walker, a barrier arm) is placed where it now is, keeping
        // its place in the world and its pairs; one whose box changed with a scale is rebuilt.
        if (c->trigger == c->collider->isTrigger() && QuietHalfExtents(*c->collider) == c->half) {
            c->chainVersion = PlacementVersion(*c);
            c->object->setWorldTransform(ColliderPose(*c->collider));
            World().updateSingleAabb(c->object.get());
            continue;
        }
        BuildCollider(*c);
    }
    for (auto& b : bodies) {
        if (!b->body) continue;
        const GameObject& go = b->rb->gameObject();
        const unsigned v = ChainVersion(go);
        if (v != b->writtenVersion) {
            b->writtenVersion = v;
            const btTransform pose = PoseOf(go);
            b->body->setWorldTransform(pose);
            if (!b->rb->isKinematic) b->body->setInterpolationWorldTransform(pose);
            b->body->activate(true);
        }
        for (ColliderEntry* t : b->triggers)
            if (t->object) t->object->setWorldTransform(b->body->getWorldTransform() * t->local);
    }
}

// ---- Impl: overlaps ----------------------------------------------------------------------------

ColliderEntry* PhysicsWorld::Impl::ColliderOf(const btCollisionObject* o, int child) const {
    if (!o) return nullptr;
    if (o->getUserIndex() == kOwnerCollider)
        return static_cast<ColliderEntry*>(o->getUserPointer());
    if (o->getUserIndex() == kOwnerBody) {
        auto* b = static_cast<BodyEntry*>(o->getUserPointer());
        if (b->solids.empty()) return nullptr;
        // The contact's child index selects the box within a compound. A body with a single box
        // reports -1 and falls through to that box.
        if (child >= 0 && child < static_cast<int>(b->solids.size())) return b->solids[child];
        return b->solids.front();
    }
    return nullptr;
}

// Rebuilds tick as a sorted list of distinct overlapping pairs, at least one side of each being a
// trigger. It runs inside Bullet's step, so it only records; game code is called later by
// FixedStep.
void PhysicsWorld::Impl::Collect() {
    tick.clear();
    const int n = dispatcher->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        if (!((o0->getCollisionFlags() | o1->getCollisionFlags()) &
              btCollisionObject::CF_NO_CONTACT_RESPONSE))
            continue;  // solid against solid: contact, not a trigger
        for (int p = 0; p < m->getNumContacts(); ++p) {
            const btManifoldPoint& pt = m->getContactPoint(p);
            // Bullet keeps contact points for boxes that are close but not yet touching; only a
            // negative distance is a real overlap.
            if (pt.getDistance() >= 0) continue;
            ColliderEntry* a = ColliderOf(o0, pt.m_index0);
            ColliderEntry* b = ColliderOf(o1, pt.m_index1);
            if (!a || !b || a == b) continue;
            if (a->body && a->body == b->body) continue;  // parts of one body
            // The smaller id goes first, so the same two colliders give one key whichever way
            // round Bullet reports them: 7 and 3 become (3, 7).
            Pair pr{std::min(a->id, b->id), std::max(a->id, b->id)};
            tick.push_back(pr);
        }
    }
    // One overlap can have several contact points, each adding the same pair. Sorting brings them
    // together for unique, and the merge in FixedStep needs the order.
    std::sort(tick.begin(), tick.end());
    tick.erase(std::unique(tick.begin(), tick.end()), tick.end());
}

// ---- PhysicsWorld ------------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {}

PhysicsWorld::~PhysicsWorld() {
    // Components may outlive the system only inside the engine's destructor, which destroys
    // objects first; still, never leave them pointing at freed entries.
    for (auto& [id, c] : impl_->colliders) c->collider->entry_ = nullptr;
    for (auto& b : impl_->bodies) b->rb->entry_ = nullptr;
}

int PhysicsWorld::overlapCount() const {
    return static_cast<int>(impl_->current.size());
}
int PhysicsWorld::colliderCount() const {
    return static_cast<int>(impl_->colliders.size());
}
int PhysicsWorld::bodyCount() const {
    return static_cast<int>(impl_->bodies.size());
}

void PhysicsWorld::SceneUnloading() {
    // The old scene's overlaps end with it: no leave events into objects being torn down.
    impl_->current.clear();
    impl_->tick.clear();
    // Nothing stays: the next scene gets a fresh world anyway, so this one goes in one piece
    // and its colliders leave without touching Bullet.
    if (impl_->AllGoWithTheScene()) impl_->Release();
}

void PhysicsWorld::SceneLoaded() {
    // With nothing registered the Bullet world is freed; World makes a new one when it is next
    // needed.
    if (impl_->colliders.empty() && impl_->bodies.empty()) impl_->Release();
}

void PhysicsWorld::TransformChanged(GameObject& o) {
    Impl& im = *impl_;
    if (im.writingPoses) return;
    for (const auto& c : o.components())
        if (auto* bc = dynamic_cast<BoxCollider*>(c.get()); bc && bc->entry_)
            im.MarkMoved(*bc->entry_);
}

namespace {
struct TriggerEvent {
    enum Kind { Exit, Enter, Stay } kind;
    std::uint64_t a, b;
};

void Deliver(Component* c, TriggerEvent::Kind k, const TriggerInfo& info) {
    switch (k) {
        case TriggerEvent::Enter:
            c->OnTriggerEnter(info);
            break;
        case TriggerEvent::Stay:
            c->OnTriggerStay(info);
            break;
        case TriggerEvent::Exit:
            c->OnTriggerExit(info);
            break;
    }
}

// Who hears about one side of a pair, captured before any game code runs: a callback may
// disable the other collider, which frees its entry.
struct Side {
    GameObject* self;
    GameObject* body;  // the Rigidbody's object when it is not `self`
    GameObject* other;
};

Side SideOf(const ColliderEntry& self, const ColliderEntry& other) {
    Side s{&self.collider->gameObject(), nullptr, &other.collider->gameObject()};
    // Stays null when the collider sits on the body's own object, so that object's components are
    // not told twice.
    if (self.body && &self.body->rb->gameObject() != s.self) s.body = &self.body->rb->gameObject();
    return s;
}

void Notify(const Side& side, TriggerEvent::Kind k) {
    TriggerInfo info{side.other, side.other->tag(), side.other->name()};
    // Collected before any callback runs, since a callback may change the component list being
    // walked. The second check below skips those that an earlier callback disabled.
    std::vector<Component*> listeners;
    for (GameObject* t : {side.self, side.body}) {
        if (!t) continue;
        for (const auto& c : t->components())
            if (c->isActiveAndEnabled()) listeners.push_back(c.get());
    }
    for (Component* c : listeners)
        if (c->isActiveAndEnabled()) Deliver(c, k, info);
}
}  // namespace

void PhysicsWorld::FixedStep(double dt) {
    Impl& im = *impl_;
    if (im.colliders.empty() && im.bodies.empty()) {
        im.current.clear();
        im.dirtyColliders.clear();  // ids of colliders long gone
        im.movedColliders.clear();
        im.orphans.clear();
        return;
    }
    if (!(gravity == im.gravity)) {
        // Bullet's setGravity would reach every body; keep bodies without gravity at zero.
        im.gravity = gravity;
        if (im.world) {
            im.world->setGravity(ToBt(gravity));
            for (auto& b : im.bodies)
                if (b->body)
                    b->body->setGravity(b->rb->useGravity && !b->rb->isKinematic
                                            ? ToBt(gravity)
                                            : btVector3(0, 0, 0));
        }
    }
    im.Prepare();
    btDiscreteDynamicsWorld& w = im.World();
    const float fdt = static_cast<float>(dt);
    for (auto& b : im.bodies) {
        if (!b->body || b->rb->isKinematic) continue;
        if (!b->force.isZero()) b->body->activate(true);
        if (!b->body->isActive()) continue;  // asleep: at rest, nothing to slow down
        const float lin = 1.0f / (1.0f + std::max(0.0f, b->rb->drag) * fdt);
        const float ang = 1.0f / (1.0f + std::max(0.0f, b->rb->angularDrag) * fdt);
        b->body->setLinearVelocity(b->body->getLinearVelocity() * lin);
        b->body->setAngularVelocity(b->body->getAngularVelocity() * ang);
        if (!b->force.isZero()) {
            b->body->applyCentralForce(b->force);
            b->force.setZero();
        }
    }
    im.collect = dispatchTriggers_;
    im.tick.clear();
    const int substeps = w.stepSimulation(fdt, 1, fdt);
    // Poses back to the transforms the game reads; the bodies' own colliders move with them,
    // so the world does not hear of these moves.
    im.writingPoses = true;
    for (auto& b : im.bodies) {
        if (!b->body || b->rb->isKinematic || !b->body->isActive()) continue;
        const btTransform& t = b->body->getWorldTransform();
        Transform& tr = b->rb->gameObject().transform();
        tr.SetPosition(FromBt(t.getOrigin()));
        tr.SetRotation(FromBt(t.getRotation()));
        b->writtenVersion = ChainVersion(b->rb->gameObject());
    }
    im.writingPoses = false;
    if (!dispatchTriggers_) {
        im.current.clear();
        return;
    }
    if (substeps == 0) return;  // nothing was simulated: overlaps unchanged, no events

    // Diff the substep's overlaps against the last ones into a list, then call game code.
    std::vector<TriggerEvent> events;
    const auto& prev = im.current;
    const auto& now = im.tick;
    std::size_t i = 0, j = 0;
    std::vector<TriggerEvent> enters, stays;
    while (i < prev.size() || j < now.size()) {
        if (j >= now.size() || (i < prev.size() && prev[i] < now[j])) {
            events.push_back({TriggerEvent::Exit, prev[i].a, prev[i].b});
            ++i;
        } else if (i >= prev.size() || now[j] < prev[i]) {
            enters.push_back({TriggerEvent::Enter, now[j].a, now[j].b});
            ++j;
        } else {
            stays.push_back({TriggerEvent::Stay, now[j].a, now[j].b});
            ++i, ++j;
        }
    }
    events.insert(events.end(), enters.begin(), enters.end());
    events.insert(events.end(), stays.begin(), stays.end());
    im.current = im.tick;
    for (const TriggerEvent& e : events) {
        // Looked up again for every pair: an earlier callback may have disabled either.
        const ColliderEntry* ia = im.Live(e.a);
        const ColliderEntry* ib = im.Live(e.b);
        if (!ia || !ib) continue;
        const ColliderEntry& a = *ia;
        const ColliderEntry& b = *ib;
        if (!a.collider->isTrigger() && !b.collider->isTrigger()) continue;  // turned solid
        // Both sides hear an event that was still current when its turn came.
        const Side sa = SideOf(a, b), sb = SideOf(b, a);
        Notify(sa, e.kind);
        Notify(sb, e.kind);
    }
    // Pairs of colliders that went away or turned solid are dropped without a leave.
    std::erase_if(im.current, [&](const Impl::Pair& p) {
        const ColliderEntry* a = im.Live(p.a);
        const ColliderEntry* b = im.Live(p.b);
        return !a || !b || (!a->collider->isTrigger() && !b->collider->isTrigger());
    });
}

// ---- ray casts ---------------------------------------------------------------------------------

namespace {
// Slab test of the segment from + t*(to - from), t in [0, best), against a box.
bool RayBox(const btTransform& pose, const btVector3& half, const btVector3& from,
            const btVector3& to, btScalar& best, btVector3& normal) {
    // Moves the segment into the box's own frame, where the faces lie on the axes. The direction
    // is not normalised, so t is a fraction of the segment, the same unit as best.
    const btTransform inv = pose.inverse();
    const btVector3 o = inv * from;
    const btVector3 d = inv.getBasis() * (to - from);
    btScalar tEnter = -BT_LARGE_FLOAT, tExit = BT_LARGE_FLOAT;
    int axis = -1;
    btScalar sign = 0;
    for (int i = 0; i < 3; ++i) {
        // Parallel to this pair of faces: dividing would blow up, and the segment can only hit if
        // it already runs between them.
        if (btFabs(d[i]) < 1e-12f) {
            if (o[i] < -half[i] || o[i] > half[i]) return false;
            continue;
        }
        // With half extent 1 and a segment from x = -5 to x = 5, t1 is 4 / 10 = 0.4 and t2 is 0.6.
        // The segment enters at x = -1 and the normal is -x.
        btScalar t1 = (-half[i] - o[i]) / d[i], t2 = (half[i] - o[i]) / d[i];
        btScalar s = -1;  // entering through the -i face
        if (t1 > t2) {
            std::swap(t1, t2);
            s = 1;
        }
        if (t1 > tEnter) {
            tEnter = t1;
            axis = i;
            sign = s;
        }
        tExit = std::min(tExit, t2);
        // It leaves one pair of faces before entering another, so it passes the box by.
        if (tEnter > tExit) return false;
    }
    if (axis < 0 || tEnter < 0 || tEnter >= best) return false;  // starts inside, or farther
    best = tEnter;
    btVector3 n(0, 0, 0);
    n[axis] = sign;
    normal = pose.getBasis() * n;
    return true;
}

// Lets the broadphase pick candidates by bounding box and tests each one exactly with RayBox.
// accept is held by reference and has to outlive the callback, as it does in ExactRay.
struct ExactRayCallback : btBroadphaseRayCallback {
    btVector3 from, to;
    const std::function<bool(const btCollisionObject*, int)>& accept;
    RayResult result;
    ExactRayCallback(const btVector3& f, const btVector3& t,
                     const std::function<bool(const btCollisionObject*, int)>& a)
        : from(f), to(t), accept(a) {
        // The inherited fields steer the broadphase traversal and use a unit direction with its
        // length apart, so from and to must differ.
        btVector3 dir = (t - f).normalized();
        for (int i = 0; i < 3; ++i) {
            m_rayDirectionInverse[i] = dir[i] == 0 ? BT_LARGE_FLOAT : 1 / dir[i];
            m_signs[i] = m_rayDirectionInverse[i] < 0;
        }
        m_lambda_max = dir.dot(t - f);
    }
    bool process(const btBroadphaseProxy* proxy) override {
        const auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        const btCollisionShape* shape = obj->getCollisionShape();
        const btTransform& pose = obj->getWorldTransform();
        // Only boxes and compounds of boxes are handled, so the sphere of a body without colliders
        // cannot be hit.
        if (shape->getShapeType() == BOX_SHAPE_PROXYTYPE) {
            // The filter runs before the geometry, so a rejected collider does not hide an
            // accepted one behind it.
            if (!accept(obj, -1)) return true;
            const auto* box = static_cast<const btBoxShape*>(shape);
            // result.fraction is passed as the best so far and shrinks with each hit, so object
            // and child change only for a nearer box.
            if (RayBox(pose, box->getHalfExtentsWithMargin(), from, to, result.fraction,
                       result.normal))
                result.object = obj, result.child = -1;
        } else if (shape->getShapeType() == COMPOUND_SHAPE_PROXYTYPE) {
            const auto* comp = static_cast<const btCompoundShape*>(shape);
            for (int i = 0; i < comp->getNumChildShapes(); ++i) {
                const btCollisionShape* c = comp->getChildShape(i);
                if (c->getShapeType() != BOX_SHAPE_PROXYTYPE || !accept(obj, i)) continue;
                const auto* box = static_cast<const btBoxShape*>(c);
                if (RayBox(pose * comp->getChildTransform(i), box->getHalfExtentsWithMargin(), from,
                           to, result.fraction, result.normal))
                    result.object = obj, result.child = i;
            }
        }
        return true;
    }
};
}  // namespace

RayResult ExactRay(btCollisionWorld& world, const btVector3& from, const btVector3& to,
                   const std::function<bool(const btCollisionObject*, int)>& accept) {
    ExactRayCallback cb(from, to, accept);
    world.getBroadphase()->rayTest(from, to, cb);
    return cb.result;
}

std::optional<RaycastHit> PhysicsWorld::Raycast(const Vec3& origin, const Vec3& direction,
                                                float maxDistance, std::uint32_t layerMask,
                                                bool hitTriggers) {
    Impl& im = *impl_;
    const Vec3 dir = direction.Normalized();
    // Input that cannot hit returns before Prepare, and with no colliders no Bullet world is
    // created just to be asked.
    if (dir.Length() == 0 || !Finite(origin) || !(maxDistance > 0) || im.colliders.empty())
        return std::nullopt;
    // Applies what changed since the last step, so a collider enabled or a static one moved in the
    // meantime is found where it is now.
    im.Prepare();
    // "Unlimited" is 100 km: far beyond any level, and finite for the ray's bounding box.
    const float len = std::isfinite(maxDistance) ? maxDistance : 1.0e5f;
    const btVector3 from = ToBt(origin), to = ToBt(origin + dir * len);
    const RayResult r = ExactRay(im.World(), from, to, [&](const btCollisionObject* o, int child) {
        ColliderEntry* c = im.ColliderOf(o, child);
        if (!c || !(layerMask & LayerBit(c->collider->gameObject().layer()))) return false;
        return hitTriggers || !c->collider->isTrigger();
    });
    if (!r.object) return std::nullopt;
    RaycastHit h;
    h.collider = im.ColliderOf(r.object, r.child)->collider;
    h.object = &h.collider->gameObject();
    // The fraction refers to the segment of length len: 0.25 of a 100 m ray is a hit at 25 m.
    h.distance = r.fraction * len;
    h.point = origin + dir * h.distance;
    h.normal = FromBt(r.normal.normalized());
    return h;
}

// ---- components --------------------------------------------------------------------------------

Rigidbody::~Rigidbody() {
    // OnDisable clears entry_, so this acts only for a component destroyed while still registered,
    // whose entry would keep a dangling pointer.
    if (entry_)
        if (PhysicsWorld* w = world()) w->impl().Remove(entry_);
}

PhysicsWorld* Rigidbody::world() const {
    return PhysicsWorld::Of(engine());
}

void Rigidbody::Refresh() {
    if (!entry_) return;
    // Only marks the entry. Several changes between two steps cost one rebuild, done by the next
    // Prepare, and the velocity survives it.
    entry_->dirty = true;
    if (PhysicsWorld* w = world()) w->impl().anyDirty = true;
}

void Rigidbody::OnEnable() {
    PhysicsWorld* w = world();
    if (!w || entry_) return;
    entry_ = w->impl().Add(*this);
    // Hands over the velocities kept in the component while it was disabled; BuildBody applies
    // them when the Bullet body is made.
    entry_->pendingVelocity = ToBt(pendingVelocity_);
    entry_->pendingAngular = ToBt(pendingAngular_);
}

void Rigidbody::OnDisable() {
    if (!entry_) return;
    // Read before Remove, which frees the entry. If no Bullet body was built yet, the entry's
    // pending values are the latest.
    if (entry_->body) {
        pendingVelocity_ = FromBt(entry_->body->getLinearVelocity());
        pendingAngular_ = FromBt(entry_->body->getAngularVelocity());
    } else {
        pendingVelocity_ = FromBt(entry_->pendingVelocity);
        pendingAngular_ = FromBt(entry_->pendingAngular);
    }
    if (PhysicsWorld* w = world()) w->impl().Remove(entry_);
    entry_ = nullptr;
}

bool Rigidbody::IsSleeping() const {
    return entry_ && entry_->body && !entry_->body->isActive();
}

Vec3 Rigidbody::velocity() const {
    // The velocity lives in one of three places: the component while unregistered, the entry until
    // its body is built, and the Bullet body after that. The setters below follow the same split.
    if (!entry_) return pendingVelocity_;
    return FromBt(entry_->body ? entry_->body->getLinearVelocity() : entry_->pendingVelocity);
}

void Rigidbody::SetVelocity(const Vec3& v) {
    // A NaN or infinity is ignored, because in the solver it would spread to whatever the body
    // touches.
    if (!Finite(v)) return;
    if (!entry_) {
        pendingVelocity_ = v;
    } else if (entry_->body) {
        entry_->body->setLinearVelocity(ToBt(v));
        entry_->body->activate(true);
    } else {
        entry_->pendingVelocity = ToBt(v);
    }
}

Vec3 Rigidbody::angularVelocity() const {
    if (!entry_) return pendingAngular_;
    return FromBt(entry_->body ? entry_->body->getAngularVelocity() : entry_->pendingAngular);
}

void Rigidbody::SetAngularVelocity(const Vec3& v) {
    if (!Finite(v)) return;
    if (!entry_) {
        pendingAngular_ = v;
    } else if (entry_->body) {
        entry_->body->setAngularVelocity(ToBt(v));
    } else {
        entry_->pendingAngular = ToBt(v);
    }
}

void Rigidbody::AddForce(const Vec3& f) {
    // Forces add up until the next FixedStep; they are dropped while the component is not
    // registered.
    if (entry_ && Finite(f)) entry_->force += ToBt(f);
}

BoxCollider::~BoxCollider() {
    if (entry_)
        if (PhysicsWorld* w = PhysicsWorld::Of(engine())) w->impl().Remove(entry_);
}

void BoxCollider::OnEnable() {
    PhysicsWorld* w = PhysicsWorld::Of(engine());
    if (!w || entry_) return;
    entry_ = w->impl().Add(*this);
}

void BoxCollider::OnDisable() {
    if (!entry_) return;
    if (PhysicsWorld* w = PhysicsWorld::Of(engine())) w->impl().Remove(entry_);
    entry_ = nullptr;
}

void BoxCollider::SetTrigger(bool t) {
    if (t == isTrigger_) return;
    isTrigger_ = t;
    // The rebuild moves the collider between its body's solid and trigger lists, or swaps its
    // static object for a trigger one.
    Refresh();
}

void BoxCollider::Refresh() {
    if (!entry_) return;
    if (PhysicsWorld* w = PhysicsWorld::Of(engine())) w->impl().MarkDirty(*entry_);
}

Rigidbody* BoxCollider::attachedRigidbody() const {
    // While registered, the answer is the body the physics last assigned, so one added further
    // down the chain shows only after the next Prepare. Unregistered colliders search their
    // ancestors directly.
    if (entry_) return entry_->body ? entry_->body->rb : nullptr;
    for (const GameObject* o = &gameObject(); o; o = o->parent())
        if (auto* rb = o->GetComponent<Rigidbody>()) return rb;
    return nullptr;
}

}  // namespace ds
