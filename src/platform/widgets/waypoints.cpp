/*
 * Walks an object along its path: Update turns speed and frame time into a distance, and Advance
 * spends it leg by leg, taking targets from PointAt and calling Reached on each arrival. The index
 * and finished flag persist between steps, so the walk resumes mid-path. Once finished, it stays
 * put until Restart.
 */
#include "platform/widgets/waypoints.h"

#include <cmath>

#include "core/engine.h"
#include "core/events.h"
#include "core/object.h"

namespace ds {

Quat LookRotation(const Vec3& dir) {
    Vec3 d = dir.Normalized();
    if (d == Vec3{}) return Quat::Identity();
    float yaw = std::atan2(d.x, d.z) * kRad2Deg;
    // Rounding can leave d.y just outside -1..1, where asin gives NaN.
    float pitch = -std::asin(std::fmax(-1.0f, std::fmin(1.0f, d.y))) * kRad2Deg;
    return Quat::Euler({pitch, yaw, 0});
}

std::size_t WaypointMover::waypointCount() const {
    return waypoints.empty() ? points.size() : waypoints.size();
}

bool WaypointMover::PointAt(std::size_t i, Vec3& out) const {
    if (!waypoints.empty()) {
        GameObject* w = waypoints[i].get();
        if (!w) return false;
        out = w->transform().position();
        return true;
    }
    out = points[i];
    return true;
}

void WaypointMover::Advance(double distance) {
    const std::size_t n = waypointCount();
    // Written as a negation so that a NaN distance is rejected too.
    if (n == 0 || finished_ || !(distance > 0)) return;
    if (index_ >= n) index_ = 0;  // the list shrank since the last step
    Transform& t = transform();
    Vec3 pos = t.position();
    Vec3 heading{};
    // Every waypoint reached within one step is passed through, so a long frame does not cut
    // corners; a lap that covers no ground ends the step rather than spin.
    for (std::size_t visited = 0; visited <= n && distance > 0 && !finished_; ++visited) {
        Vec3 target;
        if (!PointAt(index_, target)) {
            index_ = (index_ + 1) % n;  // an empty or destroyed entry is passed over
            // Skipping past the end finishes a non-looping path without a Reached call.
            if (index_ == 0 && !loop) finished_ = true;
            continue;
        }
        Vec3 to = target - pos;
        double gap = to.Length();
        if (gap > distance) {
            heading = to;
            // With distance 5 and gaps of 3 then 4, the first waypoint uses 3 and the remaining 2
            // covers 2/4 of the next leg.
            pos += to * static_cast<float>(distance / gap);
            distance = 0;
            break;
        }
        if (gap > 0) heading = to;
        pos = target;
        distance -= gap;
        const std::size_t reached = index_;
        if (index_ + 1 < n) {
            ++index_;
        } else if (loop) {
            index_ = 0;
        } else {
            finished_ = true;
        }
        // Called after the index and flag change, so the hook sees finished() already true at the
        // last waypoint.
        Reached(reached);
    }
    t.SetPosition(pos);
    if (faceForward && heading.Length() > 1e-6f) t.SetRotation(LookRotation(heading));
}

void WaypointsFollower::Update() {
    Advance(static_cast<double>(speed) * engine().deltaTime());
}

void WaypointsFollower::Reached(std::size_t index) {
    if (engine().events().Active())
        engine().events().Emit(EventType::Waypoint, "object", gameObject().Path(), "index", index,
                               "finished", finished());
}

}  // namespace ds
