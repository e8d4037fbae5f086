// Renderers: something drawn, with local bounds (centre and size in the object's own space),
// its own materials and a visibility test against the live cameras.
//
//   auto& r = obj.AddComponent<Renderer>();
//   r.SetLocalBounds({0, 0.5f, 0}, {2, 1, 4});
//   if (r.isVisible()) ...;                              // bounds touch a live camera's view
//   r.material()->SetTextureOffset("_MainTex", {t, 0});
#pragma once

#include <string>
#include <vector>

#include "core/component.h"
#include "core/math.h"
#include "platform/physics/material.h"

namespace ds {

class Camera;

/// An axis-aligned box in world space.
struct Bounds {
    Vec3 center{};
    Vec3 size{};
    Vec3 min() const { return center - size * 0.5f; }
    Vec3 max() const { return center + size * 0.5f; }
};

class Renderer : public Component {
  public:
    DS_COMPONENT(Renderer)

    /// Local bounds, in the object's own (unscaled) space; default a unit cube at the origin.
    Vec3 boundsCenter{};
    Vec3 boundsSize = Vec3::One();
    /// Designer-set material names, each resolved through Resources on first use.
    std::vector<MaterialRef> materialNames;

    void SetLocalBounds(const Vec3& center, const Vec3& size) {
        boundsCenter = center;
        boundsSize = size;
    }
    /// The world axis-aligned box around the transformed local bounds (worked out again only
    /// when the object has moved or the local bounds changed).
    Bounds bounds() const;
    /// Enabled, on an active object, and its bounds touch any live camera's view.
    bool isVisible() const;

    /// This renderer's own material instances (changing one changes no other renderer).
    /// Names that do not resolve give a material of that name with no settings.
    const std::vector<MaterialHandle>& materials();
    /// The first own material, or nullptr when there are none.
    Material* material();
    void SetMaterials(std::vector<MaterialHandle> m);

    void Fields(FieldVisitor& v) override {
        Field(v, "boundsCenter", boundsCenter);
        Field(v, "boundsSize", boundsSize);
        Field(v, "materials", materialNames);
    }

  private:
    void Resolve();
    Bounds WorldBounds() const;
    std::vector<MaterialHandle> materials_;
    bool resolved_ = false;
    struct Cached {
        bool valid = false;
        unsigned version = 0;
        Vec3 center{}, size{};  // the local bounds it was worked out from
        Bounds world;
    };
    mutable Cached cached_;
    mutable const std::vector<Camera*>* cameras_ = nullptr;  // its engine's live list
};

}  // namespace ds
