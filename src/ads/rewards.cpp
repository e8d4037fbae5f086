/*
 * Keeps a grant and a save function for each reward route in storage obtained from the engine.
 * Setting a route overwrites its entry; granting tries the live screen first, then the save, and
 * otherwise drops the reward with a warning.
 */
#include "ads/rewards.h"

#include <array>
#include <utility>

#include "core/engine.h"
#include "core/log.h"

namespace ds {

namespace {
// Indexed by the enum's value, so the order must match RewardRoute: Garage is 3 and picks the
// fourth name.
constexpr std::array<std::string_view, 4> kNames = {"Level", "Level1", "Mainmanu", "Garage"};

struct Route {
    std::function<bool()> grant;
    RewardSave save = nullptr;
};

struct Routes {
    std::array<Route, kNames.size()> routes;
};

std::array<Route, kNames.size()>& RoutesOf(Engine& engine) {
    return engine.Local<Routes>().routes;
}

std::size_t Index(RewardRoute r) {
    return static_cast<std::size_t>(r);
}
}  // namespace

std::string_view RewardRouteName(RewardRoute r) {
    return kNames.at(Index(r));
}

void SetRewardRoute(Engine& engine, RewardRoute route, std::function<bool()> grant,
                    RewardSave save) {
    RoutesOf(engine).at(Index(route)) = {std::move(grant), save};
}

RewardOutcome GrantReward(Engine& engine, RewardRoute route) {
    const Route& r = RoutesOf(engine).at(Index(route));
    // Calling an empty std::function throws, so a route never set is tested first; a false answer
    // falls through to the save.
    if (r.grant && r.grant()) return RewardOutcome::OnScreen;
    if (r.save) {
        // The screen that asked was unloaded while the ad ran; the player has earned the unlock.
        r.save(engine.prefs());
        Log::Info("rewarded ad: {} is no longer loaded; its unlock is saved without it",
                  RewardRouteName(route));
        return RewardOutcome::Saved;
    }
    Log::Warn("rewarded ad: no {} screen has asked for a reward; it is dropped",
              RewardRouteName(route));
    return RewardOutcome::Dropped;
}

}  // namespace ds
