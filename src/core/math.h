// Small vector and quaternion types for transforms (Y up, left-handed like the editor's data).
#pragma once

#include <cmath>

namespace ds {

// Vector and rotation arithmetic for transforms, done on plain values: operators return new
// objects, and the compound assignments write such a result back. Rotations start from an axis and
// an angle, are chained by multiplying quaternions, and act on a vector through the
// quaternion-vector product. That product and the conjugate treat a quaternion as a pure rotation
// only at unit length, so normalize after any arithmetic that may drift from it.
struct Vec3 {
    float x = 0, y = 0, z = 0;

    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    constexpr Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator-() const { return {-x, -y, -z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vec3& operator+=(const Vec3& o) { return *this = *this + o; }
    Vec3& operator-=(const Vec3& o) { return *this = *this - o; }
    Vec3& operator*=(float s) { return *this = *this * s; }
    constexpr bool operator==(const Vec3&) const = default;

    float Length() const { return std::sqrt(x * x + y * y + z * z); }
    Vec3 Normalized() const {
        float l = Length();
        // A length of 1e-9 or less, or a NaN one, gives the zero vector instead of a division that
        // would spread infinities.
        return l > 1e-9f ? *this / l : Vec3{};
    }
    static constexpr Vec3 One() { return {1, 1, 1}; }
    static constexpr Vec3 Up() { return {0, 1, 0}; }
    static constexpr Vec3 Forward() { return {0, 0, 1}; }
    static constexpr Vec3 Right() { return {1, 0, 0}; }
};

constexpr Vec3 operator*(float s, const Vec3& v) {
    return v * s;
}
constexpr float Dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
constexpr Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
constexpr Vec3 Scale(const Vec3& a, const Vec3& b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}
inline float Distance(const Vec3& a, const Vec3& b) {
    return (a - b).Length();
}
constexpr Vec3 Lerp(const Vec3& a, const Vec3& b, float t) {
    // t is not clamped: from 0 to 10, t = 1.5 gives 15.
    return a + (b - a) * t;
}

inline constexpr float kDeg2Rad = 3.14159265358979323846f / 180.0f;
inline constexpr float kRad2Deg = 180.0f / 3.14159265358979323846f;

struct Quat {
    float x = 0, y = 0, z = 0, w = 1;

    constexpr Quat() = default;
    constexpr Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    static constexpr Quat Identity() { return {}; }
    static Quat AngleAxis(float degrees, const Vec3& axis) {
        Vec3 a = axis.Normalized();
        // A quaternion holds half the angle: 90 degrees about Y gives y = w = 0.707. The axis may
        // have any length that is not near zero.
        float h = degrees * kDeg2Rad * 0.5f;
        float s = std::sin(h);
        return {a.x * s, a.y * s, a.z * s, std::cos(h)};
    }
    /// Euler angles in degrees, applied Z, then X, then Y (the editor's convention).
    static Quat Euler(const Vec3& deg) {
        return AngleAxis(deg.y, Vec3::Up()) * AngleAxis(deg.x, Vec3::Right()) *
               AngleAxis(deg.z, Vec3::Forward());
    }
    /// The inverse of Euler(): angles in degrees, each in [0, 360).
    Vec3 EulerAngles() const;

    constexpr Quat operator*(const Quat& q) const {
        // The right factor acts first, so a * b turns by b and then by a; swapping them changes
        // the result.
        return {w * q.x + x * q.w + y * q.z - z * q.y, w * q.y - x * q.z + y * q.w + z * q.x,
                w * q.z + x * q.y - y * q.x + z * q.w, w * q.w - x * q.x - y * q.y - z * q.z};
    }
    Vec3 operator*(const Vec3& v) const {
        Vec3 u{x, y, z};
        // Equals q * v * conjugate(q) for a unit q, with fewer multiplications. For 90 degrees
        // about Y and v = (0, 0, 1), t is (1.414, 0, 0), t * w adds (1, 0, 0) and the last cross
        // product (0, 0, -1), which leaves (1, 0, 0).
        Vec3 t = Cross(u, v) * 2.0f;
        return v + t * w + Cross(u, t);
    }
    // This is the inverse only at unit length.
    constexpr Quat Conjugate() const { return {-x, -y, -z, w}; }
    Quat Normalized() const {
        float l = std::sqrt(x * x + y * y + z * z + w * w);
        return l > 1e-9f ? Quat{x / l, y / l, z / l, w / l} : Quat{};
    }
    constexpr bool operator==(const Quat&) const = default;
};

constexpr float Dot(const Quat& a, const Quat& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
/// Angle in degrees between two rotations.
float Angle(const Quat& a, const Quat& b);
/// Spherical interpolation along the shortest way.
Quat Slerp(Quat a, Quat b, float t);

}  // namespace ds
