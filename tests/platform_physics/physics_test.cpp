// Trigger zones, drag, ray casts and bad collider data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/log.h"
#include "core/object.h"
#include "platform/physics/physics.h"
#include "platform/physics/physics_impl.h"  // Bullet's own objects, to see they are kept
#include "world.h"

namespace ds::test {
namespace {

// A 4 m zone at the origin and a 1 m body sliding through it along +x at 10 m/s.
struct ZoneScene : PhysicsFixture {
    // Members are initialised in this order, and the logs and `rb` below need the objects, so the
    // zone and the car have to stay first. Box takes position, size, a trigger flag and a mass;
    // with no mass given, the zone has no body and stays put.
    GameObject& zone = Box("StopLine", {0, 0, 0}, {4, 2, 4}, true);
    GameObject& car = Box("Car", {-6, 0, 0}, {1, 1, 1}, false, 100);
    TriggerLog& zoneLog = zone.AddComponent<TriggerLog>();
    TriggerLog& carLog = car.AddComponent<TriggerLog>();
    Rigidbody& rb = *car.GetComponent<Rigidbody>();
    ZoneScene() {
        zone.SetTag("stoplz");
        car.SetTag("Player");
        rb.useGravity = false;
        // The car's front face starts at x = -5.5 and meets the zone at -2 after 0.35 s; its back
        // face leaves at 2 after 0.85 s. Running for 1.5 s therefore covers the whole passage.
        rb.SetVelocity({10, 0, 0});
    }
};

// One row says what is done to the scene at the moment of entry and what each side should have
// heard by the end. A null `onCarEnters` leaves the passage undisturbed.
struct TriggerCase {
    const char* name;
    std::function<void(ZoneScene&)> onCarEnters;  // run from the car's enter callback
    const char* zoneHears;
    const char* carHears;
};

class TriggerSequence : public ::testing::TestWithParam<TriggerCase> {};

TEST_P(TriggerSequence, EventsFollowTheTable) {
    const TriggerCase& c = GetParam();
    ZoneScene s;
    if (c.onCarEnters) s.carLog.onEnter = [&](const TriggerInfo&) { c.onCarEnters(s); };
    s.Seconds(1.5);
    // Summary folds repeats of the same event in a row into one entry, so the number of stays does
    // not matter here; Count gives the real number.
    EXPECT_EQ(s.zoneLog.Summary(), c.zoneHears);
    EXPECT_EQ(s.carLog.Summary(), c.carHears);
    // The pair must also be forgotten by the world, whether it ended by leaving or by a change
    // made inside the callback.
    EXPECT_EQ(s.physics.overlapCount(), 0);
}

// The last three rows break the contact while the enter is being delivered. The same outcome is
// expected whichever side was changed and whether it was disabled, deactivated or turned solid.
INSTANTIATE_TEST_SUITE_P(
    Physics, TriggerSequence,
    ::testing::Values(
        TriggerCase{"PassThrough", nullptr, "Enter:Car Stay:Car Exit:Car",
                    "Enter:StopLine Stay:StopLine Exit:StopLine"},
        // Both sides still hear the enter that was under way; then nothing, not even a leave.
        TriggerCase{"ZoneDisabledInside",
                    [](ZoneScene& s) { s.zone.GetComponent<BoxCollider>()->SetEnabled(false); },
                    "Enter:Car", "Enter:StopLine"},
        TriggerCase{"CarDeactivatedInside", [](ZoneScene& s) { s.car.SetActive(false); },
                    "Enter:Car", "Enter:StopLine"},
        TriggerCase{"ZoneTurnedSolid",
                    [](ZoneScene& s) { s.zone.GetComponent<BoxCollider>()->SetTrigger(false); },
                    "Enter:Car", "Enter:StopLine"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Physics, TriggerReportsTheOtherCollidersTagAndName) {
    ZoneScene s;
    s.Seconds(1.5);
    ASSERT_FALSE(s.zoneLog.tags.empty());
    EXPECT_EQ(s.zoneLog.tags.front(), "Player");
    EXPECT_EQ(s.carLog.tags.front(), "stoplz");
    // One stay per fixed step while inside: 5 m of travel (4 m zone + 1 m box) at 10 m/s.
    const int stays = s.carLog.Count("Stay:StopLine");
    // 5 m at 10 m/s is 0.5 s, or 25 steps of 0.02 s. The bounds leave room for how the first and
    // last steps fall.
    EXPECT_GE(stays, 23);
    EXPECT_LE(stays, 26);
}

TEST(Physics, ZoneTurnedSolidBlocksTheBody) {
    ZoneScene s;
    s.carLog.onEnter = [&](const TriggerInfo&) {
        s.zone.GetComponent<BoxCollider>()->SetTrigger(false);
    };
    s.Seconds(1.5);
    // The zone's near face is at x = -2, so a car whose centre is still short of it has been held
    // back and not let through.
    EXPECT_LT(s.car.transform().position().x, -2.0f);
}

TEST(Physics, ReenabledZoneReportsAFreshEnter) {
    ZoneScene s;
    auto* col = s.zone.GetComponent<BoxCollider>();
    // The zone switches itself off on the first contact, which ends the overlap without an exit.
    s.carLog.onEnter = [&](const TriggerInfo&) { col->SetEnabled(false); };
    s.Seconds(0.5);  // the car is inside now
    // Cleared before the zone comes back; otherwise the next enter would disable it again.
    s.carLog.onEnter = nullptr;
    col->SetEnabled(true);
    s.Seconds(1.0);
    EXPECT_EQ(s.carLog.Summary(), "Enter:StopLine Stay:StopLine Exit:StopLine");
    // The two enters follow each other directly, so the summary above shows them as one. The count
    // proves that the zone, switched on again around the car, was met as new.
    EXPECT_EQ(s.carLog.Count("Enter:StopLine"), 2);
}

TEST(Physics, ColliderOnAChildReportsToTheBodysObjectToo) {
    PhysicsFixture w;
    GameObject& zone = w.Box("Zone", {0, 0, 0}, {4, 2, 4}, true);
    GameObject& car = w.engine.CreateObject("Car");
    car.transform().SetPosition({-6, 0, 0});
    auto& rb = car.AddComponent<Rigidbody>();
    rb.useGravity = false;
    // A mass of 0 with the car as parent gives a collider without a body of its own; it belongs to
    // the car's body.
    GameObject& bumper = w.Box("Bumper", {-6, 0, 0}, {1, 1, 1}, false, 0, &car);
    auto& carLog = car.AddComponent<TriggerLog>();
    auto& bumperLog = bumper.AddComponent<TriggerLog>();
    auto& zoneLog = zone.AddComponent<TriggerLog>();
    zone.SetTag("stoplz");
    car.SetTag("Player");
    bumper.SetTag("Bumper");
    rb.SetVelocity({10, 0, 0});
    w.Seconds(1.5);
    EXPECT_EQ(carLog.Summary(), "Enter:Zone Stay:Zone Exit:Zone");
    EXPECT_EQ(bumperLog.Summary(), "Enter:Zone Stay:Zone Exit:Zone");
    // The zone is told of the collider's object, not of the body that carries it, so a script that
    // looks for the car by name or tag must start from the bumper.
    EXPECT_EQ(zoneLog.Summary(), "Enter:Bumper Stay:Bumper Exit:Bumper");
    // Tags, like names, are those of the collider's own object.
    EXPECT_EQ(carLog.tags, std::vector<std::string>{"stoplz"});
    EXPECT_EQ(bumperLog.tags, std::vector<std::string>{"stoplz"});
    EXPECT_EQ(zoneLog.tags, std::vector<std::string>{"Bumper"});
}

// Three contacts in one world: a trigger on a moving body against a solid with no body, seen from
// both sides, and a body moved by its transform against a zone.
TEST(Physics, TriggersCarriedByBodiesMeetStaticSolidsAndKinematicBodiesMeetZones) {
    PhysicsFixture w;
    // A pedestrian's solid box, a dynamic car carrying a sensor trigger, and a kinematic
    // barrier arm swung into a zone by its transform.
    GameObject& pedestrian = w.Box("Pedestrian", {0, 0, 0}, {1, 2, 1});
    auto& pedLog = pedestrian.AddComponent<TriggerLog>();
    GameObject& car = w.engine.CreateObject("Car");
    car.transform().SetPosition({-5, 0, 0});
    auto& rb = car.AddComponent<Rigidbody>();
    rb.useGravity = false;
    // The car's one collider is a trigger, so it passes through the pedestrian: at 5 m/s they
    // touch after 0.8 s and part after 1.2 s, well inside the 2.5 s run.
    w.Box("Sensor", {-5, 0, 0}, {1, 1, 1}, true, 0, &car);
    auto& carLog = car.AddComponent<TriggerLog>();
    GameObject& zone = w.Box("Zone", {20, 0, 0}, {2, 2, 2}, true);
    auto& zoneLog = zone.AddComponent<TriggerLog>();
    GameObject& arm = w.Box("Arm", {20, 10, 0}, {1, 1, 1}, false, 1);
    // Set before the first step, so the arm waits at y = 10 and does not begin to fall.
    arm.GetComponent<Rigidbody>()->isKinematic = true;
    rb.SetVelocity({5, 0, 0});
    w.Seconds(0.5);
    arm.transform().SetPosition({20, 0, 0});
    w.Seconds(2.0);
    EXPECT_EQ(carLog.Summary(), "Enter:Pedestrian Stay:Pedestrian Exit:Pedestrian");
    EXPECT_EQ(pedLog.Summary(), "Enter:Sensor Stay:Sensor Exit:Sensor");
    // The arm is left inside the zone, so no exit is expected.
    EXPECT_EQ(zoneLog.Summary(), "Enter:Arm Stay:Arm");
    EXPECT_NEAR(arm.transform().position().y, 0, 1e-5);  // kinematic: only its transform moves it
}

TEST(Physics, SameStepsGiveBitIdenticalWorlds) {
    // Builds a complete world from nothing on each call, so the second run inherits no state from
    // the first.
    auto run = [] {
        PhysicsFixture w;
        w.Box("Ground", {0, -0.5f, 0}, {50, 1, 50});
        std::vector<GameObject*> crates;
        for (int i = 0; i < 6; ++i) {
            // Each crate is shifted a little and given its own speed, so the pile topples. The
            // many contacts make any difference in the order of work show up in the result.
            crates.push_back(
                &w.Box("Crate", {0.3f * i, 1.0f + 1.1f * i, 0.1f * i}, {1, 1, 1}, false, 5));
            crates.back()->GetComponent<Rigidbody>()->SetVelocity({1.0f * i, 0, -0.5f});
        }
        w.Seconds(3);
        std::vector<float> out;
        for (GameObject* c : crates) {
            const Vec3 p = c->transform().position();
            const Quat q = c->transform().rotation();
            out.insert(out.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
        }
        return out;
    };
    // Compared without tolerance, all seven numbers of each crate. Anything that varies between
    // runs, such as an order taken from pointer values, would break this.
    EXPECT_EQ(run(), run());
}

TEST(Physics, BodyCollidersChangeAtRunTime) {
    PhysicsFixture w;
    w.Box("Ground", {0, -0.5f, 0}, {50, 1, 50});
    auto& zoneLog = w.Box("Zone", {0, 1, 0}, {20, 2, 20}, true).AddComponent<TriggerLog>();
    GameObject& cart = w.engine.CreateObject("Cart");
    cart.transform().SetPosition({0, 1, 0});
    auto& rb = cart.AddComponent<Rigidbody>();
    // Neither box has a body of its own; together they form the shape of the cart's body, and
    // switching one changes that shape.
    auto& left = *w.Box("Left", {-1, 1, 0}, {1, 1, 1}, false, 0, &cart).GetComponent<BoxCollider>();
    auto& right =
        *w.Box("Right", {1, 1, 0}, {1, 1, 1}, false, 0, &cart).GetComponent<BoxCollider>();
    w.Seconds(1);
    // Each box is 1 high and the ground's top is at 0, so the cart settles with its centre at 0.5.
    EXPECT_NEAR(cart.transform().position().y, 0.5f, 0.05f);  // resting on both boxes
    rb.SetVelocity({2, 0, 0});
    left.SetEnabled(false);  // the body's shape loses a box between steps
    w.Frames(1);
    // Changing the shape must not cost the body its motion; the slack leaves room for friction on
    // the floor.
    EXPECT_NEAR(rb.velocity().x, 2, 0.3f);
    right.SetTrigger(true);  // its only solid box becomes a sensor: it falls through the floor
    w.Seconds(0.5);
    EXPECT_LT(cart.transform().position().y, 0.0f);
    right.SetTrigger(false);
    left.SetEnabled(true);
    w.Seconds(0.2);
    // Shows that the zone was hearing the boxes at all, without which the missing exit below would
    // prove nothing.
    EXPECT_FALSE(zoneLog.events.empty());
    EXPECT_EQ(zoneLog.Count("Exit:Left"), 0);  // disabled inside: no leave
}

// The boxes overlap from the start, but neither has a body, and a pair with no body on either side
// raises no trigger events.
TEST(Physics, TwoStaticCollidersReportNothing) {
    PhysicsFixture w;
    auto& log = w.Box("Zone", {0, 0, 0}, {4, 2, 4}, true).AddComponent<TriggerLog>();
    w.Box("Wall", {0, 0, 0}, {1, 1, 1});
    w.Seconds(0.5);
    EXPECT_TRUE(log.events.empty());
}

TEST(Physics, MovedZoneFollowsItsTransform) {
    PhysicsFixture w;
    GameObject& zone = w.Box("Zone", {50, 0, 0}, {2, 2, 2}, true);
    GameObject& body = w.Box("Body", {0, 0, 0}, {1, 1, 1}, false, 1);
    body.GetComponent<Rigidbody>()->useGravity = false;
    auto& log = body.AddComponent<TriggerLog>();
    w.Seconds(0.2);
    EXPECT_TRUE(log.events.empty());
    // The zone has no body, so the move reaches the physics world through the transform alone. The
    // body it lands on has not moved and must still hear it.
    zone.transform().SetPosition({0, 0, 0});  // a tween or a designer's teleport
    w.Seconds(0.2);
    EXPECT_EQ(log.Summary(), "Enter:Zone Stay:Zone");
}

// A sensor and a door below a car, placed by the game relative to the car: both go with
// their transforms, and the car keeps rolling.
TEST(Physics, CollidersMovedOnTheirBodyFollowTheirTransforms) {
    PhysicsFixture w;
    GameObject& car = w.engine.CreateObject("Car");
    auto& rb = car.AddComponent<Rigidbody>();
    rb.useGravity = false;
    GameObject& sensor = w.Box("Sensor", {0, 0, 0}, {1, 1, 1}, true, 0, &car);
    GameObject& door = w.Box("Door", {0, 0, 0}, {1, 1, 1}, false, 0, &car);
    auto& zoneLog = w.Box("Zone", {0, 0, 10}, {1, 1, 1}, true).AddComponent<TriggerLog>();
    rb.SetVelocity({1, 0, 0});
    w.Seconds(0.5);
    // After 0.5 s at 1 m/s the car is at x = 0.5, so a local x of -0.5 puts the sensor at world x
    // = 0 and z = 10, inside the zone.
    sensor.transform().SetLocalPosition({-0.5f, 0, 10});
    door.transform().SetLocalPosition({20, 0, 0});
    w.Frames(3);
    EXPECT_EQ(zoneLog.Summary(), "Enter:Sensor Stay:Sensor");
    const float x = car.transform().position().x;
    // The first ray finds the door at its new place, 20 to the side of the car. The second,
    // straight above the car, shows that nothing was left behind where the door used to be.
    auto hit = w.physics.Raycast({x + 20, 10, 0}, {0, -1, 0});
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->object, &door);
    EXPECT_FALSE(w.physics.Raycast({x, 10, 0}, {0, -1, 0}).has_value());
    // The car's collider layout changed while it was rolling, and its speed must come through that
    // untouched.
    EXPECT_NEAR(rb.velocity().x, 1, 1e-3);
}

TEST(Physics, TeleportedBodyKeepsItsVelocity) {
    PhysicsFixture w;
    GameObject& body = w.Box("Body", {0, 0, 0}, {1, 1, 1}, false, 1);
    auto& rb = *body.GetComponent<Rigidbody>();
    rb.useGravity = false;
    rb.SetVelocity({0, 0, 5});
    w.Seconds(0.5);
    // This also sets z back to 0, dropping the 2.5 m already covered, so the z checked below is
    // just the travel after the teleport: 5 m/s * 0.1 s = 0.5.
    body.transform().SetPosition({100, 0, 0});
    w.Frames(6);  // 0.1 s: 5 fixed steps of 0.02 s
    EXPECT_NEAR(body.transform().position().x, 100, 1e-4);
    EXPECT_NEAR(body.transform().position().z, 0.5f, 0.03f);
    EXPECT_NEAR(rb.velocity().z, 5, 1e-3);
}

// ---- drag -----------------------------------------------------------------------------------

class Counter : public Component {
  public:
    DS_COMPONENT(Counter)
    int steps = 0;
    // Counts the steps really taken, so the drag formula below need not assume how many fit into a
    // second.
    void FixedUpdate() override { ++steps; }
};

class DragLaw : public ::testing::TestWithParam<float> {};

TEST_P(DragLaw, VelocityShrinksByOnePlusDragDtEachStep) {
    const float drag = GetParam();
    PhysicsFixture w;
    GameObject& body = w.Box("Body", {0, 0, 0}, {1, 1, 1}, false, 1);
    auto& rb = *body.GetComponent<Rigidbody>();
    auto& steps = body.AddComponent<Counter>();
    rb.useGravity = false;
    rb.drag = drag;
    rb.SetVelocity({10, 0, 0});
    w.Seconds(1.0);
    const double dt = w.engine.clock().fixedDeltaTime;
    // Each step divides the speed by 1 + drag * dt. With drag 5 and dt 0.02 that is 1.1, and after
    // 50 steps 10 / 1.1^50 leaves about 0.085. With drag 0 the divisor is 1 and the speed stays at
    // 10.
    const double expect = 10.0 / std::pow(1.0 + drag * dt, steps.steps);
    // A fixed part of 0.001 plus a thousandth of the expected speed, so that both the nearly
    // stopped and the undamped cases get a sensible margin.
    EXPECT_NEAR(rb.velocity().x, expect, 1e-4 * 10 + 1e-3 * expect) << steps.steps << " steps";
    EXPECT_EQ(steps.steps, 50);
}

INSTANTIATE_TEST_SUITE_P(Physics, DragLaw,
                         ::testing::Values(0.0f, 0.01f, 0.1f, 3.0f, 5.0f, 5.5f, 10.0f),
                         [](const auto& info) {  // drag0_01 for 0.01
                             std::string n = "drag" + fmt::format("{}", info.param);
                             // Googletest does not accept a dot in a test name.
                             std::replace(n.begin(), n.end(), '.', '_');
                             return n;
                         });

// ---- ray casts ------------------------------------------------------------------------------

struct RayScene : PhysicsFixture {
    // Seen from above, the zone's top is at y = 9, the crate's at 5.5 and the ground's at 0. These
    // are the heights in the case table.
    GameObject& ground = Box("Ground", {0, -0.5f, 0}, {100, 1, 100});
    GameObject& crate = Box("Crate", {0, 5, 0}, {2, 1, 2});
    GameObject& zone = Box("Zone", {0, 8, 0}, {4, 2, 4}, true);
    RayScene() {
        ground.SetLayer(8);
        crate.SetLayer(9);
        // The same layer as the crate, so a mask cannot tell the two apart; just the triggers flag
        // decides which one a ray meets first.
        zone.SetLayer(9);
    }
};

struct RayCase {
    const char* name;
    // One bit per layer, as LayerBit makes them; 0 lets the ray meet nothing.
    std::uint32_t mask;
    bool triggers;
    const char* hit;  // "" for none
    float y;
};

class RaycastMask : public ::testing::TestWithParam<RayCase> {};

TEST_P(RaycastMask, HitsTheNearestColliderOnTheMask) {
    const RayCase& c = GetParam();
    RayScene s;
    // Cast a little off the centre of the boxes, so the check on x shows that the point lies on
    // the ray and is not simply the middle of the object.
    auto hit = s.physics.Raycast({0.3f, 20, 0.2f}, {0, -1, 0}, kInfinity, c.mask, c.triggers);
    if (std::string(c.hit).empty()) {
        EXPECT_FALSE(hit.has_value());
        return;
    }
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->object->name(), c.hit);
    EXPECT_NEAR(hit->point.y, c.y, 1e-3);
    // The direction has length 1 and points straight down from y = 20, so the distance is the
    // height lost.
    EXPECT_NEAR(hit->distance, 20 - c.y, 1e-3);
    EXPECT_NEAR(hit->point.x, 0.3f, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Physics, RaycastMask,
                         ::testing::Values(RayCase{"All", kAllLayers, false, "Crate", 5.5f},
                                           RayCase{"GroundOnly", LayerBit(8), false, "Ground", 0},
                                           RayCase{"OtherLayer", LayerBit(10), false, "", 0},
                                           RayCase{"WithTriggers", kAllLayers, true, "Zone", 9},
                                           RayCase{"NoMask", 0, false, "", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Physics, RaycastRespectsDistanceAndFindsChildColliders) {
    PhysicsFixture w;
    GameObject& car = w.engine.CreateObject("Car");
    car.AddComponent<Rigidbody>().useGravity = false;
    GameObject& roof = w.Box("Roof", {0, 2, 0}, {1, 0.2f, 1}, false, 0, &car);
    GameObject& bonnet = w.Box("Bonnet", {0, 1, 3}, {1, 0.2f, 1}, false, 0, &car);
    roof.SetLayer(3);
    bonnet.SetLayer(4);
    auto down = Vec3{0, -1, 0};
    // The layer that counts is that of the child holding the collider. The car above it was given
    // none, and both boxes are found through their own.
    auto r = w.physics.Raycast({0, 10, 3}, down, kInfinity, LayerBit(4));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->object, &bonnet);
    EXPECT_FALSE(w.physics.Raycast({0, 10, 3}, down, kInfinity, LayerBit(3)));
    // The roof's top is at 2.1, which is 7.9 below the start: out of reach at 5, within reach at
    // 9.
    EXPECT_FALSE(w.physics.Raycast({0, 10, 0}, down, 5.0f));
    auto roofHit = w.physics.Raycast({0, 10, 0}, down, 9.0f);
    ASSERT_TRUE(roofHit);
    EXPECT_EQ(roofHit->object, &roof);
    // A direction of length zero points nowhere and gives no hit.
    EXPECT_FALSE(w.physics.Raycast({0, 10, 0}, {0, 0, 0}));
}

// ---- bad input ------------------------------------------------------------------------------

TEST(Physics, DegenerateColliderIsLoggedByNameAndTakesNoPart) {
    // Zero, negative and not-a-number sizes. The last needs its own case because NaN compares
    // false with everything, so a plain "size <= 0" test lets it through.
    for (Vec3 size : {Vec3{0, 1, 1}, Vec3{1, -2, 1}, Vec3{1, 1, NAN}}) {
        LogCapture log;
        PhysicsFixture w;
        GameObject& root = w.engine.CreateObject("Level3");
        // Gives the zone a parent, so the log line can be seen to hold the whole path and not the
        // bare name.
        GameObject& zone = w.Box("BadZone", {0, 0, 0}, size, true, 0, &root);
        auto& zlog = zone.AddComponent<TriggerLog>();
        GameObject& body = w.Box("Body", {0, 0, 0}, {1, 1, 1}, false, 1);
        body.GetComponent<Rigidbody>()->useGravity = false;
        w.Seconds(0.2);
        EXPECT_TRUE(log.Contains("BoxCollider on 'Level3/BadZone'")) << size.x << size.y;
        EXPECT_TRUE(zlog.events.empty());
        // The ray may well hit the good body at the same place; what must not come back is the bad
        // zone.
        EXPECT_FALSE(
            w.physics.Raycast({0, 10, 0}, {0, -1, 0}, kInfinity, kAllLayers, true).has_value() &&
            w.physics.Raycast({0, 10, 0}, {0, -1, 0}, kInfinity, kAllLayers, true)->object ==
                &zone);
    }
}

TEST(Physics, BadMassIsLoggedAndTakenAsOneKilogram) {
    LogCapture log;
    PhysicsFixture w;
    GameObject& body = w.Box("Crate", {0, 5, 0}, {1, 1, 1}, false, 1);
    // Changed after the box was made but before the first step, which is when the value is used.
    body.GetComponent<Rigidbody>()->mass = -3;
    w.Seconds(0.5);
    EXPECT_TRUE(log.Contains("Rigidbody on 'Crate' has mass -3"));
    EXPECT_LT(body.transform().position().y, 4.5f);  // it still falls
}

TEST(Physics, SceneChangeDropsTheOldScenesBodiesWithoutEvents) {
    PhysicsFixture w;
    TriggerLog* survivorLog = nullptr;
    w.engine.SetBuildList({{"A",
                            [&](Engine&) {
                                w.Box("Zone", {0, 0, 0}, {4, 2, 4}, true);
                            },
                            {}},
                           {"B", [](Engine&) {}, {}}});
    ASSERT_TRUE(w.engine.LoadSceneNow("A"));
    // Made after scene A has loaded and marked to outlive it, so the change to B takes the zone
    // away from under a car that stays.
    GameObject& car = w.Box("Car", {0, 0, 0}, {1, 1, 1}, false, 1);
    car.GetComponent<Rigidbody>()->useGravity = false;
    w.engine.DontDestroyOnLoad(&car);
    survivorLog = &car.AddComponent<TriggerLog>();
    w.Seconds(0.2);
    EXPECT_EQ(survivorLog->Summary(), "Enter:Zone Stay:Zone");
    ASSERT_TRUE(w.engine.LoadSceneNow("B"));
    // Emptied once B is in place, so what is read next comes from steps taken in B: neither an
    // exit nor a further stay for the zone that went with A.
    survivorLog->events.clear();
    w.Seconds(0.2);
    EXPECT_TRUE(survivorLog->events.empty());
    // Just the surviving car's collider is left.
    EXPECT_EQ(w.physics.colliderCount(), 1);
}

}  // namespace
}  // namespace ds::test

namespace ds::test {
namespace {

// A box resting on the ground inside a zone; it falls asleep after a while.
struct RestingScene : PhysicsFixture {
    GameObject& ground = Box("Ground", {0, -0.5f, 0}, {40, 1, 40});
    GameObject& zone = Box("Spot", {0, 1, 0}, {4, 2, 4}, true);
    // Its lower face starts exactly on the ground's top at y = 0, and the zone reaches from 0 to
    // 2, so the box is inside from the first step and has nothing to fall.
    GameObject& car = Box("Parked", {0, 0.5f, 0}, {1, 1, 1}, false, 100);
    TriggerLog& carLog = car.AddComponent<TriggerLog>();
    Rigidbody& rb = *car.GetComponent<Rigidbody>();
};

TEST(Physics, ARestingBodySleepsInsideItsZoneWithStayEventsAndNoFalseLeave) {
    RestingScene s;
    s.Seconds(4);
    ASSERT_TRUE(s.rb.IsSleeping());
    const int staysBefore = s.carLog.Count("Stay:Spot");
    s.Seconds(2);
    EXPECT_TRUE(s.rb.IsSleeping());
    // 2 s of steps of 0.02 s are 100 stays. They go on while the body sleeps, so game code that
    // counts stays to time a parked car keeps working.
    EXPECT_EQ(s.carLog.Count("Stay:Spot"), staysBefore + 100) << "one stay per fixed step";
    EXPECT_EQ(s.carLog.Count("Exit:Spot"), 0);

    s.rb.SetVelocity({8, 0, 0});  // woken by a push, it drives out and hears the leave
    // Awake at once, before any step has run.
    EXPECT_FALSE(s.rb.IsSleeping());
    s.Seconds(1.5);
    EXPECT_EQ(s.carLog.Summary(), "Enter:Spot Stay:Spot Exit:Spot");
}

TEST(Physics, AZoneSwitchedOnAroundASleepingBodyHearsItAndATeleportWakesIt) {
    RestingScene s;
    auto* col = s.zone.GetComponent<BoxCollider>();
    col->SetEnabled(false);
    s.Seconds(4);
    ASSERT_TRUE(s.rb.IsSleeping());
    // A disabled zone is not heard, and the body has gone to sleep by the time it is switched on.
    EXPECT_EQ(s.carLog.Count("Enter:Spot"), 0);
    col->SetEnabled(true);
    s.Seconds(0.1);
    // A single enter in 0.1 s: the sleeping body is told once and not again at each step.
    EXPECT_EQ(s.carLog.Count("Enter:Spot"), 1);

    s.car.transform().SetPosition({10, 3, 0});  // lifted out: it falls again
    s.Seconds(0.3);
    EXPECT_EQ(s.carLog.Count("Exit:Spot"), 1);
    // Lower than the 3 it was lifted to, so the teleport woke it and gravity acts again.
    EXPECT_LT(s.car.transform().position().y, 3.0f);
}

}  // namespace
}  // namespace ds::test

// ---- only what changed costs a step ------------------------------------------------------
// Colliders that stay put are never looked at in a step: the world hears of every move.

namespace ds::test {
namespace {

// A still body at the origin and a zone 50 m away, below a level root half way.
struct StillScene : PhysicsFixture {
    // Placed before the zone is made, so the zone at world x = 50 gets a local x of 25. The cases
    // that move or turn the parent rely on that 25.
    GameObject& level = Place(engine.CreateObject("Level"), {25, 0, 0});
    GameObject& zone = Box("Zone", {50, 0, 0}, {2, 2, 2}, true, 0, &level);
    GameObject& body = Box("Body", {0, 0, 0}, {1, 1, 1}, false, 1);
    TriggerLog& log = body.AddComponent<TriggerLog>();
    StillScene() { body.GetComponent<Rigidbody>()->useGravity = false; }
    // Returns the object it was given, so that `level` can be created and placed in one
    // initialiser.
    static GameObject& Place(GameObject& o, Vec3 p) {
        o.transform().SetPosition(p);
        return o;
    }
};

struct MoveCase {
    const char* name;
    std::function<void(StillScene&)> move;  // brings the zone round the body
    // Tells the test whether to expect the same Bullet objects afterwards or new ones.
    bool resized = false;                   // its box changed: built again
};

// Bullet's objects, in the world's order.
std::vector<const btCollisionObject*> WorldObjects(PhysicsWorld& p) {
    // Reads the physics world's own list. The copied pointers are good for comparing identity and
    // order; they must not be followed later, as a rebuild may have freed what they point to.
    const btCollisionObjectArray& a = p.impl().World().getCollisionObjectArray();
    std::vector<const btCollisionObject*> out;
    for (int i = 0; i < a.size(); ++i) out.push_back(a[i]);
    return out;
}

class StillColliderMoved : public ::testing::TestWithParam<MoveCase> {};

TEST_P(StillColliderMoved, IsFoundWhereItNowIs) {
    StillScene s;
    s.Seconds(0.2);
    // The zone starts far away. Without this check, an enter heard later could not be put down to
    // the move.
    ASSERT_TRUE(s.log.events.empty());
    const auto before = WorldObjects(s.physics);
    GetParam().move(s);
    s.Seconds(0.2);
    EXPECT_EQ(s.log.Summary(), "Enter:Zone Stay:Zone");
    // Moved, it keeps its Bullet object and its place in the world; resized, it is rebuilt.
    EXPECT_EQ(WorldObjects(s.physics) == before, !GetParam().resized);
    // The zone's top is at y = 1 and the body's at 0.5, so with triggers included the zone is met
    // first, provided that ray casts also see its new place.
    auto hit = s.physics.Raycast({0.2f, 10, 0}, {0, -1, 0}, kInfinity, kAllLayers, true);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->object, &s.zone);
}

// The first four cases bring the zone's centre to the origin by different routes through the
// hierarchy; the last leaves the centre at 50 and makes the box larger.
INSTANTIATE_TEST_SUITE_P(
    Physics, StillColliderMoved,
    ::testing::Values(MoveCase{"ItsOwnTransform",
                               [](StillScene& s) { s.zone.transform().SetPosition({}); }},
                      MoveCase{"ItsParent",
                               [](StillScene& s) {
                                   // The local offset of 25 added to -25 puts the zone at 0.
                                   s.level.transform().SetPosition({-25, 0, 0});
                               }},
                      MoveCase{"ItsParentTurned",
                               [](StillScene& s) {
                                   // Half a turn about y makes the offset of 25 into -25, and from
                                   // the level at x = 25 that lands on 0.
                                   s.level.transform().SetEulerAngles({0, 180, 0});
                               }},
                      MoveCase{"ANewParent",
                               [](StillScene& s) {
                                   GameObject& spot = s.engine.CreateObject("Spot");
                                   spot.transform().SetPosition({-25, 0, 0});
                                   s.zone.SetParent(
                                       &spot);  // keeps its local place: now round the body
                               }},
                      MoveCase{"GrownInPlace",
                               [](StillScene& s) {
                                   // A width of 2 * 52 = 104 reaches 52 to each side of x = 50, so
                                   // the box now begins at x = -2 and covers the body.
                                   s.zone.transform().SetLocalScale({52, 1, 1});
                               },
                               true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Physics, ADestroyedZoneIsNeverReportedAgain) {
    ZoneScene s;
    // Destroyed from inside the callback, while the world is still handing out the events of that
    // step.
    s.carLog.onEnter = [&](const TriggerInfo&) { s.engine.Destroy(&s.zone); };
    s.Seconds(1.5);
    EXPECT_EQ(s.carLog.Summary(), "Enter:StopLine");
    // The car's collider remains; the zone's is gone along with the overlap it was part of.
    EXPECT_EQ(s.physics.colliderCount(), 1);
    EXPECT_EQ(s.physics.overlapCount(), 0);
}

TEST(Physics, AColliderMovedAndSwitchedOffInOneFrameIsNeverReported) {
    // Runs once with the collider alone switched off and once with its whole object.
    for (bool wholeObject : {false, true}) {
        StillScene s;
        s.Seconds(0.2);
        // The move is waiting to be picked up when the zone goes off, and no step comes in
        // between. The pending move must not bring the collider back.
        s.zone.transform().SetPosition({});
        if (wholeObject)
            s.zone.SetActive(false);
        else
            s.zone.GetComponent<BoxCollider>()->SetEnabled(false);
        s.Seconds(0.2);
        EXPECT_TRUE(s.log.events.empty()) << wholeObject;
        auto hit = s.physics.Raycast({0.2f, 10, 0}, {0, -1, 0}, kInfinity, kAllLayers, true);
        ASSERT_TRUE(hit.has_value());
        // With triggers included, a zone still present would be hit above the body, so meeting the
        // body shows that it is gone from ray casts too.
        EXPECT_EQ(hit->object, &s.body) << wholeObject;
    }
}

TEST(Physics, AZoneMovedOntoASleepingBodyHearsIt) {
    RestingScene s;
    // Taken away before the first step, so the body goes to sleep without having met the zone.
    s.zone.transform().SetPosition({20, 1, 0});
    s.Seconds(4);
    ASSERT_TRUE(s.rb.IsSleeping());
    EXPECT_EQ(s.carLog.Count("Enter:Spot"), 0);
    s.zone.transform().SetPosition({0, 1, 0});
    s.Seconds(0.5);
    EXPECT_TRUE(s.rb.IsSleeping()) << "a zone does not wake what it finds";
    EXPECT_EQ(s.carLog.Summary(), "Enter:Spot Stay:Spot");
}

// A cart whose only box sits on a child object: the world writing the cart's pose back each
// step moves the child too, which is no reason to rebuild it, so the cart comes to rest.
TEST(Physics, ABodyWhoseBoxIsOnAChildFallsAsleep) {
    PhysicsFixture w;
    w.Box("Ground", {0, -0.5f, 0}, {40, 1, 40});
    GameObject& cart = w.engine.CreateObject("Cart");
    cart.transform().SetPosition({0, 1, 0});
    auto& rb = cart.AddComponent<Rigidbody>();
    // No body of its own and placed in world terms, so it sits exactly on the cart. At 1 high it
    // rests with its centre at 0.5.
    w.Box("Tray", {0, 1, 0}, {2, 1, 2}, false, 0, &cart);
    w.Seconds(4);
    EXPECT_NEAR(cart.transform().position().y, 0.5f, 0.05f);
    EXPECT_TRUE(rb.IsSleeping());
}

TEST(Physics, CollidersMoveWithABodyThatGoesLiveAboveThemAndStayWhenItGoes) {
    PhysicsFixture w;
    GameObject& crate = w.engine.CreateObject("Crate");
    crate.transform().SetPosition({0, 10, 0});
    GameObject& lid = w.Box("Lid", {0, 10, 0}, {1, 1, 1}, false, 0, &crate);
    w.Seconds(0.2);  // a still box for now
    // The lid has already been taking part as a box with no body. The new body on its parent has
    // to take it over, or the crate would fall and the lid's collider would stay behind.
    auto& rb = crate.AddComponent<Rigidbody>();
    w.Seconds(0.5);
    const float fallen = lid.transform().position().y;
    // Half a second of free fall is about 1.2 m, from 10 to below 9.
    EXPECT_LT(fallen, 9.0f);
    EXPECT_EQ(lid.GetComponent<BoxCollider>()->attachedRigidbody(), &rb);
    rb.SetEnabled(false);  // the lid is a still box again, where the crate left it
    w.Seconds(0.5);
    EXPECT_EQ(lid.GetComponent<BoxCollider>()->attachedRigidbody(), nullptr);
    // Taken just before the body was disabled. The lid must neither go on falling nor jump back to
    // where it began.
    EXPECT_FLOAT_EQ(lid.transform().position().y, fallen);
    auto hit = w.physics.Raycast({0, 20, 0}, {0, -1, 0});
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->object, &lid);
    // The ray meets the lid's top, half its height of 1 above the centre, so the collider is where
    // the transform says.
    EXPECT_NEAR(hit->point.y, fallen + 0.5f, 1e-3);
}

// Every collider goes with the scene: the world lets Bullet's whole world go at once, and the
// next scene's colliders work as in a fresh one.
TEST(Physics, ASceneChangeThatTakesEveryColliderLeavesNothingBehind) {
    PhysicsFixture w;
    // Points into whichever scene was loaded last: the object holding the log goes with its scene,
    // and the next scene's function sets the pointer anew.
    TriggerLog* log = nullptr;
    auto scene = [&](const char* zone) {
        // `zone` is captured by value because the parameter is gone when the function is called by
        // the load. The world and the log pointer live in the test and can be captured by
        // reference.
        return [&w, &log, zone](Engine&) {
            w.Box("Ground", {0, -0.5f, 0}, {40, 1, 40});
            for (int i = 0; i < 50; ++i) w.Box("Post", {-15.0f + i * 0.6f, 1, 10}, {0.2f, 2, 0.2f});
            w.Box(zone, {0, 1, 0}, {4, 2, 4}, true);
            GameObject& car = w.Box("Car", {0, 0.5f, 0}, {1, 1, 1}, false, 100);
            log = &car.AddComponent<TriggerLog>();
        };
    };
    w.engine.SetBuildList({{"A", scene("ZoneA"), {}}, {"B", scene("ZoneB"), {}}});
    ASSERT_TRUE(w.engine.LoadSceneNow("A"));
    w.Seconds(0.5);
    EXPECT_EQ(log->Summary(), "Enter:ZoneA Stay:ZoneA");
    ASSERT_TRUE(w.engine.LoadSceneNow("B"));
    // Ground, 50 posts, zone and car make 53. A larger number would mean that something of A was
    // still counted.
    EXPECT_EQ(w.physics.colliderCount(), 53);
    EXPECT_EQ(w.physics.bodyCount(), 1);
    w.Seconds(0.5);
    EXPECT_EQ(log->Summary(), "Enter:ZoneB Stay:ZoneB");
    // The car in its zone. The car resting on the ground is not counted as an overlap.
    EXPECT_EQ(w.physics.overlapCount(), 1);
    // Aimed at the first post, at x = -15 and z = 10, to show that ray casts work on the second
    // scene's colliders.
    auto hit = w.physics.Raycast({-15, 10, 10}, {0, -1, 0});
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->object->name(), "Post");
}

}  // namespace
}  // namespace ds::test
