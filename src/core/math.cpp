#include "core/math.h"

#include <algorithm>

namespace ds {

namespace {
float Wrap360(float deg) {
    float r = std::fmod(deg, 360.0f);
    if (r < 0) r += 360.0f;
    if (r >= 360.0f - 1e-4f) r = 0.0f;
    return r;
}
}  // namespace

Vec3 Quat::EulerAngles() const {
    // Rotation matrix entries for R = Ry * Rx * Rz.
    float m12 = 2 * (y * z - w * x);  // -sin(pitch)
    float sp = std::clamp(-m12, -1.0f, 1.0f);
    float pitch = std::asin(sp);
    float yaw, roll;
    if (std::fabs(sp) < 0.9999f) {
        yaw = std::atan2(2 * (x * z + w * y), 1 - 2 * (x * x + y * y));
        roll = std::atan2(2 * (x * y + w * z), 1 - 2 * (x * x + z * z));
    } else {
        // Gimbal lock: fold the roll into the yaw.
        yaw = std::atan2(-2 * (x * z - w * y), 1 - 2 * (y * y + z * z));
        roll = 0;
    }
    return {Wrap360(pitch * kRad2Deg), Wrap360(yaw * kRad2Deg), Wrap360(roll * kRad2Deg)};
}

float Angle(const Quat& a, const Quat& b) {
    // atan2 of the relative rotation keeps small angles precise, where acos(dot) does not.
    Quat d = a.Conjugate() * b;
    float v = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    return 2.0f * std::atan2(v, std::fabs(d.w)) * kRad2Deg;
}

Quat Slerp(Quat a, Quat b, float t) {
    float d = Dot(a, b);
    if (d < 0) {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    if (d > 0.9995f) {
        Quat r{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
               a.w + (b.w - a.w) * t};
        return r.Normalized();
    }
    float th = std::acos(d);
    float s = std::sin(th);
    float wa = std::sin((1 - t) * th) / s, wb = std::sin(t * th) / s;
    return {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
}

}  // namespace ds
