// The two level-selection screens: driving-test (Level) and parking (Level1). Their statics
// are in core/statics.h.
#pragma once

#include "core/component.h"
#include "core/singleton.h"
#include "core/statics.h"

namespace ds {

class Level : public Component, public LevelStatics {
  public:
    DS_COMPONENT(Level)

    /// The live driving-test selection screen, or nullptr.
    static inline SceneSingleton<Level> instance;

    /// Becomes the live screen and sets the Level reward route.
    void Start() override;

    /// The reward of the level's rewarded ad: unlocks entry levelNoForReward.
    virtual void UnlockByAd();
};

class Level1 : public Component, public Level1Statics {
  public:
    DS_COMPONENT(Level1)

    /// The live parking selection screen, or nullptr.
    static inline SceneSingleton<Level1> instance;

    /// Becomes the live screen and sets the Level1 reward route.
    void Start() override;

    /// The reward of the parking level's rewarded ad: unlocks entry levelNoForReward.
    virtual void UnlockByAd();
};

}  // namespace ds
