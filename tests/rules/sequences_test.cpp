// Completion and failure: the finish line with its speed verdict, the parking spot, the
// traffic-ticket failure, and a level that has one outcome whichever sequence starts first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "rules_world.h"

namespace ds::test {
namespace {

/// A forward speed whose reading is exactly `kmh` or the nearest above it.
float SpeedFor(float kmh) {
    // The division rounds, so kmh / 3.6 can multiply back to slightly less than kmh. The loop then
    // raises v one representable float at a time until the reading reaches kmh. Without this a
    // case placed exactly on 80 could read just under it and get the other verdict.
    float v = kmh / 3.6f;
    while (Vec3{0, 0, v}.Length() * 3.6f < kmh) v = std::nextafter(v, 1e9f);
    return v;
}

// The panel the finish zone is expected to open. None means neither panel, both texts empty and
// both scores left at 0.
enum class Verdict { None, Fine, Reward };

// One row of the finish table. The name becomes the test's suffix, so it has to be unique and hold
// only letters, digits and underscores, hence 79_9 for 79.9.
struct FinishCase {
    const char* name;
    int level;
    float kmh;
    Verdict verdict;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failure messages
// instead of the struct's raw bytes.
void PrintTo(const FinishCase& c, std::ostream* os) {
    *os << c.name;
}

// Carries no state of its own: each case builds a new RulesWorld, so nothing moves from one row to
// the next through the fixture.
class Finish : public ::testing::TestWithParam<FinishCase> {};

// The speed is judged in the first update after the finish zone is entered; the completion
// panel opens 3.3 s after entry whatever the verdict, and its fine closing does not stop it.
TEST_P(Finish, JudgesTheFinishingSpeedOnSomeLevelsAndCompletesTheLevel) {
    const FinishCase& c = GetParam();
    RulesWorld w(c.level);
    GameObject& zone = w.Zone("zone_finish");
    // Set before the zone is entered, because the verdict is taken from the speed at entry. The
    // body has no gravity.
    w.body->SetVelocity({0, 0, SpeedFor(c.kmh)});
    // Enter stops stepping as soon as the zone is registered, so the checks below see the same
    // frame as the enter event. Every later deadline in this test is counted from t0.
    const double t0 = w.Enter(zone);
    EXPECT_EQ(RulesWorld::Shown(w.gm.FinePnl), c.verdict == Verdict::Fine);
    EXPECT_EQ(RulesWorld::Shown(w.gm.RewardPnl), c.verdict == Verdict::Reward);
    // The manager's lists are filled with F0 to F6 and R0 to R6, so F2 and R2 show that the entry
    // at index 2 was used.
    EXPECT_EQ(w.gm.FineText->text(), c.verdict == Verdict::Fine ? "F2" : "");
    EXPECT_EQ(w.gm.RewardText->text(), c.verdict == Verdict::Reward ? "R2" : "");
    EXPECT_FALSE(Gameplay::SpeedCal);
    EXPECT_FALSE(RulesWorld::Shown(w.gm.playerbtn));
    EXPECT_FALSE(w.gm.Countdown()->enabled());

    // The times 1.25 and 1.35 lie on either side of the 1.3 s step. The car was placed at x = 40
    // with the zone and must by now be at the target's x = 5, turned to the 90 degrees stored for
    // this level.
    w.RunTo(t0 + 1.25);
    EXPECT_NEAR(w.car.transform().position().x, 5, 1e-3) << "eased onto the level's target";
    EXPECT_NEAR(w.car.transform().eulerAngles().y, 90, 0.1);
    // Child 0 of the car is SmokeEffect, the first of the three effects BuildCar adds; it must
    // still be hidden just before the 1.3 s step.
    EXPECT_FALSE(RulesWorld::Shown(w.car.GetChild(0)));
    w.RunTo(t0 + 1.35);
    EXPECT_TRUE(RulesWorld::Shown(w.car.GetChild(0)));
    EXPECT_TRUE(w.gm.EndSound->isPlaying());
    EXPECT_FALSE(w.gm.DrivingCamera()->enabled());
    w.RunTo(t0 + 3.25);
    EXPECT_FALSE(RulesWorld::Shown(w.gm.completepanel));
    // The completion flag is written together with the panel, not on entry, so it is still 0 here
    // and 1 at the next stop.
    EXPECT_EQ(w.engine.prefs().GetInt(keys::LevelAd(c.level)), 0);
    w.RunTo(t0 + 3.35);
    EXPECT_TRUE(RulesWorld::Shown(w.gm.completepanel));
    EXPECT_EQ(w.engine.prefs().GetInt(keys::LevelAd(c.level)), 1);
    EXPECT_FALSE(w.gm.EndSound->isPlaying());
    EXPECT_FALSE(RulesWorld::Shown(w.car.GetChild(0)));
    // Child 0 of allsounds is LevelSounds and child 1 is EndMusic, which starts inactive.
    // Completion swaps the two.
    EXPECT_TRUE(RulesWorld::Shown(w.gm.allsounds->GetChild(1)));
    EXPECT_FALSE(RulesWorld::Shown(w.gm.allsounds->GetChild(0)));
    // A fine costs 20 in BrakeScore and a reward adds 100 to Score; the two are kept apart, and a
    // level without a verdict changes neither.
    EXPECT_EQ(Gamemanager::BrakeScore, c.verdict == Verdict::Fine ? -20 : 0);
    EXPECT_EQ(Gamemanager::Score, c.verdict == Verdict::Reward ? 100 : 0);
    EXPECT_TRUE(w.gm.levelEnded());
}

// The pair 80 and 79.9 on level 2 pins the limit: 80 itself is already fined. Levels 7, 9 and 0
// run at 85, the speed that is fined on level 8, so their missing verdict comes from the level and
// not from the speed.
INSTANTIATE_TEST_SUITE_P(Levels, Finish,
                         ::testing::Values(FinishCase{"Level2At80IsFined", 2, 80, Verdict::Fine},
                                           FinishCase{"Level2At79_9IsRewarded", 2, 79.9f,
                                                      Verdict::Reward},
                                           FinishCase{"Level8At85IsFined", 8, 85, Verdict::Fine},
                                           FinishCase{"Level7HasNoVerdict", 7, 85, Verdict::None},
                                           FinishCase{"Level9HasNoVerdict", 9, 85, Verdict::None},
                                           FinishCase{"Level0HasNoVerdict", 0, 85, Verdict::None}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ParkingSpot, EasesInShowsTheSpriteAndOpensThePanel3_01sAfterEntry) {
    RulesWorld w(4);
    GameObject& spot = w.Zone("zone_complete");
    const double t0 = w.Enter(spot);
    // The arrow is still visible in the frame of entry; the sequence hides it only when it takes
    // its first step.
    EXPECT_TRUE(RulesWorld::Shown(spot.GetChild(1)));
    // At 60 frames per second this runs two frames, since one frame gives 0.017 s and two give
    // 0.033 s.
    w.RunTo(t0 + 0.03);
    EXPECT_FALSE(RulesWorld::Shown(spot.GetChild(1)));
    EXPECT_EQ(spot.GetChild(0)->GetComponent<SpriteRenderer>()->color(), (Color{0, 255, 0, 255}));
    EXPECT_EQ(w.body->drag, 5.5f);
    w.RunTo(t0 + 1.03);
    EXPECT_TRUE(RulesWorld::Shown(w.gm.ParkingSprite));
    EXPECT_TRUE(w.gm.EndSound->isPlaying());
    // RunTo stops on whole frames: 2.99 lands on frame 180 at 3.0 s, with the panel still closed,
    // and 3.03 lands on frame 182 at 3.033 s, with it open. The two stops enclose 3.01 s.
    w.RunTo(t0 + 2.99);
    EXPECT_FALSE(RulesWorld::Shown(w.gm.completepanel));
    w.RunTo(t0 + 3.03);
    EXPECT_TRUE(RulesWorld::Shown(w.gm.completepanel));
    EXPECT_FALSE(RulesWorld::Shown(w.gm.ParkingSprite));
    // The key is spelled out here rather than built with keys::LevelAd, so a change in the stored
    // name would fail this test.
    EXPECT_EQ(w.engine.prefs().GetInt("levelad_4"), 1);
    EXPECT_TRUE(RulesWorld::Shown(w.gm.playerbtn)) << "a parking spot leaves the controls";
}

// A wheel stop reached before the parking spot's sequence takes its first step: the sequence
// still acts on the spot, not on the zone entered last.
TEST(ParkingSpot, ActsOnItsOwnZoneWhenAWheelStopIsEnteredJustAfter) {
    RulesWorld w(8);
    GameObject& spot = w.Zone("zone_complete");
    GameObject& stop = w.Zone("zone_arrowcollid");
    // The handler is called directly, twice with no step between, so both entries arrive before
    // the sequence first runs. Teleporting could not do this, as the zones stand 40 apart and each
    // move needs a physics step.
    w.rules->OnTriggerEnter({&spot, spot.tag(), spot.name()});
    w.rules->OnTriggerEnter({&stop, stop.tag(), stop.name()});
    w.Frames(2);
    EXPECT_FALSE(RulesWorld::Shown(spot.GetChild(1))) << "the spot's arrow is hidden";
    EXPECT_EQ(spot.GetChild(0)->GetComponent<SpriteRenderer>()->color(), (Color{0, 255, 0, 255}));
    EXPECT_TRUE(RulesWorld::Shown(stop.GetChild(0)));
    EXPECT_FALSE(w.log.Contains("has no child path"));
}

// ---- the traffic ticket ------------------------------------------------------------------------

struct TicketCase {
    const char* name;
    bool traffic;  // the scene has an active "TrafficCarsContainer"
};

void PrintTo(const TicketCase& c, std::ostream* os) {
    *os << c.name;
}

class Ticket : public ::testing::TestWithParam<TicketCase> {};

TEST_P(Ticket, SlowsTheVehicleShowsTheTicketAndFailsTheLevelAfter10s) {
    const TicketCase& c = GetParam();
    RulesWorld w(5);
    // Must exist before failcal is called, because the ticket looks the container up by name at
    // that moment.
    GameObject* traffic = c.traffic ? &w.engine.CreateObject("TrafficCarsContainer") : nullptr;
    // Three different nonzero values, so that a change to the total or to either score during the
    // ticket shows in the checks at the end.
    w.engine.prefs().SetInt(keys::TotalScore, 300);
    Gamemanager::Score = 70;
    Gamemanager::BrakeScore = -40;
    // Started by its operation name, and asserted because the timeline below means nothing if the
    // call is not found. No frame runs before the next checks, so they cover what the call does at
    // once.
    ASSERT_TRUE(w.rules->CallOperation("failcal"));
    const double t0 = w.engine.time();
    EXPECT_EQ(w.body->drag, 10);
    EXPECT_FALSE(RulesWorld::Shown(w.gm.playerbtn));
    EXPECT_FALSE(RulesWorld::Shown(w.gm.trafficspanr));
    EXPECT_TRUE(RulesWorld::Shown(w.gm.Splitclose));
    EXPECT_TRUE(RulesWorld::Shown(w.car.GetChild(0)));
    EXPECT_FALSE(w.gm.DrivingCamera()->enabled());
    // A scene without traffic is accepted: the lookup leaves a log line and the rest of the
    // timeline is the same in both cases.
    if (traffic)
        EXPECT_FALSE(traffic->activeSelf());
    else
        EXPECT_TRUE(w.log.Contains("no active 'TrafficCarsContainer'"));
    // The 3 s step closes one split panel and opens the other, and replaces child 0 of the car,
    // SmokeEffect, with children 1 and 2, TicketEffect and PoliceEffect.
    w.RunTo(t0 + 3.02);
    EXPECT_FALSE(RulesWorld::Shown(w.gm.Splitclose));
    EXPECT_TRUE(RulesWorld::Shown(w.gm.SplitOpn));
    EXPECT_FALSE(RulesWorld::Shown(w.car.GetChild(0)));
    EXPECT_TRUE(RulesWorld::Shown(w.car.GetChild(1)));
    EXPECT_TRUE(RulesWorld::Shown(w.car.GetChild(2)));
    EXPECT_TRUE(w.gm.trfficchallnsound->isPlaying());
    w.RunTo(t0 + 7.02);
    EXPECT_FALSE(RulesWorld::Shown(w.gm.SplitOpn));
    EXPECT_FALSE(w.gm.trfficchallnsound->isPlaying());
    // These stops land on frames 599 and 602, about 9.98 s and 10.03 s, so the panel has to open
    // between them.
    w.RunTo(t0 + 9.98);
    EXPECT_FALSE(RulesWorld::Shown(w.gm.failpanel));
    w.RunTo(t0 + 10.02);
    EXPECT_TRUE(RulesWorld::Shown(w.gm.failpanel));
    EXPECT_FALSE(RulesWorld::Shown(w.car.GetChild(2)));
    EXPECT_TRUE(RulesWorld::Shown(w.gm.allsounds->GetChild(1)));
    EXPECT_FALSE(w.gm.Countdown()->enabled());
    // Failing a level leaves the saved total and both running scores as they were, and the
    // completion flag stays 0.
    EXPECT_EQ(w.Total(), 300);
    EXPECT_EQ(Gamemanager::Score, 70);
    EXPECT_EQ(Gamemanager::BrakeScore, -40);
    EXPECT_EQ(w.engine.prefs().GetInt(keys::LevelAd(5)), 0);
}

INSTANTIATE_TEST_SUITE_P(Scenes, Ticket,
                         ::testing::Values(TicketCase{"WithTraffic", true},
                                           TicketCase{"WithoutTraffic", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- one outcome per level ---------------------------------------------------------------------

enum class Trigger { Finish, ParkingSpot, Pedestrian, Failcal, SixthDoubleLine, Countdown };

// One ordered pair of triggers. The first has to decide the level; refusal is matched as a part of
// a log line, so it need not be the full text.
struct OutcomeCase {
    const char* name;
    Trigger first, second;
    bool completed;       // else failed
    const char* refusal;  // the second trigger's log line
};

void PrintTo(const OutcomeCase& c, std::ostream* os) {
    *os << c.name;
}

class Outcome : public ::testing::TestWithParam<OutcomeCase> {};

// The second trigger comes 1 s after the first; the first one's sequence decides the level,
// the other is refused with a log line and the two panels never both open. The outcome is
// published once, as its panel opens, and the end-of-level sound has taken over.
TEST_P(Outcome, WhicheverSequenceStartsFirstDecidesTheLevel) {
    const OutcomeCase& c = GetParam();
    RulesWorld w(6);
    GameObject& walker = w.Zone("pedestrian");
    GameObject& finish = w.Zone("zone_finish");
    GameObject& spot = w.Zone("zone_complete");
    GameObject& line = w.Zone("zone_doubleline");
    // BuildManager creates no label for the failure reason, so the test supplies one.
    Text* why = w.Label("FailReason");
    w.gm.FailReason = why;
    // Subscribed after the zones are placed, so their building is not recorded. Being declared
    // after w, it is destroyed first and unsubscribes while the engine still exists.
    Journal j(w.engine);
    auto fire = [&](Trigger t) {
        switch (t) {
            case Trigger::Finish:
                w.Enter(finish);
                break;
            case Trigger::ParkingSpot:
                w.Enter(spot);
                break;
            case Trigger::Pedestrian:
                // The pedestrian's trigger sits on its first child, so the vehicle goes to that
                // child's position and not to the root's.
                w.MoveTo(walker.GetChild(0)->transform().position());
                break;
            case Trigger::Failcal:
                w.rules->failcal();
                break;
            case Trigger::SixthDoubleLine:
                // The counter is preset to 5 so that this single crossing counts as the sixth.
                doubleline::failcount = 5;
                w.MoveTo(line.transform().position());
                break;
            case Trigger::Countdown:
                // If the clock still runs, it gets 0.05 s, three frames, and eight frames are run
                // so that it surely expires. Once a finish has begun the clock is disabled, so the
                // other branch calls fail directly.
                if (TimerSeconds* clock = w.gm.Countdown(); clock && clock->enabled()) {
                    clock->timeRemaining = 0.05f;
                    clock->timerIsRunning = true;
                    w.Frames(8);
                } else {
                    w.gm.fail();  // what a clock left running would call
                }
                break;
        }
        // Takes the vehicle out of the zone again, so the second trigger is a fresh entry from
        // outside.
        w.Leave();
    };
    fire(c.first);
    const double t0 = w.engine.time();
    w.RunTo(t0 + 1);
    fire(c.second);
    // Long enough to expose a wrongly started second sequence as well: a ticket begun about 1 s in
    // would open its panel near 11 s.
    w.RunTo(t0 + 12);
    EXPECT_EQ(RulesWorld::Shown(w.gm.completepanel), c.completed);
    EXPECT_EQ(w.engine.prefs().GetInt(keys::LevelAd(6)), c.completed ? 1 : 0);
    // The journal covers the whole run, so a panel that opened only for a moment would be found
    // too, which a look at the final state could miss.
    EXPECT_EQ(j.IndexOf("active:GameManager/failpanel") >= 0, !c.completed);
    EXPECT_EQ(j.IndexOf("active:GameManager/completepanel") >= 0, c.completed);
    EXPECT_TRUE(w.log.Contains(c.refusal)) << c.refusal;
    EXPECT_TRUE(w.gm.levelEnded());
    const char* panel =
        c.completed ? "active:GameManager/completepanel" : "active:GameManager/failpanel";
    const std::string published = c.completed ? "level:completed:6" : "level:failed:6";
    // No other recorded audio, active or level event may come between the panel and the outcome.
    // If both lines were absent, IndexOf would give -1 for each and the comparison of -1 with 0
    // would still fail.
    EXPECT_EQ(j.IndexOf(published), j.IndexOf(panel) + 1) << "published as the panel opens";
    EXPECT_EQ(std::count(j.lines.begin(), j.lines.end(), published), 1);
    EXPECT_EQ(j.IndexOf("level:"), j.IndexOf(published)) << "one outcome";
    EXPECT_EQ(w.gm.outcome(),
              c.completed ? LevelManager::Outcome::Completed : LevelManager::Outcome::Failed);
    EXPECT_TRUE(RulesWorld::Shown(w.gm.allsounds->GetChild(1)));
    EXPECT_FALSE(RulesWorld::Shown(w.gm.allsounds->GetChild(0)));
    // The failure panel says why, in the player's words.
    std::string_view said;
    // Chosen by the first trigger, since the second is refused. After a completion said stays
    // empty, and the label must be empty as well.
    if (!c.completed) switch (c.first) {
            case Trigger::Pedestrian:
                said = Gamemanager::kPedestrianHit;
                break;
            case Trigger::SixthDoubleLine:
                said = Gamemanager::kDoubleLineCrossed;
                break;
            case Trigger::Countdown:
                said = Gamemanager::kTimeRanOut;
                break;
            default:
                said = Gameplay::kStoppedByExaminer;
        }
    EXPECT_EQ(why->text(), said);
}

// The expected log text follows the refused trigger: "no failure" for a failure sequence, "fail
// ignored" for a direct call of fail, "no completion" for a finish or parking spot. The last row
// pairs two failures, where the first one's reason must stand.
INSTANTIATE_TEST_SUITE_P(
    Pairs, Outcome,
    ::testing::Values(OutcomeCase{"PedestrianDuringFinish", Trigger::Finish, Trigger::Pedestrian,
                                  true, "no failure"},
                      OutcomeCase{"FailcalDuringParking", Trigger::ParkingSpot, Trigger::Failcal,
                                  true, "no failure"},
                      OutcomeCase{"DoubleLineDuringFinish", Trigger::Finish,
                                  Trigger::SixthDoubleLine, true, "no failure"},
                      OutcomeCase{"CountdownDuringFinish", Trigger::Finish, Trigger::Countdown,
                                  true, "fail ignored"},
                      OutcomeCase{"FinishAfterTheCountdown", Trigger::Countdown, Trigger::Finish,
                                  false, "no completion"},
                      OutcomeCase{"FinishDuringTicket", Trigger::Pedestrian, Trigger::Finish, false,
                                  "no completion"},
                      OutcomeCase{"ParkingDuringTicket", Trigger::Failcal, Trigger::ParkingSpot,
                                  false, "no completion"},
                      OutcomeCase{"FinishDuringDoubleLineFailure", Trigger::SixthDoubleLine,
                                  Trigger::Finish, false, "no completion"},
                      OutcomeCase{"PedestrianDuringDoubleLineFailure", Trigger::SixthDoubleLine,
                                  Trigger::Pedestrian, false, "no failure"}),
    [](const auto& info) { return std::string(info.param.name); });

// A second contact or failcal during the ticket starts nothing: one ticket sound, the panel at
// 10 s. The sequence is the dispatcher's own: it runs on when the pedestrian goes away.
TEST(Pedestrian, StopsTheWalkerAndStartsOneTicketOwnedByTheDispatcher) {
    RulesWorld w;
    GameObject& walker = w.Zone("pedestrian");
    Journal j(w.engine);
    w.MoveTo(walker.GetChild(0)->transform().position());
    // MoveTo has already run two frames, so the ticket may have begun slightly before t0.
    const double t0 = w.engine.time();
    EXPECT_FALSE(walker.GetComponent<Animator>()->enabled());
    EXPECT_FALSE(walker.GetComponent<WaypointsFollower>()->enabled());
    EXPECT_TRUE(w.ColliderOn(*walker.GetChild(0))) << "the pedestrian's trigger stays";
    EXPECT_TRUE(w.rules->IsRoutineRunning(Gameplay::kFailsencall));
    w.Leave();
    w.RunTo(t0 + 2);
    // The second contact and the extra failcal come 2 s in, while the ticket is running. Had
    // either restarted it, the panel would open near 12 s and the check at 10.05 s would fail.
    w.MoveTo(walker.GetChild(0)->transform().position());
    w.rules->failcal();
    walker.SetActive(false);
    w.RunTo(t0 + 10.05);
    EXPECT_TRUE(RulesWorld::Shown(w.gm.failpanel));
    int tickets = 0;
    // Each exact match adds 1. Only play events of the ticket sound count, so its later stop does
    // not disturb the total.
    for (const auto& l : j.lines) tickets += l == "audio:GameManager/Sounds/trfficchallnsound:play";
    EXPECT_EQ(tickets, 1);
}

}  // namespace
}  // namespace ds::test
