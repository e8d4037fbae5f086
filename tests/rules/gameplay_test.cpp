// The rule zone dispatcher through the physics: a vehicle placed in a zone, then moved out,
// and the verdicts, texts, panels and points that follow.
#include <gtest/gtest.h>

#include "rules_world.h"

namespace ds::test {
namespace {

// ---- pending checks: stop line, crossing, yield
// ---------------------------------------------------

struct PendingCase {
    const char* name;
    const char* prefab;
    double leaveAt;      // seconds after entry
    double rewardAt;     // when the reward panel opens (-1: never)
    const char* reward;  // its text
    double fineAt;       // when the fine panel opens (-1: never)
    const char* fine;
    // In this table a reward ends as score 50 and total 50, and a fine as brake -20 and total -20.
    // Both kinds of verdict reach the saved total here, unlike the indicator and U-turn fines
    // further down, which leave it at 0.
    int score, brake, total;  // at the end
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in
// failure messages instead of a dump of its bytes. It must stay in the struct's namespace to be
// found.
void PrintTo(const PendingCase& c, std::ostream* os) {
    *os << c.name;
}

// The fixture holds no state of its own. The test body builds a new RulesWorld for each case, so
// zones and routines are not shared between cases.
class PendingCheck : public ::testing::TestWithParam<PendingCase> {};

// Steps the engine one frame at a time for 14 s and notes when each panel is first seen open, then
// compares those times with the table. The panels close again before the end, so looking once
// after the run would miss them.
TEST_P(PendingCheck, DecidesByTheTimeSpentInside) {
    const PendingCase& c = GetParam();
    RulesWorld w;
    GameObject& zone = w.Zone(c.prefab);
    // Enter returns the engine time of the entry. The case times are offsets from it, not from the
    // start of the world.
    const double t0 = w.Enter(zone);
    // -1 means "not seen yet" and matches the table's "never". The tests for a negative value
    // below record the first frame on which a panel is up and keep later frames from overwriting
    // it.
    double rewardAt = -1, fineAt = -1;
    bool left = false;
    // The latest verdict in the table falls at 8 s and its notice pays at 10 s, so 14 s leaves
    // time for the panels to close and the points to be banked before the final checks.
    while (w.engine.time() < t0 + 14) {
        // The small tolerance absorbs rounding in the summed frame times; without it the move
        // could slip by a whole frame. The flag makes the move happen once, and it comes before
        // Step so that the same frame's physics already sees the vehicle gone.
        if (!left && w.engine.time() >= t0 + c.leaveAt - 1e-9) {
            w.car.transform().SetPosition(w.away);
            left = true;
        }
        w.engine.Step(kFrame);
        if (rewardAt < 0 && RulesWorld::Shown(w.gm.RewardPnl)) rewardAt = w.engine.time() - t0;
        if (fineAt < 0 && RulesWorld::Shown(w.gm.FinePnl)) fineAt = w.engine.time() - t0;
    }
    // With leaveAt 3 the vehicle is moved on the first frame at or after 3 s and the panel is
    // looked at only after the following Step, so the recorded time is at least one frame past 3.
    // An exact comparison would fail.
    const double slack = 0.05;  // a frame, and the leave's fixed step
    if (c.rewardAt < 0) {
        // The recorded time is still -1 if the panel never opened during the run, so any opening,
        // however short, fails here.
        EXPECT_LT(rewardAt, 0) << "no reward expected";
    } else {
        EXPECT_NEAR(rewardAt, c.rewardAt, slack);
        EXPECT_EQ(w.gm.RewardText->text(), c.reward);
    }
    if (c.fineAt < 0) {
        EXPECT_LT(fineAt, 0) << "no fine expected";
    } else {
        EXPECT_NEAR(fineAt, c.fineAt, slack);
        EXPECT_EQ(w.gm.FineText->text(), c.fine);
    }
    // Score and BrakeScore are static members, so these exact values hold only while each
    // RulesWorld starts them from zero. A case that inherited points from the one before would
    // fail here.
    EXPECT_EQ(Gamemanager::Score, c.score);
    EXPECT_EQ(Gamemanager::BrakeScore, c.brake);
    EXPECT_EQ(w.Total(), c.total);
    EXPECT_FALSE(RulesWorld::Shown(w.gm.RewardPnl));
    EXPECT_FALSE(RulesWorld::Shown(w.gm.FinePnl));
    EXPECT_FALSE(w.ColliderOn(zone)) << "every verdict settles the zone";
    EXPECT_FALSE(RulesWorld::Shown(zone.GetChild(0)->GetChild(0))) << "the marker is off";
    // The flags are static and outlive the zone. One left set after the verdict would still be set
    // when the next check starts.
    EXPECT_FALSE(Gameplay::stop || Gameplay::stay || Gameplay::YieldIndic);
}

// Each kind is tried on both sides of its decision time. The stop line and the yield decide at 4
// s, so leaving at 5 is rewarded and leaving at 3 is fined; the crossing rewards at 8 s, so
// leaving at 3, 5 or 7 is fined and leaving at 9 is not. The last argument builds the test names,
// which GoogleTest requires to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Zones, PendingCheck,
    ::testing::Values(
        PendingCase{"StopLineStays4s", "zone_stoplz", 5, 4, "R0", -1, "", 50, 0, 50},
        PendingCase{"StopLineLeftAfter3s", "zone_stoplz", 3, -1, "", 3, "F0", 0, -20, -20},
        PendingCase{"CrossingStays8s", "zone_roadwalk", 9, 8, "R1", -1, "", 50, 0, 50},
        PendingCase{"CrossingLeftAt3s", "zone_roadwalk", 3, -1, "", 3, "F1", 0, -20, -20},
        // Leaving between the two tests of the crossing is fined, and not rewarded as well.
        PendingCase{"CrossingLeftAt5s", "zone_roadwalk", 5, -1, "", 5, "F1", 0, -20, -20},
        PendingCase{"CrossingLeftAt7s", "zone_roadwalk", 7, -1, "", 7, "F1", 0, -20, -20},
        PendingCase{"YieldStays4s", "zone_yield", 5, 4, "R6", -1, "", 50, 0, 50},
        PendingCase{"YieldLeftAfter3s", "zone_yield", 3, -1, "", 3, "F6", 0, -20, -20}),
    [](const auto& info) { return std::string(info.param.name); });

// The vehicle stays in the zone throughout, so the reward comes at 8 s and the walkers go 10 s
// later, at 18 s. The checks at 17.9 and 18.05 close in on that moment from both sides.
TEST(Crossing, SwapsItsSignsOnEntryAndHidesTheWalkers10sAfterTheReward) {
    RulesWorld w;
    GameObject& zone = w.Zone("zone_roadwalk");
    const double t0 = w.Enter(zone);
    // Entry hides children 1 and 2 and shows 3 and 4. The rule reaches them by index, so
    // reordering the prefab's children would break it.
    EXPECT_FALSE(RulesWorld::Shown(zone.GetChild(1)));
    EXPECT_FALSE(RulesWorld::Shown(zone.GetChild(2)));
    EXPECT_TRUE(RulesWorld::Shown(zone.GetChild(3)));
    EXPECT_TRUE(RulesWorld::Shown(zone.GetChild(4)));
    w.RunTo(t0 + 17.9);
    EXPECT_TRUE(RulesWorld::Shown(zone.GetChild(3)));
    w.RunTo(t0 + 18.05);
    EXPECT_FALSE(RulesWorld::Shown(zone.GetChild(3)));
    EXPECT_FALSE(RulesWorld::Shown(zone.GetChild(4)));
}

// ---- indicators
// ----------------------------------------------------------------------------------

struct IndicatorCase {
    const char* name;
    const char* prefab;
    bool left;
    // These choose when the button is pressed: before the zone is entered, or 1 s after entry and
    // just before leaving. With neither set the lamp stays dark for the whole visit.
    bool onAtEntry, onBeforeLeaving;
    // Read 6 s after entry. The vehicle leaves at about 1 s and a notice stays up for 2 s, so
    // whatever closing the notice adds is already counted.
    int score, brake, total;
    const char* reward;
    const char* fine;
};

void PrintTo(const IndicatorCase& c, std::ostream* os) {
    *os << c.name;
}

class Indicator : public ::testing::TestWithParam<IndicatorCase> {};

// The lamp is switched by the real indicator button component: a 5-second pulse.
TEST_P(Indicator, RewardsALitLampOnEntryOrOnLeavingAndFinesAnUnlitOne) {
    const IndicatorCase& c = GetParam();
    RulesWorld w;
    // A press switches the lamp and also changes the button's sprite, so the component needs both
    // images and the two sprites, lit first and unlit second, before it can be pressed.
    GameObject& buttons = w.Object("IndicatorButtons");
    auto& ind = buttons.AddComponent<INDICATORS>();
    ind.LeftImage = &w.Object("LeftImage").AddComponent<Image>();
    ind.RightImage = &w.Object("RightImage").AddComponent<Image>();
    ind.Ind = {{"ind_on"}, {"ind_off"}};
    auto press = [&] { c.left ? ind.indicatorLeft() : ind.indicatorRight(); };
    GameObject& zone = w.Zone(c.prefab);
    // Pressing before Enter leaves the 5 s pulse running when the zone is entered, so the entry
    // rule finds the lamp lit.
    if (c.onAtEntry) press();
    const double t0 = w.Enter(zone);
    w.RunTo(t0 + 1);
    // The entry found the lamp dark, and this press lights it just before the vehicle leaves, so
    // the reward can only come from the leave rule.
    if (c.onBeforeLeaving) press();
    w.Leave();
    w.RunTo(t0 + 6);
    EXPECT_EQ(Gamemanager::Score, c.score);
    EXPECT_EQ(Gamemanager::BrakeScore, c.brake);
    EXPECT_EQ(w.Total(), c.total);
    EXPECT_EQ(w.gm.RewardText->text(), c.reward);
    EXPECT_EQ(w.gm.FineText->text(), c.fine);
    EXPECT_FALSE(w.ColliderOn(zone));
}

// A reward on entry gives score 50 and total 50. A reward on leaving counts 100 in the score but
// 50 in the saved total, the same split the U-turn reward shows: 50 at once, then 50 more on
// closing, which is the part that is saved. The missing indicator costs 20 in BrakeScore and
// leaves the saved total at 0.
INSTANTIATE_TEST_SUITE_P(
    Lamps, Indicator,
    ::testing::Values(IndicatorCase{"LeftOnAtEntry", "zone_indicator_left", true, true, false, 50,
                                    0, 50, "R3", ""},
                      IndicatorCase{"LeftOnBeforeLeaving", "zone_indicator_left", true, false, true,
                                    100, 0, 50, "R3", ""},
                      IndicatorCase{"LeftNeverOn", "zone_indicator_left", true, false, false, 0,
                                    -20, 0, "", "F3"},
                      IndicatorCase{"RightOnAtEntry", "zone_indicator_right", false, true, false,
                                    50, 0, 50, "R4", ""},
                      IndicatorCase{"RightOnBeforeLeaving", "zone_indicator_right", false, false,
                                    true, 100, 0, 50, "R4", ""},
                      IndicatorCase{"RightNeverOn", "zone_indicator_right", false, false, false, 0,
                                    -20, 0, "", "F4"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- signals and U-turns
// ---------------------------------------------------------------------------

struct SignalCase {
    const char* name;
    const char* prefab;
    bool green, red, yellow;  // the lamps while inside
    int score, brake, total;  // 3 s after leaving
    const char* reward;
    const char* fine;
};

void PrintTo(const SignalCase& c, std::ostream* os) {
    *os << c.name;
}

class Signal : public ::testing::TestWithParam<SignalCase> {};

// Entry only lights the lamp of the zone's colour, and the verdict waits for the vehicle to leave.
// The lamps are therefore read straight after Enter and again straight after Leave, before the
// notice has had time to close.
TEST_P(Signal, SetsTheLampsOnEntryAndJudgesOnLeaving) {
    const SignalCase& c = GetParam();
    RulesWorld w;
    GameObject& zone = w.Zone(c.prefab);
    const double t0 = w.Enter(zone);
    EXPECT_EQ(RulesWorld::Shown(w.gm.SignalSpriteGreen), c.green);
    EXPECT_EQ(RulesWorld::Shown(w.gm.SignalSpriteRed), c.red);
    EXPECT_EQ(RulesWorld::Shown(w.gm.SignalSpriteYellow), c.yellow);
    w.RunTo(t0 + 1);
    w.Leave();
    EXPECT_FALSE(RulesWorld::Shown(w.gm.SignalSpriteGreen) ||
                 RulesWorld::Shown(w.gm.SignalSpriteRed) ||
                 RulesWorld::Shown(w.gm.SignalSpriteYellow));
    // The table has no column for the coins or the marker, so the colour is taken from the prefab
    // name. Only green plays the coins and hides child 0; red and yellow leave that child shown.
    const bool green = std::string(c.prefab) == "zone_signal_green";
    EXPECT_EQ(RulesWorld::Shown(w.gm.CoinsAnim), green);
    EXPECT_EQ(RulesWorld::Shown(zone.GetChild(0)), !green);
    // The vehicle left at about 1 s, so this is 3 s after the verdict: the notice has closed, the
    // points are banked and the coins are hidden again.
    w.RunTo(t0 + 4);
    EXPECT_EQ(Gamemanager::Score, c.score);
    EXPECT_EQ(Gamemanager::BrakeScore, c.brake);
    EXPECT_EQ(w.Total(), c.total);
    EXPECT_EQ(w.gm.RewardText->text(), c.reward);
    EXPECT_EQ(w.gm.FineText->text(), c.fine);
    EXPECT_FALSE(RulesWorld::Shown(w.gm.CoinsAnim));
}

// Yellow is neither rewarded nor fined: its lamp lights while the vehicle is inside, and the
// points stay at zero after it leaves.
INSTANTIATE_TEST_SUITE_P(Lamps, Signal,
                         ::testing::Values(SignalCase{"Red", "zone_signal_red", false, true, false,
                                                      0, -20, -20, "", "F2"},
                                           SignalCase{"Green", "zone_signal_green", true, false,
                                                      false, 50, 0, 50, "R2", ""},
                                           SignalCase{"Yellow", "zone_signal_yellow", false, false,
                                                      true, 0, 0, 0, "", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UTurn, TheRewardZoneHidesSignTwoAndPaysAtOnceAndOnClosing) {
    // The argument selects level 3, which is why the signs are looked up under levels[3]. Children
    // 2 and 3 of that level are the two signs.
    RulesWorld w(3);
    GameObject& zone = w.Zone("zone_uturn_reward");
    const double t0 = w.Enter(zone);
    EXPECT_FALSE(RulesWorld::Shown(w.gm.levels[3]->GetChild(2)));
    EXPECT_TRUE(RulesWorld::Shown(w.gm.levels[3]->GetChild(3)));
    EXPECT_EQ(w.gm.RewardText->text(), "R5");
    // The first 50 goes to the score on entry while the saved total stays at 0. When the notice
    // closes 2 s later another 50 is added and 50 is saved, which gives 100 and 50.
    EXPECT_EQ(Gamemanager::Score, 50);
    EXPECT_EQ(w.Total(), 0);
    w.RunTo(t0 + 2.05);
    EXPECT_EQ(Gamemanager::Score, 100);
    EXPECT_EQ(w.Total(), 50);
    EXPECT_FALSE(RulesWorld::Shown(w.gm.RewardPnl));
}

TEST(UTurn, TheFineZoneHidesSignThreeAndLeavesTheSavedTotal) {
    RulesWorld w(3);
    GameObject& zone = w.Zone("zone_uturn_fine");
    // Put up by hand so that the check below proves the fine zone takes down a reward panel that
    // is already open.
    w.gm.RewardPnl->SetActive(true);
    const double t0 = w.Enter(zone);
    EXPECT_TRUE(RulesWorld::Shown(w.gm.levels[3]->GetChild(2)));
    EXPECT_FALSE(RulesWorld::Shown(w.gm.levels[3]->GetChild(3)));
    EXPECT_FALSE(RulesWorld::Shown(w.gm.RewardPnl));
    EXPECT_TRUE(RulesWorld::Shown(w.gm.FinePnl));
    EXPECT_EQ(w.gm.FineText->text(), "F5");
    w.RunTo(t0 + 2.05);
    // Closing the notice takes 20 from BrakeScore but does not touch the saved total, whereas a
    // stop-line fine lowers both.
    EXPECT_EQ(Gamemanager::BrakeScore, -20);
    EXPECT_EQ(w.Total(), 0);
    EXPECT_FALSE(RulesWorld::Shown(w.gm.FinePnl));
}

// ---- prompt zones
// ----------------------------------------------------------------------------------

struct PromptCase {
    const char* name;
    const char* prefab;
    // A pointer to member lets the table name a voice before any world exists. Each case applies
    // it to the manager of its own RulesWorld.
    Ref<AudioSource> Gamemanager::*voice;
    // 0 means the collider is already off when Enter returns. 0.01 stands for the short wait of
    // the two U-turn prompts, whose collider is still on at that point.
    double settles;  // when the zone is disabled
};

void PrintTo(const PromptCase& c, std::ostream* os) {
    *os << c.name;
}

class Prompt : public ::testing::TestWithParam<PromptCase> {};

TEST_P(Prompt, PlaysOnceSettlesItsZoneAndStopsTheVoiceAfter2_5s) {
    const PromptCase& c = GetParam();
    RulesWorld w;
    GameObject& zone = w.Zone(c.prefab);
    AudioSource* voice = (w.gm.*c.voice).get();
    const double t0 = w.Enter(zone);
    EXPECT_TRUE(voice->isPlaying());
    EXPECT_EQ(w.ColliderOn(zone), c.settles > 0);
    // Checked 0.05 s before and after the 2.5 s mark, counted from the settling of the zone. For a
    // U-turn prompt that is 2.46 and 2.56 s after entry.
    w.RunTo(t0 + c.settles + 2.45);
    EXPECT_FALSE(w.ColliderOn(zone));
    EXPECT_TRUE(voice->isPlaying());
    w.RunTo(t0 + c.settles + 2.55);
    EXPECT_FALSE(voice->isPlaying());
}

INSTANTIATE_TEST_SUITE_P(
    Zones, Prompt,
    ::testing::Values(PromptCase{"StopPanel", "zone_prompt_stop", &Gamemanager::StopSound, 0},
                      PromptCase{"Crossing", "zone_prompt_crossing", &Gamemanager::RoadCrossSound,
                                 0},
                      PromptCase{"Signal", "zone_prompt_signal", &Gamemanager::SignalVoice, 0},
                      PromptCase{"UTurn", "zone_uturn", &Gamemanager::U_turnVoice, 0.01},
                      PromptCase{"NoUTurn", "zone_no_uturn", &Gamemanager::DontU_turnVoice, 0.01}),
    [](const auto& info) { return std::string(info.param.name); });

// A plain TEST may reuse the name Prompt, because the parameterised cases run under the suite name
// Zones/Prompt.
TEST(Prompt, UTurnHidesItsMarkerAtOnceAndLeavesTheZoneOnFor10ms) {
    RulesWorld w;
    GameObject& zone = w.Zone("zone_uturn");
    w.Enter(zone);
    EXPECT_FALSE(RulesWorld::Shown(zone.GetChild(0)->GetChild(0)));
    EXPECT_TRUE(w.ColliderOn(zone));
    // A single frame carries the engine past the 10 ms wait, so the zone is on for the frame of
    // entry and off after the next.
    w.Frames(1);
    EXPECT_FALSE(w.ColliderOn(zone));
}

// A zone named "useleftInd" tagged "IndicatorSign" runs rows 5 and 8, in that order: the left
// voice, then the left button with its animator; 2.5 s later the button is reset.
TEST(Prompt, AZoneMatchingByTagAndByNameFiresBothRowsInTableOrder) {
    RulesWorld w;
    // The second argument renames the zone while its tag stays as the prefab has it, so one entry
    // matches a row by tag and another by name.
    GameObject& zone = w.Zone("zone_indicator_left", "useleftInd");
    // Enlarged beforehand, so that finding scale one at the end proves the reset took place.
    w.gm.LeftBnt->transform().SetLocalScale({1.3f, 1.3f, 1.3f});
    // The journal has to be open before the entry, since the order of the two rows is read from
    // the events it records.
    Journal j(w.engine);
    const double t0 = w.Enter(zone);
    const int voice = j.IndexOf("audio:GameManager/Sounds/LeftVoice:play");
    const int button = j.IndexOf("active:GameManager/LeftBnt");
    // Both events must be found before their order means anything: a negative index for a missing
    // voice line would pass the comparison below.
    ASSERT_GE(voice, 0);
    ASSERT_GE(button, 0);
    EXPECT_LT(voice, button);
    EXPECT_TRUE(w.gm.LeftBnt->GetComponent<Animator>()->enabled());
    EXPECT_FALSE(w.ColliderOn(zone)) << "the prompt settles the zone";
    w.RunTo(t0 + 2.55);
    EXPECT_FALSE(w.gm.LeftBnt->GetComponent<Animator>()->enabled());
    EXPECT_EQ(w.gm.LeftBnt->transform().localScale(), Vec3::One());
    EXPECT_FALSE(w.gm.LeftVoice->isPlaying());
}

TEST(Prompt, TheRightPromptAnimatesTheButtonWithoutShowingIt) {
    RulesWorld w;
    // Hidden first, so that a rule which showed the button would be caught. The animator is
    // switched on although the button stays inactive.
    w.gm.RightBtn->SetActive(false);
    GameObject& zone = w.Zone("zone_prompt_right");
    w.Enter(zone);
    EXPECT_FALSE(w.gm.RightBtn->activeSelf());
    EXPECT_TRUE(w.gm.RightBtn->GetComponent<Animator>()->enabled());
}

// ---- shared state between routines
// ---------------------------------------------------------------

// A zone entered during a pending check does not take its verdict: each check rewards and
// settles the zone that started it, and the vehicle that stopped is not fined on leaving.
TEST(Colliders, ACheckSettlesItsOwnZoneNotTheOneEnteredLast) {
    for (const char* prefab : {"zone_stoplz", "zone_yield", "zone_roadwalk"}) {
        RulesWorld w;
        GameObject& check = w.Zone(prefab);
        GameObject& red = w.Zone("zone_signal_red");
        // The zones stand 6 m apart. The vehicle first stops at the centre of the first, then
        // moves to 2.5 m from it and 3.5 m from the other, which brings it into the second zone
        // without leaving the first.
        red.transform().SetPosition(check.transform().position() + Vec3{6, 0, 0});
        const double t0 = w.Enter(check);
        w.RunTo(t0 + 1);
        w.MoveTo(check.transform().position() + Vec3{2.5f, 0, 0});  // in both zones now
        // Colliders holds the zone entered last. A check that read it at decision time would
        // settle the red light instead of its own zone.
        EXPECT_EQ(w.rules->Colliders, &red);
        // Just past the crossing's 8 s decision, the latest of the three; the stop line and the
        // yield have decided at 4 s.
        w.RunTo(t0 + 8.05);
        EXPECT_FALSE(w.ColliderOn(check)) << prefab;
        EXPECT_FALSE(RulesWorld::Shown(check.GetChild(0)->GetChild(0))) << prefab;
        EXPECT_TRUE(w.ColliderOn(red)) << prefab << ": the red light still judges";
        EXPECT_TRUE(RulesWorld::Shown(red.GetChild(0)->GetChild(0))) << prefab;
        w.Leave();
        EXPECT_EQ(w.gm.FineText->text(), "F2") << prefab << ": only the red light is fined";
        w.RunTo(t0 + 10.1);  // the crossing's reward pays at 10 s
        // One reward from the check and one fine from the red light. A second fine would show as
        // -40.
        EXPECT_EQ(Gamemanager::Score, 50) << prefab;
        EXPECT_EQ(Gamemanager::BrakeScore, -20) << prefab;
    }
}

// The U-turn prompts settle their own zone after their short wait, even when another zone was
// entered in between.
TEST(Colliders, AUTurnPromptSettlesItsOwnZone) {
    for (const char* prefab : {"zone_uturn", "zone_no_uturn"}) {
        RulesWorld w;
        GameObject& prompt = w.Zone(prefab);
        GameObject& red = w.Zone("zone_signal_red");
        // The handlers are called directly with no Step between them, so the red zone becomes the
        // latest one while the prompt's 10 ms wait is still running.
        w.rules->OnTriggerEnter({&prompt, prompt.tag(), prompt.name()});
        w.rules->OnTriggerEnter({&red, red.tag(), red.name()});
        w.Frames(2);
        EXPECT_FALSE(w.ColliderOn(prompt)) << prefab;
        EXPECT_TRUE(w.ColliderOn(red)) << prefab;
    }
}

// A fine notice closing at 2 s stops nothing of what was started 1 s after it: a reward notice
// closes and pays, a prompt stops its voice 2.5 s after entry, another zone's pending check
// decides.
struct FineCloseCase {
    const char* name;
    const char* prefab;  // entered 1 s after the fine
    int score, total;    // 8 s after the fine
};

void PrintTo(const FineCloseCase& c, std::ostream* os) {
    *os << c.name;
}

class Finecall : public ::testing::TestWithParam<FineCloseCase> {};

TEST_P(Finecall, ClosingAFineLeavesTheOtherRuleRoutinesRunning) {
    const FineCloseCase& c = GetParam();
    RulesWorld w;
    GameObject& stopLine = w.Zone("zone_stoplz");
    GameObject& second = w.Zone(c.prefab);
    // Lights the lamp of vehicle 0 so that the indicator zone rewards on entry. Only that case
    // depends on it.
    w.gm.IndicatorLightsLeft[0]->SetActive(true);
    const double t0 = w.Enter(stopLine);
    w.Leave();  // fine notice 0, closing at 2 s
    w.RunTo(t0 + 1);
    const double entered = w.Enter(second);
    w.RunTo(t0 + 2.1);
    EXPECT_FALSE(RulesWorld::Shown(w.gm.FinePnl));
    // Held as a std::string so that the comparison is between texts; comparing the raw pointer
    // with a literal would compare addresses.
    const std::string kind = c.prefab;
    if (kind == "zone_prompt_stop") {
        EXPECT_TRUE(w.gm.StopSound->isPlaying());
        w.RunTo(entered + 2.55);
        EXPECT_FALSE(w.gm.StopSound->isPlaying()) << "the prompt's voice stops 2.5 s after entry";
    }
    // The slowest case is the yield: entered at 1 s, it decides at about 5 s and its notice needs
    // 2 s more, so by 8 s it has paid.
    w.RunTo(t0 + 8);
    EXPECT_FALSE(RulesWorld::Shown(w.gm.RewardPnl)) << "no reward panel is left up";
    EXPECT_FALSE(RulesWorld::Shown(w.gm.CoinsAnim));
    EXPECT_EQ(Gamemanager::Score, c.score);
    EXPECT_EQ(w.Total(), c.total);
    EXPECT_FALSE(Gameplay::YieldIndic) << "the yield check decided";
    // No live routine means that none was cut off in a wait or left running after the fine closed.
    EXPECT_EQ(w.engine.scheduler().LiveCount(), 0u) << "every routine ran to its end";
}

// The stop-line fine has already saved -20, so a reward of 50 ends at 30, while the prompt adds
// nothing and leaves -20.
INSTANTIATE_TEST_SUITE_P(Routines, Finecall,
                         ::testing::Values(FineCloseCase{"RewardNotice", "zone_indicator_left", 50,
                                                         30},
                                           FineCloseCase{"Prompt", "zone_prompt_stop", 0, -20},
                                           FineCloseCase{"PendingCheck", "zone_yield", 50, 30}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- per frame
// -------------------------------------------------------------------------------------

TEST(PerFrame, ShowsTheBankedPointsAndPromptsBetween60And70KmH) {
    struct SpeedCase {
        float kmh;
        bool prompt;
    };
    // Both ends of the band count: 60 and 70 prompt, while 59.5 and 70.5 do not.
    for (const SpeedCase& c : {SpeedCase{59.5f, false}, SpeedCase{60, true}, SpeedCase{65, true},
                               SpeedCase{70, true}, SpeedCase{70.5f, false}}) {
        RulesWorld w;
        w.engine.prefs().SetInt(keys::TotalScore, 1234);
        // Velocity is in metres per second, so km/h is divided by 3.6: 65 km/h becomes about
        // 18.06.
        w.body->SetVelocity({0, 0, c.kmh / 3.6f});
        w.Frames(2);
        EXPECT_EQ(w.gm.GPtext->text(), "1234");
        EXPECT_EQ(w.gm.SpeedVoice->isPlaying(), c.prompt) << c.kmh << " km/h";
    }
}

// Held in the band, the prompt starts once and again only when its clip has run out; out of
// the band it is not started.
TEST(PerFrame, TheSpeedPromptIsNotRestartedWhilePlaying) {
    struct Case {
        float kmh;
        int starts;  // in 4.5 s with a 2 s clip
    };
    for (const Case c : {Case{65, 3}, Case{75, 0}}) {
        RulesWorld w;
        AudioClips::SetLength(w.engine, "SpeedVoice", 2);
        // With looping on, the clip would never run out and a second start could not happen.
        w.gm.SpeedVoice->loop = false;
        Journal j(w.engine);
        w.body->SetVelocity({0, 0, c.kmh / 3.6f});
        // With a 2 s clip the starts fall at about 0, 2 and 4 s, which makes three within 4.5 s.
        // At 75 km/h, outside the band, there are none.
        w.RunTo(w.engine.time() + 4.5);
        int starts = 0;
        for (const auto& l : j.lines) starts += l == "audio:GameManager/Sounds/SpeedVoice:play";
        EXPECT_EQ(starts, c.starts) << c.kmh << " km/h";
    }
}

TEST(Operations, EventCallDoesNothingAndLeavesNoTrace) {
    RulesWorld w;
    Journal j(w.engine);
    // The call has to return true, so the operation is known by name even though it has no effect
    // on the journal.
    EXPECT_TRUE(w.rules->CallOperation("EventCall", std::string("anything")));
    EXPECT_TRUE(j.lines.empty());
}

TEST(Leave, ZonesWithoutALeaveRowDoNothing) {
    for (const char* prefab : {"zone_complete", "zone_finish", "zone_uturn"}) {
        RulesWorld w;
        GameObject& zone = w.Zone(prefab);
        Journal j(w.engine);
        // The exit is reported without an entry before it, so whatever follows comes from the
        // leave handler alone. It still records the zone in Colliders, but journals nothing and
        // starts no routine.
        w.rules->OnTriggerExit({&zone, zone.tag(), zone.name()});
        EXPECT_EQ(w.rules->Colliders, &zone);
        EXPECT_TRUE(j.lines.empty()) << prefab;
        EXPECT_EQ(w.engine.scheduler().LiveCount(), 0u) << prefab;
    }
}

}  // namespace
}  // namespace ds::test
