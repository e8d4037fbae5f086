#include "menus/level.h"

#include "ads/rewards.h"
#include "core/log.h"

namespace ds {

void Level::Start() {
    instance.Claim(this);
    SetRewardRoute(RewardRoute::Level, instance, &Level::UnlockByAd);
}

// The unlock itself comes with the level-selection screen; until then the grant is only seen.
void Level::UnlockByAd() {
    Log::Info("Level.UnlockByAd: level {}", levelNoForReward);
}

void Level1::Start() {
    instance.Claim(this);
    SetRewardRoute(RewardRoute::Level1, instance, &Level1::UnlockByAd);
}

void Level1::UnlockByAd() {
    Log::Info("Level1.UnlockByAd: level {}", levelNoForReward);
}

}  // namespace ds
