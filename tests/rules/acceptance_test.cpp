// The rule zones from the outside, on a bare level manager and real trigger zones: how the
// dispatcher matches its keys, the gate's rows, a second indicator press's own switch-off, and
// a counter running down through zero.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>

#include "../support/fresh_launch.h"
#include "core/engine.h"
#include "core/log.h"
#include "core/prefs.h"
#include "core/statics.h"
#include "garage/counters.h"
#include "level/gamemanager.h"
#include "platform/physics/physics.h"
#include "platform/widgets/animator.h"
#include "platform/widgets/audio.h"
#include "platform/widgets/ui.h"
#include "rules/gameplay.h"
#include "rules/signals.h"

namespace ds {
namespace {

constexpr double kFrame = 1.0 / 60;

using test::FreshLaunch;

bool Shown(const GameObject* o) {
    return o && o->activeInHierarchy();
}
bool Shown(const Ref<GameObject>& o) {
    return Shown(o.get());
}
bool Playing(const Ref<AudioSource>& s) {
    return s && s->isPlaying();
}
bool ColliderOn(GameObject& zone) {
    return zone.GetComponent<BoxCollider>()->enabled();
}

/// A world with physics, stepped at a fixed frame time.
/// The driving-test vehicle with its rules, on a level manager that holds only what these
/// rules switch.
struct DrivingRig {
    FreshLaunch fresh;
    LogCapture log;  // the bare manager's complaints about its lists stay out of the output
    Engine engine;
    PhysicsWorld& physics = engine.AddSystem<PhysicsWorld>();
    float nextX = 0;
    Gamemanager& gm = Obj("Gamemanager").AddComponent<Gamemanager>();
    GameObject& car = Vehicle();
    Gameplay& rules = car.AddComponent<Gameplay>();
    GameObject* leftLight = &Obj("LeftLight", nullptr, false);
    GameObject* rightLight = &Obj("RightLight", nullptr, false);

    DrivingRig() {
        engine.prefs().SetInt("TotalScore", 1000);
        for (int k = 0; k < 7; ++k) {
            gm.Reward.push_back("R" + std::to_string(k));
            gm.Fine.push_back("F" + std::to_string(k));
        }
        gm.IndicatorLightsLeft = {leftLight};
        gm.IndicatorLightsRight = {rightLight};
        for (Ref<GameObject>* panel : {&gm.RewardPnl, &gm.FinePnl, &gm.CoinsAnim, &gm.LeftBnt})
            *panel = &Obj("panel", nullptr, false);
        gm.LeftBnt->AddComponent<Animator>().SetEnabled(false);
        gm.enviormnt = &Obj("enviormnt");
        Obj("road", gm.enviormnt.get());
        Obj("gate", gm.enviormnt.get(), false).AddComponent<Animator>().SetEnabled(false);
        Obj("wall", gm.enviormnt.get());
        gm.RewardText = Label("RewardText");
        gm.FineText = Label("FineText");
        for (Ref<AudioSource>* s : {&gm.StopSound, &gm.LeftVoice}) *s = Sound();
        Run(kFrame);  // every Start
    }

    GameObject& Obj(std::string name, GameObject* parent = nullptr, bool active = true) {
        return engine.CreateObject(std::move(name), parent, active);
    }
    Ref<AudioSource> Sound() {
        auto& s = Obj("voice").AddComponent<AudioSource>();
        s.clip.name = "clip";
        s.loop = true;
        return &s;
    }
    Ref<Text> Label(std::string name) { return &Obj(std::move(name)).AddComponent<Text>(); }
    /// A trigger zone with its marker (child 0 of child 0), each at its own place.
    GameObject& Zone(std::string tag, std::string name = "zone") {
        GameObject& z = Obj(std::move(name));
        z.SetTag(std::move(tag));
        nextX += 50;
        z.transform().SetPosition({nextX, 0, 0});
        auto& c = z.AddComponent<BoxCollider>();
        c.size = {4, 4, 4};
        c.SetTrigger(true);
        Obj("marker", &Obj("child0", &z));
        return z;
    }
    /// A dynamic box with no gravity that the test places by hand.
    GameObject& Vehicle() {
        GameObject& car = Obj("Car");
        car.transform().SetPosition({0, 0, -500});
        auto& rb = car.AddComponent<Rigidbody>();
        rb.mass = 1000;
        rb.useGravity = false;
        car.AddComponent<BoxCollider>().size = {1, 1, 1};
        return car;
    }
    void Run(double seconds) {
        const double end = engine.time() + seconds;
        while (engine.time() < end - 1e-9) engine.Step(kFrame);
    }
    /// Steps until `until` holds (at most `limit` seconds); the game time it first held.
    double RunUntil(const std::function<bool()>& until, double limit = 1) {
        const double end = engine.time() + limit;
        while (!until() && engine.time() < end) engine.Step(kFrame);
        EXPECT_TRUE(until()) << "condition not reached within " << limit << " s";
        return engine.time();
    }
    int Total() { return engine.prefs().GetInt("TotalScore"); }

    /// Places the vehicle in `zone` and steps until the rules heard it; the entry time.
    double Enter(GameObject& zone) {
        car.transform().SetPosition(zone.transform().position());
        return RunUntil([&] { return rules.Colliders.get() == &zone; });
    }
    /// Takes the vehicle out of every zone and lets the leave events arrive.
    void Leave() {
        car.transform().SetPosition({0, 0, -500});
        Run(0.05);
    }
};

// ---- the dispatcher's rows on one zone ---------------------------------------------------------

struct RowCase {
    const char* label;
    const char* tag;
    const char* name;
    std::function<void(DrivingRig&, GameObject& zone)> check;
};

void PrintTo(const RowCase& c, std::ostream* os) {
    *os << c.label;
}

class EnterRows : public ::testing::TestWithParam<RowCase> {};

TEST_P(EnterRows, FireByExactTagAndNameIndependently) {
    const RowCase& c = GetParam();
    DrivingRig s;
    GameObject& zone = s.Zone(c.tag, c.name);
    s.Enter(zone);
    c.check(s, zone);
}

INSTANTIATE_TEST_SUITE_P(
    Gameplay, EnterRows,
    ::testing::Values(RowCase{"StoplzTagAndPlzStopPanelName", "stoplz", "plzstoppanel",
                              [](DrivingRig& s, GameObject& zone) {
                                  EXPECT_TRUE(Gameplay::stop);
                                  EXPECT_TRUE(Playing(s.gm.StopSound));
                                  EXPECT_FALSE(
                                      ColliderOn(zone));  // the prompt settles the zone at once
                              }},
                      RowCase{"KeysCompareCaseSensitively", "StopLz", "PlzStopPanel",
                              [](DrivingRig& s, GameObject& zone) {
                                  EXPECT_FALSE(Gameplay::stop);
                                  EXPECT_FALSE(Playing(s.gm.StopSound));
                                  EXPECT_TRUE(ColliderOn(zone));
                              }},
                      RowCase{"TagKeysAreNotNamesNorNameKeysTags", "useleftInd", "stoplz",
                              [](DrivingRig& s, GameObject& zone) {
                                  EXPECT_FALSE(Gameplay::stop);
                                  EXPECT_FALSE(Shown(s.gm.LeftBnt));
                                  EXPECT_TRUE(ColliderOn(zone));
                              }}),
    [](const auto& info) { return std::string(info.param.label); });

// The gate shows its animated child while the vehicle is inside; its zone's name, a key of the
// leave table, plays no part on leaving.
TEST(LeaveRows, TheGateOpensWhileInsideAndNamesAreNotLeaveKeys) {
    DrivingRig s;
    GameObject& gate = *s.gm.enviormnt->GetChild(1);
    GameObject& zone = s.Zone("gateopen", "stoplz");  // a leave row's key as a name: no fine
    s.Enter(zone);
    EXPECT_TRUE(Shown(&gate));
    EXPECT_TRUE(gate.GetComponent<Animator>()->enabled());
    EXPECT_FALSE(Shown(s.gm.enviormnt->GetChild(2)));
    s.Leave();
    EXPECT_FALSE(Shown(&gate));
    EXPECT_FALSE(gate.GetComponent<Animator>()->enabled());
    EXPECT_TRUE(Shown(s.gm.enviormnt->GetChild(2)));
    EXPECT_FALSE(Shown(s.gm.FinePnl));
    EXPECT_EQ(Gamemanager::BrakeScore, 0);
    EXPECT_EQ(s.Total(), 1000);
}

// ---- indicator pulses --------------------------------------------------------------------------

// Presses at 0 s and 3 s put the light out at 5 s; a press at 6 s lights it again for its
// full 5 s, with nothing left of the 3 s press to cut it short at 8 s.
TEST(Indicators, APressThatLightsTheLampGetsItsFullPulse) {
    DrivingRig s;
    INDICATORS& ind = s.Obj("Indicators").AddComponent<INDICATORS>();
    s.Run(kFrame);
    const double t0 = s.engine.time();
    auto at = [&](double t) { s.Run(t0 + t - s.engine.time()); };
    ind.indicatorLeft();
    at(3);
    ind.indicatorLeft();
    at(5.05);
    EXPECT_FALSE(Shown(s.leftLight));
    at(6);
    ind.indicatorLeft();
    at(8.05);
    EXPECT_TRUE(Shown(s.leftLight));
    at(10.95);
    EXPECT_TRUE(Shown(s.leftLight));
    at(11.05);
    EXPECT_FALSE(Shown(s.leftLight));
}

// ---- score counters ----------------------------------------------------------------------------

struct CounterWorld {
    FreshLaunch fresh;
    LogCapture log;
    Engine engine;
    void Run(double seconds) {
        const double end = engine.time() + seconds;
        while (engine.time() < end - 1e-9) engine.Step(kFrame);
    }
    template <class C>
    C& Counter(std::string label) {
        GameObject& o = engine.CreateObject("Counter");
        o.AddComponent<Text>().SetText(std::move(label));
        o.AddComponent<AudioSource>();
        C& c = o.AddComponent<C>();
        c.sound.name = "ding";
        return c;
    }
    std::string Label(Component& c) { return c.gameObject().GetComponent<Text>()->text(); }
};

// A BreakRule label counting from 0 to -45 shows -0.75 as 0: truncated toward zero, not floored.
TEST(Counters, DownwardCountShowsValuesTruncatedTowardZero) {
    CounterWorld w;
    Gamemanager::BrakeScore = -45;
    auto& c = w.Counter<NumberCountingAnimation>("0");
    c.scoreType = NumberCountingAnimation::ScoreType::BreakRule;
    while (!c.counting() && w.engine.time() < 2) w.Run(kFrame);
    ASSERT_TRUE(c.counting());  // the reward step has just run; its first step moved 45/60
    EXPECT_LT(c.currentValue(), 0);
    EXPECT_GT(c.currentValue(), -1);
    EXPECT_EQ(w.Label(c), "0");  // -0.75 shows as 0, not -1
    int last = 0;
    for (int i = 0; i < 70; ++i) {
        w.Run(kFrame);
        const int shown = std::stoi(w.Label(c));
        EXPECT_LE(shown, last);
        EXPECT_EQ(shown, static_cast<int>(std::trunc(c.currentValue())));
        last = shown;
    }
    EXPECT_EQ(w.Label(c), "-45");
}

}  // namespace
}  // namespace ds
