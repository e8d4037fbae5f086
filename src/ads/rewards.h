// Where a rewarded ad's grant goes: back to the screen that asked for the ad, through a route
// that the screen sets when it starts. The ad code knows the routes, not the screens.
//
//   SetRewardRoute(RewardRoute::Garage, Garage::instance, &Garage::BUY_ADD);  // Garage::Start
//   GrantReward(RewardRoute::Garage);   // the ad manager, once the reward is earned
//
// A route reads its screen's singleton when the reward arrives, so a screen whose scene has
// gone since (or that never started) gets nothing: the grant is dropped with a log line.
#pragma once

#include <functional>
#include <string_view>

#include "core/singleton.h"

namespace ds {

/// The screens that receive rewarded-ad grants.
enum class RewardRoute { Level, Level1, Mainmanu, Garage };

/// The screen's name in log lines: "Level", "Level1", "Mainmanu", "Garage".
std::string_view RewardRouteName(RewardRoute r);

/// Installs the grant of `route`: it calls `grant` on the live component of `screen`, or
/// answers false when there is none. Setting a route again replaces it.
void SetRewardRoute(RewardRoute route, std::function<bool()> grant);

/// The usual route: `grant` on whatever component holds `screen` when the reward arrives.
template <class Screen>
void SetRewardRoute(RewardRoute route, const SceneSingleton<Screen>& screen,
                    void (Screen::*grant)()) {
    SetRewardRoute(route, [&screen, grant] {
        Screen* s = screen.get();
        if (s) (s->*grant)();
        return s != nullptr;
    });
}

/// Grants the reward of `route`; false, with the log line "rewarded ad: <screen> is no longer
/// loaded; its reward is dropped", when its screen is not loaded.
bool GrantReward(RewardRoute route);

}  // namespace ds
