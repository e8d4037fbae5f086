#include "platform/physics/renderer.h"

#include <algorithm>
#include <cfloat>

#include "core/object.h"
#include "platform/physics/camera.h"

namespace ds {

Bounds Renderer::bounds() const {
    const Transform& t = gameObject().transform();
    Vec3 lo{FLT_MAX, FLT_MAX, FLT_MAX}, hi{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    const Vec3 h = boundsSize * 0.5f;
    for (int i = 0; i < 8; ++i) {
        Vec3 corner =
            boundsCenter + Vec3{i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z};
        Vec3 w = t.TransformPoint(corner);
        lo = {std::min(lo.x, w.x), std::min(lo.y, w.y), std::min(lo.z, w.z)};
        hi = {std::max(hi.x, w.x), std::max(hi.y, w.y), std::max(hi.z, w.z)};
    }
    return {(lo + hi) * 0.5f, hi - lo};
}

bool Renderer::isVisible() const {
    if (!isActiveAndEnabled()) return false;
    const Bounds b = bounds();
    const Vec3 lo = b.min(), hi = b.max();
    for (Camera* c : Camera::allCameras())
        if (c->InFrustum(lo, hi)) return true;
    return false;
}

void Renderer::Resolve() {
    if (resolved_) return;
    resolved_ = true;
    for (const MaterialRef& ref : materialNames) {
        if (ref.Empty()) continue;
        MaterialHandle m = Resources::HasMaterial(ref.name) ? Resources::LoadMaterial(ref.name)
                                                            : std::make_shared<Material>(ref.name);
        materials_.push_back(std::move(m));
    }
}

const std::vector<MaterialHandle>& Renderer::materials() {
    Resolve();
    return materials_;
}

Material* Renderer::material() {
    Resolve();
    return materials_.empty() ? nullptr : materials_.front().get();
}

void Renderer::SetMaterials(std::vector<MaterialHandle> m) {
    resolved_ = true;
    materials_ = std::move(m);
}

}  // namespace ds
