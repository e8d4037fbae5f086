// Where a rewarded ad's grant goes: back to the screen that asked for the ad, through a route
// that the screen sets when it starts. The ad code knows the routes, not the screens.
//
//   SetRewardRoute(engine(), RewardRoute::Garage, Garage::instance, &Garage::BUY_ADD,
//                  &Garage::SaveVehicleUnlock);           // Garage::Start
//   GrantReward(engine, RewardRoute::Garage);  // the ad manager, once the reward is earned
//
// The routes belong to the engine the screens run in.
//
// A route reads its screen's singleton when the reward arrives. A live screen receives the
// grant itself (it saves the unlock and shows it); when the screen's scene has gone since, the
// player has still watched the ad, so the route's saved effect writes the unlock without it
// and the screen shows it the next time it starts.
#pragma once

#include <functional>
#include <string_view>

#include "core/singleton.h"

namespace ds {

class Engine;
class Prefs;

/// The screens that receive rewarded-ad grants.
enum class RewardRoute { Level, Level1, Mainmanu, Garage };

/// The screen's name in log lines: "Level", "Level1", "Mainmanu", "Garage".
std::string_view RewardRouteName(RewardRoute r);

/// A grant's saved effect: the unlock it writes, worked out from the shared statics alone so
/// that it needs no screen.
using RewardSave = void (*)(Prefs&);

/// How a grant went.
enum class RewardOutcome {
    OnScreen,  ///< the live screen received it
    Saved,     ///< its screen had gone; the unlock was saved without it
    Dropped,   ///< no screen has set the route in this run
};

/// Installs the grant of `route` in `engine`: `grant` calls the live screen's grant operation
/// and answers false when there is none; `save` writes the saved effect alone. Setting a route
/// again replaces it.
void SetRewardRoute(Engine& engine, RewardRoute route, std::function<bool()> grant,
                    RewardSave save);

/// The usual route: `grant` on whatever component holds `screen` when the reward arrives,
/// `save` when none does.
template <class Screen>
void SetRewardRoute(Engine& engine, RewardRoute route, const SceneSingleton<Screen>& screen,
                    void (Screen::*grant)(), RewardSave save) {
    SetRewardRoute(
        engine, route,
        [&screen, grant] {
            Screen* s = screen.get();
            if (s) (s->*grant)();
            return s != nullptr;
        },
        save);
}

/// Grants the reward of `route` on its live screen; with the screen gone, writes its saved
/// effect to `engine`'s store and logs "rewarded ad: <screen> is no longer loaded; its unlock is
/// saved without it".
RewardOutcome GrantReward(Engine& engine, RewardRoute route);

}  // namespace ds
