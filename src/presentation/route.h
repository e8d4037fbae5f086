// Route guidance: the guide line along the navigation mesh, the three blinking arrows and the
// steadily turning obstacle.
#pragma once

#include <string_view>

#include "core/component.h"
#include "core/ref.h"
#include "platform/physics/line_renderer.h"
#include "platform/physics/navmesh.h"

namespace ds {

class ValidationContext;

/// Draws the walkable route from its own object to `destination` on the line renderer of its
/// object, redrawn every `recalculationTime` seconds of game time (none while the time scale
/// is 0). Both ends are first dropped onto the ground below them, if any.
class NavmeshPathDraw : public Component {
  public:
    DS_COMPONENT(NavmeshPathDraw)
    static constexpr std::string_view kPathMaterial = "material/path_mat";
    DS_NAME(Draw);
    DS_NAME(Stop);

    // Designer-set references.
    Ref<GameObject> destination;

    bool recalculatePath = true;
    float recalculationTime = 0.1f;  ///< seconds of game time
    int groundLayers = 0;            ///< layer mask of the ground the ends are dropped onto

    void Fields(FieldVisitor& v) override {
        Field(v, "destination", destination);
        Field(v, "recalculatePath", recalculatePath);
        Field(v, "recalculationTime", recalculationTime);
        Field(v, "groundLayers", groundLayers);
    }
    void Operations(OperationTable& t) override {
        t.Add(kDraw, &NavmeshPathDraw::Draw);
        t.Add(kStop, &NavmeshPathDraw::Stop);
    }
    void Validate(ValidationContext& ctx) const override;

    void Awake() override;
    void Update() override;

    /// Recomputes and redraws the route now; nothing without a destination.
    void Draw();
    /// Empties the line and suspends the periodic redraw until the next Draw.
    void Stop();

    bool stopped() const { return stopped_; }
    const NavMeshPath& path() const { return path_; }

  private:
    Vec3 OnGround(const Vec3& p) const;

    LineRenderer* lr_ = nullptr;
    NavMeshPath path_;  // reused by every redraw
    float time_ = 0;
    bool stopped_ = false;
};

/// Lights `one`, `two`, `three` in turn for `speed` seconds each (a frame each at 0), for as
/// long as its object stays active; started once, when the component starts.
class MovingArrows : public Component {
  public:
    DS_COMPONENT(MovingArrows)
    static constexpr std::string_view kLoad = "load";

    // Designer-set references.
    Ref<GameObject> one;
    Ref<GameObject> two;
    Ref<GameObject> three;

    float speed = 0;  ///< seconds each arrow stays lit

    void Fields(FieldVisitor& v) override {
        Field(v, "one", one, kRequired);
        Field(v, "two", two, kRequired);
        Field(v, "three", three, kRequired);
        Field(v, "speed", speed);
    }
    void Start() override;

  private:
    Routine load();
    void Light(bool a, bool b, bool c);
};

/// Turns its object about its own up axis.
class moveObstacle : public Component {
  public:
    DS_COMPONENT(moveObstacle)
    float speed = 5;  ///< degrees per second of game time
    void Fields(FieldVisitor& v) override { Field(v, "speed", speed); }
    void Update() override;
};

}  // namespace ds
