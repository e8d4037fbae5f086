// The shared statics live once, in core/statics.h, and keep their game classes' names.
#include <gtest/gtest.h>

#include "../support/fresh_launch.h"
#include "core/statics.h"
#include "garage/garage.h"
#include "garage/store.h"
#include "level/gamemanager.h"
#include "level/uiscript.h"
#include "menus/level.h"
#include "menus/mainmanu.h"
#include "rules/gameplay.h"
#include "rules/playerparking.h"
#include "rules/zones.h"

namespace ds {
namespace {

// Each shared static is one variable: the game class's name and the core header's name.
TEST(SharedState, EachStaticIsOneVariableUnderBothNames) {
    test::FreshLaunch fresh;
    struct Alias {
        const char* name;
        // Untyped addresses let integers, flags and the singleton share one table. Equal addresses
        // prove there is a single variable, where equal values could be a coincidence.
        const void* viaClass;
        const void* viaCore;
    };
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
        {"Gameplay::stop", &Gameplay::stop, &GameplayStatics::stop},
        {"Gameplay::stay", &Gameplay::stay, &GameplayStatics::stay},
        {"Gameplay::YieldIndic", &Gameplay::YieldIndic, &GameplayStatics::YieldIndic},
        {"Gameplay::SpeedCal", &Gameplay::SpeedCal, &GameplayStatics::SpeedCal},
        {"doubleline::failcount", &doubleline::failcount, &doublelineStatics::failcount},
    };
    // Compares where the variables live, so the test holds whatever values they have at the
    // moment.
    for (const Alias& a : aliases) EXPECT_EQ(a.viaClass, a.viaCore) << a.name;
    EXPECT_NE(&Level::Levelno, &Level1::Levelno) << "each mode keeps its own level";
    // Writes through one name and reads through the other, in both directions. The last write
    // leaves the index at 0, its launch value.
    Garage::CarIndex = 3;
    EXPECT_EQ(GarageStatics::CarIndex, 3);
    GarageStatics::CarIndex = 0;
    EXPECT_EQ(Garage::CarIndex, 0);
}

// The one reset puts every shared static back as a launch of the app has it.
TEST(SharedState, TheOneResetPutsEveryStaticBackAsALaunchHasIt) {
    // The test dirties every static in its tables, so this guard keeps the changes away from other
    // tests.
    test::FreshLaunch fresh;
    // Pairs the address of a counter or choice with its launch value, which is not the same for
    // all of them: store::carNumber starts at 1 and the others at 0.
    struct Int {
        const char* name;
        int* value;
        int atLaunch;
    };
    // A new shared integer is covered only once it is listed here, and a new flag once it is in
    // the table below. The parking singleton is in neither, as it is cleared when its scene goes.
    const Int ints[] = {
        {"Garage::CarIndex", &Garage::CarIndex, 0},
        {"Level::Levelno", &Level::Levelno, 0},
        {"Level::levelNoForReward", &Level::levelNoForReward, 0},
        {"Level1::Levelno", &Level1::Levelno, 0},
        {"Level1::levelNoForReward", &Level1::levelNoForReward, 0},
        {"Mainmanu::mode_no", &Mainmanu::mode_no, 0},
        {"store::carNumber", &store::carNumber, 1},
        {"Gamemanager::Score", &Gamemanager::Score, 0},
        {"Gamemanager::BrakeScore", &Gamemanager::BrakeScore, 0},
        {"doubleline::failcount", &doubleline::failcount, 0},
    };
    // No launch value is needed here, because each of these flags is false at launch.
    struct Flag {
        const char* name;
        bool* value;
    };
    const Flag flags[] = {
        {"Mainmanu::soundoon", &Mainmanu::soundoon},
        {"Mainmanu::MusicClip", &Mainmanu::MusicClip},
        {"Gamemanager::enginsound", &Gamemanager::enginsound},
        {"UIScript::enginsound", &UIScript::enginsound},
        {"Gameplay::stop", &Gameplay::stop},
        {"Gameplay::stay", &Gameplay::stay},
        {"Gameplay::YieldIndic", &Gameplay::YieldIndic},
        {"Gameplay::SpeedCal", &Gameplay::SpeedCal},
    };
    // Adding 3 to the launch value makes every integer differ from it: the zeros become 3 and
    // store::carNumber becomes 4. Writing a plain 1 everywhere would hide a reset that forgot
    // store::carNumber.
    for (const Int& i : ints) *i.value = i.atLaunch + 3;
    for (const Flag& f : flags) *f.value = true;
    // Everything is dirtied before this single call, so a static that the reset skips keeps its
    // planted value and is reported by name.
    ResetSharedStatics();
    for (const Int& i : ints) EXPECT_EQ(*i.value, i.atLaunch) << i.name;
    for (const Flag& f : flags) EXPECT_FALSE(*f.value) << f.name;
}

}  // namespace
}  // namespace ds
