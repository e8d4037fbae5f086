#include "garage/garage.h"

#include "ads/rewards.h"
#include "core/log.h"

namespace ds {

void Garage::Start() {
    instance.Claim(this);
    SetRewardRoute(RewardRoute::Garage, instance, &Garage::BUY_ADD);
}

// The unlock itself comes with the garage; until then the grant is only seen.
void Garage::BUY_ADD() {
    Log::Info("Garage.BUY_ADD: vehicle {}", CarIndex);
}

}  // namespace ds
