// Sprite renderers and meshes: the drawn things scene code recolours or reshapes.
#pragma once

#include <cstddef>
#include <vector>

#include "core/component.h"
#include "core/math.h"
#include "platform/widgets/color.h"

namespace ds {

class SpriteRenderer : public Component {
  public:
    DS_COMPONENT(SpriteRenderer)

    void Fields(FieldVisitor& v) override {
        Field(v, "sprite", sprite_);
        Field(v, "color", color_);
    }
    const SpriteRef& sprite() const { return sprite_; }
    const Color& color() const { return color_; }
    void SetColor(const Color& c);

  private:
    SpriteRef sprite_;
    Color color_;
};

/// A mesh's vertex array in the object's own space, with its bounds. Designers list the
/// vertices, or give `gridSize` for a flat square grid of gridSize x gridSize vertices
/// `gridSpacing` apart in the XZ plane (row by row along +X, rows along +Z).
class MeshFilter : public Component {
  public:
    DS_COMPONENT(MeshFilter)

    int gridSize = 0;
    float gridSpacing = 1;

    void Fields(FieldVisitor& v) override {
        Field(v, "vertices", vertices_);
        Field(v, "gridSize", gridSize);
        Field(v, "gridSpacing", gridSpacing);
    }

    /// A copy of the vertex array, to change and hand back with SetVertices.
    std::vector<Vec3> GetVertices() const { return vertices_; }
    const std::vector<Vec3>& vertices() const { return vertices_; }
    void SetVertices(std::vector<Vec3> v) { vertices_ = std::move(v); }
    std::size_t vertexCount() const { return vertices_.size(); }

    /// Recomputes the bounds from the vertices (empty mesh: zero box at the origin).
    void RecalculateBounds();
    Vec3 boundsCenter() const { return boundsMin_ * 0.5f + boundsMax_ * 0.5f; }
    Vec3 boundsSize() const { return boundsMax_ - boundsMin_; }

    void Awake() override;

  private:
    std::vector<Vec3> vertices_;
    Vec3 boundsMin_{}, boundsMax_{};
};

}  // namespace ds
