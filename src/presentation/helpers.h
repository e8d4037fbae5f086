// Small helpers the presentation components share.
#pragma once

#include <charconv>
#include <system_error>

#include "core/math.h"
#include "core/object.h"

namespace ds {

/// Turns `t` about its own local `axis` by `degrees`, as Quat::AngleAxis turns.
inline void TurnAboutOwnAxis(Transform& t, const Vec3& axis, float degrees) {
    if (degrees == 0) return;
    t.SetLocalRotation(t.localRotation() * Quat::AngleAxis(degrees, axis));
}

/// A designer-set duration as the decimal the designer wrote: 0.2f is 0.2000000030 s as a
/// double, which would slip a wait due exactly on a frame boundary into the next frame.
inline double DesignerSeconds(float s) {
    char buf[32];
    auto out = std::to_chars(buf, buf + sizeof buf, s);
    double d = s;
    if (out.ec == std::errc{}) std::from_chars(buf, out.ptr, d);
    return d;
}

}  // namespace ds
