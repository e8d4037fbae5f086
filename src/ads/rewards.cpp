#include "ads/rewards.h"

#include <array>
#include <utility>

#include "core/log.h"

namespace ds {

namespace {
constexpr std::array<std::string_view, 4> kNames = {"Level", "Level1", "Mainmanu", "Garage"};

struct Route {
    std::function<bool()> grant;
    RewardSave save = nullptr;
};

std::array<Route, kNames.size()>& Routes() {
    static std::array<Route, kNames.size()> routes;
    return routes;
}

std::size_t Index(RewardRoute r) {
    return static_cast<std::size_t>(r);
}
}  // namespace

std::string_view RewardRouteName(RewardRoute r) {
    return kNames.at(Index(r));
}

void SetRewardRoute(RewardRoute route, std::function<bool()> grant, RewardSave save) {
    Routes().at(Index(route)) = {std::move(grant), save};
}

RewardOutcome GrantReward(RewardRoute route, Prefs& prefs) {
    const Route& r = Routes().at(Index(route));
    if (r.grant && r.grant()) return RewardOutcome::OnScreen;
    if (r.save) {
        // The screen that asked was unloaded while the ad ran; the player has earned the unlock.
        r.save(prefs);
        Log::Info("rewarded ad: {} is no longer loaded; its unlock is saved without it",
                  RewardRouteName(route));
        return RewardOutcome::Saved;
    }
    Log::Warn("rewarded ad: no {} screen has asked for a reward; it is dropped",
              RewardRouteName(route));
    return RewardOutcome::Dropped;
}

}  // namespace ds
