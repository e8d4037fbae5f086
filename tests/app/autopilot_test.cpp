// The autopilot across a level restart: the same scene loaded again must be driven afresh.
#include <gtest/gtest.h>

#include "app/autopilot.h"
#include "core/engine.h"
#include "core/log.h"
#include "level/route.h"
#include "platform/physics/physics.h"
#include "platform/physics/vehicle.h"

namespace ds::app {
namespace {

void BuildStraight(Engine& e) {
    GameObject& ground = e.CreateObject("Ground");
    ground.transform().SetPosition({0, -0.5f, 0});
    ground.AddComponent<BoxCollider>().size = {200, 1, 400};
    GameObject& car = e.CreateObject("Car");
    car.transform().SetPosition({0, 1, 0});
    car.AddComponent<Rigidbody>().mass = 1200;
    car.AddComponent<VehicleController>();
    e.CreateObject("playerbtn");  // the driving controls are up
    e.CreateObject("Route").AddComponent<LevelRoute>().steps = {
        RouteStep{{0, 0, 20}}, RouteStep{{0, 0, 60}}, RouteStep{{0, 0, 120}}};
}

// A restart loads the same scene again: the autopilot must forget the freed route and car (it
// once kept them while the scene's name stayed the same, a use-after-free the soak found).
TEST(Autopilot, DrivesTheLevelAgainAfterItRestarts) {
    LogCapture quiet;
    Engine e;
    e.AddSystem<PhysicsWorld>();
    e.SetBuildList({SceneDef{"Level", BuildStraight, {}}});
    e.AddSystem<Autopilot>(e, Autopilot::Style::Careful);
    ASSERT_TRUE(e.LoadSceneNow("Level"));
    for (int i = 0; i < 180; ++i) e.Step(1.0 / 60);
    ASSERT_GT(e.Find("Car")->transform().position().z, 2) << "it drives the first time";
    e.LoadScene("Level");  // the restart button: the same scene again
    for (int i = 0; i < 180; ++i) e.Step(1.0 / 60);
    GameObject* car = e.Find("Car");
    ASSERT_NE(car, nullptr);
    EXPECT_GT(car->transform().position().z, 2) << "it drives the restarted level's car";
}

}  // namespace
}  // namespace ds::app
