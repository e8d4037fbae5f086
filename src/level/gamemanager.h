// The driving-test level manager. Its statics are the level counters shared across scenes.
#pragma once

#include "core/component.h"

namespace ds {

class Gamemanager : public Component {
  public:
    DS_COMPONENT(Gamemanager)

    /// Reward points earned in play; never reset while the app runs.
    static inline int Score = 0;
    /// Fine points; only ever lowered, so never above 0; never reset while the app runs.
    static inline int BrakeScore = 0;
    /// Engine started in the driving-test scene; the vehicle's engine sound waits for it.
    static inline bool enginsound = false;
    /// The live manager of the loaded driving-test scene, or nullptr.
    static inline Gamemanager* instance = nullptr;

    void Start() override;
    void OnDestroy() override;
};

}  // namespace ds
