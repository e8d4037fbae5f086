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
        engine().events().Emit(EventType::Sprite, "object", gameObject().Path(), "r", c.r, "g", c.g,
                               "b", c.b, "a", c.a);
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
    // Scanned as floats, sixteen vertices a block: lane k always holds coordinate k % 3, and
    // the independent lanes let the compiler use vector min/max. A wave mesh recomputes its
    // bounds every frame, so this runs at memory speed instead of one vertex at a time.
    constexpr std::size_t kLanes = 48;
    static_assert(sizeof(Vec3) == 3 * sizeof(float));
    const float* f = &vertices_.front().x;
    const std::size_t n = vertices_.size() * 3;
    float lo[kLanes], hi[kLanes];
    for (std::size_t k = 0; k < kLanes; ++k) lo[k] = hi[k] = f[k % 3];
    std::size_t i = 0;
    for (; i + kLanes <= n; i += kLanes)
        for (std::size_t k = 0; k < kLanes; ++k) {
            lo[k] = f[i + k] < lo[k] ? f[i + k] : lo[k];
            hi[k] = hi[k] < f[i + k] ? f[i + k] : hi[k];
        }
    for (; i < n; ++i) {
        const std::size_t k = i % 3;
        lo[k] = std::min(lo[k], f[i]);
        hi[k] = std::max(hi[k], f[i]);
    }
    for (std::size_t k = 3; k < kLanes; ++k) {
        lo[k % 3] = std::min(lo[k % 3], lo[k]);
        hi[k % 3] = std::max(hi[k % 3], hi[k]);
    }
    boundsMin_ = {lo[0], lo[1], lo[2]};
    boundsMax_ = {hi[0], hi[1], hi[2]};
}

}  // namespace ds
