// The autopilot across a level restart (the same scene loaded again must be driven afresh), and
// on a route that runs far out.
#include <gtest/gtest.h>

#include <cmath>

#include "../support/ui_rect.h"
#include "app/autopilot.h"
#include "core/engine.h"
#include "core/log.h"
#include "level/route.h"
#include "platform/physics/physics.h"
#include "platform/physics/vehicle.h"
#include "platform/widgets/rect.h"
#include "platform/widgets/ui.h"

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

// A button under a panel is no button to the autopilot's hand: it waits until the panel goes,
// and never leaves a refused press in the trace.
TEST(Autopilot, PressesAButtonOnlyWhenNothingCoversIt) {
    LogCapture quiet;
    Engine e;
    GameObject& canvas = e.CreateObject("Canvas");
    test::FillParent(canvas);
    GameObject& engineBtn = e.CreateObject("EngineBtn", &canvas);
    engineBtn.AddComponent<RectTransform>();
    engineBtn.AddComponent<Button>();
    GameObject& dialog = e.CreateObject("Dialog", &canvas);
    test::FillParent(dialog);
    dialog.AddComponent<Image>();
    int refused = 0, pressed = 0;
    Subscription sub = e.events().Subscribe([&](const Event& ev) {
        refused += ev.type == EventType::Press;
        pressed += ev.type == EventType::Button && ev.Find("pressed");
    });
    e.AddSystem<Autopilot>(e, Autopilot::Style::Careful);
    for (int i = 0; i < 120; ++i) e.Step(1.0 / 60);
    EXPECT_EQ(pressed, 0) << "the panel covers the button";
    EXPECT_EQ(refused, 0);
    dialog.SetActive(false);
    for (int i = 0; i < 10; ++i) e.Step(1.0 / 60);
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(refused, 0);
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

// The straight level with a stop zone at 40 m, its route's last point `far` metres out.
SceneDef StraightToFar(float far) {
    return SceneDef{"Level", [far](Engine& e) {
                        BuildStraight(e);
                        GameObject* route = e.Find("Route");
                        route->GetComponent<LevelRoute>()->steps.back().point = {0, 0, far};
                        GameObject& zone = e.CreateObject("StopLine", route);
                        zone.SetTag("stoplz");
                        zone.transform().SetPosition({0, 0, 40});
                        auto& box = zone.AddComponent<BoxCollider>();
                        box.size = {8, 4, 4};
                        box.SetTrigger(true);
                    }};
}

// Working out where the route meets a zone once stepped a float by 0.5 m, which stops moving
// at 8.4e6 m: with a route point farther out, the frame never ended.
TEST(Autopilot, StopsInAZoneOnARouteThatRunsFarOut) {
    for (const float far : {2e7f, 3e38f}) {
        SCOPED_TRACE(far);
        LogCapture quiet;
        Engine e;
        e.AddSystem<PhysicsWorld>();
        e.SetBuildList({StraightToFar(far)});
        e.AddSystem<Autopilot>(e, Autopilot::Style::Careful);
        ASSERT_TRUE(e.LoadSceneNow("Level"));
        auto* car = e.Find("Car")->GetComponent<VehicleController>();
        int restingInZone = 0;  // frames at rest inside the stop zone
        for (int i = 0; i < 20 * 60; ++i) {
            e.Step(1.0 / 60);
            const float z = car->transform().position().z;
            if (z > 38 && z < 42 && std::abs(car->forwardSpeed()) < 0.5f) ++restingInZone;
        }
        EXPECT_GT(restingInZone, 4 * 60) << "it waits in the zone as a careful driver does";
        EXPECT_GT(car->transform().position().z, 60) << "and drives on";
    }
}

// A stop zone destroyed while the car waits in it is forgotten; a zone made next, which may
// take the freed zone's address, is a zone of its own: the car stops in it too.
TEST(Autopilot, AZoneDestroyedWhileTheCarWaitsInItIsNotTakenForTheNextZone) {
    LogCapture quiet;
    Engine e;
    e.AddSystem<PhysicsWorld>();
    e.SetBuildList({StraightToFar(120)});
    e.AddSystem<Autopilot>(e, Autopilot::Style::Careful);
    ASSERT_TRUE(e.LoadSceneNow("Level"));
    auto* car = e.Find("Car")->GetComponent<VehicleController>();
    auto atRestBetween = [&](float from, float to) {
        const float z = car->transform().position().z;
        return z > from && z < to && std::abs(car->forwardSpeed()) < 0.5f;
    };
    int frames = 0;
    for (int rest = 0; rest < 60 && frames < 20 * 60; ++frames) {
        e.Step(1.0 / 60);
        rest = atRestBetween(38, 42) ? rest + 1 : 0;
    }
    ASSERT_LT(frames, 20 * 60) << "it waits in the first zone";
    e.Destroy(e.Find("StopLine"));
    e.Step(1.0 / 60);
    GameObject& next = e.CreateObject("NextStopLine", e.Find("Route"));
    next.SetTag("stoplz");
    next.transform().SetPosition({0, 0, 80});
    auto& box = next.AddComponent<BoxCollider>();
    box.size = {8, 4, 4};
    box.SetTrigger(true);
    int restingInNext = 0;
    for (int i = 0; i < 25 * 60; ++i) {
        e.Step(1.0 / 60);
        restingInNext += atRestBetween(78, 82);
    }
    EXPECT_GT(restingInNext, 4 * 60) << "it waits in the new zone as in any other";
    EXPECT_GT(car->transform().position().z, 90) << "and drives on";
}

}  // namespace
}  // namespace ds::app
