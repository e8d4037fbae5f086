// Objects that walk along designer-set waypoints at a set speed: pedestrians and cut-scene
// rigs (WaypointsFollower) and traffic cars (traffic.h).
//
// Waypoints are scene objects (their current world position is used) or, when `waypoints` is
// empty, fixed world points. Movement is in world space, `speed` metres per game second, and
// happens only while the component is live: disabling it, or deactivating its object, stops
// the object where it stands; enabling it again resumes towards the same waypoint.
#pragma once

#include <cstddef>
#include <vector>

#include "core/component.h"
#include "core/math.h"

namespace ds {

class GameObject;

/// The path walking shared by the followers; not a scene component itself.
class WaypointMover : public Component {
  public:
    std::vector<Ref<GameObject>> waypoints;  ///< an unset or destroyed entry is passed over
    std::vector<Vec3> points;
    float speed = 1;          ///< metres per second
    bool loop = false;        ///< after the last waypoint, head for the first again
    bool faceForward = true;  ///< turn the object towards where it goes

    /// The waypoint being walked to.
    int currentIndex() const { return static_cast<int>(index_); }
    /// A non-looping path has reached its last waypoint.
    bool finished() const { return finished_; }
    /// Back to the first waypoint, walking again.
    void Restart() {
        index_ = 0;
        finished_ = false;
    }
    std::size_t waypointCount() const;

  protected:
    void MoverFields(FieldVisitor& v) {
        Field(v, "waypoints", waypoints);
        Field(v, "points", points);
        Field(v, "speed", speed);
        Field(v, "loop", loop);
        Field(v, "faceForward", faceForward);
    }
    /// Moves the object by `distance` metres along the path.
    void Advance(double distance);
    /// Called on arrival at waypoint `index`.
    virtual void Reached(std::size_t index) = 0;

  private:
    bool PointAt(std::size_t i, Vec3& out) const;
    std::size_t index_ = 0;
    bool finished_ = false;
};

class WaypointsFollower : public WaypointMover {
  public:
    DS_COMPONENT(WaypointsFollower)
    void Fields(FieldVisitor& v) override { MoverFields(v); }
    void Update() override;

  private:
    void Reached(std::size_t index) override;
};

/// A rotation that looks along `dir` with +Y up (yaw and pitch; no roll).
Quat LookRotation(const Vec3& dir);

}  // namespace ds
