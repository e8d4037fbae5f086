// Rigid bodies, box colliders, trigger zones and ray casts on Bullet.
//
//   engine.AddSystem<PhysicsWorld>();  // once, before any scene: bodies join when they go live
//   auto& zone = obj.AddComponent<BoxCollider>();      // static unless a Rigidbody is above it
//   zone.size = {4, 2, 4};  zone.SetTrigger(true);
//   car.AddComponent<Rigidbody>().mass = 1200;
//   if (auto hit = PhysicsWorld::Of(engine)->Raycast(p, -Vec3::Up(), kInfinity, 1 << 8)) ...
//
// Sections: layers and hits · Rigidbody · BoxCollider · PhysicsWorld.
//
// Every fixed step, in this order:
//  1. colliders and bodies added, removed, resized or switched since the last step are rebuilt;
//  2. transforms the game moved (Transform::version changed since the world last wrote it)
//     teleport their bodies, keeping the body's velocity; colliders the game moved relative
//     to their body (a child placed or tweened) are rebuilt where they now are;
//  3. drag (below) is applied to each dynamic body;
//  4. Bullet steps dt (stepSimulation(dt, 1, dt): one substep of exactly dt);
//  5. dynamic bodies' poses are written back to their transforms;
//  6. trigger enter/stay/leave events, collected from the substep's exact overlaps (contact
//     points with negative distance), are delivered from that list.
// Steps 1 and 2 cost nothing for colliders that stay where they are: the world hears of every
// change of a collider's transform (or a parent's) and works through what changed, in the
// order the colliders went live. A scene change that takes every collider and body with it
// lets the whole Bullet world go at once.
//
// Trigger events go to the live components of both colliders' objects and, when a collider
// sits below a Rigidbody's object, to the components of that object too. TriggerInfo names
// the other collider's object. A collider that is disabled, or whose object is deactivated,
// is simply forgotten: no further stay and no leave, for either side. A trigger turned solid
// likewise ends its overlaps without a leave, and from then on blocks bodies. Overlaps between
// two colliders that are both static (no Rigidbody) are not reported. Within a step, leaves
// come first, then enters, then stays, each in the order the pairs' colliders went live; both
// sides hear a pair's event, even when the first side's callback disables the other collider
// (later pairs of a disabled collider are dropped).
//
// Drag law, applied once per fixed step of dt seconds, before integration:
//     v <- v / (1 + drag * dt)          (angular velocity likewise with angularDrag)
// so drag 0 keeps the speed, drag 5 at 50 steps a second loses about 9% a step (about 1/e of
// the speed each 0.2 s), and drag 10 stops a coasting car within a second.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "core/component.h"
#include "core/engine.h"
#include "core/math.h"

namespace ds {

inline constexpr float kInfinity = std::numeric_limits<float>::infinity();
/// Layer masks: bit n selects GameObject::layer() == n.
inline constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;
inline constexpr std::uint32_t LayerBit(int layer) {
    return layer >= 0 && layer < 32 ? 1u << layer : 0u;
}

class BoxCollider;
class PhysicsWorld;

struct RaycastHit {
    GameObject* object = nullptr;  ///< the hit collider's object
    BoxCollider* collider = nullptr;
    Vec3 point{};  ///< world point where the ray met the surface
    Vec3 normal{};
    float distance = 0;  ///< metres from the origin
};

// ---- Rigidbody ----------------------------------------------------------------------------

/// A body moved by physics. Its object's BoxColliders, and those of its children that have
/// no Rigidbody of their own, make up its shape.
class Rigidbody : public Component {
  public:
    DS_COMPONENT(Rigidbody)
    ~Rigidbody() override;

    float mass = 1;             ///< kg; 0 or less is refused (logged) and taken as 1
    float drag = 0;             ///< linear drag, 1/s, see the drag law above
    float angularDrag = 0.05f;  ///< 1/s, same law
    bool isKinematic = false;   ///< moved only by its transform; pushes dynamic bodies
    bool useGravity = true;

    Vec3 velocity() const;
    void SetVelocity(const Vec3& v);
    Vec3 angularVelocity() const;  ///< radians per second
    void SetAngularVelocity(const Vec3& w);
    /// At rest and left out of the simulation until something moves it (a push, a velocity,
    /// a force, a teleport). Trigger zones still hear a sleeping body inside them.
    bool IsSleeping() const;
    /// Call after changing mass, isKinematic or useGravity at run time (drag is read each step).
    void Refresh();
    /// A force in newtons for the next fixed step.
    void AddForce(const Vec3& f);
    /// The body's world, or nullptr when no PhysicsWorld exists.
    PhysicsWorld* world() const;

    void OnEnable() override;
    void OnDisable() override;
    void Fields(FieldVisitor& v) override {
        Field(v, "mass", mass);
        Field(v, "drag", drag);
        Field(v, "angularDrag", angularDrag);
        Field(v, "isKinematic", isKinematic);
        Field(v, "useGravity", useGravity);
    }

  private:
    friend class PhysicsWorld;
    friend class VehicleController;
    struct BodyEntry* entry_ = nullptr;  // owned by the world while live
    Vec3 pendingVelocity_{};             // set while not in a world yet
    Vec3 pendingAngular_{};
};

// ---- BoxCollider --------------------------------------------------------------------------

/// A box in the object's space: `center` and `size` are local (scaled by the object's scale).
class BoxCollider : public Component {
  public:
    DS_COMPONENT(BoxCollider)
    ~BoxCollider() override;

    Vec3 center{};
    Vec3 size = Vec3::One();  ///< metres; a zero or negative edge is refused with a log line

    bool isTrigger() const { return isTrigger_; }
    /// Switches between trigger and solid; takes effect at the next fixed step.
    void SetTrigger(bool t);
    /// Call after changing center or size at run time.
    void Refresh();
    /// The Rigidbody this collider moves with, or nullptr for a static collider.
    Rigidbody* attachedRigidbody() const;

    void OnEnable() override;
    void OnDisable() override;
    void Fields(FieldVisitor& v) override {
        Field(v, "center", center);
        Field(v, "size", size);
        Field(v, "isTrigger", isTrigger_);
    }

  private:
    friend class PhysicsWorld;
    bool isTrigger_ = false;
    struct ColliderEntry* entry_ = nullptr;  // owned by the world while live
};

// ---- PhysicsWorld -------------------------------------------------------------------------

class VehicleController;

/// The Bullet world of the loaded scene, stepped in the engine's fixed steps.
class PhysicsWorld : public EngineSystem {
  public:
    PhysicsWorld();
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    /// The engine's world, or nullptr when none was added.
    static PhysicsWorld* Of(Engine& engine) { return engine.GetSystem<PhysicsWorld>(); }

    Vec3 gravity{0, -9.81f, 0};  ///< m/s^2

    /// The nearest solid collider on `layerMask` hit along `direction` within `maxDistance`
    /// metres (unlimited by default: 100 km). Triggers are skipped unless `hitTriggers`; a
    /// box the ray starts inside is not hit. Exact for boxes of any size.
    std::optional<RaycastHit> Raycast(const Vec3& origin, const Vec3& direction,
                                      float maxDistance = kInfinity,
                                      std::uint32_t layerMask = kAllLayers,
                                      bool hitTriggers = false);

    /// Current overlapping pairs (for tests and tools).
    int overlapCount() const;
    /// Live colliders and bodies.
    int colliderCount() const;
    int bodyCount() const;
    /// Turns trigger dispatch off: Bullet still steps, no overlap is collected (benchmarks).
    void SetTriggerDispatch(bool on) { dispatchTriggers_ = on; }

    void FixedStep(double dt) override;
    void SceneUnloading() override;
    void SceneLoaded() override;
    void TransformChanged(GameObject& object) override;

    struct Impl;
    Impl& impl() { return *impl_; }

  private:
    friend class Rigidbody;
    friend class BoxCollider;
    friend class VehicleController;
    std::unique_ptr<Impl> impl_;
    bool dispatchTriggers_ = true;
};

}  // namespace ds
