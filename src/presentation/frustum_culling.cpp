#include "presentation/frustum_culling.h"

#include <algorithm>

#include "core/log.h"
#include "core/object.h"

namespace ds {

void FrustumCulling::Awake() {
    if (autoCatchCamera) mainCam = Camera::main(engine());
    // A second manager in the scene does not replace the first.
    if (CullingRegistry*& registry = FrustumCullingObject::registry(engine()); !registry) {
        instance.Claim(this);
        registry = this;
    }
}

void FrustumCulling::OnDestroy() {
    if (CullingRegistry*& registry = FrustumCullingObject::registry(engine()); registry == this)
        registry = nullptr;
}

void FrustumCulling::Update() {
    // With runEveryFrames at 2, two updates only count and the third runs a pass; at 0 each update
    // runs one.
    if (frames_ < runEveryFrames) {
        ++frames_;
        return;
    }
    frames_ = 0;
    if (autoCatchCamera && !mainCam) {
        mainCam = Camera::main(engine());
        if (!mainCam) {
            Log::Warn("No camera found.");
            return;
        }
        Log::Info("Caught camera during runtime.");
    }
    if (!mainCam) {
        Log::Warn("No camera set or found.");
        return;
    }
    // distanceCullingOnly has no effect unless distanceCulling is set too.
    if (distanceCulling && distanceCullingOnly)
        DistanceCulling(*mainCam.get());
    else
        CameraCulling(*mainCam.get());
}

bool FrustumCulling::InRange(const FrustumCullingObject& o, const Vec3& eye) const {
    return Distance(o.position(), eye) <= distanceToCull;
}

// Switching an object runs its components' OnEnable/OnDisable inside the pass; the list is
// walked by index so that anything they register lands at the end and is seen.
void FrustumCulling::DistanceCulling(const Camera& cam) {
    const Vec3 eye = cam.transform().position();
    for (std::size_t i = 0; i < objectsList_.size(); ++i) {
        FrustumCullingObject* o = objectsList_[i];
        if (InRange(*o, eye))
            o->EnableObject(disableRootObject);
        else
            o->DisableObject(disableRootObject);
    }
}

void FrustumCulling::CameraCulling(const Camera& cam) {
    const Vec3 eye = cam.transform().position();
    for (std::size_t i = 0; i < objectsList_.size(); ++i) {
        FrustumCullingObject* o = objectsList_[i];
        const bool inRange = !distanceCulling || InRange(*o, eye);
        if (!inRange && prioritizeDistanceCulling) {
            o->DisableObject(disableRootObject);
            continue;
        }
        if (o->isVisible()) continue;
        // The edges decide first and the object is switched once: switching it off at a
        // failing edge and back on at a later one would flicker it within the pass.
        bool anyEdge = false;
        bool passes = false;
        for (std::size_t e = 0; e < FrustumCullingObject::kTestedEdges && !passes; ++e) {
            Vec3 at;
            if (!o->EdgePosition(e, at)) continue;
            anyEdge = true;
            const Vec3 v = cam.WorldToViewportPoint(at);
            const float len = v.Length();
            const float z = len > 1e-5f ? v.z / len : 0;
            passes = inRange && z >= activationDirection;
        }
        if (!anyEdge) continue;
        if (passes)
            o->EnableObject(disableRootObject);
        else
            o->DisableObject(disableRootObject);
    }
}

void FrustumCulling::Add(GameObject& obj) {
    auto* c = obj.GetComponent<FrustumCullingObject>();
    if (!c) {
        Log::Warn("Gameobject: {} doesn't have FrustumCullingObject script.", obj.name());
        return;
    }
    // An object listed twice would be handled twice in each pass.
    if (std::find(objectsList_.begin(), objectsList_.end(), c) == objectsList_.end())
        objectsList_.push_back(c);
}

void FrustumCulling::Remove(GameObject& obj) {
    auto* c = obj.GetComponent<FrustumCullingObject>();
    if (!c) {
        Log::Warn(
            "The passed object {} doesn't have a FrustumCullingObject component attached thus "
            "nothing can be removed from the Frustum Culling system.",
            obj.name());
        return;
    }
    std::erase(objectsList_, c);
}

}  // namespace ds
