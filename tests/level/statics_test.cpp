// The shared statics live once, in core/statics.h, and keep their game classes' names.
#include <gtest/gtest.h>

#include "core/statics.h"
#include "garage/garage.h"
#include "garage/store.h"
#include "level/gamemanager.h"
#include "level/uiscript.h"
#include "menus/level.h"
#include "menus/mainmanu.h"
#include "rules/playerparking.h"

namespace ds {
namespace {

// Each shared static is one variable: the game class's name and the core header's name.
TEST(SharedState, EachStaticIsOneVariableUnderBothNames) {
    // Addresses are kept as const void* so that statics of different types fit in one table.
    struct Alias {
        const char* name;
        const void* viaClass;
        const void* viaCore;
    };
    // Comparing addresses and not values matters: two separate integers that both hold 0 would
    // look equal, yet a write to one would not reach the other.
    const Alias aliases[] = {
        {"Garage::CarIndex", &Garage::CarIndex, &GarageStatics::CarIndex},
        {"Level::Levelno", &Level::Levelno, &LevelStatics::Levelno},
        {"Level::levelNoForReward", &Level::levelNoForReward, &LevelStatics::levelNoForReward},
        {"Level1::Levelno", &Level1::Levelno, &Level1Statics::Levelno},
        {"Level1::levelNoForReward", &Level1::levelNoForReward, &Level1Statics::levelNoForReward},
        {"Mainmanu::soundoon", &Mainmanu::soundoon, &MainmanuStatics::soundoon},
        {"Mainmanu::MusicClip", &Mainmanu::MusicClip, &MainmanuStatics::MusicClip},
        {"Mainmanu::mode_no", &Mainmanu::mode_no, &MainmanuStatics::mode_no},
        {"store::carNumber", &store::carNumber, &storeStatics::carNumber},
        {"Gamemanager::Score", &Gamemanager::Score, &GamemanagerStatics::Score},
        {"Gamemanager::BrakeScore", &Gamemanager::BrakeScore, &GamemanagerStatics::BrakeScore},
        {"Gamemanager::enginsound", &Gamemanager::enginsound, &GamemanagerStatics::enginsound},
        {"UIScript::enginsound", &UIScript::enginsound, &UIScriptStatics::enginsound},
        {"PlayerParking::Parking", &PlayerParking::Parking, &PlayerParkingStatics::Parking},
    };
    for (const Alias& a : aliases) EXPECT_EQ(a.viaClass, a.viaCore) << a.name;
    // Both classes have a static of this name. If they shared one variable, choosing a level in
    // one mode would change the level of the other.
    EXPECT_NE(&Level::Levelno, &Level1::Levelno) << "each mode keeps its own level";
    // Checks the sharing in both directions: 3 is written through the class and read through the
    // core name, then 0 goes the other way. The final 0 also leaves the index reset for later
    // tests.
    Garage::CarIndex = 3;
    EXPECT_EQ(GarageStatics::CarIndex, 3);
    GarageStatics::CarIndex = 0;
    EXPECT_EQ(Garage::CarIndex, 0);
}

}  // namespace
}  // namespace ds
