/*
 * Checks how long the state kept outside the game's objects lives: the scene singletons, the level
 * counters and the vehicles' engine sound gates. Most tests describe tiny scenes as lambdas in a
 * build list, load one, step a frame so that its components start, and then read the statics.
 * Loading a second scene shows what the unload clears and what it keeps. Because the singletons
 * are shared by the whole process, a test that expects an empty one at its start depends on
 * earlier tests having left none behind.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "../support/fresh_launch.h"
#include "core/engine.h"
#include "core/log.h"
#include "core/statics.h"
#include "garage/garage.h"
#include "level/gamemanager.h"
#include "level/uiscript.h"
#include "menus/level.h"
#include "menus/mainmanu.h"
#include "platform/physics/vehicle.h"
#include "rules/gameplay.h"
#include "rules/playerparking.h"

namespace ds {
namespace {

constexpr double kFrame = 1.0 / 60;

// Every scene singleton, read through its untyped part: which component holds it.
struct SingletonCase {
    const char* name;
    // A reference to the static slot itself, so each read sees the present holder and not the one
    // from when the table was built.
    const SceneSingletonSlot& slot;
    // Adds the concrete component and hands it back as the base type, which lets a single test
    // body serve unrelated classes.
    Component& (*add)(GameObject&);
};
// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages.
// Without it, the parameter would be shown as raw bytes.
void PrintTo(const SingletonCase& c, std::ostream* os) {
    *os << c.name;
}
template <class C>
Component& Add(GameObject& o) {
    return o.AddComponent<C>();
}

// The names become test name suffixes, where GoogleTest accepts only letters, digits and
// underscores and requires them to be unique. That is why they have an underscore in place of
// "::".
const SingletonCase kSingletons[] = {
    {"Gamemanager_instance", Gamemanager::instance, &Add<Gamemanager>},
    {"UIScript_UIs", UIScript::UIs, &Add<UIScript>},
    {"Gameplay_instance", Gameplay::instance, &Add<Gameplay>},
    {"PlayerParking_Parking", PlayerParking::Parking, &Add<PlayerParking>},
    {"Level_instance", Level::instance, &Add<Level>},
    {"Level1_instance", Level1::instance, &Add<Level1>},
    {"Mainmanu_instance", Mainmanu::instance, &Add<Mainmanu>},
    {"Garage_instance", Garage::instance, &Add<Garage>},
};

class Singleton : public ::testing::TestWithParam<SingletonCase> {};

// Set when its component starts, taken over by one that starts later, left alone when an
// earlier holder goes, and cleared when its scene goes, so nothing calls into an unloaded scene.
TEST_P(Singleton, HeldByTheLatestStartedComponentUntilItsSceneGoes) {
    const SingletonCase& c = GetParam();
    Component* first = nullptr;
    Component* second = nullptr;
    Engine engine;
    engine.SetBuildList({{"GamePlay",
                          [&](Engine& e) {
                              // Both pointers are declared outside the lambda because it runs
                              // later, inside the load. The second object is created inactive, so
                              // only the first component starts in the first frame.
                              first = &c.add(e.CreateObject("first"));
                              second = &c.add(e.CreateObject("second", nullptr, false));
                          },
                          {}},
                         {"Mainmenu", [](Engine& e) { e.CreateObject("menu"); }, {}}});
    ASSERT_TRUE(engine.LoadSceneNow("GamePlay"));
    EXPECT_EQ(c.slot.component(), nullptr) << "set when it starts, not before";
    engine.Step(kFrame);
    EXPECT_EQ(c.slot.component(), first);
    second->gameObject().SetActive(true);
    engine.Step(kFrame);
    EXPECT_EQ(c.slot.component(), second) << "the latest to start is the live one";
    // The destroyed component held the slot before, but no longer does. Clearing the slot
    // regardless of who holds it would lose the second component here.
    engine.Destroy(&first->gameObject());
    engine.Step(kFrame);
    EXPECT_EQ(c.slot.component(), second) << "a going earlier holder leaves it alone";
    // Unlike LoadSceneNow, this request is followed by a step before the result is checked.
    engine.LoadScene("Mainmenu");
    engine.Step(kFrame);
    EXPECT_EQ(c.slot.component(), nullptr);
}

// Turns the table's names into readable cases, such as
// All/Singleton.HeldByTheLatestStartedComponentUntilItsSceneGoes/Garage_instance.
INSTANTIATE_TEST_SUITE_P(All, Singleton, ::testing::ValuesIn(kSingletons),
                         [](const auto& info) { return std::string(info.param.name); });

// Reads Gamemanager::instance from its own OnDestroy, during the same teardown.
struct LateReader : Component {
    DS_COMPONENT(LateReader)
    std::function<void()> onDestroy;
    // The callback must be assigned before the teardown, since calling an empty std::function
    // throws.
    void OnDestroy() override { onDestroy(); }
};

TEST(Singletons, AComponentTornDownAfterItsHolderReadsNull) {
    Engine engine;
    // Since seen starts out null, a null at the end proves nothing by itself. This flag shows that
    // the callback really ran.
    bool read = false;
    Gamemanager* seen = nullptr;
    engine.SetBuildList({{"GamePlay",
                          [&](Engine& e) {
                              e.CreateObject("manager").AddComponent<Gamemanager>();
                              e.CreateObject("reader").AddComponent<LateReader>().onDestroy = [&] {
                                  read = true;
                                  seen = Gamemanager::instance.get();
                              };
                          },
                          {}},
                         {"Mainmenu", [](Engine&) {}, {}}});
    ASSERT_TRUE(engine.LoadSceneNow("GamePlay"));
    engine.Step(kFrame);
    // Confirms that the manager took the slot, so the null read later is the result of the
    // teardown.
    ASSERT_NE(Gamemanager::instance, nullptr);
    ASSERT_TRUE(engine.LoadSceneNow("Mainmenu"));
    EXPECT_TRUE(read);
    EXPECT_EQ(seen, nullptr);
}

TEST(SingletonsDeathTest, CallingThroughAnEmptyOneIsAProgrammerError) {
    ASSERT_EQ(Gamemanager::instance, nullptr);
    // The call runs in a child process, which must die with this text on its error output. The
    // test process itself carries on.
    EXPECT_DEATH(Gamemanager::instance->Start(), "scene singleton was called through");
}

// The parking level manager's folder sits below the parking-completion component's, so it
// reads the guide lines through the core interface; this is what it sees.
TEST(Singletons, ParkingGuideLinesAreReadThroughTheCoreInterface) {
    Engine engine;
    LogCapture log;
    GameObject* lines[2] = {};
    PlayerParking* parking = nullptr;
    engine.SetBuildList({{"ParkingGamePlay",
                          [&](Engine& e) {
                              lines[0] = &e.CreateObject("PathDraw0");
                              lines[1] = &e.CreateObject("PathDraw1");
                              parking = &e.CreateObject("car").AddComponent<PlayerParking>();
                              // The list is filled while the scene is being built, before the
                              // first step starts the component.
                              parking->PathDraw = {lines[0], lines[1]};
                          },
                          {}},
                         {"Mainmenu", [](Engine&) {}, {}}});
    ASSERT_TRUE(engine.LoadSceneNow("ParkingGamePlay"));
    engine.Step(kFrame);
    ASSERT_EQ(PlayerParkingStatics::Parking, static_cast<ParkingGuideLines*>(parking));
    // With two entries, only indexes 0 and 1 are valid. Index 2 and index -1 both give null
    // instead of reading outside the list, and the miss at 2 is logged with the car's name.
    EXPECT_EQ(PlayerParkingStatics::Parking->GuideLine(1), lines[1]);
    EXPECT_EQ(PlayerParkingStatics::Parking->GuideLine(2), nullptr);
    EXPECT_EQ(PlayerParkingStatics::Parking->GuideLine(-1), nullptr);
    EXPECT_TRUE(log.Contains("PlayerParking on 'car': no PathDraw entry for parking level 2"));
    ASSERT_TRUE(engine.LoadSceneNow("Mainmenu"));
    EXPECT_EQ(PlayerParkingStatics::Parking, nullptr);
}

// The choices survive scene changes; the level counters start from 0 in every level of
// either mode, so a completion credits only what its own level earned.
TEST(SharedState, ChoicesSurviveSceneChangesAndEveryLevelStartsItsCountersAtZero) {
    test::FreshLaunch fresh;
    LogCapture log;  // the bare managers' complaints about their empty lists
    Engine engine;
    engine.SetBuildList(
        {{"GamePlay", [](Engine& e) { e.CreateObject("manager").AddComponent<Gamemanager>(); }, {}},
         {"ParkingGamePlay",
          [](Engine& e) { e.CreateObject("manager").AddComponent<UIScript>(); },
          {}}});
    Garage::CarIndex = 2;
    // GamePlay comes twice to cover replaying the same mode, then ParkingGamePlay covers the
    // change of mode. Both managers must reset the same two Gamemanager counters.
    for (const char* scene : {"GamePlay", "GamePlay", "ParkingGamePlay"}) {
        // Values other than zero are planted before every load, so the zeros below can only come
        // from the new level's start. CarIndex is set once, to 2, and has to last through all
        // three loads.
        Gamemanager::Score = 150;  // what the level before earned
        Gamemanager::BrakeScore = -40;
        ASSERT_TRUE(engine.LoadSceneNow(scene));
        engine.Step(kFrame);
        EXPECT_EQ(Gamemanager::Score, 0) << scene;
        EXPECT_EQ(Gamemanager::BrakeScore, 0) << scene;
        EXPECT_EQ(Garage::CarIndex, 2) << scene;
    }
}

}  // namespace
}  // namespace ds

namespace ds {
namespace {

TEST(EngineSound, EachLevelManagerClosesItsScenesVehicleGatesOnStart) {
    test::FreshLaunch fresh;
    struct Case {
        const char* name;
        void (*addManager)(GameObject&);
    };
    // Each manager gets an engine of its own, so the second round starts with new cars whose gates
    // are open again.
    for (const Case& c : {Case{"Gamemanager", [](GameObject& o) { o.AddComponent<Gamemanager>(); }},
                          Case{"UIScript", [](GameObject& o) { o.AddComponent<UIScript>(); }}}) {
        Engine engine;
        LogCapture quiet;  // no physics here: the cars only carry their gates
        auto& car = engine.CreateObject("PlayerCar").AddComponent<VehicleController>();
        GameObject& spare = engine.CreateObject("SpareCar");
        // The spare car stays inactive throughout, so a manager that looked only at active objects
        // would leave its gate open.
        spare.SetActive(false);
        auto& other = spare.AddComponent<VehicleController>();
        c.addManager(engine.CreateObject(c.name));
        // The gate is open until the first step, which ties its closing to the manager's start and
        // not to its creation.
        EXPECT_TRUE(car.engineSoundGate()) << c.name;
        engine.Step(1.0 / 60);
        EXPECT_FALSE(car.engineSoundGate()) << c.name;
        EXPECT_FALSE(other.engineSoundGate()) << c.name;
    }
}

}  // namespace
}  // namespace ds
