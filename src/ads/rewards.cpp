#include "ads/rewards.h"

#include <array>
#include <utility>

#include "core/log.h"

namespace ds {

namespace {
constexpr std::array<std::string_view, 4> kNames = {"Level", "Level1", "Mainmanu", "Garage"};

std::array<std::function<bool()>, kNames.size()>& Routes() {
    static std::array<std::function<bool()>, kNames.size()> routes;
    return routes;
}

std::size_t Index(RewardRoute r) {
    return static_cast<std::size_t>(r);
}
}  // namespace

std::string_view RewardRouteName(RewardRoute r) {
    return kNames.at(Index(r));
}

void SetRewardRoute(RewardRoute route, std::function<bool()> grant) {
    Routes().at(Index(route)) = std::move(grant);
}

bool GrantReward(RewardRoute route) {
    const auto& grant = Routes().at(Index(route));
    if (grant && grant()) return true;
    // The screen that asked may have been unloaded by the time the reward is earned.
    Log::Warn("rewarded ad: {} is no longer loaded; its reward is dropped", RewardRouteName(route));
    return false;
}

}  // namespace ds
