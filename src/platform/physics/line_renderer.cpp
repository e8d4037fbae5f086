/*
 * Keeps a line's points and materials. SetPositionCount sets how many points there are, and the
 * other setters write within that size, so it has to come first. Named materials are looked up at
 * the first read, unless SetMaterial has already put one in their place.
 */
#include "platform/physics/line_renderer.h"

#include <algorithm>

#include "core/engine.h"
#include "core/events.h"
#include "core/log.h"
#include "core/object.h"

namespace ds {

void LineRenderer::SetPositionCount(int n) {
    // A negative count empties the line; growing keeps the existing points.
    n = std::max(0, n);
    if (n == positionCount()) return;
    positions_.resize(static_cast<std::size_t>(n));
    engine().events().Emit(EventType::Line, "object", gameObject().Path(), "points", n);
}

void LineRenderer::SetPosition(int index, const Vec3& p) {
    if (index < 0 || index >= positionCount()) {
        Log::Warn("LineRenderer on '{}': point {} is outside 0..{}", gameObject().Path(), index,
                  positionCount() - 1);
        return;
    }
    positions_[static_cast<std::size_t>(index)] = p;
}

Vec3 LineRenderer::GetPosition(int index) const {
    if (index < 0 || index >= positionCount()) return {};
    return positions_[static_cast<std::size_t>(index)];
}

void LineRenderer::SetPositions(const std::vector<Vec3>& points) {
    // Never resizes: five points given to a line of three store the first three, and two leave the
    // third as it was.
    const std::size_t n = std::min(points.size(), positions_.size());
    std::copy_n(points.begin(), n, positions_.begin());
}

std::vector<Vec3> LineRenderer::WorldPositions() const {
    if (useWorldSpace) return positions_;
    std::vector<Vec3> out;
    out.reserve(positions_.size());
    for (const Vec3& p : positions_) out.push_back(transform().TransformPoint(p));
    return out;
}

void LineRenderer::Resolve() const {
    if (resolved_) return;
    resolved_ = true;
    // Empty names are skipped, so later materials move up an index.
    for (const MaterialRef& ref : materialNames)
        if (!ref.Empty()) materials_.push_back(Resources::Instance(engine(), ref.name));
}

const std::vector<MaterialHandle>& LineRenderer::materials() const {
    Resolve();
    return materials_;
}

Material* LineRenderer::material() const {
    Resolve();
    return materials_.empty() ? nullptr : materials_.front().get();
}

void LineRenderer::SetMaterial(MaterialHandle m) {
    // Keeps a later Resolve from adding the named materials behind this one.
    resolved_ = true;
    materials_.clear();
    if (m) materials_.push_back(std::move(m));
}

}  // namespace ds
