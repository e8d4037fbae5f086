// Inside the physics world: Bullet objects behind the components. Only the physics library's
// own sources include this.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/physics/physics.h"

namespace ds {

// Collision filter groups: what may pair with what in the broadphase.
enum : int {
    kGroupStatic = 1,         // solid collider without a body
    kGroupBody = 2,           // dynamic or kinematic body
    kGroupTriggerStatic = 4,  // trigger without a body
    kGroupTriggerMoving = 8,  // trigger below a body
    kGroupAll = 15,
};

enum : int { kOwnerCollider = 1, kOwnerBody = 2 };

struct BodyEntry;

struct ColliderEntry {
    BoxCollider* collider = nullptr;
    std::uint64_t id = 0;
    BodyEntry* body = nullptr;   // the body it moves with, or nullptr; set through Attach
    std::size_t attachedAt = 0;  // its index in body->attached
    bool built = false;          // a valid shape exists in the world (own object or compound child)
    bool dirty = true;           // to be rebuilt: listed in Impl::dirtyColliders
    bool moved = false;          // its object moved: listed in Impl::movedColliders
    bool trigger = false;        // as built
    // Sum of transform versions up the parents as last built: to the root for a static
    // collider, up to (not including) its body's object for an attached one.
    unsigned chainVersion = 0;
    btTransform local;        // pose relative to the body (attached colliders)
    btVector3 half{0, 0, 0};  // the box's half extents as built (after scale)
    std::unique_ptr<btBoxShape> shape;
    std::unique_ptr<btCollisionObject> object;  // static solids and all triggers
};

struct BodyEntry {
    Rigidbody* rb = nullptr;
    std::uint64_t id = 0;
    bool dirty = true;
    unsigned writtenVersion = 0;           // chain version when the world last wrote the pose
    std::vector<ColliderEntry*> solids;    // compound child i
    std::vector<ColliderEntry*> triggers;  // moving triggers following this body
    std::vector<ColliderEntry*> attached;  // every collider whose body this is, in no order
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btRigidBody> body;
    btVector3 pendingVelocity{0, 0, 0};
    btVector3 pendingAngular{0, 0, 0};
    btVector3 force{0, 0, 0};
    VehicleController* vehicle = nullptr;  // the controller driving this body, if any
};

struct PhysicsWorld::Impl {
    Impl();
    ~Impl();

    // Lazily built Bullet world.
    std::unique_ptr<btDefaultCollisionConfiguration> config;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;

    // Live colliders by id; ids count up, so their order is the order colliders went live,
    // the order every pass below works in (Bullet's results depend on the order of its calls).
    std::unordered_map<std::uint64_t, std::unique_ptr<ColliderEntry>> colliders;
    std::vector<std::unique_ptr<BodyEntry>> bodies;
    std::uint64_t nextId = 1;
    bool anyDirty = false;
    // What changed since the last Prepare, so a step costs nothing for what did not: ids, as
    // a collider may go before they are read.
    std::vector<std::uint64_t> dirtyColliders;  // dirty ones
    std::vector<std::uint64_t> movedColliders;  // objects that moved
    std::vector<BodyEntry*> newBodies;          // colliders below them may move with them now
    std::vector<std::uint64_t> orphans;         // colliders whose body went
    bool writingPoses = false;                  // the world is writing bodies' poses back
    Vec3 gravity{0, -9.81f, 0};

    struct Pair {
        std::uint64_t a, b;  // collider ids, a < b
        bool operator==(const Pair&) const = default;
        bool operator<(const Pair& o) const { return a != o.a ? a < o.a : b < o.b; }
    };
    std::vector<Pair> current;  // overlapping at the end of the last substep
    std::vector<Pair> tick;     // collected during the substep
    bool collect = true;

    btDiscreteDynamicsWorld& World();
    /// Lets the Bullet world go; colliders and bodies stay registered, to be built again.
    void Release();
    void DropAllFromBroadphase();  // every object forgets its proxy; pairs and trees freed
    /// Whether every collider and body belongs to objects the scene change destroys.
    bool AllGoWithTheScene() const;
    ColliderEntry* Add(BoxCollider& c);
    void Remove(ColliderEntry* e);
    BodyEntry* Add(Rigidbody& r);
    void Remove(BodyEntry* e);

    /// Rebuilds what changed and follows moved transforms; before every step and query.
    void Prepare();
    void BuildCollider(ColliderEntry& c);
    void BuildBody(BodyEntry& b);
    void DropColliderObject(ColliderEntry& c);
    void Unhook(ColliderEntry& c);  // leaves its body's lists, dropping the body if it was a solid
    void DropBody(BodyEntry& b);
    void MarkDirty(ColliderEntry& c);
    void MarkMoved(ColliderEntry& c);
    /// Makes `b` (or none) the body `c` moves with, keeping the bodies' lists.
    void Attach(ColliderEntry& c, BodyEntry* b);
    ColliderEntry* Live(std::uint64_t id) const;
    /// Live colliders among `ids`, each once, in id order; empties `ids`.
    std::vector<ColliderEntry*> TakeLive(std::vector<std::uint64_t>& ids);
    void Reattach();
    void Collect();
    /// The collider behind a collision object (child index for a body's compound, or -1).
    ColliderEntry* ColliderOf(const btCollisionObject* o, int child) const;
    BodyEntry* FindBody(const BoxCollider& c) const;

    // Vehicle hooks, implemented with the vehicle.
    void BuildVehicle(BodyEntry& b);
    void DropVehicle(BodyEntry& b);
};

/// An exact ray query against the world's boxes (Bullet's convex ray test drifts by tens of
/// centimetres on boxes hundreds of metres wide). `accept(object, child)` filters candidates;
/// child is the compound index for a body, -1 otherwise. A ray starting inside a box does not
/// hit that box.
struct RayResult {
    const btCollisionObject* object = nullptr;
    int child = -1;
    btScalar fraction = 1;
    btVector3 normal{0, 1, 0};
};
RayResult ExactRay(btCollisionWorld& world, const btVector3& from, const btVector3& to,
                   const std::function<bool(const btCollisionObject*, int)>& accept);

/// Tells a vehicle controller that its body left the world.
void VehicleBodyGone(VehicleController& vc);

btVector3 ToBt(const Vec3& v);
Vec3 FromBt(const btVector3& v);
btQuaternion ToBt(const Quat& q);
Quat FromBt(const btQuaternion& q);
unsigned ChainVersion(const GameObject& o);
/// The version sum that places a collider: relative to its body when it has one.
unsigned PlacementVersion(const ColliderEntry& c);

}  // namespace ds
