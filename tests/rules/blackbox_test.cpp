// The driving-test rules from the outside: a vehicle driven into and out of rule zones, the
// indicator buttons pressed, the speed set, and what the player then sees, hears and banks.
// Each check is timed from the frame the zone reported the vehicle, within a frame or two.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "../level/scene_world.h"
#include "app/script.h"
#include "core/keys.h"
#include "core/prefs.h"
#include "garage/counters.h"
#include "platform/widgets/audio.h"
#include "rules_world.h"

namespace ds::test {
namespace {

constexpr double kSlack = 0.05;  // a frame and the fixed step that reports an enter or a leave

/// The vehicle leaves `zone` without moving: the leave report a zone sends.
void ReportLeave(RulesWorld& w, GameObject& zone) {
    w.rules->OnTriggerExit({&zone, zone.tag(), zone.name()});
}
void ReportEnter(RulesWorld& w, GameObject& zone) {
    w.rules->OnTriggerEnter({&zone, zone.tag(), zone.name()});
}

/// Runs to `until`, noting the first time each condition held (-1: never); `act` runs once, in
/// the first frame at or after `when`.
std::vector<double> FirstTimes(RulesWorld& w, double until,
                               const std::vector<std::function<bool()>>& conditions,
                               double when = -1, const std::function<void()>& act = {}) {
    std::vector<double> at(conditions.size(), -1);
    bool acted = !act;
    while (w.engine.time() < until - 1e-9) {
        if (!acted && w.engine.time() >= when - 1e-9) {
            act();
            acted = true;
        }
        w.engine.Step(kFrame);
        for (std::size_t i = 0; i < conditions.size(); ++i)
            if (at[i] < 0 && conditions[i]()) at[i] = w.engine.time();
    }
    return at;
}

int Plays(const Journal& j, std::string_view voice) {
    int n = 0;
    for (const auto& l : j.lines)
        n += l == "audio:GameManager/Sounds/" + std::string(voice) + ":play";
    return n;
}

// ---- checks decided by the time spent inside ----------------------------------------------------

struct StayCase {
    const char* name;
    const char* prefab;
    double leaveAt;   // seconds after entry
    double rewardAt;  // reward panel opens (-1: never); its 50 points come 2 s later
    const char* reward;
    double fineAt;  // fine panel opens (-1: never)
    const char* fine;
    int score, brake, total;
};

void PrintTo(const StayCase& c, std::ostream* os) {
    *os << c.name;
}

class TimeInside : public ::testing::TestWithParam<StayCase> {};

TEST_P(TimeInside, RewardsAStayAndFinesAnEarlyLeaveNeverBoth) {
    const StayCase& c = GetParam();
    RulesWorld w;
    w.engine.prefs().SetInt(keys::TotalScore, 1000);
    GameObject& zone = w.Zone(c.prefab);
    const double t0 = w.Enter(zone);
    const auto at = FirstTimes(
        w, t0 + 20,
        {[&] { return RulesWorld::Shown(w.gm.RewardPnl); },
         [&] { return RulesWorld::Shown(w.gm.FinePnl); }, [&] { return Gamemanager::Score > 0; }},
        t0 + c.leaveAt, [&] { w.car.transform().SetPosition(w.away); });
    if (c.rewardAt < 0) {
        EXPECT_LT(at[0], 0) << "no reward";
        EXPECT_EQ(w.gm.RewardText->text(), "");
    } else {
        EXPECT_NEAR(at[0] - t0, c.rewardAt, kSlack);
        EXPECT_EQ(w.gm.RewardText->text(), c.reward);
        EXPECT_NEAR(at[2] - t0, c.rewardAt + 2, kSlack) << "the points come when the panel closes";
    }
    if (c.fineAt < 0) {
        EXPECT_LT(at[1], 0) << "no fine";
        EXPECT_EQ(w.gm.FineText->text(), "");
    } else {
        EXPECT_NEAR(at[1] - t0, c.fineAt, kSlack);
        EXPECT_EQ(w.gm.FineText->text(), c.fine);
    }
    EXPECT_EQ(Gamemanager::Score, c.score);
    EXPECT_EQ(Gamemanager::BrakeScore, c.brake);
    EXPECT_EQ(w.Total(), 1000 + c.total);
    EXPECT_FALSE(RulesWorld::Shown(w.gm.RewardPnl));
    EXPECT_FALSE(RulesWorld::Shown(w.gm.FinePnl));
    EXPECT_FALSE(RulesWorld::Shown(w.gm.CoinsAnim));
    EXPECT_FALSE(RulesWorld::ColliderOn(zone)) << "the verdict settles the zone";
    EXPECT_FALSE(RulesWorld::Shown(zone.GetChild(0)->GetChild(0))) << "its marker is off";
    EXPECT_FALSE(Gameplay::stop || Gameplay::stay || Gameplay::YieldIndic);
}

INSTANTIATE_TEST_SUITE_P(
    Zones, TimeInside,
    ::testing::Values(
        StayCase{"StopLineLeftAt3_5s", "zone_stoplz", 3.5, -1, "", 3.5, "F0", 0, -20, -20},
        StayCase{"StopLineLeftAt4_5s", "zone_stoplz", 4.5, 4, "R0", -1, "", 50, 0, 50},
        StayCase{"YieldLeftAt2s", "zone_yield", 2, -1, "", 2, "F6", 0, -20, -20},
        StayCase{"YieldLeftAt5s", "zone_yield", 5, 4, "R6", -1, "", 50, 0, 50},
        StayCase{"CrossingLeftAt3s", "zone_roadwalk", 3, -1, "", 3, "F1", 0, -20, -20},
        StayCase{"CrossingLeftAt4_5s", "zone_roadwalk", 4.5, -1, "", 4.5, "F1", 0, -20, -20},
        StayCase{"CrossingLeftAt6s", "zone_roadwalk", 6, -1, "", 6, "F1", 0, -20, -20},
        StayCase{"CrossingLeftAt7_5s", "zone_roadwalk", 7.5, -1, "", 7.5, "F1", 0, -20, -20},
        StayCase{"CrossingLeftAt9s", "zone_roadwalk", 9, 8, "R1", -1, "", 50, 0, 50}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- what each verdict moves ------------------------------------------------------------------

enum class Lamp { Off, OnAtEntry, OnBeforeLeaving };

struct VerdictCase {
    const char* name;
    const char* prefab;
    bool leaves;  // the verdict needs the vehicle to leave
    Lamp lamp;    // the indicator lamp matching the zone
    int score, brake, total;
    const char* reward;
    const char* fine;
};

void PrintTo(const VerdictCase& c, std::ostream* os) {
    *os << c.name;
}

class Verdict : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(Verdict, MovesTheScoresAndTheBankedPoints) {
    const VerdictCase& c = GetParam();
    RulesWorld w(3, 2);
    w.engine.prefs().SetInt(keys::TotalScore, 1000);
    GameObject& zone = w.Zone(c.prefab);
    const bool right = std::string(c.prefab) == "zone_indicator_right";
    GameObject& lamp =
        *(right ? w.gm.IndicatorLightsRight : w.gm.IndicatorLightsLeft)[GarageStatics::CarIndex];
    lamp.SetActive(c.lamp == Lamp::OnAtEntry);
    const double t0 = w.Enter(zone);
    if (c.leaves) {
        w.RunTo(t0 + 0.5);
        lamp.SetActive(c.lamp != Lamp::Off);
        w.Leave();
        if (std::string(c.prefab) == "zone_signal_green") {
            EXPECT_TRUE(RulesWorld::Shown(w.gm.CoinsAnim));
            EXPECT_FALSE(RulesWorld::Shown(zone.GetChild(0)));
        }
    }
    w.RunTo(t0 + 3);
    EXPECT_EQ(Gamemanager::Score, c.score);
    EXPECT_EQ(Gamemanager::BrakeScore, c.brake);
    EXPECT_EQ(w.Total(), 1000 + c.total);
    EXPECT_EQ(w.gm.RewardText->text(), c.reward);
    EXPECT_EQ(w.gm.FineText->text(), c.fine);
    EXPECT_FALSE(RulesWorld::ColliderOn(zone)) << "one verdict per zone";
}

INSTANTIATE_TEST_SUITE_P(
    Zones, Verdict,
    ::testing::Values(
        VerdictCase{"RedSignal", "zone_signal_red", true, Lamp::Off, 0, -20, -20, "", "F2"},
        VerdictCase{"GreenSignal", "zone_signal_green", true, Lamp::Off, 50, 0, 50, "R2", ""},
        VerdictCase{"LeftLampOnAtEntry", "zone_indicator_left", false, Lamp::OnAtEntry, 50, 0, 50,
                    "R3", ""},
        VerdictCase{"LeftLampOnBeforeLeaving", "zone_indicator_left", true, Lamp::OnBeforeLeaving,
                    100, 0, 50, "R3", ""},
        VerdictCase{"LeftLampOff", "zone_indicator_left", true, Lamp::Off, 0, -20, 0, "", "F3"},
        VerdictCase{"RightLampOnAtEntry", "zone_indicator_right", false, Lamp::OnAtEntry, 50, 0, 50,
                    "R4", ""},
        VerdictCase{"RightLampOnBeforeLeaving", "zone_indicator_right", true, Lamp::OnBeforeLeaving,
                    100, 0, 50, "R4", ""},
        VerdictCase{"RightLampOff", "zone_indicator_right", true, Lamp::Off, 0, -20, 0, "", "F4"},
        VerdictCase{"UTurnReward", "zone_uturn_reward", false, Lamp::Off, 100, 0, 50, "R5", ""},
        VerdictCase{"UTurnFine", "zone_uturn_fine", false, Lamp::Off, 0, -20, 0, "", "F5"}),
    [](const auto& info) { return std::string(info.param.name); });

// Leaving a yellow light only clears the lamps.
TEST(Verdict, AYellowLightIsNeitherRewardedNorFined) {
    RulesWorld w;
    GameObject& zone = w.Zone("zone_signal_yellow");
    const double t0 = w.Enter(zone);
    EXPECT_TRUE(RulesWorld::Shown(w.gm.SignalSpriteYellow));
    EXPECT_FALSE(RulesWorld::Shown(w.gm.SignalSpriteGreen) ||
                 RulesWorld::Shown(w.gm.SignalSpriteRed));
    w.Leave();
    EXPECT_FALSE(RulesWorld::Shown(w.gm.SignalSpriteYellow));
    w.RunTo(t0 + 3);
    EXPECT_FALSE(RulesWorld::Shown(w.gm.RewardPnl) || RulesWorld::Shown(w.gm.FinePnl));
    EXPECT_EQ(Gamemanager::Score + Gamemanager::BrakeScore + w.Total(), 0);
}

// Two reward notices 1 s apart: the first closing hides the panel, and both pay.
TEST(Verdict, TwoRewardNoticesShareOnePanelAndBothPay) {
    RulesWorld w;
    GameObject& a = w.Zone("zone_signal_green");
    GameObject& b = w.Zone("zone_signal_green");
    w.Enter(a);
    w.Leave();
    const double t0 = w.engine.time();
    w.RunTo(t0 + 1);
    w.Enter(b);
    w.Leave();
    w.RunTo(t0 + 2 + kSlack);
    EXPECT_FALSE(RulesWorld::Shown(w.gm.RewardPnl));
    EXPECT_EQ(Gamemanager::Score, 50);
    w.RunTo(t0 + 3 + 2 * kSlack);
    EXPECT_EQ(Gamemanager::Score, 100);
    EXPECT_EQ(w.Total(), 100);
}

// A U-turn fine 0.5 s after a U-turn reward hides the reward's panel, but the reward still pays
// when its notice closes.
TEST(Verdict, AUTurnFineHidesAnOpenRewardThatStillPays) {
    RulesWorld w(3);
    GameObject& reward = w.Zone("zone_uturn_reward");
    GameObject& fine = w.Zone("zone_uturn_fine");
    const double t0 = w.Enter(reward);
    EXPECT_EQ(Gamemanager::Score, 50);
    w.RunTo(t0 + 0.5);
    w.Enter(fine);
    EXPECT_FALSE(RulesWorld::Shown(w.gm.RewardPnl));
    EXPECT_TRUE(RulesWorld::Shown(w.gm.FinePnl));
    EXPECT_EQ(Gamemanager::BrakeScore, -20);
    w.RunTo(t0 + 2 + kSlack);
    EXPECT_EQ(Gamemanager::Score, 100);
    EXPECT_EQ(w.Total(), 50);
    w.RunTo(t0 + 2.5 + 2 * kSlack);
    EXPECT_FALSE(RulesWorld::Shown(w.gm.FinePnl));
    EXPECT_FALSE(RulesWorld::Shown(w.gm.levels[3]->GetChild(2)));
    EXPECT_FALSE(RulesWorld::Shown(w.gm.levels[3]->GetChild(3)));
}

// ---- a closing fine stops nothing else ----------------------------------------------------

struct AfterFineCase {
    const char* name;
    const char* prefab;  // entered 1 s after a red-light fine
    bool lampOn;         // the left lamp is lit throughout
    double leaveAfter;   // seconds after entering (-1: stays)
    double rewardAt;     // seconds after entering that the reward panel opens
    const char* reward;
};

void PrintTo(const AfterFineCase& c, std::ostream* os) {
    *os << c.name;
}

class AfterAFine : public ::testing::TestWithParam<AfterFineCase> {};

TEST_P(AfterAFine, ARewardStartedBeforeTheFineClosesStillClosesAndPays) {
    const AfterFineCase& c = GetParam();
    RulesWorld w;
    GameObject& red = w.Zone("zone_signal_red");
    GameObject& zone = w.Zone(c.prefab);
    w.gm.IndicatorLightsLeft[0]->SetActive(c.lampOn);
    ReportLeave(w, red);
    const double fined = w.engine.time();
    ASSERT_TRUE(RulesWorld::Shown(w.gm.FinePnl));
    w.RunTo(fined + 1);
    const double t0 = w.Enter(zone);
    if (c.leaveAfter >= 0) {
        w.RunTo(t0 + c.leaveAfter);
        w.car.transform().SetPosition(w.away);
    }
    const auto at = FirstTimes(w, t0 + 20,
                               {[&] { return !RulesWorld::Shown(w.gm.FinePnl); },
                                [&] { return RulesWorld::Shown(w.gm.RewardPnl); },
                                [&] { return Gamemanager::Score == 50; }});
    EXPECT_NEAR(at[0] - fined, 2, kSlack) << "the fine closes";
    EXPECT_NEAR(at[1] - t0, c.rewardAt, kSlack) << "the reward opens";
    EXPECT_NEAR(at[2] - t0, c.rewardAt + 2, kSlack) << "and pays when it closes";
    EXPECT_EQ(w.gm.RewardText->text(), c.reward);
    EXPECT_FALSE(RulesWorld::Shown(w.gm.RewardPnl));
    EXPECT_FALSE(RulesWorld::Shown(w.gm.CoinsAnim));
    EXPECT_EQ(Gamemanager::Score, 50);
    EXPECT_EQ(Gamemanager::BrakeScore, -20);
    EXPECT_EQ(w.Total(), 30);
    EXPECT_FALSE(RulesWorld::ColliderOn(zone));
    if (std::string(c.prefab) == "zone_roadwalk") {
        EXPECT_FALSE(RulesWorld::Shown(zone.GetChild(3))) << "walkers hidden 10 s after";
        EXPECT_FALSE(RulesWorld::Shown(zone.GetChild(4)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Routines, AfterAFine,
    ::testing::Values(
        // 0.5 s inside, so the reward notice opens 1.5 s after the fine, 0.5 s before it closes.
        AfterFineCase{"GreenLightNotice", "zone_signal_green", false, 0.5, 0.5, "R2"},
        AfterFineCase{"IndicatorNoticeOnEntry", "zone_indicator_left", true, -1, 0, "R3"},
        AfterFineCase{"StopLineCheck", "zone_stoplz", false, -1, 4, "R0"},
        AfterFineCase{"YieldCheck", "zone_yield", false, -1, 4, "R6"},
        AfterFineCase{"CrossingCheck", "zone_roadwalk", false, -1, 8, "R1"}),
    [](const auto& info) { return std::string(info.param.name); });

struct PromptCase {
    const char* name;
    const char* prefab;
    std::vector<Ref<AudioSource> Gamemanager::*> voices;  // each stops when the prompt ends
    std::size_t played;  // how many of them, from the first, the zone itself plays
    double stopsAfter;   // seconds after the zone was entered
    Ref<GameObject> Gamemanager::*button;  // reset then, if any
};

void PrintTo(const PromptCase& c, std::ostream* os) {
    *os << c.name;
}

class PromptAfterAFine : public ::testing::TestWithParam<PromptCase> {};

// The prompt zone is entered 1 s after a fine, so the fine closes halfway through the prompt.
TEST_P(PromptAfterAFine, StopsItsVoiceOnTimeAndSettlesItsZone) {
    const PromptCase& c = GetParam();
    RulesWorld w;
    GameObject& red = w.Zone("zone_signal_red");
    GameObject& zone = w.Zone(c.prefab);
    for (std::size_t i = c.played; i < c.voices.size(); ++i)
        (w.gm.*c.voices[i])->Play();  // voices that other zones start
    if (c.button) (w.gm.*c.button)->transform().SetLocalScale({1.3f, 1.3f, 1.3f});
    ReportLeave(w, red);
    const double fined = w.engine.time();
    w.RunTo(fined + 1);
    const double t0 = w.Enter(zone);
    for (auto voice : c.voices) EXPECT_TRUE((w.gm.*voice)->isPlaying()) << (w.gm.*voice)->clip.name;
    if (c.button) {
        EXPECT_TRUE((w.gm.*c.button)->GetComponent<Animator>()->enabled());
    }
    w.RunTo(t0 + 0.1);
    EXPECT_FALSE(RulesWorld::ColliderOn(zone)) << "prompted once";
    w.RunTo(t0 + c.stopsAfter - kSlack);
    EXPECT_FALSE(RulesWorld::Shown(w.gm.FinePnl)) << "the fine has closed";
    for (auto voice : c.voices) EXPECT_TRUE((w.gm.*voice)->isPlaying()) << (w.gm.*voice)->clip.name;
    w.RunTo(t0 + c.stopsAfter + kSlack);
    for (auto voice : c.voices)
        EXPECT_FALSE((w.gm.*voice)->isPlaying()) << (w.gm.*voice)->clip.name;
    if (c.button) {
        EXPECT_FALSE((w.gm.*c.button)->GetComponent<Animator>()->enabled());
        EXPECT_EQ((w.gm.*c.button)->transform().localScale(), Vec3::One());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Routines, PromptAfterAFine,
    ::testing::Values(
        PromptCase{"StopPanel",
                   "zone_prompt_stop",
                   {&Gamemanager::StopSound, &Gamemanager::YieldVoice},
                   1,
                   2.5,
                   nullptr},
        PromptCase{"CrossingPrompt",
                   "zone_prompt_crossing",
                   {&Gamemanager::RoadCrossSound},
                   1,
                   2.5,
                   nullptr},
        PromptCase{
            "SignalPrompt", "zone_prompt_signal", {&Gamemanager::SignalVoice}, 1, 2.5, nullptr},
        PromptCase{"LeftPrompt",
                   "zone_prompt_left",
                   {&Gamemanager::LeftVoice},
                   0,
                   2.5,
                   &Gamemanager::LeftBnt},
        PromptCase{"RightPrompt",
                   "zone_prompt_right",
                   {&Gamemanager::RightVoice},
                   0,
                   2.5,
                   &Gamemanager::RightBtn},
        PromptCase{"UTurnPrompt", "zone_uturn", {&Gamemanager::U_turnVoice}, 1, 2.51, nullptr},
        PromptCase{
            "NoUTurnPrompt", "zone_no_uturn", {&Gamemanager::DontU_turnVoice}, 1, 2.51, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- each check decides on its own zone ---------------------------------------------------

// While the vehicle waits in a check zone it also passes a left-turn zone with the lamp off:
// the check rewards and settles its own zone, the turn zone still judges its own leave, and
// leaving the check zone later is not fined.
TEST(OwnZone, ACheckRewardsItsOwnZoneWhateverWasEnteredSince) {
    struct Case {
        const char* prefab;
        double rewardAt;
        const char* reward;
    };
    for (const Case c : {Case{"zone_stoplz", 4, "R0"}, Case{"zone_yield", 4, "R6"},
                         Case{"zone_roadwalk", 8, "R1"}}) {
        SCOPED_TRACE(c.prefab);
        RulesWorld w;
        GameObject& check = w.Zone(c.prefab);
        GameObject& turn = w.Zone("zone_indicator_left");
        const double t0 = w.Enter(check);
        w.RunTo(t0 + 1);
        ReportEnter(w, turn);
        w.RunTo(t0 + c.rewardAt + kSlack);
        EXPECT_TRUE(RulesWorld::Shown(w.gm.RewardPnl));
        EXPECT_EQ(w.gm.RewardText->text(), c.reward);
        EXPECT_FALSE(RulesWorld::ColliderOn(check));
        EXPECT_FALSE(RulesWorld::Shown(check.GetChild(0)->GetChild(0)));
        EXPECT_TRUE(RulesWorld::ColliderOn(turn)) << "the turn zone is not settled by the check";
        ReportLeave(w, turn);
        EXPECT_EQ(w.gm.FineText->text(), "F3");
        w.Leave();
        w.RunTo(t0 + 19);
        EXPECT_EQ(w.gm.FineText->text(), "F3");
        EXPECT_EQ(Gamemanager::Score, 50);
        EXPECT_EQ(Gamemanager::BrakeScore, -20);
        EXPECT_EQ(w.Total(), 50);
        if (std::string(c.prefab) == "zone_roadwalk") {
            EXPECT_FALSE(RulesWorld::Shown(check.GetChild(3)));
            EXPECT_FALSE(RulesWorld::Shown(check.GetChild(4)));
        }
    }
}

// A check zone left early, then a second zone of the same rule entered before the first one's
// check would have decided: the first zone has had its fine, and the second is judged by its
// own stay.
TEST(OwnZone, ASecondZoneOfTheSameRuleIsJudgedByItsOwnStay) {
    struct Case {
        const char* prefab;
        double leaveFirst, enterSecond;  // seconds after entering the first
        double wait;                     // the second zone's check, after entering it
        const char* reward;
        const char* fine;
    };
    for (const Case c :
         {Case{"zone_stoplz", 1, 2, 4, "R0", "F0"}, Case{"zone_yield", 1, 2, 4, "R6", "F6"},
          Case{"zone_roadwalk", 1, 2, 8, "R1", "F1"},
          // left between the crossing's two tests, the second entered before 8 s
          Case{"zone_roadwalk", 5, 6, 8, "R1", "F1"},
          Case{"zone_roadwalk", 4.5, 7.5, 8, "R1", "F1"}}) {
        SCOPED_TRACE(std::string(c.prefab) + " left at " + std::to_string(c.leaveFirst));
        RulesWorld w;
        GameObject& first = w.Zone(c.prefab);
        GameObject& second = w.Zone(c.prefab);
        int rewards = 0, fines = 0;
        bool reward = false, fine = false;
        auto count = [&] {
            const bool r = RulesWorld::Shown(w.gm.RewardPnl), f = RulesWorld::Shown(w.gm.FinePnl);
            rewards += r && !reward;
            fines += f && !fine;
            reward = r;
            fine = f;
        };
        const double t0 = w.Enter(first);
        w.RunTo(t0 + c.leaveFirst);
        w.Leave();
        count();
        w.RunTo(t0 + c.enterSecond);
        const double t1 = w.Enter(second);
        double rewardAt = -1;
        while (w.engine.time() < t1 + c.wait + 0.5) {
            w.engine.Step(kFrame);
            count();
            if (rewardAt < 0 && reward) rewardAt = w.engine.time();
        }
        w.Leave();
        while (w.engine.time() < t1 + 20) {
            w.engine.Step(kFrame);
            count();
        }
        EXPECT_EQ(fines, 1) << "the first zone's early leave only";
        EXPECT_EQ(rewards, 1) << "the second zone's stay only";
        EXPECT_NEAR(rewardAt - t1, c.wait, kSlack) << "judged on the second zone's own time";
        EXPECT_EQ(w.gm.RewardText->text(), c.reward);
        EXPECT_EQ(w.gm.FineText->text(), c.fine);
        EXPECT_EQ(Gamemanager::Score, 50);
        EXPECT_EQ(Gamemanager::BrakeScore, -20);
        EXPECT_EQ(w.Total(), 30);
        EXPECT_FALSE(RulesWorld::ColliderOn(first) || RulesWorld::ColliderOn(second));
    }
}

// ---- indicator pulses --------------------------------------------------------------------------

struct PulseCase {
    const char* name;
    std::vector<double> presses;               // seconds from the start
    std::vector<std::pair<double, bool>> lit;  // the lamp at those times
};

void PrintTo(const PulseCase& c, std::ostream* os) {
    *os << c.name;
}

class Pulse : public ::testing::TestWithParam<PulseCase> {};

struct Indicators {
    explicit Indicators(RulesWorld& w)
        : ind(w.Object("IndicatorButtons").AddComponent<INDICATORS>()) {
        ind.LeftImage = &w.Object("LeftImage").AddComponent<Image>();
        ind.RightImage = &w.Object("RightImage").AddComponent<Image>();
        ind.Ind = {{"ind_on"}, {"ind_off"}};
    }
    void Press(bool left) { left ? ind.indicatorLeft() : ind.indicatorRight(); }
    INDICATORS& ind;
};

TEST_P(Pulse, EachPressThatLightsTheLampGetsItsFullFiveSeconds) {
    const PulseCase& c = GetParam();
    for (bool left : {true, false}) {
        SCOPED_TRACE(left ? "left" : "right");
        RulesWorld w(0, 1);
        Indicators buttons(w);
        GameObject& lamp = *(left ? w.gm.IndicatorLightsLeft : w.gm.IndicatorLightsRight)[1];
        GameObject& other = *(left ? w.gm.IndicatorLightsRight : w.gm.IndicatorLightsLeft)[1];
        Image& image = *(left ? buttons.ind.LeftImage : buttons.ind.RightImage);
        const double base = w.engine.time();
        std::size_t press = 0;
        for (const auto& [t, lit] : c.lit) {
            while (press < c.presses.size() && c.presses[press] < t) {
                w.RunTo(base + c.presses[press++]);
                buttons.Press(left);
            }
            w.RunTo(base + t);
            EXPECT_EQ(lamp.activeSelf(), lit) << "at " << t << " s";
            EXPECT_EQ(image.sprite().name, lit ? "ind_on" : "ind_off") << "at " << t << " s";
            EXPECT_FALSE(other.activeSelf()) << "the other side stays off";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Presses, Pulse,
    ::testing::Values(
        PulseCase{"OnePress", {0}, {{0.1, true}, {4.9, true}, {5.1, false}, {9, false}}},
        PulseCase{"ASecondPressWhileLitDoesNotStretchThePulse",
                  {0, 3},
                  {{4.9, true}, {5.1, false}, {7.9, false}, {8.1, false}}},
        PulseCase{"APressAfterTheLampWentOffIsNotCutShort",
                  {6, 9, 12},
                  {{10.9, true},
                   {11.1, false},
                   {11.9, false},
                   {12.1, true},
                   {14.1, true},
                   {14.5, true},
                   {16.9, true},
                   {17.1, false}}},
        PulseCase{"ThreePressesTwoPulses",
                  {0, 3, 6},
                  {{5.1, false}, {6.1, true}, {8.1, true}, {10.9, true}, {11.1, false}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A fresh left pulse leaves the right one's switch-off alone, and the other way round.
TEST(Pulse, LeftAndRightPulseOnTheirOwn) {
    RulesWorld w;
    Indicators buttons(w);
    GameObject& left = *w.gm.IndicatorLightsLeft[0];
    GameObject& right = *w.gm.IndicatorLightsRight[0];
    const double base = w.engine.time();
    // In time order: a press of one side, or a look at both lamps.
    enum What { PressLeft, PressRight, Look };
    struct Step {
        double t;
        What what;
        bool left, right;  // for a look
    };
    for (const Step s :
         {Step{0, PressLeft}, Step{3, PressRight}, Step{4.9, Look, true, true},
          Step{5.1, Look, false, true}, Step{6, PressLeft}, Step{7.9, Look, true, true},
          Step{8.1, Look, true, false}, Step{9, PressRight}, Step{10.9, Look, true, true},
          Step{11.1, Look, false, true}, Step{13.9, Look, false, true},
          Step{14.1, Look, false, false}}) {
        w.RunTo(base + s.t);
        if (s.what == Look) {
            EXPECT_EQ(left.activeSelf(), s.left) << s.t;
            EXPECT_EQ(right.activeSelf(), s.right) << s.t;
        } else {
            buttons.Press(s.what == PressLeft);
        }
    }
}

// A left turn taken after some presses: the lamp at the moment of entry decides the reward.
TEST(Pulse, ATurnEnteredWhileThePulseLastsIsRewardedOnEntry) {
    struct Case {
        std::vector<double> presses;
        double enterAt;
        bool rewarded;
    };
    for (const Case& c : {Case{{0}, 4, true}, Case{{0}, 6, false}, Case{{6, 9, 12}, 14.5, true},
                          Case{{0, 3}, 7, false}}) {
        SCOPED_TRACE(c.enterAt);
        RulesWorld w(0, 3);
        Indicators buttons(w);
        GameObject& zone = w.Zone("zone_indicator_left");
        const double base = w.engine.time();
        for (double p : c.presses) {
            w.RunTo(base + p);
            buttons.Press(true);
        }
        w.RunTo(base + c.enterAt - 3 * kFrame);
        w.Enter(zone);
        EXPECT_TRUE(w.gm.LeftVoice->isPlaying());
        EXPECT_EQ(RulesWorld::Shown(w.gm.RewardPnl), c.rewarded);
        EXPECT_EQ(w.gm.RewardText->text(), c.rewarded ? "R3" : "");
        EXPECT_EQ(RulesWorld::Shown(zone.GetChild(0)->GetChild(0)), !c.rewarded);
        EXPECT_EQ(Gamemanager::Score, 0) << "nothing paid before the panel closes";
    }
}

// ---- the speed prompt --------------------------------------------------------------------------

struct SpeedCase {
    const char* name;
    std::vector<std::pair<double, float>> legs;  // seconds at km/h, in turn
    int starts;                                  // of a 2 s clip
};

void PrintTo(const SpeedCase& c, std::ostream* os) {
    *os << c.name;
}

class SpeedPrompt : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(SpeedPrompt, StartsOnEnteringTheBandAndAgainOnlyOnceItHasFinished) {
    const SpeedCase& c = GetParam();
    RulesWorld w;
    AudioClips::SetLength(w.engine, "SpeedVoice", 2);
    w.gm.SpeedVoice->loop = false;
    Journal j(w.engine);
    double t = w.engine.time();
    for (const auto& [seconds, kmh] : c.legs) {
        w.body->SetVelocity({0, 0, kmh / 3.6f});
        w.RunTo(t += seconds);
    }
    EXPECT_EQ(Plays(j, "SpeedVoice"), c.starts);
}

INSTANTIATE_TEST_SUITE_P(
    Legs, SpeedPrompt,
    ::testing::Values(SpeedCase{"At60", {{1, 60}}, 1}, SpeedCase{"At70", {{1, 70}}, 1},
                      SpeedCase{"At70_1", {{1, 70.1f}}, 0}, SpeedCase{"At59_9", {{1, 59.9f}}, 0},
                      SpeedCase{"HeldInTheBand", {{4.5, 65}}, 3},
                      SpeedCase{"LeavesTheBandWhilePlaying", {{1, 65}, {3.5, 50}}, 1},
                      SpeedCase{"ComesBackAfterTheClipEnded", {{1, 65}, {2, 50}, {1.5, 65}}, 2},
                      SpeedCase{"FasterThanTheBand", {{4.5, 90}}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- banked points stay inside int's range -------------------------------------------------

// Every verdict that moves the banked points, with the saved total at either end or 10 from it.
TEST(Banking, RewardsAndFinesNearTheLimitsDoNotWrap) {
    struct Case {
        const char* prefab;
        double stay;  // seconds inside before leaving
        bool lamp;    // the left lamp is lit
        int saved, total;
    };
    std::vector<Case> cases;
    for (int saved : {INT_MAX - 10, INT_MAX}) {
        cases.push_back({"zone_stoplz", 4.5, false, saved, INT_MAX});
        cases.push_back({"zone_yield", 4.5, false, saved, INT_MAX});
        cases.push_back({"zone_roadwalk", 8.5, false, saved, INT_MAX});
        cases.push_back({"zone_signal_green", 0.5, false, saved, INT_MAX});
        cases.push_back({"zone_indicator_left", 0.5, true, saved, INT_MAX});
        cases.push_back({"zone_uturn_reward", 0.5, false, saved, INT_MAX});
    }
    for (int saved : {INT_MIN + 10, INT_MIN}) {
        cases.push_back({"zone_stoplz", 2, false, saved, INT_MIN});
        cases.push_back({"zone_yield", 2, false, saved, INT_MIN});
        cases.push_back({"zone_roadwalk", 2, false, saved, INT_MIN});
        cases.push_back({"zone_signal_red", 0.5, false, saved, INT_MIN});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.prefab) + " from " + std::to_string(c.saved));
        RulesWorld w(3);
        w.engine.prefs().SetInt(keys::TotalScore, c.saved);
        w.gm.IndicatorLightsLeft[0]->SetActive(c.lamp);
        GameObject& zone = w.Zone(c.prefab);
        const double t0 = w.Enter(zone);
        w.RunTo(t0 + c.stay);
        w.Leave();
        w.RunTo(t0 + 11);
        EXPECT_EQ(w.Total(), c.total);
        EXPECT_EQ(w.gm.GPtext->text(), std::to_string(c.total));
    }
}

// ---- completion and its counters -----------------------------------------------------------

/// A result label with its counter under the completion panel, as the completion screen has.
Text& CounterLabel(RulesWorld& w, NumberCountingAnimation::ScoreType kind) {
    GameObject& o = w.Object("Counter", w.gm.completepanel);
    Text& t = o.AddComponent<Text>();
    t.SetText("0");
    o.AddComponent<AudioSource>();
    o.AddComponent<NumberCountingAnimation>().scoreType = kind;
    return t;
}

// The completion's credit at either end of the range: the saved total stops at the limit, and
// the label counting to it shows that total (to a float's precision), not a wrapped one.
TEST(Banking, TheCompletionCreditNearTheLimitsDoesNotWrap) {
    struct Case {
        int saved, score, brake, total;
    };
    for (const Case c : {Case{INT_MAX - 50, 100, 0, INT_MAX}, Case{INT_MAX, 0, -200, INT_MAX - 100},
                         Case{INT_MIN + 10, 0, -500, INT_MIN}}) {
        SCOPED_TRACE(c.saved);
        RulesWorld w;
        w.engine.prefs().SetInt(keys::TotalScore, c.saved);
        Gamemanager::Score = c.score;
        Gamemanager::BrakeScore = c.brake;
        Text& label = CounterLabel(w, NumberCountingAnimation::ScoreType::totalScore);
        w.gm.completepanel->SetActive(true);
        w.RunTo(w.engine.time() + 2.5);
        EXPECT_EQ(w.Total(), c.total);
        EXPECT_NEAR(static_cast<double>(std::stoll(label.text())), c.total, 256) << label.text();
    }
}

// ---- the completion screen's counters ---------------------------------------------------------

/// A counter label of its own, shown from the start, whose texts and sounds are noted.
template <class T>
struct CounterProbe {
    CounterProbe(RulesWorld& w, const std::string& start) : w(w) {
        GameObject& o = w.Object("Label");
        label = &o.AddComponent<Text>();
        label->SetText(start);
        o.AddComponent<AudioSource>();
        counter = &o.AddComponent<T>();
        counter->sound = {"coin"};
    }
    /// Steps to `t`, noting each new whole number shown.
    void RunTo(double t) {
        while (w.engine.time() < t - 1e-9) {
            w.engine.Step(kFrame);
            if (shown.empty() || shown.back() != label->text()) {
                shown.push_back(label->text());
                shownAt.push_back(w.engine.time());
            }
        }
    }
    RulesWorld& w;
    Text* label = nullptr;
    T* counter = nullptr;
    std::vector<std::string> shown;
    std::vector<double> shownAt;
    std::vector<double> sounds;
    Subscription sub = w.engine.events().Subscribe([this](const Event& e) {
        if (e.type == EventType::Audio && e.Str("action") == "oneshot" &&
            e.Str("object").ends_with("Label"))
            sounds.push_back(w.engine.time());
    });
};

TEST(Counters, EachKindCountsToItsResultInOneSecondAfterAOneSecondWait) {
    using Kind = NumberCountingAnimation::ScoreType;
    struct Case {
        const char* name;
        Kind kind;
        const char* start;
        float valueNumber;
        int score, brake, saved;
        int final, savedAfter;
    };
    for (const Case& c : {Case{"bonus", Kind::levelReward, "0", 0, 150, -40, 1000, 100, 1000},
                          Case{"bonus after a lift", Kind::levelReward, "0", 30, 0, 0, 0, 100, 0},
                          Case{"fines", Kind::BreakRule, "0", 0, 150, -40, 1000, -40, 1000},
                          Case{"rewards", Kind::followRule, "0", 0, 150, -40, 1000, 150, 1000},
                          Case{"total", Kind::totalScore, "0", 0, 150, -40, 1000, 1210, 1210}}) {
        SCOPED_TRACE(c.name);
        RulesWorld w;
        Gamemanager::Score = c.score;
        Gamemanager::BrakeScore = c.brake;
        w.engine.prefs().SetInt(keys::TotalScore, c.saved);
        CounterProbe<NumberCountingAnimation> p(w, c.start);
        p.counter->scoreType = c.kind;
        p.counter->valueNumber = c.valueNumber;
        const double t0 = w.engine.time();
        p.RunTo(t0 + 0.95);
        EXPECT_TRUE(p.sounds.empty());
        EXPECT_EQ(p.label->text(), c.start);
        EXPECT_EQ(w.Total(), c.saved);
        p.RunTo(t0 + 4);
        ASSERT_EQ(p.sounds.size(), 1u);
        EXPECT_NEAR(p.sounds[0] - t0, 1, kSlack);
        EXPECT_EQ(p.label->text(), std::to_string(c.final));
        EXPECT_EQ(w.Total(), c.savedAfter);
        EXPECT_NEAR(p.shownAt.back() - t0, 2, 2 * kSlack) << "the count takes one second";
        if (c.valueNumber == 0) {  // one way all along
            for (std::size_t i = 1; i < p.shown.size(); ++i)
                EXPECT_EQ(std::stoi(p.shown[i]) > std::stoi(p.shown[i - 1]), c.final > 0)
                    << p.shown[i - 1] << " then " << p.shown[i];
        }
        EXPECT_GT(p.shown.size(), 10u) << "whole numbers in between";
    }
}

// A second amount added mid-count restarts from where the count had got to and takes a full
// second again; an amount of 0 leaves the label as it was.
TEST(Counters, APlainCounterRestartsOnEachAmount) {
    RulesWorld w;
    CounterProbe<Reward> p(w, "20");
    w.Frames(1);
    const double t0 = w.engine.time();
    p.counter->AddValue(100);
    p.RunTo(t0 + 0.5);
    const int reached = std::stoi(p.label->text());
    EXPECT_GT(reached, 40);
    EXPECT_LT(reached, 100);
    p.counter->AddValue(50);
    p.RunTo(t0 + 1.45);
    EXPECT_LT(std::stoi(p.label->text()), 170);
    p.RunTo(t0 + 1.6);
    EXPECT_EQ(p.label->text(), "170");
    EXPECT_EQ(p.sounds.size(), 2u);

    CounterProbe<Reward> same(w, "7");
    w.Frames(1);
    same.counter->AddValue(0);
    same.RunTo(w.engine.time() + 2);
    EXPECT_EQ(same.shown, std::vector<std::string>{"7"});
    EXPECT_EQ(same.sounds.size(), 1u);
}

// A stop-line reward, a red-light fine and a fine 1 s before the finish on level 2 at 85 km/h:
// the panel still opens 3.3 s after the finish, and 1 s later its counters credit the level.
TEST(Completion, TheFinishCreditsTheLevelsPointsAndTheBonusOnce) {
    using Kind = NumberCountingAnimation::ScoreType;
    RulesWorld w(2);
    w.engine.prefs().SetInt(keys::TotalScore, 1000);
    Text& brake = CounterLabel(w, Kind::BreakRule);
    Text& score = CounterLabel(w, Kind::followRule);
    Text& bonus = CounterLabel(w, Kind::levelReward);
    Text& total = CounterLabel(w, Kind::totalScore);
    GameObject& stop = w.Zone("zone_stoplz");
    GameObject& red = w.Zone("zone_signal_red");
    GameObject& finish = w.Zone("zone_finish");
    double t = w.Enter(stop);
    w.RunTo(t + 6.1);
    w.Leave();
    ASSERT_EQ(w.Total(), 1050);
    ReportLeave(w, red);
    ASSERT_EQ(w.Total(), 1030);
    w.RunTo(w.engine.time() + 1);
    w.body->SetVelocity({0, 0, 85 / 3.6f});
    t = w.Enter(finish);
    EXPECT_TRUE(RulesWorld::Shown(w.gm.FinePnl));
    EXPECT_EQ(w.gm.FineText->text(), "F2");
    EXPECT_EQ(Gamemanager::BrakeScore, -40);
    EXPECT_EQ(w.Total(), 1030) << "the speed fine leaves the banked points";
    const auto at = FirstTimes(
        w, t + 6,
        {[&] { return RulesWorld::Shown(w.gm.completepanel); }, [&] { return w.Total() != 1030; }});
    EXPECT_NEAR(at[0] - t, 3.3, kSlack);
    EXPECT_NEAR(at[1] - t, 4.3, kSlack);
    EXPECT_EQ(w.engine.prefs().GetInt(keys::LevelAd(2)), 1);
    EXPECT_EQ(w.Total(), 1030 + 50 - 40 + 100);
    EXPECT_EQ(total.text(), "1140");
    EXPECT_EQ(brake.text(), "-40");
    EXPECT_EQ(score.text(), "50");
    EXPECT_EQ(bonus.text(), "100");
}

// Completing twice saves the same key once; the ticket changes no score.
TEST(Completion, ASecondParkingSpotLeavesTheKeyAtOneAndTheTicketTakesNothing) {
    RulesWorld w(4);
    w.engine.prefs().SetInt(keys::TotalScore, 300);
    Gamemanager::Score = 70;
    Gamemanager::BrakeScore = -40;
    GameObject& a = w.Zone("zone_complete");
    GameObject& b = w.Zone("zone_complete");
    const double t0 = w.Enter(a);
    w.Enter(b);
    w.rules->failcal();
    w.RunTo(t0 + 12);
    EXPECT_EQ(w.engine.prefs().GetInt("levelad_4"), 1);
    EXPECT_EQ(w.Total(), 300);
    EXPECT_EQ(Gamemanager::Score, 70);
    EXPECT_EQ(Gamemanager::BrakeScore, -40);
}

// ---- the finishing speed -----------------------------------------------------------------------

/// A forward speed whose reading is `kmh`, or the nearest reading above it.
float SpeedFor(float kmh) {
    float v = kmh / 3.6f;
    while (Vec3{0, 0, v}.Length() * 3.6f < kmh) v = std::nextafter(v, 1e9f);
    return v;
}

// Only levels 2 to 6 and 8 judge the speed, in the first update after the finish zone; the
// verdict's notice closes and the completion panel opens 3.3 s after entry all the same.
TEST(FinishSpeed, IsJudgedOnSomeLevelsAgainst80KmH) {
    struct Case {
        int level;
        float kmh;
        int brake, score;  // once the notice has closed
    };
    std::vector<Case> cases;
    for (int L = 0; L < 10; ++L) {
        const bool judged = (L >= 2 && L <= 6) || L == 8;
        cases.push_back({L, 85, judged ? -20 : 0, 0});
    }
    cases.push_back({5, 80, -20, 0});
    cases.push_back({5, 79.9f, 0, 100});
    cases.push_back({5, 0, 0, 100});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + " at " + std::to_string(c.kmh));
        RulesWorld w(c.level);
        w.engine.prefs().SetInt(keys::TotalScore, 500);
        GameObject& finish = w.Zone("zone_finish");
        w.body->SetVelocity({0, 0, SpeedFor(c.kmh)});
        const double t0 = w.Enter(finish);
        EXPECT_FALSE(RulesWorld::Shown(w.gm.playerbtn)) << "the driving controls go";
        EXPECT_FALSE(w.gm.Countdown()->enabled()) << "the clock stops";
        w.Frames(1);
        EXPECT_EQ(RulesWorld::Shown(w.gm.FinePnl), c.brake < 0);
        EXPECT_EQ(RulesWorld::Shown(w.gm.RewardPnl), c.score > 0);
        EXPECT_EQ(w.gm.FineText->text(), c.brake < 0 ? "F2" : "");
        EXPECT_EQ(w.gm.RewardText->text(), c.score > 0 ? "R2" : "");
        const auto at =
            FirstTimes(w, t0 + 4, {[&] { return RulesWorld::Shown(w.gm.completepanel); }});
        EXPECT_NEAR(at[0] - t0, 3.3, kSlack);
        EXPECT_FALSE(RulesWorld::Shown(w.gm.FinePnl) || RulesWorld::Shown(w.gm.RewardPnl));
        EXPECT_EQ(Gamemanager::BrakeScore, c.brake);
        EXPECT_EQ(Gamemanager::Score, c.score);
        EXPECT_EQ(w.Total(), 500 + c.score / 2) << "the speed fine leaves the banked points";
        EXPECT_FALSE(Gameplay::SpeedCal);
    }
}

// The speed is the length of the whole velocity, sideways and vertical parts included.
TEST(FinishSpeed, TheSpeedIsTheWholeVelocitysLength) {
    struct Case {
        Vec3 kmh;  // per axis
        bool prompt, fined;
    };
    for (const Case c : {Case{{0, 40, 50}, true, false}, Case{{60, 0, 60}, false, true},
                         Case{{0, 0, 50}, false, false}}) {
        SCOPED_TRACE(c.kmh.Length());
        RulesWorld w(4);
        GameObject& finish = w.Zone("zone_finish");
        w.body->SetVelocity(c.kmh * (1 / 3.6f));
        w.Frames(2);
        EXPECT_EQ(w.gm.SpeedVoice->isPlaying(), c.prompt);
        w.Enter(finish);
        w.Frames(1);
        EXPECT_EQ(w.gm.FineText->text(), c.fined ? "F2" : "");
        EXPECT_EQ(w.gm.RewardText->text(), c.fined ? "" : "R2");
    }
}

// ---- game time -----------------------------------------------------------------------------

// With the time scale at 0 the waits stand still: a stop-line check and its notice come as
// much later as the game was held.
TEST(GameTime, AHeldGameHoldsTheChecksAndTheirNotices) {
    RulesWorld w;
    GameObject& zone = w.Zone("zone_stoplz");
    const double t0 = w.Enter(zone);
    w.RunTo(t0 + 1);
    w.engine.SetTimeScale(0);
    for (int i = 0; i < 180; ++i) w.engine.Step(kFrame);  // 3 s of frames, no game time
    w.engine.SetTimeScale(1);
    const double resumed = w.engine.time();
    const auto at = FirstTimes(w, resumed + 6,
                               {[&] { return RulesWorld::Shown(w.gm.RewardPnl); },
                                [&] { return Gamemanager::Score == 50; }});
    EXPECT_NEAR(at[0] - resumed, 3, kSlack);
    EXPECT_NEAR(at[1] - resumed, 5, kSlack);
    EXPECT_FALSE(RulesWorld::Shown(w.gm.FinePnl));
}

// A fine closing during the traffic-ticket sequence does not stop it, nor the indicator pulse
// of a press made before; a held game holds the pulse too.
TEST(GameTime, TheTicketAndAnIndicatorPulseRunOnThroughAFineAndAHold) {
    RulesWorld w(5);
    Indicators buttons(w);
    GameObject& red = w.Zone("zone_signal_red");
    buttons.Press(true);
    const double pressed = w.engine.time();
    ReportLeave(w, red);
    w.RunTo(pressed + 1);
    w.rules->failcal();
    w.engine.SetTimeScale(0);  // held at once after the ticket starts
    for (int i = 0; i < 120; ++i) w.engine.Step(kFrame);
    w.engine.SetTimeScale(1);
    const double resumed = w.engine.time();
    w.RunTo(resumed + 3.9);
    EXPECT_TRUE(w.gm.IndicatorLightsLeft[0]->activeSelf()) << "4.9 s of game time since the press";
    w.RunTo(resumed + 4.1);
    EXPECT_FALSE(w.gm.IndicatorLightsLeft[0]->activeSelf());
    const auto at =
        FirstTimes(w, resumed + 11, {[&] { return RulesWorld::Shown(w.gm.failpanel); }});
    EXPECT_NEAR(at[0] - resumed, 10, kSlack);
    EXPECT_EQ(Gamemanager::BrakeScore, -20);
}

// ---- zones that switch the scenery -------------------------------------------------------------

TEST(Scenery, TheGateOpensWhileInsideAndAnArrowZoneTurnsSolid) {
    RulesWorld w;
    GameObject& gate = w.Zone("zone_gate");
    GameObject& arrow = w.Zone("zone_arrowcollid");
    GameObject& open = *w.gm.enviormnt->GetChild(1);
    GameObject& closed = *w.gm.enviormnt->GetChild(2);
    w.Enter(gate);
    EXPECT_TRUE(open.activeSelf());
    EXPECT_TRUE(open.GetComponent<Animator>()->enabled());
    EXPECT_FALSE(closed.activeSelf());
    w.Leave();
    EXPECT_FALSE(open.activeSelf());
    EXPECT_FALSE(open.GetComponent<Animator>()->enabled());
    EXPECT_TRUE(closed.activeSelf());
    ReportEnter(w, arrow);
    EXPECT_FALSE(arrow.GetComponent<BoxCollider>()->isTrigger());
    EXPECT_FALSE(RulesWorld::Shown(w.gm.RewardPnl) || RulesWorld::Shown(w.gm.FinePnl));
}

// ---- headlights --------------------------------------------------------------------------------

// The three modes share the lights of the store vehicle; whichever mode's object is activated
// last sets them.
TEST(Headlights, TheModeActivatedLastSetsTheStoreVehiclesLights) {
    RulesWorld w;
    storeStatics::carNumber = 2;
    GameObject& dark = w.Object("Dark", nullptr, false);
    GameObject& dim = w.Object("Dim", nullptr, false);
    GameObject& off = w.Object("Off", nullptr, false);
    std::vector<HeadLights*> modes{&dark.AddComponent<HeadLightsDark>(),
                                   &dim.AddComponent<HeadLightsDim>(),
                                   &off.AddComponent<HeadLightsOff>()};
    std::vector<Ref<GameObject>> dimLights, darkLights;
    for (int i = 0; i < 7; ++i) {
        dimLights.push_back(&w.Object("LightDim", nullptr, false));
        darkLights.push_back(&w.Object("LightDark", nullptr, false));
    }
    for (HeadLights* m : modes) {
        m->LightDim = dimLights;
        m->LightDark = darkLights;
    }
    struct Step {
        GameObject* mode;
        bool dim, dark;
    };
    for (const Step s : {Step{&dim, true, false}, Step{&dark, false, true},
                         Step{&off, false, false}, Step{&dim, true, false}}) {
        for (GameObject* o : {&dark, &dim, &off}) o->SetActive(false);
        s.mode->SetActive(true);
        SCOPED_TRACE(s.mode->name());
        EXPECT_EQ(dimLights[1]->activeSelf(), s.dim);
        EXPECT_EQ(darkLights[1]->activeSelf(), s.dark);
        EXPECT_FALSE(dimLights[0]->activeSelf() || darkLights[0]->activeSelf())
            << "other vehicles untouched";
    }
}

// ---- the shipped levels ------------------------------------------------------------------------

/// Starts the engine and fastens the seatbelt once the introduction offers them.
void StartDriving(SceneWorld& w) {
    for (int i = 0; i < 60 * 40 && !Shown(w.gm().EngineBtn.get()); ++i) w.Frames(1);
    ASSERT_TRUE(w.Press("EngineBtn"));
    w.Run(0.2);
    ASSERT_TRUE(w.Press("SeatbeltBtn"));
    w.Run(2.1);
    ASSERT_TRUE(Shown(w.gm().playerbtn.get()));
}

GameObject& RuledCar(SceneWorld& w) {
    GameObject* car = At(w.gm().Player, Garage::CarIndex).get();
    EXPECT_TRUE(car);
    if (!car->GetComponent<Gameplay>()) {  // the scene's vehicles may not carry the rules yet
        car->AddComponent<Gameplay>();
        car->AddComponent<doubleline>();
        car->AddComponent<character>();
    }
    return *car;
}

/// Puts the vehicle, at rest, into the level's zone of that name, as a script's teleport does.
void TeleportInto(SceneWorld& w, std::string_view name) {
    GameObject* zone = nullptr;
    for (GameObject* group : At(w.gm().levels, Level::Levelno)->children())
        if (group->name() == "Zones")
            for (GameObject* z : group->children())
                if (z->name() == name) zone = z;
    ASSERT_TRUE(zone) << name;
    app::ScriptCommand c;
    c.kind = app::ScriptCommand::Teleport;
    c.position = zone->transform().position() + Vec3{0, 1, 0};
    c.yaw = zone->transform().eulerAngles().y;
    app::ScriptPlayer::Execute(w.engine, c);
}

/// What the completion panel's counters credit to "TotalScore".
int Credit(SceneWorld& w, const Ref<GameObject>& panel) {
    for (int i = 0; i < 600 && !Shown(panel.get()); ++i) w.Frames(1);
    EXPECT_TRUE(Shown(panel.get()));
    const int before = w.engine.prefs().GetInt(keys::TotalScore);
    w.Run(2.5);
    return w.engine.prefs().GetInt(keys::TotalScore) - before;
}

// Points left over from an earlier level are not credited again by the next completion.
TEST(ShippedLevels, ALevelStartsWithNoPointsAndItsCompletionCreditsOnlyItsOwn) {
    for (const char* scene : {"GamePlay", "ParkingGamePlay"}) {
        SCOPED_TRACE(scene);
        SceneWorld w;
        Gamemanager::Score = 500;
        Gamemanager::BrakeScore = -60;
        const bool drive = std::string(scene) == "GamePlay";
        w.Play(scene, 0, 1);
        EXPECT_EQ(Gamemanager::Score, 0);
        EXPECT_EQ(Gamemanager::BrakeScore, 0);
        if (drive) {
            RuledCar(w);
            StartDriving(w);
            TeleportInto(w, "Finish");
        } else {
            w.Run(w.ui().DurationCutScene[0] + 0.1);
            ASSERT_TRUE(w.Press("EngineBtn"));
            w.Run(0.2);
            GameObject* car = At(w.ui().Player, 1).get();
            ASSERT_TRUE(car);
            ASSERT_TRUE(PlacePrefab(w.engine, "zone_complete", car->transform().position()));
        }
        EXPECT_EQ(Credit(w, drive ? w.gm().completepanel : w.ui().completepanel), 100);
    }
}

/// Presses a completion panel's button and waits for the gameplay scene it loads.
void PressAndReload(SceneWorld& w, std::string_view button) {
    auto loads = [&] { return std::count(w.journal.begin(), w.journal.end(), "scene:GamePlay"); };
    const auto before = loads();
    ASSERT_TRUE(w.Press(button)) << button;
    for (int i = 0; i < 60 * 60 && loads() == before; ++i) w.Frames(1);
    ASSERT_GT(loads(), before) << button << " loaded no level";
    w.Frames(1);
}

// Through the completion panel's own buttons: a level with a stop-line reward, the next level
// and its retry each credit what they earned themselves.
TEST(ShippedLevels, NextAndRetryStartTheLevelFromNoPoints) {
    SceneWorld w;
    w.Play("GamePlay", 0, 1);
    RuledCar(w);
    StartDriving(w);
    TeleportInto(w, "StopLine");
    w.Run(6.1);
    ASSERT_EQ(Gamemanager::Score, 50);
    TeleportInto(w, "Finish");
    EXPECT_EQ(Credit(w, w.gm().completepanel), 50 + 100);
    for (const char* button : {"NextBtn", "CompleteRetryBtn"}) {
        SCOPED_TRACE(button);
        PressAndReload(w, button);
        EXPECT_EQ(Level::Levelno, 1);
        EXPECT_EQ(Gamemanager::Score, 0);
        EXPECT_EQ(Gamemanager::BrakeScore, 0);
        RuledCar(w);
        StartDriving(w);
        TeleportInto(w, "Finish");
        EXPECT_EQ(Credit(w, w.gm().completepanel), 100);
    }
}

// On the shipped levels, standing in one of the level's own zones for a while and then going
// to the finish or the parking spot: the verdict, the finishing-speed reward of the judged
// levels (at rest), and the credit of both.
TEST(ShippedLevels, AZoneOfTheLevelThenTheEnd) {
    struct Case {
        int level;
        const char* zone;
        double stay;
        const char* end;   // the zone that completes the level
        int score, brake;  // at the end
    };
    for (const Case c :
         {Case{3, "Crossing", 6, "Finish", 100, -20}, Case{3, "Crossing", 9, "Finish", 150, 0},
          Case{4, "SignalRed", 1, "Finish", 100, -20}, Case{4, "GreenSignal", 1, "Finish", 150, 0},
          Case{5, "GiveWay", 2, "Finish", 100, -20}, Case{5, "GiveWay", 5, "Finish", 150, 0},
          Case{6, "StopLine", 3, "Finish", 100, -20}, Case{6, "UTurnReward", 0.5, "Finish", 200, 0},
          Case{6, "UTurnFine", 0.5, "Finish", 100, -20},
          Case{8, "StopLine", 5, "ParkingSpot", 50, 0}, Case{9, "StopLine", 3, "Finish", 0, -20},
          Case{9, "Crossing", 5, "Finish", 0, -20}}) {
        SCOPED_TRACE(std::to_string(c.level) + " " + c.zone + " " + std::to_string(c.stay));
        SceneWorld w;
        w.Play("GamePlay", c.level, 0);
        RuledCar(w);
        StartDriving(w);
        TeleportInto(w, c.zone);
        w.Run(c.stay);
        TeleportInto(w, c.end);
        EXPECT_EQ(Credit(w, w.gm().completepanel), c.score + c.brake + 100);
        EXPECT_EQ(Gamemanager::Score, c.score);
        EXPECT_EQ(Gamemanager::BrakeScore, c.brake);
        EXPECT_EQ(w.engine.prefs().GetInt(keys::LevelAd(c.level)), 1);
    }
}

TEST(ShippedLevels, TheSeatbeltBanksItsPointsWithoutWrapping) {
    SceneWorld w;
    w.engine.prefs().SetInt(keys::TotalScore, INT_MAX - 10);
    w.Play("GamePlay", 0, 1);
    RuledCar(w);
    StartDriving(w);
    EXPECT_EQ(w.engine.prefs().GetInt(keys::TotalScore), INT_MAX);
    EXPECT_EQ(w.gm().GPtext->text(), std::to_string(INT_MAX));
}

}  // namespace
}  // namespace ds::test
