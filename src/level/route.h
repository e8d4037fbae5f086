// The way through a level, as the level designer lays it out: the points a driver follows, in
// order, with the speed to hold and where to reverse or wait. The autopilot drives it; the
// rule zones along it are found in the scene, not listed here.
#pragma once

#include <vector>

#include "core/component.h"
#include "core/math.h"

namespace ds {

struct RouteStep {
    Vec3 point{};          ///< world position to reach, metres
    float speed = 30;      ///< km/h to hold on the way to this point
    bool reverse = false;  ///< reach this point in reverse gear
    float wait = 0;        ///< seconds to stand still once here
    void Fields(FieldVisitor& v) {
        Field(v, "point", point);
        Field(v, "speed", speed);
        Field(v, "reverse", reverse);
        Field(v, "wait", wait);
    }
};

/// On a level's root object; the active level's route is the one in use.
class LevelRoute : public Component {
  public:
    DS_COMPONENT(LevelRoute)
    std::vector<RouteStep> steps;

    void Fields(FieldVisitor& v) override { Field(v, "steps", steps); }
    /// Logs a route that cannot be driven (fewer than two steps, a speed out of 1..150 km/h,
    /// a negative wait); such a route is still read, with bad values clamped.
    void Awake() override;
};

}  // namespace ds
