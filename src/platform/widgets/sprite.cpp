#include "platform/widgets/sprite.h"

#include <algorithm>

#include "core/engine.h"
#include "core/events.h"
#include "core/log.h"
#include "core/object.h"

namespace ds {

void SpriteRenderer::SetColor(const Color& c) {
    if (c == color_) return;
    color_ = c;
    if (engine().events().Active())
        engine().events().Emit("sprite", "object", gameObject().Path(), "r", c.r, "g", c.g, "b",
                               c.b, "a", c.a);
}

void MeshFilter::Awake() {
    // A designer grid stays small: 256 x 256 vertices is already far past any wave mesh.
    constexpr int kMaxGrid = 256;
    if (vertices_.empty() && gridSize > 0) {
        const int n = std::min(gridSize, kMaxGrid);
        if (n != gridSize) Log::Warn("mesh grid of '{}' cut to {} x {}", gameObject().Path(), n, n);
        vertices_.reserve(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
        for (int row = 0; row < n; ++row)
            for (int col = 0; col < n; ++col)
                vertices_.push_back({col * gridSpacing, 0, row * gridSpacing});
    }
    RecalculateBounds();
}

void MeshFilter::RecalculateBounds() {
    if (vertices_.empty()) {
        boundsMin_ = boundsMax_ = Vec3{};
        return;
    }
    boundsMin_ = boundsMax_ = vertices_.front();
    for (const Vec3& v : vertices_) {
        boundsMin_ = {std::min(boundsMin_.x, v.x), std::min(boundsMin_.y, v.y),
                      std::min(boundsMin_.z, v.z)};
        boundsMax_ = {std::max(boundsMax_.x, v.x), std::max(boundsMax_.y, v.y),
                      std::max(boundsMax_.z, v.z)};
    }
}

}  // namespace ds
