// A drawn polyline (the guide line along a route).
//
//   auto& lr = obj.AddComponent<LineRenderer>();
//   lr.useWorldSpace = true;
//   lr.SetPositionCount(n);  lr.SetPositions(points);
//
// Trace event: "line"  object (path), points (count)   the number of points changed
#pragma once

#include <vector>

#include "core/component.h"
#include "core/math.h"
#include "platform/physics/material.h"

namespace ds {

class LineRenderer : public Component {
  public:
    DS_COMPONENT(LineRenderer)

    /// Points are world positions (true) or in the object's own space (false).
    bool useWorldSpace = true;
    float width = 0.5f;  ///< metres

    int positionCount() const { return static_cast<int>(positions_.size()); }
    /// Resizes the point list (new points at the origin); negative counts are taken as 0.
    /// Emits a "line" trace event when the count changes.
    void SetPositionCount(int n);
    /// Out-of-range indices are logged and ignored.
    void SetPosition(int index, const Vec3& p);
    Vec3 GetPosition(int index) const;
    /// Replaces as many points as the list has room for (count unchanged), as the engine does.
    void SetPositions(const std::vector<Vec3>& points);
    const std::vector<Vec3>& positions() const { return positions_; }
    /// Points in world space, whatever useWorldSpace says.
    std::vector<Vec3> WorldPositions() const;

    /// Designer-set material names, each resolved through Resources on first use.
    std::vector<MaterialRef> materialNames;

    /// The line's own material instances; empty when the designer set none.
    const std::vector<MaterialHandle>& materials() const;
    Material* material() const;
    void SetMaterial(MaterialHandle m);

    void Fields(FieldVisitor& v) override {
        Field(v, "useWorldSpace", useWorldSpace);
        Field(v, "width", width);
        Field(v, "materials", materialNames);
    }

  private:
    void Resolve() const;
    std::vector<Vec3> positions_;
    // Resolved lazily: fields are set after the component is made.
    mutable std::vector<MaterialHandle> materials_;
    mutable bool resolved_ = false;
};

}  // namespace ds
