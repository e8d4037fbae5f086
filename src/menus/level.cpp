#include "menus/level.h"

#include "core/log.h"

namespace ds {

void Level::Start() {
    instance = this;
}

void Level::OnDestroy() {
    if (instance == this) instance = nullptr;
}

// The unlock itself comes with the level-selection screen; until then the grant is only seen.
void Level::UnlockByAd() {
    Log::Info("Level.UnlockByAd: level {}", levelNoForReward);
}

void Level1::Start() {
    instance = this;
}

void Level1::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void Level1::UnlockByAd() {
    Log::Info("Level1.UnlockByAd: level {}", levelNoForReward);
}

}  // namespace ds
