// The two level-selection screens: driving-test (Level) and parking (Level1).
#pragma once

#include "core/component.h"

namespace ds {

class Level : public Component {
  public:
    DS_COMPONENT(Level)

    /// Selected driving-test level, 0-based; shown as Levelno + 1.
    static inline int Levelno = 0;
    /// The live driving-test selection screen, or nullptr.
    static inline Level* instance = nullptr;
    /// The level whose rewarded ad was last asked for; read when the reward arrives.
    static inline int levelNoForReward = 0;

    void Start() override;
    void OnDestroy() override;

    /// The reward of the level's rewarded ad: unlocks entry levelNoForReward.
    virtual void UnlockByAd();
};

class Level1 : public Component {
  public:
    DS_COMPONENT(Level1)

    /// Selected parking level, 0-based.
    static inline int Levelno = 0;
    /// The live parking selection screen, or nullptr.
    static inline Level1* instance = nullptr;
    /// The parking level whose rewarded ad was last asked for.
    static inline int levelNoForReward = 0;

    void Start() override;
    void OnDestroy() override;

    /// The reward of the parking level's rewarded ad: unlocks entry levelNoForReward.
    virtual void UnlockByAd();
};

}  // namespace ds
