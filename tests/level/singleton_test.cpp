#include <gtest/gtest.h>

#include "core/engine.h"
#include "core/log.h"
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

// Each scene singleton points at the live component from its Start and is cleared when its
// scene goes, so nothing calls into an unloaded scene; statics outlive the scene.
template <class T>
void ExpectSingleton(T*& instance) {
    Engine engine;
    engine.SetBuildList(
        {{"GamePlay", [](Engine& e) { e.CreateObject("manager").AddComponent<T>(); }, {}},
         {"Mainmenu", [](Engine& e) { e.CreateObject("menu"); }, {}}});
    ASSERT_TRUE(engine.LoadSceneNow("GamePlay"));
    EXPECT_EQ(instance, nullptr) << "set when it starts, not before";
    engine.Step(1.0 / 60);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->gameObject().name(), "manager");
    engine.LoadScene("Mainmenu");
    engine.Step(1.0 / 60);
    EXPECT_EQ(instance, nullptr);
}

TEST(Singletons, ClearedWhenTheirSceneIsUnloaded) {
    ExpectSingleton(Gamemanager::instance);
    ExpectSingleton(UIScript::UIs);
    ExpectSingleton(Gameplay::instance);
    ExpectSingleton(PlayerParking::Parking);
    ExpectSingleton(Level::instance);
    ExpectSingleton(Level1::instance);
    ExpectSingleton(Mainmanu::instance);
    ExpectSingleton(Garage::instance);
}

TEST(SharedState, LevelCountersAndChoicesSurviveSceneChanges) {
    Engine engine;
    engine.SetBuildList({{"GamePlay",
                          [](Engine& e) { e.CreateObject("manager").AddComponent<Gamemanager>(); },
                          {}}});
    Gamemanager::Score = 150;
    Gamemanager::BrakeScore = -40;
    Garage::CarIndex = 2;
    ASSERT_TRUE(engine.LoadSceneNow("GamePlay"));
    engine.Step(1.0 / 60);
    engine.LoadScene("GamePlay");
    engine.Step(1.0 / 60);
    EXPECT_EQ(Gamemanager::Score, 150);
    EXPECT_EQ(Gamemanager::BrakeScore, -40);
    EXPECT_EQ(Garage::CarIndex, 2);
    Gamemanager::Score = Gamemanager::BrakeScore = Garage::CarIndex = 0;
}

}  // namespace
}  // namespace ds

namespace ds {
namespace {

TEST(EngineSound, EachLevelManagerClosesItsScenesVehicleGatesOnStart) {
    struct Case {
        const char* name;
        void (*addManager)(GameObject&);
    };
    for (const Case& c : {Case{"Gamemanager", [](GameObject& o) { o.AddComponent<Gamemanager>(); }},
                          Case{"UIScript", [](GameObject& o) { o.AddComponent<UIScript>(); }}}) {
        Engine engine;
        LogCapture quiet;  // no physics here: the cars only carry their gates
        auto& car = engine.CreateObject("PlayerCar").AddComponent<VehicleController>();
        GameObject& spare = engine.CreateObject("SpareCar");
        spare.SetActive(false);
        auto& other = spare.AddComponent<VehicleController>();
        c.addManager(engine.CreateObject(c.name));
        EXPECT_TRUE(car.engineSoundGate()) << c.name;
        engine.Step(1.0 / 60);
        EXPECT_FALSE(car.engineSoundGate()) << c.name;
        EXPECT_FALSE(other.engineSoundGate()) << c.name;
    }
    Gamemanager::enginsound = UIScript::enginsound = false;
}

}  // namespace
}  // namespace ds
