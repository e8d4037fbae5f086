// The culling package's per-object component. It registers its object with the scene's
// culling manager when it starts, and the manager's passes switch the object (or its root)
// off and on through DisableObject / EnableObject.
//
// The manager lives above this library, so it announces itself, to its own engine's objects,
// through CullingRegistry:
//
//   class FrustumCulling : public Component, public CullingRegistry { ... };
//   FrustumCullingObject::registry(engine()) = this;       // when it becomes the instance
//   if (FrustumCullingObject::registry(engine()) == this)  // in its OnDestroy
//       FrustumCullingObject::registry(engine()) = nullptr;
#pragma once

#include <cstddef>
#include <vector>

#include "core/component.h"
#include "platform/physics/renderer.h"

namespace ds {

class GameObject;
class Transform;

/// What a culling object needs of its manager.
class CullingRegistry {
  public:
    virtual void Add(GameObject& obj) = 0;
    virtual void Remove(GameObject& obj) = 0;

  protected:
    ~CullingRegistry() = default;
};

class FrustumCullingObject : public Component {
  public:
    DS_COMPONENT(FrustumCullingObject)

    static constexpr std::size_t kTestedEdges = 4;
    /// The manager the objects of `engine` register with; set and cleared by the manager.
    static CullingRegistry*& registry(Engine& engine);

    /// Points marking the object's extent; the first four are tested. Left empty, four are
    /// made when it starts, at the corners of its renderer's bounds (at their middle height).
    std::vector<Ref<GameObject>> edges;
    /// The renderer asked about visibility; left empty, its own object's, else its first
    /// child's.
    Ref<Renderer> renderer;

    void Fields(FieldVisitor& v) override {
        Field(v, "edges", edges);
        Field(v, "renderer", renderer);
    }

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    /// Its renderer is visible to a live camera this frame.
    bool isVisible() const {
        const Renderer* r = renderer.get();
        return r && r->isVisible();
    }
    /// Edge `i`'s transform; nullptr for an empty entry or an index past the list.
    Transform* Edge(std::size_t i) const;
    /// Edge `i`'s world position, false for an empty entry; kept while the edge stays put.
    bool EdgePosition(std::size_t i, Vec3& out) const;
    /// Its object's world position, kept while the object stays put.
    Vec3 position() const;
    /// Marks the object off and deactivates its own object, or its root with `root`; nothing
    /// when it is already marked off.
    void DisableObject(bool root);
    /// Clears the mark and activates its own object, or its root; nothing unless marked off.
    void EnableObject(bool root);
    bool turnedOff() const { return off_; }

  private:
    void MakeEdges();
    GameObject& Target(bool root) const;
    // World positions as last worked out, with the transform and its version they came from:
    // the manager asks every pass, and most culled things never move.
    struct Place {
        const Transform* transform = nullptr;
        unsigned version = 0;
        Vec3 position{};
    };
    static const Vec3& PlaceOf(Place& p, const Transform& t);
    mutable Place edgePlaces_[kTestedEdges];
    mutable Place place_;
    bool off_ = false;
    bool registered_ = false;
};

}  // namespace ds
