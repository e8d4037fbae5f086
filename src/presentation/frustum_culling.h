// Distance and view culling: the scene's manager switches registered objects off when they
// are out of the camera's view (or too far) and back on when they return. Objects register
// themselves through their FrustumCullingObject (platform/widgets/culling.h) when they start.
//
// A pass runs once every runEveryFrames + 1 frames. For each registered object, in order:
// a visible renderer leaves it alone; otherwise its first four edges are projected into the
// viewport, and it is switched on when one of them has a normalised viewport vector with z >=
// activationDirection, off when every present edge fails, and left alone without edges. An
// object is switched at most once per pass.
#pragma once

#include <string_view>
#include <vector>

#include "core/component.h"
#include "core/ref.h"
#include "core/singleton.h"
#include "platform/physics/camera.h"
#include "platform/widgets/culling.h"

namespace ds {

class FrustumCulling : public Component, public CullingRegistry {
  public:
    DS_COMPONENT(FrustumCulling)

    /// The manager objects register with: the first live one of the scene, or nullptr.
    static inline SceneSingleton<FrustumCulling> instance;

    // Designer-set references.
    Ref<Camera> mainCam;  ///< taken from the scene when autoCatchCamera; null once destroyed

    bool autoCatchCamera = true;
    float activationDirection = 0.7f;  ///< threshold on an edge's normalised viewport depth
    int runEveryFrames = 5;            ///< frames skipped between two passes
    /// Editor-only in the engine the scenes come from (test even visible objects there); the
    /// game never runs inside an editor, so visible objects are always skipped.
    bool cullInScene = true;
    bool disableRootObject = false;  ///< switch the object's root instead of the object
    bool distanceCulling = false;
    float distanceToCull = 0;  ///< world units; an object exactly this far is in range
    bool prioritizeDistanceCulling = false;
    bool distanceCullingOnly = false;

    void Fields(FieldVisitor& v) override {
        Field(v, "autoCatchCamera", autoCatchCamera);
        Field(v, "mainCam", mainCam);
        Field(v, "activationDirection", activationDirection);
        Field(v, "runEveryFrames", runEveryFrames);
        Field(v, "cullInScene", cullInScene);
        Field(v, "disableRootObject", disableRootObject);
        Field(v, "distanceCulling", distanceCulling);
        Field(v, "distanceToCull", distanceToCull);
        Field(v, "prioritizeDistanceCulling", prioritizeDistanceCulling);
        Field(v, "distanceCullingOnly", distanceCullingOnly);
    }

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

    /// Registers the object's FrustumCullingObject once; logs when it has none.
    void Add(GameObject& obj) override;
    /// Unregisters it; logs when it has no FrustumCullingObject.
    void Remove(GameObject& obj) override;

    const std::vector<FrustumCullingObject*>& objectsList() const { return objectsList_; }

  private:
    void DistanceCulling(const Camera& cam);
    void CameraCulling(const Camera& cam);
    bool InRange(const FrustumCullingObject& o, const Vec3& eye) const;

    std::vector<FrustumCullingObject*> objectsList_;  // registration order, no duplicates
    int frames_ = 0;
};

}  // namespace ds
