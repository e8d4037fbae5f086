#include "platform/widgets/waypoints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "fixture.h"
#include "platform/physics/physics.h"
#include "platform/widgets/traffic.h"

namespace ds::test {
namespace {

// Points 6 m apart along +X, walked at 3 m/s: one waypoint every 2 s.
struct Walk {
    World w;
    GameObject& walker = w.Make("Pedestrian");
    WaypointsFollower& f = [this]() -> WaypointsFollower& {
        auto& c = walker.AddComponent<WaypointsFollower>();
        c.points = {{6, 0, 0}, {12, 0, 0}, {18, 0, 0}};
        c.speed = 3;
        return c;
    }();
    float x() const { return walker.transform().position().x; }
};

TEST(WaypointsFollower, WalksAtItsSpeed) {
    Walk s;
    s.w.RunUntil(1.0);
    EXPECT_NEAR(s.x(), 3.0f, 1e-4);
    s.w.RunUntil(3.0);
    EXPECT_EQ(s.f.currentIndex(), 1);
    EXPECT_NEAR(s.walker.transform().forward().x, 1, 1e-5);  // it faces where it goes
}

TEST(WaypointsFollower, StopsWhenDisabledAndResumes) {
    struct {
        const char* name;
        void (*off)(Walk&);
        void (*on)(Walk&);
    } cases[] = {
        {"component disabled", [](Walk& s) { s.f.SetEnabled(false); },
         [](Walk& s) { s.f.SetEnabled(true); }},
        {"object inactive", [](Walk& s) { s.walker.SetActive(false); },
         [](Walk& s) { s.walker.SetActive(true); }},
    };
    for (auto c : cases) {
        Walk s;
        s.w.RunUntil(1.0);
        c.off(s);
        const float at = s.x();
        s.w.RunUntil(4.0);
        EXPECT_EQ(s.x(), at) << c.name;
        c.on(s);
        s.w.Frames(60);
        EXPECT_NEAR(s.x(), at + 3, 1e-3) << c.name;
    }
}

TEST(WaypointsFollower, EndsAtTheLastWaypointOrLoops) {
    struct {
        bool loop;
        float x;  // after 7 s, 21 m of walking
        bool finished;
    } cases[] = {{false, 18, true}, {true, 15, false}};  // looping heads back to x = 6
    for (auto c : cases) {
        Walk s;
        s.f.loop = c.loop;
        s.w.RunUntil(7.0);
        EXPECT_NEAR(s.x(), c.x, 1e-3) << c.loop;
        EXPECT_EQ(s.f.finished(), c.finished);
    }
}

// A long frame passes through waypoints instead of cutting the corner.
TEST(WaypointsFollower, LongFrameFollowsTheCorners) {
    World w;
    GameObject& o = w.Make("Rig");
    auto& f = o.AddComponent<WaypointsFollower>();
    GameObject& a = w.Make("wp0");
    GameObject& b = w.Make("wp1");
    a.transform().SetPosition({4, 0, 0});
    b.transform().SetPosition({4, 0, 4});
    f.waypoints = {&a, nullptr, &b};
    f.speed = 6;
    w.engine.Step(0.5);  // 3 m along x
    w.engine.Step(1.0);  // 6 m: the last 1 along x, then 5 along z, ending on wp1
    EXPECT_NEAR(o.transform().position().x, 4, 1e-4);
    EXPECT_NEAR(o.transform().position().z, 4, 1e-4);
    EXPECT_TRUE(f.finished());
}

TEST(WaypointsFollower, WaypointDestroyedOnTheWayIsPassedOver) {
    World w;
    GameObject& o = w.Make("Rig");
    auto& f = o.AddComponent<WaypointsFollower>();
    GameObject& a = w.Make("wp0");
    GameObject& b = w.Make("wp1");
    a.transform().SetPosition({6, 0, 0});
    b.transform().SetPosition({0, 0, 6});
    f.waypoints = {&a, &b};
    f.speed = 3;
    w.Frames(30);
    w.engine.Destroy(&a);
    w.Frames(1);  // freed at the end of this frame; the walker reads it no more
    EXPECT_EQ(f.waypoints[0].get(), nullptr);
    w.Frames(1);
    EXPECT_EQ(f.currentIndex(), 1);
    w.RunUntil(10);
    EXPECT_EQ(o.transform().position(), (Vec3{0, 0, 6}));
    EXPECT_TRUE(f.finished());
}

TEST(WaypointsFollower, NoWaypointsStandsStill) {
    World w;
    GameObject& o = w.Make("Rig");
    o.transform().SetPosition({1, 2, 3});
    o.AddComponent<WaypointsFollower>().speed = 5;
    w.Frames(30);
    EXPECT_EQ(o.transform().position(), (Vec3{1, 2, 3}));
}

// ---- traffic --------------------------------------------------------------------------------

TEST(Traffic, ContainerHoldsTheCarsAndStopsThemAll) {
    World w;
    GameObject& container = w.Make(std::string(kTrafficCarsContainer));
    GameObject& lane = w.Make("Lane", &container);
    auto& c1 = w.Make("Car1", &container).AddComponent<TrafficCar>();
    auto& c2 = w.Make("Car2", &lane).AddComponent<TrafficCar>();
    c1.points = {{100, 0, 0}};
    c2.points = {{0, 0, 100}};
    ASSERT_EQ(FindTrafficContainer(w.engine), &container);
    EXPECT_EQ(TrafficCarsIn(container), (std::vector<TrafficCar*>{&c2, &c1}));  // tree order

    w.Frames(30);
    const float x = c1.transform().position().x;
    EXPECT_NEAR(x, 4, 1e-3);  // 8 m/s for 0.5 s
    container.SetActive(false);
    EXPECT_EQ(FindTrafficContainer(w.engine), nullptr);
    w.Frames(30);
    EXPECT_EQ(c1.transform().position().x, x);
}

TEST(Traffic, StoppedCarStandsUntilSentOn) {
    World w;
    GameObject& o = w.Make("Car");
    auto& car = o.AddComponent<TrafficCar>();
    car.points = {{0, 0, 50}};
    car.CallOperation("Stop");
    w.Frames(60);
    EXPECT_EQ(o.transform().position(), Vec3{});
    car.CallOperation("Go");
    w.Frames(60);
    EXPECT_NEAR(o.transform().position().z, 8, 1e-3);
}

// A car given its level stands while another level is in play, and once its level is gone;
// without a level, or before any level is named, it drives.
TEST(Traffic, CarDrivesOnlyInItsOwnLevel) {
    enum class Level { None, InPlay, OtherInPlay, NoneInPlay, Destroyed };
    const struct {
        Level level;
        bool drives;
    } cases[] = {{Level::None, true},
                 {Level::InPlay, true},
                 {Level::OtherInPlay, false},
                 {Level::NoneInPlay, true},
                 {Level::Destroyed, false}};
    for (const auto& c : cases) {
        World w;
        GameObject& own = w.Make("Level8");
        GameObject& other = w.Make("Level9");
        GameObject& o = w.Make("Car");
        auto& car = o.AddComponent<TrafficCar>();
        car.points = {{0, 0, 50}};
        if (c.level != Level::None) car.level = &own;
        if (c.level == Level::None || c.level == Level::OtherInPlay)
            TrafficCar::levelInPlay(w.engine) = &other;
        if (c.level == Level::InPlay) TrafficCar::levelInPlay(w.engine) = &own;
        if (c.level == Level::Destroyed) w.engine.Destroy(&own);
        w.Frames(1);  // a destroyed object goes at the end of the frame
        const float z = o.transform().position().z;
        w.Frames(60);
        EXPECT_EQ(car.driving(), c.drives) << static_cast<int>(c.level);
        EXPECT_NEAR(o.transform().position().z - z, c.drives ? 8.0f : 0.0f, 1e-3)
            << static_cast<int>(c.level);
    }
}

// Records trigger events by the other collider's tag.
class StopLog : public Component {
  public:
    DS_COMPONENT(StopLog)
    std::vector<std::string> events;
    void OnTriggerEnter(const TriggerInfo& i) override { events.push_back("Enter:" + i.tag); }
    void OnTriggerStay(const TriggerInfo& i) override { events.push_back("Stay:" + i.tag); }
    void OnTriggerExit(const TriggerInfo& i) override { events.push_back("Exit:" + i.tag); }
};

// A traffic car on a kinematic body hears a static "stop" zone in every fixed step it spends
// inside: 6 m of zone and car at 8 m/s, 0.75 s, about 37 steps of 0.02 s.
TEST(Traffic, KinematicCarHearsAStopZoneEveryFixedStepInside) {
    World w;
    w.engine.AddSystem<PhysicsWorld>();
    GameObject& zone = w.Make("StopZone");
    zone.SetTag("stop");
    zone.transform().SetPosition({20, 0, 0});
    auto& box = zone.AddComponent<BoxCollider>();
    box.size = {4, 2, 4};
    box.SetTrigger(true);
    GameObject& o = w.Make("Car");
    o.AddComponent<Rigidbody>().isKinematic = true;
    o.AddComponent<BoxCollider>().size = {1, 1, 2};  // 2 m long: it faces where it drives
    auto& car = o.AddComponent<TrafficCar>();
    car.points = {{60, 0, 0}};
    auto& log = o.AddComponent<StopLog>();
    w.Frames(300);
    ASSERT_GE(log.events.size(), 3u);
    EXPECT_EQ(log.events.front(), "Enter:stop");
    EXPECT_EQ(log.events.back(), "Exit:stop");
    const auto stays = std::count(log.events.begin(), log.events.end(), "Stay:stop");
    EXPECT_EQ(stays + 2, static_cast<long>(log.events.size()));
    EXPECT_GE(stays, 34);
    EXPECT_LE(stays, 38);
}

}  // namespace
}  // namespace ds::test
