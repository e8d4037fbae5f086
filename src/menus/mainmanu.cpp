#include "menus/mainmanu.h"

#include "ads/rewards.h"
#include "core/log.h"

namespace ds {

void Mainmanu::Start() {
    instance.Claim(this);
    SetRewardRoute(RewardRoute::Mainmanu, instance, &Mainmanu::UnlockByAd);
}

// The unlock itself comes with the main menu; until then the grant is only seen.
void Mainmanu::UnlockByAd() {
    Log::Info("Mainmanu.UnlockByAd: mode {}", mode_no);
}

}  // namespace ds
