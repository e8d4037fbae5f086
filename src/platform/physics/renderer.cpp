/*
 * Gives a drawn object its world-space box, its visibility test and its materials. bounds() turns
 * the local box into a world one and caches it, and isVisible() tests that box against the
 * engine's cameras. Materials are fetched late: both getters pass through Resolve(), which turns
 * the designer's names into instances once.
 */
#include "platform/physics/renderer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/object.h"
#include "platform/physics/camera.h"

namespace ds {

Bounds Renderer::bounds() const {
    const unsigned v = gameObject().transform().version();
    // boundsCenter and boundsSize can be written without SetLocalBounds, so the cache compares
    // their values as well as the transform's version.
    if (!cached_.valid || cached_.version != v || !(cached_.center == boundsCenter) ||
        !(cached_.size == boundsSize))
        cached_ = {true, v, boundsCenter, boundsSize, WorldBounds()};
    return cached_.world;
}

Bounds Renderer::WorldBounds() const {
    // The world box of the rotated, scaled local box: centre moved, half-extents through |R|.
    const Transform& t = gameObject().transform();
    const Quat r = t.rotation();
    const Vec3 scale = t.lossyScale();
    const Vec3 h = Scale(boundsSize * 0.5f, scale);
    const Vec3 center = t.position() + r * Scale(scale, boundsCenter);
    const Vec3 ax = r * Vec3::Right(), ay = r * Vec3::Up(), az = r * Vec3::Forward();
    // A unit cube yawed 45 degrees gets ext.x = 0.707 * 0.5 + 0.707 * 0.5 = 0.707, a world box
    // 1.414 m wide.
    const Vec3 ext{std::fabs(ax.x * h.x) + std::fabs(ay.x * h.y) + std::fabs(az.x * h.z),
                   std::fabs(ax.y * h.x) + std::fabs(ay.y * h.y) + std::fabs(az.y * h.z),
                   std::fabs(ax.z * h.x) + std::fabs(ay.z * h.y) + std::fabs(az.z * h.z)};
    return {center, ext * 2.0f};
}

bool Renderer::isVisible() const {
    if (!isActiveAndEnabled()) return false;
    const Bounds b = bounds();
    const Vec3 lo = b.min(), hi = b.max();
    // The live list is its engine's for good: looked up once, not on every test.
    if (!cameras_) cameras_ = &Camera::allCameras(engine());
    for (Camera* c : *cameras_)
        if (c->InFrustum(lo, hi)) return true;
    return false;
}

// Empty names are skipped, so indices into materials_ and materialNames can differ. Once
// SetMaterials has run, the names are no longer read.
void Renderer::Resolve() {
    if (resolved_) return;
    resolved_ = true;
    for (const MaterialRef& ref : materialNames) {
        if (ref.Empty()) continue;
        materials_.push_back(Resources::Instance(engine(), ref.name));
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
