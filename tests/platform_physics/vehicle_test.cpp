// The raycast vehicle: presets, speed, brakes, gears, turning, controls and the sound gate.
#include <gtest/gtest.h>

#include <cmath>

#include "core/events.h"
#include "core/log.h"
#include "core/object.h"
#include "platform/physics/camera.h"
#include "platform/physics/vehicle.h"
#include "world.h"

namespace ds::test {
namespace {

// Shared scene for the tests below: a flat road, and a car that Car() builds, drops and lets
// settle before a test touches it. Tests then write throttle, brake, steer or handbrake straight
// onto the controller, step the engine with Frames or Seconds, and read back speed, position and
// tilt. car, vc and rb are null until Car() has run, so TimeTo, Yaw and Upright must come after
// it. The car spawns unrotated and drives toward +z, so a change in z is distance driven and x is
// sideways drift.
struct Road : PhysicsFixture {
    GameObject& ground = Box("Ground", {0, -0.5f, 0}, {2000, 1, 2000});
    GameObject* car = nullptr;
    VehicleController* vc = nullptr;
    Rigidbody* rb = nullptr;

    // Replaces car, vc and rb, so the helpers follow the car built last. The body and collider are
    // added before the controller, which logs an error when it finds no Rigidbody.
    VehicleController& Car(int preset, Vec3 at = {0, 0.6f, 0}) {
        car = &engine.CreateObject("PlayerCar");
        car->transform().SetPosition(at);
        rb = &car->AddComponent<Rigidbody>();
        const VehicleDef d = VehicleDef::Preset(preset);
        auto& col = car->AddComponent<BoxCollider>();
        col.size = d.chassisSize;
        // Puts the underside of the box 0.55 m above the car's origin whatever the chassis height:
        // a 1 m tall chassis is centred at 1.05, and half of it reaches down to 0.55. That leaves
        // room below for the wheels.
        col.center = {0, 0.55f + d.chassisSize.y * 0.5f, 0};
        vc = &car->AddComponent<VehicleController>(d);
        // Cuts the car off from the player's controls, so the inputs a test writes are the ones
        // that count. Tests about player input switch it back on.
        vc->playerControlled = false;
        Seconds(1.0);  // settle on the suspension
        return *vc;
    }
    /// Game seconds of full throttle until the car reaches `kmh` (or `limit` seconds).
    double TimeTo(float kmh, double limit = 20) {
        // The throttle stays at 1 after the return; a caller that wants to coast, brake or hold a
        // speed must reset it.
        vc->throttleInput = 1;
        double t = 0;
        while (vc->speed() < kmh && t < limit) {
            Frames(1);
            t += kFrame;
        }
        // On a timeout this is about `limit`, not an error value, so callers compare it with a
        // bound below or equal to the limit. A car already at `kmh` gives 0.
        return t;
    }
    // Degrees that wrap at a full turn; differences need unwrapping, as the turning test does.
    float Yaw() const { return car->transform().eulerAngles().y; }
    // 1 when level and 0 when on its side; the 0.98 used below allows about 11 degrees of lean.
    float Upright() const { return Dot(car->transform().up(), Vec3::Up()); }
};

class Presets : public ::testing::TestWithParam<int> {};

TEST_P(Presets, ReachEightyOnAStraightInAFewSeconds) {
    Road r;
    VehicleController& v = r.Car(GetParam());
    EXPECT_EQ(v.wheelsOnGround(), 4);
    const double t = r.TimeTo(80);
    // 80 km/h is 22.2 m/s, so the two bounds allow an average of about 2.5 to 11 m/s^2. A car that
    // never gets there returns about 20 and fails the upper one.
    EXPECT_GE(t, 2.0);
    EXPECT_LE(t, 9.0);
    EXPECT_GT(r.Upright(), 0.98f);
    // Speed is the body's velocity in km/h.
    EXPECT_NEAR(v.speed(), r.rb->velocity().Length() * 3.6f, 0.8f);
    EXPECT_GT(v.forwardSpeed(), 79.0f);
}

TEST_P(Presets, BrakeFirmlyToAStop) {
    Road r;
    VehicleController& v = r.Car(GetParam());
    r.TimeTo(80);
    const float z0 = r.car->transform().position().z;
    v.throttleInput = 0;
    v.brakeInput = 1;
    r.Seconds(5);
    // The tighter of the two limits: losing 22.2 m/s in 5 s takes about 4.4 m/s^2, which at a
    // constant rate would use some 56 m.
    EXPECT_LT(v.speed(), 0.5f);
    // 80 km/h stops within 60 m (about 4 m/s^2 or firmer).
    EXPECT_LT(r.car->transform().position().z - z0, 60.0f);
    EXPECT_GT(r.Upright(), 0.98f);
}

INSTANTIATE_TEST_SUITE_P(Vehicle, Presets, ::testing::Values(0, 1, 2, 3),
                         [](const auto& info) { return "preset" + std::to_string(info.param); });

TEST(Vehicle, RebuildAppliesAChangedDef) {
    Road r;
    VehicleController& v = r.Car(0);
    // The edit alone must not reach the running car, so it still has to pass 30 km/h below.
    v.def.engineForce = 0;  // waits for Rebuild
    const double t = r.TimeTo(30, 10);
    EXPECT_LT(t, 10);
    // Stop first and then release the brake: leftover speed would fail the last speed check, and a
    // held brake would pass it even with the old engine force.
    v.throttleInput = 0;
    v.brakeInput = 1;
    r.Seconds(3);
    v.brakeInput = 0;
    v.Rebuild();
    v.throttleInput = 1;
    r.Seconds(3);
    EXPECT_LT(v.speed(), 0.5f);
    EXPECT_EQ(r.rb->mass, VehicleDef::Preset(0).mass);
}

TEST(Vehicle, PresetsDifferInMassPowerAndSize) {
    // Compares neighbours 0-1, 1-2 and 2-3. Mass and engine force must strictly rise, while two
    // presets may share a length. An empty Problem() means the definition is usable.
    for (int i = 0; i < 3; ++i) {
        const VehicleDef a = VehicleDef::Preset(i), b = VehicleDef::Preset(i + 1);
        EXPECT_LT(a.mass, b.mass);
        EXPECT_LT(a.engineForce, b.engineForce);
        EXPECT_LE(a.chassisSize.z, b.chassisSize.z);
        EXPECT_EQ(a.Problem(), "");
    }
}

TEST(Vehicle, ReverseGearDrivesBackwards) {
    Road r;
    VehicleController& v = r.Car(0);
    std::vector<std::string> gears;
    // Subscribed after the car has settled, so the list holds only what follows. The exact
    // comparison at the end also fails if the gear is announced again while driving.
    auto sub = r.engine.events().Subscribe([&](const Event& e) {
        if (e.type == EventType::Vehicle) gears.push_back(e.Str("gear"));
    });
    v.SetGear(VehicleController::Gear::Reverse);
    // The pedal stays positive in reverse; the gear decides the direction.
    v.throttleInput = 1;
    r.Seconds(3);
    EXPECT_LT(v.forwardSpeed(), -10.0f);
    EXPECT_GE(v.forwardSpeed(), -31.0f);  // reverse top speed 30 km/h
    EXPECT_NEAR(v.speed(), -v.forwardSpeed(), 0.5f);
    EXPECT_LT(r.car->transform().position().z, -3.0f);
    EXPECT_EQ(gears, std::vector<std::string>{"reverse"});
}

TEST(Vehicle, NinetyDegreeTurnAtTwentyFitsBetweenLanes) {
    Road r;
    VehicleController& v = r.Car(0);
    r.TimeTo(20);
    v.throttleInput = 0;
    const Vec3 start = r.car->transform().position();
    const float yaw0 = r.Yaw();
    // Hold about 20 km/h with full right lock until the car has turned a quarter.
    double t = 0;
    float turned = 0;
    while (turned < 90 && t < 10) {
        v.steerInput = 1;
        // Simple on-off speed hold: 60% throttle below 20 km/h, none above.
        v.throttleInput = v.speed() < 20 ? 0.6f : 0;
        r.Frames(1);
        t += kFrame;
        // Adding 360 before the modulo handles the wrap: from 350 to 10 degrees gives 20.
        turned = std::fmod(r.Yaw() - yaw0 + 360.0f, 360.0f);
        // A slight swing to the left reads as 359 and would end the loop at once; here it becomes
        // -1.
        if (turned > 270) turned -= 360;
    }
    // The loop also ends after 10 s, and the distances below mean nothing without a finished
    // quarter turn, hence the assert.
    ASSERT_GE(turned, 90.0f);
    const Vec3 d = r.car->transform().position() - start;
    // Into the crossing road: forward and sideways travel both within two 3.5 m lanes.
    EXPECT_GT(d.x, 2.0f);  // turned right
    EXPECT_LT(d.x, 7.0f);
    EXPECT_LT(d.z, 7.0f);
    EXPECT_GT(v.speed(), 12.0f);
    EXPECT_GT(r.Upright(), 0.97f);
}

TEST(Vehicle, CoastsToAStopUnderDragFive) {
    Road r;
    VehicleController& v = r.Car(0);
    r.TimeTo(50);
    v.throttleInput = 0;
    r.rb->drag = 5;
    r.Seconds(0.5);
    EXPECT_GT(v.speed(), 1.0f);  // still rolling: visibly slowing, not a wall
    r.Seconds(2.5);
    EXPECT_LT(v.speed(), 1.0f);
}

TEST(Vehicle, HandbrakeAloneStopsTheCarStraight) {
    Road r;
    VehicleController& v = r.Car(0);
    r.TimeTo(40);
    v.throttleInput = 0;
    v.handbrakeInput = true;
    r.Seconds(3);
    EXPECT_LT(v.speed(), 1.0f);
    // The car started at x = 0, so this is how far it slid sideways.
    EXPECT_LT(std::fabs(r.car->transform().position().x), 0.5f);
    EXPECT_GT(r.Upright(), 0.98f);
}

TEST(Vehicle, WheelsKeepTheRoadInsideATriggerZone) {
    Road r;
    // Spans z 10 to 20 and reaches through the road surface, so the wheels' rays start and end
    // inside it. The window below stays 2 m clear of both ends.
    r.Box("Zone", {0, 1, 15}, {8, 3, 10}, true);
    VehicleController& v = r.Car(0);
    int inside = 0;
    v.throttleInput = 0.5f;
    for (int i = 0; i < 240; ++i) {
        r.Frames(1);
        const float z = r.car->transform().position().z;
        if (z > 12 && z < 18) {
            ++inside;
            EXPECT_EQ(v.wheelsOnGround(), 4) << "z " << z;
        }
    }
    // Guards against an empty pass: a car that never got into the window would have checked
    // nothing.
    EXPECT_GT(inside, 0);
}

TEST(Vehicle, ZoneTurnedSolidBlocksTheCar) {
    Road r;
    GameObject& zone = r.Box("Arrow", {0, 1, 20}, {8, 3, 2}, true);
    zone.SetTag("Arrowcollid");
    VehicleController& v = r.Car(0);
    auto& log = r.car->AddComponent<TriggerLog>();
    // Runs during the car's own trigger event, so the zone turns solid while the car is just
    // touching it.
    log.onEnter = [&](const TriggerInfo& i) {
        if (i.CompareTag("Arrowcollid")) i.other->GetComponent<BoxCollider>()->SetTrigger(false);
    };
    // The limit is short because the blocked car may never reach 30. Throttle stays on, so the car
    // keeps pushing for the 4 s that follow.
    r.TimeTo(30, 4);
    r.Seconds(4);
    EXPECT_EQ(log.Count("Enter:Arrow"), 1);
    EXPECT_LT(r.car->transform().position().z, 20.0f);
    EXPECT_LT(v.speed(), 30.0f);
}

// There is no throttle field: under every scheme the expected value is 1 with gas pressed and 0
// without.
struct SchemeCase {
    int scheme;
    PlayerInput in;
    float steer;
};

TEST(Vehicle, EachControlSchemeMapsThePlayersInput) {
    // Each scheme must read its own control and ignore the others: tilt 0.4 gives 0.6 (times 1.5)
    // although the right button is down. Wheel angle 135 gives 0.5, and out-of-range values such
    // as tilt -2 are held at -1. Left and right together cancel out.
    const SchemeCase cases[] = {
        {MobileControls::kTouchButtons, {.gas = true, .right = true}, 1},
        {MobileControls::kTouchButtons, {.left = true, .right = true}, 0},
        {MobileControls::kTouchButtons, {.left = true, .tilt = 1}, -1},
        {MobileControls::kTilt, {.right = true, .tilt = 0.4f}, 0.6f},
        {MobileControls::kTilt, {.tilt = -2}, -1},
        {MobileControls::kSteeringWheel, {.wheelAngle = 135}, 0.5f},
        {MobileControls::kSteeringWheel, {.left = true, .wheelAngle = -400}, -1},
    };
    for (const SchemeCase& c : cases) {
        const VehicleInput v = MobileControls::Map(c.in, c.scheme);
        EXPECT_NEAR(v.steer, c.steer, 1e-5) << "scheme " << c.scheme;
        EXPECT_EQ(v.throttle, c.in.gas ? 1.0f : 0.0f);
    }
    Engine e;
    LogCapture log;
    MobileControls::SetScheme(e, 2);
    // A scheme that does not exist is logged and leaves the previous choice, 2, in place.
    MobileControls::SetScheme(e, 5);
    EXPECT_EQ(MobileControls::Of(e).controlScheme, 2);
    EXPECT_TRUE(log.Contains("control scheme 5 does not exist"));
}

TEST(Vehicle, PlayerInputDrivesThePlayersCar) {
    Road r;
    VehicleController& v = r.Car(0);
    v.playerControlled = true;
    EXPECT_EQ(VehicleController::player(r.engine), &v);
    MobileControls::Of(r.engine).input = {.gas = true};
    r.Seconds(2);
    EXPECT_GT(v.speed(), 15.0f);
}

// Two games in one process (tests, tools) each have their own controls: the scheme and the
// player's input of one are not the other's.
TEST(Vehicle, EachEngineHasItsOwnControls) {
    Road a, b;
    VehicleController& driven = a.Car(0);
    VehicleController& parked = b.Car(0);
    // Both cars listen to a player, so only the separation of the engines can keep the second one
    // still.
    driven.playerControlled = parked.playerControlled = true;
    MobileControls::Of(a.engine).input = {.gas = true};
    MobileControls::SetScheme(a.engine, MobileControls::kTilt);
    a.Seconds(2);
    b.Seconds(2);
    EXPECT_GT(driven.speed(), 15.0f);
    EXPECT_LT(parked.speed(), 1.0f);
    EXPECT_EQ(MobileControls::Of(b.engine).controlScheme, MobileControls::kTouchButtons);
    EXPECT_FALSE(MobileControls::Of(b.engine).input.gas);
}

TEST(Vehicle, DashboardButtonsSelectGears) {
    Road r;
    VehicleController& v = r.Car(0);
    v.playerControlled = true;
    GameObject& ui = r.engine.CreateObject("ReverseBtn");
    // No vehicle is assigned, so the button acts on the player's car.
    auto& btn = ui.AddComponent<DashboardButton>();
    btn.gearDirection = 2;
    // Calling by name must do the same as calling ChangeGear directly. Direction 2 is reverse and
    // 0 is forward; 1 is logged and leaves the gear alone.
    EXPECT_TRUE(btn.CallOperation("ChangeGear"));
    EXPECT_EQ(v.gear(), VehicleController::Gear::Reverse);
    btn.gearDirection = 0;
    btn.ChangeGear();
    EXPECT_EQ(v.gear(), VehicleController::Gear::Forward);
    LogCapture log;
    btn.gearDirection = 1;
    btn.ChangeGear();
    EXPECT_EQ(v.gear(), VehicleController::Gear::Forward);
    EXPECT_TRUE(log.Contains("gear direction 1"));
}

TEST(Vehicle, AClosedEngineSoundGateMakesNoEngineSound) {
    Road r;
    std::vector<std::string> actions;
    auto sub = r.engine.events().Subscribe([&](const Event& e) {
        if (e.type == EventType::Audio && e.Str("clip") == "engine")
            actions.push_back(e.Str("action"));
    });
    GameObject& other = r.engine.CreateObject("Parked");
    other.SetActive(false);
    auto& parked = other.AddComponent<VehicleController>();
    VehicleController::SetEngineSoundGates(r.engine, false);  // what a level manager does
    EXPECT_FALSE(parked.engineSoundGate()) << "inactive vehicles are gated too";
    VehicleController& v = r.Car(0);  // made after the call: its gate is open, it plays
    v.SetEngineSoundGate(false);
    // Drops whatever was recorded while the car settled with its gate open.
    actions.clear();
    r.Frames(10);
    EXPECT_FALSE(v.engineSoundPlaying());
    EXPECT_TRUE(actions.empty());
    v.SetEngineSoundGate(true);
    r.Frames(3);
    EXPECT_TRUE(v.engineSoundPlaying());
    v.SetEngineSoundGate(false);
    EXPECT_FALSE(v.engineSoundPlaying()) << "closing the gate stops the sound at once";
    r.Frames(3);
    // One entry per change: neither the frames with the gate open nor those after closing may
    // repeat an action.
    EXPECT_EQ(actions, (std::vector<std::string>{"play", "stop"}));
}

TEST(Vehicle, NonsensicalPresetIsLoggedByNameAndReplaced) {
    LogCapture log;
    Road r;
    GameObject& car = r.engine.CreateObject("Bus");
    car.transform().SetPosition({0, 0.6f, 0});
    car.AddComponent<Rigidbody>();
    // Starts from preset 1, which is heavier than preset 0, so the mass check shows that the
    // fallback is preset 0.
    VehicleDef bad = VehicleDef::Preset(1);
    bad.mass = -5;
    auto& v = car.AddComponent<VehicleController>(bad);
    v.playerControlled = false;
    EXPECT_TRUE(log.Contains("VehicleController on 'Bus': mass -5 kg must be above 0"));
    EXPECT_EQ(v.def.mass, VehicleDef::Preset(0).mass);
    r.Seconds(1);
    EXPECT_EQ(v.wheelsOnGround(), 4);  // a chassis was added and it stands on its wheels

    GameObject& other = r.engine.CreateObject("Truck");
    other.AddComponent<Rigidbody>();
    auto& w = other.AddComponent<VehicleController>();
    (void)w;
    GameObject& third = r.engine.CreateObject("Ghost");
    // Clears the earlier messages so the next check sees only what the object without a body logs.
    log.Clear();
    auto& noBody = third.AddComponent<VehicleController>();
    noBody.playerControlled = false;
    EXPECT_TRUE(log.Contains("VehicleController on 'Ghost' needs a Rigidbody"));
    // The controller that has no body must also get through ordinary frames.
    r.Frames(2);
}

TEST(Vehicle, OutOfRangeVehicleIndexFallsBackToVehicleZero) {
    LogCapture log;
    Road r;
    GameObject& car = r.engine.CreateObject("Car9");
    car.AddComponent<Rigidbody>();
    auto& v = car.AddComponent<VehicleController>();
    EXPECT_EQ(v.def.mass, VehicleDef::Preset(0).mass);
    (void)v;
    GameObject& car2 = r.engine.CreateObject("Car7");
    // The index has to be set before the controller starts, so the object stays inactive until
    // then; activating it brings the message.
    car2.SetActive(false);
    car2.AddComponent<Rigidbody>();
    auto& v7 = car2.AddComponent<VehicleController>();
    v7.vehicleIndex = 7;
    car2.SetActive(true);
    EXPECT_TRUE(log.Contains("VehicleController on 'Car7': vehicle 7 does not exist"));
}

TEST(Vehicle, DashboardButtonWhoseVehicleWasDestroyedChangesNothing) {
    Road r;
    VehicleController& player = r.Car(0);
    player.playerControlled = true;
    GameObject& other = r.engine.CreateObject("OtherCar");
    auto& btn = r.engine.CreateObject("ReverseBtn").AddComponent<DashboardButton>();
    btn.vehicle = &other.AddComponent<VehicleController>(VehicleDef::Preset(1));
    btn.gearDirection = 2;
    r.engine.Destroy(&other);
    // Lets a frame pass so the button is used after the destruction has gone through.
    r.Frames(1);
    LogCapture log;
    // True because the operation exists and ran, even though no gear changed.
    EXPECT_TRUE(btn.CallOperation("ChangeGear"));
    EXPECT_TRUE(log.Contains("DashboardButton on 'ReverseBtn': its vehicle was destroyed"));
    EXPECT_EQ(player.gear(), VehicleController::Gear::Forward) << "not handed to the player";
}

TEST(Vehicle, ChaseRigWhoseTargetWasDestroyedStaysWhereItIs) {
    Road r;
    // Gives the rig a tempting substitute: the player's car sits near the origin, about 50 m from
    // the lead, so a jump to it would be obvious.
    r.Car(0).playerControlled = true;
    GameObject& lead = r.engine.CreateObject("Lead");
    lead.transform().SetPosition({0, 0, 50});
    GameObject& rig = ChaseCamera::BuildRig(r.engine, "rcccam", &lead);
    r.Seconds(2);
    const Vec3 at = rig.transform().position();
    // Shows the rig had really followed the lead, so staying put afterwards means something.
    EXPECT_GT(at.z, 40.0f);
    r.engine.Destroy(&lead);
    r.Seconds(1);
    EXPECT_EQ(rig.GetComponent<ChaseCamera>()->target.get(), nullptr);
    EXPECT_EQ(rig.transform().position(), at) << "it does not jump to the player's car";
}

TEST(Vehicle, ChaseRigCarriesTheDrivingCameraOnChildZeroOfChildZero) {
    Road r;
    r.Car(0);
    GameObject& rig = ChaseCamera::BuildRig(r.engine, "rcccam", r.car);
    Camera* cam = rig.GetComponent<ChaseCamera>()->drivingCamera();
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(&cam->gameObject(), rig.GetChild(0)->GetChild(0));
    EXPECT_EQ(Camera::main(r.engine), cam);
    r.Seconds(2);
    const Vec3 behind = r.car->transform().position() - r.car->transform().forward() * 6.0f;
    // The resting place is 6 m behind the car and 2.2 m above it; 2 s gives the rig time to get
    // there.
    EXPECT_LT(Distance(rig.transform().position(), behind + Vec3{0, 2.2f, 0}), 0.5f);
    const Vec3 v = cam->WorldToViewportPoint(r.car->transform().position());
    // Viewport x runs from 0 to 1, so 0.5 is the middle of the picture; z is the distance in front
    // of the camera.
    EXPECT_NEAR(v.x, 0.5f, 0.05f);
    EXPECT_GT(v.z, 5.0f);
}

}  // namespace
}  // namespace ds::test
