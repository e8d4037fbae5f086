// The auxiliary zones: double lines, coin checkpoints and barrier stop zones.
#include <gtest/gtest.h>

#include "rules_world.h"

namespace ds::test {
namespace {

// ---- double lines
// --------------------------------------------------------------------------------

struct CrossingCase {
    int crossing;  // this crossing of the level, 1 to 7
    int cost;      // banked points it takes
    bool failing;  // it starts the double-line failure
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of CrossingCase. A failing case then reads "crossing 4" instead of a dump of the struct's bytes.
void PrintTo(const CrossingCase& c, std::ostream* os) {
    *os << "crossing " << c.crossing;
}

// Carries just the parameter; each test body builds its own RulesWorld. The plain TEST further
// down can reuse the suite name because the parameterised suite is registered as
// "Crossings/DoubleLine".
class DoubleLine : public ::testing::TestWithParam<CrossingCase> {};

// Crossings 1 to 3 warn, 4 and 5 cost 20 banked points each, the sixth stops the clock, settles
// the crossed line and shows the failure panel 4.5 s later; the seventh, another line crossed
// before that panel, settles that line and runs the line's failure a second time.
TEST_P(DoubleLine, WarnsChargesAndFailsByTheCrossingsOfTheLevel) {
    const CrossingCase& c = GetParam();
    RulesWorld w;
    auto* vignette = &w.Object("PostProcess").AddComponent<Vignette>();
    GameObject& line = w.Zone("zone_doubleline");
    GameObject& other = w.Zone("zone_doubleline");
    w.engine.prefs().SetInt(keys::TotalScore, 500);
    // Runs one time less than the case number, so the crossing measured below is the one the case
    // names. Case 4 makes three passes here and the fourth after the baselines are read.
    for (int i = 1; i < c.crossing; ++i) {
        // Earlier crossings, over the first line while it reacts, then over the other.
        w.MoveTo(w.ColliderOn(line) ? line.transform().position() : other.transform().position());
        w.Leave();
    }
    // Baselines come after the earlier passes, which may have charged already. In case 5 the
    // fourth crossing has taken 20 of the 500 points, so this reads 480 and 460 is expected after
    // the fifth.
    const int before = w.Total();
    const bool ended = w.gm.levelEnded();
    const int vibrations = w.engine.device().vibrations();
    w.MoveTo(w.ColliderOn(line) ? line.transform().position() : other.transform().position());
    // The clock is read once the crossing has happened, so the times below count from the hit and
    // leave out the earlier passes.
    const double t0 = w.engine.time();
    w.Leave();
    // The count belongs to the class and not to one line: case 7 expects 7 although its crossings
    // are spread over two zones.
    EXPECT_EQ(doubleline::failcount, c.crossing);
    EXPECT_EQ(w.engine.device().vibrations(), vibrations + 1);
    EXPECT_TRUE(w.gm.DoubleLineVoice->isPlaying());
    EXPECT_TRUE(RulesWorld::Shown(w.gm.instrationdoblline));
    EXPECT_EQ(vignette->on(), !c.failing) << "the failure switches the vignette off at once";
    EXPECT_EQ(w.Total(), before - c.cost);
    // The charge comes out of the banked total. The level's own score and brake score stay at 0
    // even in the cases that cost 20.
    EXPECT_EQ(Gamemanager::Score, 0);
    EXPECT_EQ(Gamemanager::BrakeScore, 0);
    EXPECT_EQ(w.gm.Countdown()->enabled(), c.crossing < 6);
    // In case 7 the sixth crossing has already ended the level, so the earlier state is part of
    // the expectation.
    EXPECT_EQ(w.gm.levelEnded(), ended || c.failing);
    if (c.failing) {
        EXPECT_FALSE(w.log.Contains("no failure"));
        EXPECT_FALSE(w.ColliderOn(line));
        EXPECT_TRUE(RulesWorld::Shown(w.gm.allsounds->GetChild(1)));
        w.RunTo(t0 + 1.55);
        EXPECT_FALSE(RulesWorld::Shown(w.gm.instrationdoblline));
        EXPECT_EQ(w.body->drag, 10);
        EXPECT_TRUE(RulesWorld::Shown(w.car.GetChild(0)));
        // The sixth crossing's panel comes 4.5 s after it; the seventh's own run ends after it.
        if (c.crossing == 6) {
            // The checks at 4.45 s and 4.55 s bracket the 4.5 s delay, which leaves 0.05 s of
            // slack on either side for frame steps.
            w.RunTo(t0 + 4.45);
            EXPECT_FALSE(RulesWorld::Shown(w.gm.failpanel));
        }
        w.RunTo(t0 + 4.55);
        EXPECT_TRUE(RulesWorld::Shown(w.gm.failpanel));
        EXPECT_FALSE(w.car.activeSelf()) << "the vehicle carrying the rule is switched off";
    } else {
        // The two effects end at different times: the vignette is gone by 0.55 s, while the
        // instruction is still up then and has gone by 1.55 s.
        w.RunTo(t0 + 0.55);
        EXPECT_FALSE(vignette->on());
        EXPECT_TRUE(RulesWorld::Shown(w.gm.instrationdoblline));
        w.RunTo(t0 + 1.55);
        EXPECT_FALSE(RulesWorld::Shown(w.gm.instrationdoblline));
        EXPECT_FALSE(w.gm.DoubleLineVoice->isPlaying());
        EXPECT_EQ(w.ColliderOn(line), c.crossing < 6) << "lines 1 to 5 count again";
        // Runs past the 4.5 s after which a failure would show its panel, so a failure started by
        // mistake has time to appear.
        w.RunTo(t0 + 6);
        if (c.crossing < 6) {
            EXPECT_FALSE(RulesWorld::Shown(w.gm.failpanel));
        }
    }
    if (c.crossing == 7) {
        EXPECT_FALSE(w.ColliderOn(other)) << "the second line crossed is settled too";
    }
}

// Each triple is crossing, cost, failing. The cost is for that crossing alone and not a running
// sum, so the sixth has 0 although 40 points are gone by then.
INSTANTIATE_TEST_SUITE_P(Crossings, DoubleLine,
                         ::testing::Values(CrossingCase{1, 0, false}, CrossingCase{2, 0, false},
                                           CrossingCase{3, 0, false}, CrossingCase{4, 20, false},
                                           CrossingCase{5, 20, false}, CrossingCase{6, 0, true},
                                           CrossingCase{7, 0, true}),
                         [](const auto& info) {
                             // The suffix becomes part of the test name, so it has to be unique
                             // and made of letters, digits or underscores.
                             return "Crossing" + std::to_string(info.param.crossing);
                         });

TEST(DoubleLine, TheCountStartsAgainWithTheScene) {
    RulesWorld w;
    // A static outlives the scene. The 4 stands for a count left over from an earlier level, and a
    // newly started component has to clear it.
    doubleline::failcount = 4;
    GameObject& car2 = w.engine.CreateObject("Car2");
    car2.AddComponent<doubleline>();
    w.Frames(1);
    EXPECT_EQ(doubleline::failcount, 0);
}

// ---- checkpoints
// ---------------------------------------------------------------------------------

struct CheckpointCase {
    const char* name;
    const char* prefab;
    // The total after all three passes, not the pay for each one.
    int pays;
};

void PrintTo(const CheckpointCase& c, std::ostream* os) {
    *os << c.name;
}

class Checkpoint : public ::testing::TestWithParam<CheckpointCase> {};

// Passing shows the next coin and hides the passed one; a coin checkpoint pays once, as its
// own trigger is settled on passing.
TEST_P(Checkpoint, ShowsTheNextCoinAndPaysOnce) {
    const CheckpointCase& c = GetParam();
    RulesWorld w;
    GameObject& coin = w.Zone(c.prefab);
    GameObject& next = w.Object("NextCoin", nullptr, false);
    // The two checkpoint kinds are separate components with a Nextcoin field each. Whichever one
    // the prefab carries gets the link.
    if (auto* k = coin.GetComponent<checkpointsss>()) k->Nextcoin = &next;
    if (auto* k = coin.GetComponent<checkpointRectangle>()) k->Nextcoin = &next;
    // Three passes tell a single payment from a repeated one: the coin must leave 10 points, not
    // 30.
    for (int pass = 0; pass < 3; ++pass) {
        w.MoveTo(coin.transform().position());
        w.Leave();
        w.Frames(70);
    }
    EXPECT_EQ(w.Total(), c.pays);
    EXPECT_TRUE(RulesWorld::Shown(&next));
    EXPECT_FALSE(coin.activeSelf());
}

INSTANTIATE_TEST_SUITE_P(Kinds, Checkpoint,
                         ::testing::Values(CheckpointCase{"Coin", "checkpoint_coin", 10},
                                           CheckpointCase{"Gate", "checkpoint_rect", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Checkpoint, ACoinSwapsItsLookAndHidesASecondLater) {
    RulesWorld w;
    GameObject& coin = w.Zone("checkpoint_coin");
    w.MoveTo(coin.transform().position());
    const double t0 = w.engine.time();
    EXPECT_FALSE(RulesWorld::Shown(coin.GetChild(0)));
    EXPECT_TRUE(RulesWorld::Shown(coin.GetChild(1)));
    // The trigger goes off at once while the coin stays visible for another second, so driving
    // back through in that second cannot pay again.
    EXPECT_FALSE(w.ColliderOn(coin));
    EXPECT_TRUE(w.gm.ChkPointsound->isPlaying());
    w.RunTo(t0 + 0.95);
    EXPECT_TRUE(coin.activeSelf());
    w.RunTo(t0 + 1.05);
    EXPECT_FALSE(coin.activeSelf());
    EXPECT_FALSE(w.gm.ChkPointsound->isPlaying());
}

TEST(Checkpoint, OnlyTheVehicleTaggedPlayerPasses) {
    RulesWorld w;
    GameObject& coin = w.Zone("checkpoint_coin");
    // The tag is the one thing changed, so the unpaid total and the still active trigger can be
    // put down to it.
    w.car.SetTag("Untagged");
    w.MoveTo(coin.transform().position());
    EXPECT_EQ(w.Total(), 0);
    EXPECT_TRUE(w.ColliderOn(coin));
}

// ---- barriers
// ------------------------------------------------------------------------------------

TEST(Barrier, RaisesWhileInsideAStopZoneAndLowersOnLeaving) {
    RulesWorld w;
    GameObject& zone = w.Zone("zone_barrier");
    // The arm is reached by position, child 0 of child 0, so reordering the prefab's children
    // breaks this lookup.
    Animator* arm = zone.GetChild(0)->GetChild(0)->GetComponent<Animator>();
    GameObject& truck = w.engine.CreateObject("Truck");
    truck.transform().SetPosition({0, 10, 300});
    auto& rb = truck.AddComponent<Rigidbody>();
    // A kinematic body stays where the test puts it instead of falling from its height of 10.
    rb.isKinematic = true;
    truck.AddComponent<BoxCollider>().size = {2, 2, 5};
    auto& traffic = truck.AddComponent<trafficScript>();
    w.Frames(2);
    truck.transform().SetPosition(zone.transform().position());
    w.Frames(3);
    EXPECT_TRUE(traffic.coins);
    // The script keeps the arm it raised, which gives it something to lower on leaving.
    EXPECT_EQ(traffic.barrier, arm);
    EXPECT_TRUE(arm->GetBool("AnimOn"));
    // AnimOn and AnimOff are a pair: entering sets the first and clears the second, and leaving
    // swaps them.
    EXPECT_FALSE(arm->GetBool("AnimOff"));
    truck.transform().SetPosition({0, 10, 300});
    w.Frames(3);
    EXPECT_FALSE(traffic.coins);
    EXPECT_FALSE(arm->GetBool("AnimOn"));
    EXPECT_TRUE(arm->GetBool("AnimOff"));
}

TEST(Barrier, LeavingBeforeAnyBarrierWasOnDoesNothing) {
    RulesWorld w;
    GameObject& zone = w.Zone("zone_barrier");
    auto& traffic = w.Object("Truck").AddComponent<trafficScript>();
    // Created after the set-up, so its lines can come just from the exit call below.
    Journal j(w.engine);
    // Calls the handler directly with no entry before it, which leaves the barrier pointer null
    // when the exit arrives.
    traffic.OnTriggerExit({&zone, "stop", zone.name()});
    EXPECT_FALSE(traffic.coins);
    EXPECT_EQ(traffic.barrier, nullptr);
    EXPECT_TRUE(j.lines.empty());
    EXPECT_TRUE(w.log.Lines().empty());
}

}  // namespace
}  // namespace ds::test
