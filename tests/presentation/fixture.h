// A world stepped at a fixed 60 frames per second, with helpers for the presentation tests.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/engine.h"
#include "core/events.h"
#include "core/math.h"

#include "../support/world.h"

namespace ds::test {

inline void ExpectNear(const Vec3& a, const Vec3& b, float tol = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

/// The same rotation (q and -q are one rotation).
inline void ExpectSameRotation(const Quat& a, const Quat& b, float tol = 1e-4f) {
    EXPECT_NEAR(std::fabs(Dot(a.Normalized(), b.Normalized())), 1.0f, tol);
}

}  // namespace ds::test
