// Cameras: a perspective view from the object's transform, looking along its forward (+Z)
// axis with +Y up. Live cameras (enabled, object active in the hierarchy) are listed per
// engine, in the order they went live. The one that went live last is the view the player
// sees; a "camera" event names it at the end of each frame in which it changed.
//
//   Camera* cam = Camera::main(engine());               // first live one tagged "MainCamera"
//   Camera* seen = Camera::live(engine());              // the one the player looks through
//   Vec3 v = cam->WorldToViewportPoint(p);              // x, y in [0, 1] on screen; z depth (m)
//   bool seen = cam->InFrustum(aabbMin, aabbMax);
#pragma once

#include <array>
#include <vector>

#include "core/component.h"
#include "core/math.h"

namespace ds {

class Camera : public Component {
  public:
    DS_COMPONENT(Camera)
    ~Camera() override;

    float fieldOfView = 60;       ///< vertical, degrees
    float nearClipPlane = 0.3f;   ///< metres
    float farClipPlane = 1000;    ///< metres
    float aspect = 16.0f / 9.0f;  ///< view width / height

    /// The first live camera of `engine` whose object is tagged "MainCamera"; nullptr when none.
    static Camera* main(Engine& engine);
    /// The camera the player looks through: the live one that went live last, as a newly
    /// switched-on view covers the others; nullptr when none is live.
    static Camera* live(Engine& engine);
    /// Every live camera of `engine`, in the order they went live.
    static const std::vector<Camera*>& allCameras(Engine& engine);

    /// x and y as fractions of the view (0..1, (0,0) bottom left, 0.5 the centre), z the
    /// depth in metres in front of the camera (negative behind it). A point in the camera's
    /// own plane (z == 0) projects to the centre.
    Vec3 WorldToViewportPoint(const Vec3& world) const;
    /// Whether an axis-aligned box (world corners) touches the view between near and far.
    bool InFrustum(const Vec3& aabbMin, const Vec3& aabbMax) const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Fields(FieldVisitor& v) override {
        Field(v, "fieldOfView", fieldOfView);
        Field(v, "nearClipPlane", nearClipPlane);
        Field(v, "farClipPlane", farClipPlane);
        Field(v, "aspect", aspect);
    }

  private:
    struct Plane {
        Vec3 n;
        float d;  // inside when Dot(n, p) + d >= 0
    };
    // The view planes are rebuilt only when the camera moves or its lens changes.
    struct PlaneKey {
        unsigned version;
        float fov, aspect, nearClip, farClip;
        bool operator==(const PlaneKey&) const = default;
    };
    const std::array<Plane, 6>& Planes() const;
    void Unlist();
    // The eye's world pose, read again only when the camera has moved.
    struct Eye {
        unsigned version = 0;
        bool valid = false;
        Vec3 position{};
        Quat inverse{};
    };
    const Eye& EyePose() const;
    mutable Eye eye_;

    mutable std::array<Plane, 6> planes_{};
    mutable PlaneKey planeKey_{};
    mutable bool planesValid_ = false;
    bool listed_ = false;  // in its engine's live list
};

}  // namespace ds
