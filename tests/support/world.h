// A world stepped at a fixed 60 frames per second.
#pragma once

#include <string>

#include "core/engine.h"
#include "trace.h"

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

}  // namespace ds::test
