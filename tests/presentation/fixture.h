// A world stepped at a fixed 60 frames per second, with helpers for the presentation tests.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/engine.h"
#include "core/events.h"
#include "core/math.h"

namespace ds::test {

inline constexpr double kFrame = 1.0 / 60.0;

struct World {
    Engine engine;
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.Step(kFrame);
    }
    /// Steps until game time reaches t (the frame that crosses it included).
    void RunUntil(double t) {
        while (engine.time() < t - 1e-9) engine.Step(kFrame);
    }
    GameObject& Make(std::string name, GameObject* parent = nullptr) {
        return engine.CreateObject(std::move(name), parent);
    }
};

/// Keeps the trace events of one type.
struct Trace {
    Trace(Engine& engine, std::string type)
        : sub(engine.events().Subscribe([this, type = std::move(type)](const Event& e) {
              if (e.type == type) events.push_back(e);
          })) {}
    int Count(std::string_view key, std::string_view value) const {
        int n = 0;
        for (const Event& e : events) n += e.Str(key) == value;
        return n;
    }
    std::vector<Event> events;
    Subscription sub;
};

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
