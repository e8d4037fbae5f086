// Parking completion, and the indicator, brake and headlight controls.
#include <gtest/gtest.h>

#include "rules_world.h"

namespace ds::test {
namespace {

// ---- parking completion
// --------------------------------------------------------------------------

/// The parking scene in miniature: a manager (not started) and a floating vehicle carrying
/// PlayerParking.
struct ParkingWorld {
    FreshLaunch fresh;
    LogCapture log;
    // Members are built in the order written. The engine must stay above the references made from
    // it, and managerObject above ui.
    Engine engine;
    PhysicsWorld& physics = engine.AddSystem<PhysicsWorld>();
    GameObject& managerObject = engine.CreateObject("UIManager");
    UIScript& ui = managerObject.AddComponent<UIScript>();
    GameObject& car = engine.CreateObject("Car");
    PlayerParking* parking = nullptr;
    Vec3 away{0, 10, -200};

    explicit ParkingWorld(int level) {
        // The level is static and selects the entry used from the per-level lists and the key that
        // completion saves, so a test picks its level here.
        Level1Statics::Levelno = level;
        // Disabled before the first Step so that the manager's own start-up does not run. The
        // constructor claims the shared manager slot and fills in the references itself instead.
        ui.SetEnabled(false);
        UIScript::UIs.Claim(&ui);
        auto object = [&](const char* name, bool active) {
            GameObject& o = engine.CreateObject(name, &managerObject);
            o.SetActive(active);
            return &o;
        };
        ui.ParkingSprite = object("ParkingSprite", false);
        ui.completepanel = object("completepanel", false);
        ui.allsounds = object("allsounds", true);
        // Creation order fixes the child indices: LevelSounds is child 0 and EndMusic child 1. The
        // completion test reads them by index, and EndMusic starts inactive so that its activation
        // can be seen.
        engine.CreateObject("LevelSounds", ui.allsounds.get());
        engine.CreateObject("EndMusic", ui.allsounds.get()).SetActive(false);
        ui.EndSound = &object("EndSound", true)->AddComponent<AudioSource>();
        ui.EndSound->clip = {"end"};
        ui.EndSound->loop = true;
        // Ten identical entries, so any level from 0 to 9 finds the same target and angle and the
        // expected pose does not depend on the level.
        for (int L = 0; L < 10; ++L) {
            GameObject* t = object("Target", true);
            t->transform().SetPosition({-3, 10, 20});
            ui.Target.push_back(t);
            ui.targetAngle.push_back(180);
        }
        car.transform().SetPosition(away);
        auto& rb = car.AddComponent<Rigidbody>();
        // Without gravity the car stays at the height it is placed at; there is no ground in this
        // scene to hold it.
        rb.useGravity = false;
        car.AddComponent<BoxCollider>().size = {1.8f, 1.3f, 4.2f};
        parking = &car.AddComponent<PlayerParking>();
        // Each vehicle index leads to the same car, so the tests may change the chosen vehicle
        // without building another one.
        for (int V = 0; V < 4; ++V) ui.Player.push_back(&car);
        engine.Step(kFrame);
    }
    // Moves the car onto the zone and steps until PlayerParking has noticed it, for at most four
    // frames. The time returned is that of detection, not of the move. If the zone is not noticed
    // the expectation fails, but the test goes on.
    double Enter(GameObject& zone) {
        car.transform().SetPosition(zone.transform().position());
        for (int i = 0; i < 4 && parking->Colliders != &zone; ++i) engine.Step(kFrame);
        EXPECT_EQ(parking->Colliders, &zone);
        return engine.time();
    }
    void RunTo(double t) {
        while (engine.time() < t - 1e-9) engine.Step(kFrame);
    }
};

// Follows one sequence from entry to the open panel: the spot turns green and the drag rises, the
// car is brought to its target, then the panel opens and the level is saved. Each stage is checked
// at its own time, so moving a wait in the sequence shows up at the matching check.
TEST(ParkingCompletion, SavesTheLevelsKeyAndOpensThePanel3_01sAfterEntry) {
    ParkingWorld w(3);
    GameObject& spot = *PlacePrefab(w.engine, "zone_complete", {0, 10, 40});
    Journal j(w.engine);
    const double t0 = w.Enter(spot);
    w.RunTo(t0 + 0.03);
    EXPECT_FALSE(RulesWorld::Shown(spot.GetChild(1)));
    EXPECT_EQ(spot.GetChild(0)->GetComponent<SpriteRenderer>()->color(), (Color{0, 255, 0, 255}));
    EXPECT_EQ(w.car.GetComponent<Rigidbody>()->drag, 5.5f);
    w.RunTo(t0 + 1.3);
    // The car entered at x 0 and the level's target is at x -3, so this proves it was moved. The
    // target angle is 180.
    EXPECT_NEAR(w.car.transform().position().x, -3, 1e-3);
    // The absolute value accepts both 180 and -180, which are the same heading.
    EXPECT_NEAR(std::fabs(w.car.transform().eulerAngles().y), 180, 0.1);
    EXPECT_TRUE(RulesWorld::Shown(w.ui.ParkingSprite));
    EXPECT_TRUE(w.ui.EndSound->isPlaying());
    // 2.99 and 3.03 enclose the 3.01 s mark. Just before it neither the panel nor the saved key
    // has changed.
    w.RunTo(t0 + 2.99);
    EXPECT_FALSE(RulesWorld::Shown(w.ui.completepanel));
    EXPECT_EQ(w.engine.prefs().GetInt("level3"), 0);
    w.RunTo(t0 + 3.03);
    EXPECT_TRUE(RulesWorld::Shown(w.ui.completepanel));
    EXPECT_EQ(w.engine.prefs().GetInt("level3"), 1);
    EXPECT_FALSE(RulesWorld::Shown(w.ui.ParkingSprite));
    EXPECT_FALSE(w.ui.EndSound->isPlaying());
    // Completion swaps the two sound objects: EndMusic comes on and LevelSounds goes off.
    EXPECT_TRUE(RulesWorld::Shown(w.ui.allsounds->GetChild(1)));
    EXPECT_FALSE(RulesWorld::Shown(w.ui.allsounds->GetChild(0)));
    EXPECT_TRUE(w.ui.levelEnded());
    // The +1 requires the completion event to be the very next journal line after the panel's
    // activation, with nothing recorded in between.
    EXPECT_EQ(j.IndexOf("level:completed:3"), j.IndexOf("active:" + w.ui.completepanel->Path()) + 1)
        << "published as the panel opens";
    EXPECT_EQ(w.ui.outcome(), LevelManager::Outcome::Completed);
}

// An animated zone entered before the parking spot's sequence takes its first step: the
// sequence still acts on the spot, not on the zone entered last.
TEST(ParkingCompletion, ActsOnItsOwnSpotWhenAnotherZoneIsEnteredJustAfter) {
    ParkingWorld w(3);
    GameObject& spot = *PlacePrefab(w.engine, "zone_complete", {0, 10, 40});
    GameObject& anim = *PlacePrefab(w.engine, "zone_caranim", {0, 10, 80});
    // Both handlers run with no Step between them, so Colliders already points at the animated
    // zone when the spot's sequence first runs.
    w.parking->OnTriggerEnter({&spot, spot.tag(), spot.name()});
    w.parking->OnTriggerEnter({&anim, anim.tag(), anim.name()});
    w.RunTo(w.engine.time() + 0.05);
    EXPECT_FALSE(RulesWorld::Shown(spot.GetChild(1))) << "the spot's arrow is hidden";
    EXPECT_EQ(spot.GetChild(0)->GetComponent<SpriteRenderer>()->color(), (Color{0, 255, 0, 255}));
    EXPECT_FALSE(w.log.Contains("has no child path"));
}

// A "caranim" zone animates at once and is settled 4 s later: the zone entered last is, so a
// zone entered meanwhile is settled instead and the first keeps animating.
TEST(ParkingCompletion, AnAnimatedZoneRunsFor4sAndSettlesTheLatestZone) {
    struct Case {
        const char* name;
        bool otherZoneMeanwhile;
    };
    for (const Case& c : {Case{"alone", false}, Case{"another zone meanwhile", true}}) {
        ParkingWorld w(0);
        GameObject& anim = *PlacePrefab(w.engine, "zone_caranim", {0, 10, 40});
        GameObject& other = *PlacePrefab(w.engine, "zone_finish", {0, 10, 80});
        Animator* a = anim.GetComponent<Animator>();
        const double t0 = w.Enter(anim);
        EXPECT_TRUE(a->enabled()) << c.name;
        if (c.otherZoneMeanwhile) {
            // The second zone is entered 1 s into the 4 s wait, so it is the latest one when the
            // wait ends.
            w.RunTo(t0 + 1);
            w.Enter(other);
        }
        w.RunTo(t0 + 4.05);
        // Alone, the animated zone has its animator and collider switched off. With another zone
        // entered meanwhile, both stay on and the other zone loses its collider, so the same flag
        // gives the expected value for the first zone and its opposite for the second.
        EXPECT_EQ(a->enabled(), c.otherZoneMeanwhile) << c.name;
        EXPECT_EQ(anim.GetComponent<BoxCollider>()->enabled(), c.otherZoneMeanwhile) << c.name;
        EXPECT_EQ(other.GetComponent<BoxCollider>()->enabled(), !c.otherZoneMeanwhile) << c.name;
    }
}

// A stop line is a rule zone for Gameplay but not for PlayerParking. After 5 s its collider is
// still on, the panel is closed and no routine is alive; only the record of the last zone has
// changed.
TEST(ParkingCompletion, AnotherZoneChangesOnlyColliders) {
    ParkingWorld w(0);
    GameObject& zone = *PlacePrefab(w.engine, "zone_stoplz", {0, 10, 40});
    w.Enter(zone);
    w.RunTo(w.engine.time() + 5);
    EXPECT_EQ(w.parking->Colliders, &zone);
    EXPECT_TRUE(zone.GetComponent<BoxCollider>()->enabled());
    EXPECT_FALSE(RulesWorld::Shown(w.ui.completepanel));
    EXPECT_EQ(w.engine.scheduler().LiveCount(), 0u);
}

// ---- indicators
// ----------------------------------------------------------------------------------

struct IndicatorWorld : RulesWorld {
    // The base class is complete before this member is initialised, so Object can be called here.
    INDICATORS& ind = Object("Buttons").AddComponent<INDICATORS>();
    // Level 0 and vehicle 2. The helpers below read lamp entry 2 for that reason, and entry 0
    // serves to show that other vehicles are left alone.
    IndicatorWorld() : RulesWorld(0, 2) {
        ind.LeftImage = &Object("LeftImage").AddComponent<Image>();
        ind.RightImage = &Object("RightImage").AddComponent<Image>();
        ind.Ind = {{"ind_on"}, {"ind_off"}};
    }
    bool LeftOn() { return Shown(gm.IndicatorLightsLeft[2]); }
    bool RightOn() { return Shown(gm.IndicatorLightsRight[2]); }
};

// Each press is a 5-second pulse; a second press does not cancel the first switch-off.
TEST(Indicators, APressIsAFiveSecondPulseThatASecondPressDoesNotProlong) {
    IndicatorWorld w;
    const double t0 = w.engine.time();
    w.ind.indicatorLeft();
    EXPECT_TRUE(w.LeftOn());
    EXPECT_EQ(w.ind.LeftImage->sprite().name, "ind_on");
    // The second press falls at 3 s and its own switch-off is due at 8 s. The first one, due at 5
    // s, still puts the lamp out, and the late one finds it already dark.
    w.RunTo(t0 + 3);
    w.ind.indicatorLeft();
    w.RunTo(t0 + 4.95);
    EXPECT_TRUE(w.LeftOn());
    w.RunTo(t0 + 5.05);
    EXPECT_FALSE(w.LeftOn());
    EXPECT_EQ(w.ind.LeftImage->sprite().name, "ind_off");
    w.RunTo(t0 + 8.1);
    EXPECT_FALSE(w.LeftOn());
    EXPECT_FALSE(w.RightOn());
    EXPECT_FALSE(w.gm.IndicatorLightsLeft[0]->activeSelf()) << "only the chosen vehicle's lamp";
}

TEST(Indicators, LeftAndRightAreIndependent) {
    IndicatorWorld w;
    const double t0 = w.engine.time();
    w.ind.indicatorRight();
    w.RunTo(t0 + 2);
    w.ind.indicatorLeft();
    EXPECT_TRUE(w.LeftOn() && w.RightOn());
    // Right was pressed at 0 s and goes out at 5 s; left was pressed at 2 s and lasts until 7 s. A
    // shared timer would switch both together.
    w.RunTo(t0 + 5.05);
    EXPECT_TRUE(w.LeftOn());
    EXPECT_FALSE(w.RightOn());
    EXPECT_EQ(w.ind.RightImage->sprite().name, "ind_off");
    EXPECT_EQ(w.ind.LeftImage->sprite().name, "ind_on");
}

// A press within 5 s before a left-indicator zone earns the reward; 6 s before, it does not.
TEST(Indicators, ThePulseFeedsTheIndicatorRule) {
    // After 4 s the pulse still has 1 s to run when the zone is entered; after 6 s it has been out
    // for 1 s.
    for (double before : {4.0, 6.0}) {
        IndicatorWorld w;
        GameObject& zone = w.Zone("zone_indicator_left");
        w.ind.indicatorLeft();
        w.RunTo(w.engine.time() + before);
        w.Enter(zone);
        EXPECT_EQ(RulesWorld::Shown(w.gm.RewardPnl), before < 5) << before;
    }
}

// ---- brakes and headlights
// -----------------------------------------------------------------------

TEST(Brakes, TheDrivingTestBrakeDragsTheLevelsCar) {
    RulesWorld w(6);
    auto& brake = w.Object("Brake").AddComponent<carbreak>();
    std::vector<Rigidbody*> bodies;
    for (int L = 0; L < 10; ++L) {
        GameObject& c = w.Object("LevelCar");
        bodies.push_back(&c.AddComponent<Rigidbody>());
        brake.Car.push_back(&c);
    }
    // An unusual starting drag shows that the brake does not restore it: pressing sets 3 and
    // releasing sets 0.01, whatever was there before. Body 5 is the neighbour that must stay
    // untouched.
    bodies[6]->drag = 0.7f;
    brake.BrakeStart();
    EXPECT_EQ(bodies[6]->drag, 3);
    EXPECT_EQ(bodies[5]->drag, 0);
    brake.BrakeEnd();
    EXPECT_EQ(bodies[6]->drag, 0.01f);
}

TEST(Brakes, TheParkingBrakeLightsAndReleasesTo0_1) {
    ParkingWorld w(0);
    // The vehicle index selects the brake light. The four player entries are the same car, so the
    // drag lands on it whichever index is set.
    GarageStatics::CarIndex = 1;
    auto& brake = w.engine.CreateObject("Brake").AddComponent<Barkes>();
    for (int V = 0; V < 4; ++V) {
        GameObject& light = w.engine.CreateObject("BrakeLight");
        light.SetActive(false);
        brake.BrakeLight.push_back(&light);
    }
    Rigidbody* rb = w.car.GetComponent<Rigidbody>();
    rb->drag = 0.4f;
    brake.Brakestart();
    EXPECT_EQ(rb->drag, 5.5f);
    EXPECT_TRUE(brake.BrakeLight[1]->activeSelf());
    EXPECT_FALSE(brake.BrakeLight[0]->activeSelf());
    brake.BrakeEnd();
    EXPECT_EQ(rb->drag, 0.1f) << "not the drag it had before the press";
    EXPECT_FALSE(brake.BrakeLight[1]->activeSelf());
}

TEST(Brakes, ABadLevelOrVehicleNumberLogsAndSkips) {
    // Level 12 is out of range and the car list is left empty, so the press must be logged and
    // skipped instead of reading past the end of the list.
    RulesWorld w(12);
    auto& brake = w.Object("Brake").AddComponent<carbreak>();
    brake.BrakeStart();
    EXPECT_TRUE(w.log.Contains("has no entry 12 (it has 0); the action is skipped"));
}

struct HeadlightCase {
    const char* name;
    int kind;  // 0 dark, 1 dim, 2 off
    bool dim, dark;
};

void PrintTo(const HeadlightCase& c, std::ostream* os) {
    *os << c.name;
}

class Headlights : public ::testing::TestWithParam<HeadlightCase> {};

// Each activation of the object carrying the component switches the store vehicle's lights,
// entry carNumber - 1.
TEST_P(Headlights, SwitchTheStoreVehiclesLightsOnActivation) {
    const HeadlightCase& c = GetParam();
    // Car numbers count from 1 and the light lists from 0, so 1 uses entry 0 and 3 uses entry 2.
    for (int carNumber : {1, 3}) {
        RulesWorld w;
        storeStatics::carNumber = carNumber;
        // Created inactive so that the component can be added and its lists filled before the
        // activation that switches the lights.
        GameObject& holder = w.Object("Mode", nullptr, false);
        HeadLights* h = nullptr;
        if (c.kind == 0) h = &holder.AddComponent<HeadLightsDark>();
        if (c.kind == 1) h = &holder.AddComponent<HeadLightsDim>();
        if (c.kind == 2) h = &holder.AddComponent<HeadLightsOff>();
        for (int i = 0; i < 7; ++i) {
            h->LightDim.push_back(&w.Object("Dim"));
            h->LightDark.push_back(&w.Object("Dark"));
        }
        holder.SetActive(true);
        const auto i = static_cast<std::size_t>(carNumber - 1);
        EXPECT_EQ(h->LightDim[i]->activeSelf(), c.dim) << carNumber;
        EXPECT_EQ(h->LightDark[i]->activeSelf(), c.dark) << carNumber;
        // Looks at a vehicle that was not chosen: entry 1 when the chosen one is 0, otherwise
        // entry 0. Its dim light must still be on, as created.
        EXPECT_TRUE(h->LightDim[i == 0 ? 1 : 0]->activeSelf()) << "other vehicles untouched";
        // Sets the dim light to the wrong state and switches the object off and on. Only a rule
        // that runs at each activation, not just the first, puts it right.
        h->LightDim[i]->SetActive(!c.dim);
        holder.SetActive(false);
        holder.SetActive(true);
        EXPECT_EQ(h->LightDim[i]->activeSelf(), c.dim) << "again at each activation";
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, Headlights,
                         ::testing::Values(HeadlightCase{"Dark", 0, false, true},
                                           HeadlightCase{"Dim", 1, true, false},
                                           HeadlightCase{"Off", 2, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ds::test
