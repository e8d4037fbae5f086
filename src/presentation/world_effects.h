// World effects: objects that face the camera, scrolling textures, spinners, a waving vertex
// grid, a follow point over the store's vehicle and objects that drift.
#pragma once

#include <string_view>
#include <vector>

#include "core/component.h"
#include "core/math.h"
#include "core/ref.h"
#include "platform/physics/camera.h"
#include "platform/physics/renderer.h"
#include "platform/widgets/sprite.h"

namespace ds {

class ValidationContext;

/// A texture-coordinate pair as scene data: {"x": -0.5, "y": 0}.
struct UV {
    float x = 0, y = 0;
    void Fields(FieldVisitor& v) {
        Field(v, "x", x);
        Field(v, "y", y);
    }
};

/// The texture property the scrolling effects move.
inline constexpr std::string_view kMainTex = "_MainTex";

/// Turns its object about the vertical so that its forward axis points along the horizontal
/// direction from the scene's main camera (taken when it starts) to the object; upright, any
/// earlier rotation discarded. With the camera straight above or below the object there is no
/// horizontal direction: the object keeps the rotation it had. Without a main camera at its
/// start it does nothing.
class Billboard : public Component {
  public:
    DS_COMPONENT(Billboard)
    void Start() override;
    void Update() override;
    Camera* camera() const { return m_Camera.get(); }

  private:
    Ref<Camera> m_Camera;
};

/// Scrolls its renderer's own material along x: offset = game time x `scrollSpeed`.
class Scrollwater : public Component {
  public:
    DS_COMPONENT(Scrollwater)
    float scrollSpeed = 0.5f;  ///< texture units per second
    void Fields(FieldVisitor& v) override { Field(v, "scrollSpeed", scrollSpeed); }
    void Validate(ValidationContext& ctx) const override;
    void Start() override;
    void Update() override;

  private:
    Renderer* rend_ = nullptr;
};

/// After every frame's updates, moves `uvOffset` by `Animationspeed` x frame time and shows it
/// on its renderer's first material while the renderer is enabled.
class Animationtexture : public Component {
  public:
    DS_COMPONENT(Animationtexture)
    UV Animationspeed{-0.5f, 0};  ///< texture units per second
    UV uvOffset{};
    void Fields(FieldVisitor& v) override {
        Field(v, "Animationspeed", Animationspeed);
        Field(v, "uvOffset", uvOffset);
    }
    void Validate(ValidationContext& ctx) const override;
    void Awake() override;
    void LateUpdate() override;

  private:
    Renderer* rend_ = nullptr;
};

/// Spins its object about each of its own local axes that is flagged, x first, then y, z.
class AxisSpinner : public Component {
  public:
    float speed = 0;  ///< degrees per second of game time
    bool x = false, y = false, z = false;
    void Fields(FieldVisitor& v) override {
        Field(v, "speed", speed);
        Field(v, "x", x);
        Field(v, "y", y);
        Field(v, "z", z);
    }
    void Update() override;
};
class ObjectRotation final : public AxisSpinner {
  public:
    DS_COMPONENT(ObjectRotation)
};
class wheelrotator final : public AxisSpinner {
  public:
    DS_COMPONENT(wheelrotator)
};

/// Waves the interior of an 11 x 11 vertex grid on its object's mesh: vertex a (12..108, off
/// the grid's border) is lifted by wavesHeight x sin(p) x cos(p x wavesMode), with
/// p = frame time + a + phase, replacing last frame's lift. The phase grows by `speed` every
/// frame, not every second, so it keeps waving while the time scale is 0. While the object's
/// renderer (if it has one) is not visible the vertices are not walked; the phase still runs.
class WC15PRO : public Component {
  public:
    DS_COMPONENT(WC15PRO)
    static constexpr int kGrid = 11;
    static constexpr int kFirstWaving = kGrid;                     // 11: below is the first row
    static constexpr int kLastWaving = kGrid * kGrid - kGrid - 1;  // 109: above is the last row

    float wavesHeight = 0.3f;
    float speed = 0.015f;    ///< phase per frame
    float wavesMode = 0.2f;  ///< factor of the phase inside the cosine

    void Fields(FieldVisitor& v) override {
        Field(v, "wavesHeight", wavesHeight);
        Field(v, "speed", speed);
        Field(v, "wavesMode", wavesMode);
    }
    void Validate(ValidationContext& ctx) const override;
    void Start() override;
    void Update() override;

    /// Whether vertex `a` of the grid waves.
    static constexpr bool Waves(int a) {
        return a % kGrid != 0 && (kGrid * kGrid - 1 - a) % kGrid != 0 && a >= kFirstWaving &&
               a <= kLastWaving;
    }
    float iterator() const { return iterator_; }

  private:
    MeshFilter* mesh_ = nullptr;
    Renderer* rend_ = nullptr;
    float iterator_ = 0;
    float buf_ = 0;
    int meshCounter_ = 0;
    std::vector<Vec3> lastDy_;
};

/// Stands at a fixed world height over the store's vehicle on show
/// (`Truck`[store::carNumber - 1]), turned to its heading.
class TractorPoint : public Component {
  public:
    DS_COMPONENT(TractorPoint)
    static constexpr float kHeight = 1436;  ///< world height, not relative to the vehicle

    // Designer-set references.
    std::vector<Ref<GameObject>> Truck;  ///< one per store vehicle, 1 to 7

    void Fields(FieldVisitor& v) override { Field(v, "Truck", Truck, kRequired); }
    void Update() override;
};

/// Drifts its object at a constant world velocity.
class Movement : public Component {
  public:
    DS_COMPONENT(Movement)
    Vec3 movementVector{};  ///< metres per second of game time
    void Fields(FieldVisitor& v) override { Field(v, "movementVector", movementVector); }
    void Update() override;
};

}  // namespace ds
