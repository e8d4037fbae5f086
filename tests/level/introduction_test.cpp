// The driving-test introduction in the shipped "GamePlay" scene, step by step: timelines as
// tables of (time after the scene start, what is shown), for a plain level, level 3 and
// level 5, the direct set-up of levels 4 and 9, and the skip.
#include <initializer_list>
#include <string>
#include <vector>

#include "level/gamemanager.h"
#include "platform/physics/camera.h"
#include "platform/widgets/director.h"
#include "platform/widgets/waypoints.h"
#include "scene_world.h"

namespace ds::test {
namespace {

constexpr double kMs = 0.001;  // fine frames, so the steps' waits add up closely

/// What the introduction has switched, as labels in a fixed order; children of the
/// introduction set by their own flag (the set itself may be hidden).
std::string IntroState(Gamemanager& gm) {
    // The statics name the level and vehicle being played and serve as indexes below, so this
    // helper is only valid after Play has set them.
    const int L = Level::Levelno, V = Garage::CarIndex;
    GameObject* cut = gm.CutScene[L].get();
    // Follows child indexes down from the level's cut scene and reads the object's own flag. The
    // order of children in the scene is therefore part of what these tests rely on.
    auto self = [&](std::initializer_list<int> path) {
        GameObject* o = cut;
        for (int i : path) o = o->GetChild(i);
        return o->activeSelf();
    };
    // Expected strings must name the labels in this order. Child 0 of the cut scene holds A and B,
    // then the vehicle models from index 2, so vehicle 1 is child 3, and the two signs at 14 and
    // 15. Child 2 holds S0 to S3.
    const std::pair<const char*, bool> items[] = {
        {"Split", Shown(gm.SplitOpn)},
        {"Cut", Shown(cut)},
        {"Model", self({0, V + 2})},
        {"Cam", gm.DrivingCamera()->enabled()},
        {"TL", gm.Timeline[L]->enabled()},
        {"Walk", cut->GetChild(0)->GetComponent<WaypointsFollower>()->enabled()},
        {"A", self({0, 0})},
        {"B", self({0, 1})},
        {"Rule", Shown(gm.RulePnlCutScene[L])},
        {"S0", self({2, 0})},
        {"S1", self({2, 1})},
        {"S2", self({2, 2})},
        {"S3", self({2, 3})},
        {"Sign14", self({0, 14})},
        {"Left", Shown(gm.LeftInPnl)},
        {"Sign15", self({0, 15})},
        {"Close", Shown(gm.Splitclose)},
        {"Level", Shown(gm.levels[L])},
        {"Skip", Shown(gm.skipbtn)},
        {"Car", Shown(gm.Player[V])},
        {"Engine", Shown(gm.EngineBtn)},
    };
    std::string out;
    for (const auto& [label, on] : items)
        if (on) out += (out.empty() ? "" : " ") + std::string(label);
    return out;
}

/// A moment of the timeline: `at` seconds plus `d` times the level's DurationCutScene.
struct Row {
    // With a duration of 4 s, the row {9.305, 0.5} is checked at 9.305 + 2 = 11.305 s. Rows before
    // the level's own wait use 0, those inside it 0.5 and those after it 1.
    double at;
    double d;
    const char* state;
};

// Rows must be in order of time, since the test only steps forward; a row out of order would be
// compared with a later state.
struct IntroCase {
    const char* name;
    int level;
    int vehicle;
    double total;  // the introduction's length without DurationCutScene
    std::vector<Row> rows;
};

// Steps 0 to 7 are the same for every level with an introduction.
const std::vector<Row> kOpening = {
    {0.0025, 0, "Split Cut Model Cam A S0 S3 Skip"},
    {0.25, 0, "Split Cut Model A S0 S3 Skip"},
    {1.0, 0, "Split Cut Model TL A S0 S3 Skip"},
    {2.0, 0, "Split Cut Model TL Walk A S0 S3 Skip"},
    {3.5, 0, "Cut Model TL Walk A S0 S3 Skip"},
    {5.5, 0, "Cut Model TL Walk B S0 S3 Skip"},
    {7.0, 0, "Cut Model TL Walk B Rule S0 S3 Skip"},
};

// The first list is taken by value, so the shared opening is copied and stays unchanged for the
// next level.
std::vector<Row> Join(std::vector<Row> a, const std::vector<Row>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// This table reads kOpening while it is being initialised, so it must stay below it in the file.
// The levels share their ending, only shifted: level 3 adds 2.5 s of its own steps (12.305 to
// 14.805) and level 5 adds 8.5 s. The last two rows of each case lie just before and just after
// the total.
const IntroCase kIntros[] = {
    {"plain_level_0_vehicle_1", 0, 1, 12.305,
     Join(kOpening,
          {
              {8.9, 0, "Cut Model TL Walk B S0 S3 Skip"},
              {9.305, 0.5, "Cut Model TL Walk A S0 S3 Skip"},
              {10.05, 1, "Cut Model TL Walk A S0 S3 Close Skip"},
              {11.55, 1, "Model Cam TL Walk A S0 S3 Close Skip"},
              {12.295, 1, "Model Cam TL Walk A S0 S3 Close Skip"},
              {12.33, 1, "Split Model Cam TL Walk A S0 S3 Level Car Engine"},
          })},
    {"level_3_vehicle_0", 3, 0, 14.805,
     Join(kOpening,
          {
              {8.9, 0, "Cut Model TL Walk B S1 S3 Skip"},
              {10.0, 0, "Cut Model TL Walk B S2 S3 Skip"},
              {11.4, 0, "Cut Model TL Walk B Skip"},
              {11.805, 0.5, "Cut Model TL Walk A Skip"},
              {12.55, 1, "Cut Model TL Walk A Close Skip"},
              {14.05, 1, "Model Cam TL Walk A Close Skip"},
              {14.795, 1, "Model Cam TL Walk A Close Skip"},
              {14.83, 1, "Split Model Cam TL Walk A Level Car Engine"},
          })},
    {"level_5_vehicle_3", 5, 3, 20.805,
     Join(kOpening,
          {
              {8.9, 0, "Cut Model TL Walk B S0 S3 Sign14 Skip"},
              {12.0, 0, "Cut Model TL Walk B S0 S3 Skip"},
              {15.0, 0, "Cut Model TL Walk B S0 S3 Left Skip"},
              {16.5, 0, "Cut Model TL Walk B S0 S3 Left Sign15 Skip"},
              {17.4, 0, "Cut Model TL Walk B S0 S3 Skip"},
              {17.805, 0.5, "Cut Model TL Walk A S0 S3 Skip"},
              {18.55, 1, "Cut Model TL Walk A S0 S3 Close Skip"},
              {20.05, 1, "Model Cam TL Walk A S0 S3 Close Skip"},
              {20.795, 1, "Model Cam TL Walk A S0 S3 Close Skip"},
              {20.83, 1, "Split Model Cam TL Walk A S0 S3 Level Car Engine"},
          })},
};

// GoogleTest finds this by argument lookup and prints the case's name in failures instead of its
// raw bytes.
void PrintTo(const IntroCase& c, std::ostream* os) {
    *os << c.name;
}

class Introduction : public ::testing::TestWithParam<IntroCase> {};

TEST_P(Introduction, FollowsItsTimelineAndEndsAfterItsTotalPlusTheLevelsDuration) {
    const IntroCase& c = GetParam();
    SceneWorld w(kMs);
    w.Play("GamePlay", c.level, c.vehicle);
    Gamemanager& gm = w.gm();
    // The duration is read from the scene, so the table stays valid when a level's cut scene is
    // made longer or shorter.
    const double D = gm.DurationCutScene[c.level];
    ASSERT_GT(D, 0.5) << "the rows assume a DurationCutScene of some length";
    // If the engine button is not seen, the value stays at -1 and the last check fails.
    double engineShownAt = -1;  // the routine's last step, expected at total + D
    for (const Row& r : c.rows) {
        while (w.engine.time() - w.t0 < r.at + r.d * D) {
            w.engine.Step(kMs);
            // Tested at every millisecond step, not only at the rows, and kept from the first
            // sighting, so the end is known to about one frame.
            if (engineShownAt < 0 && Shown(gm.EngineBtn)) engineShownAt = w.engine.time() - w.t0;
        }
        EXPECT_EQ(IntroState(gm), r.state) << "at " << r.at << " s + " << r.d << " x " << D;
    }
    EXPECT_NEAR(engineShownAt, c.total + D, 0.02);
}

INSTANTIATE_TEST_SUITE_P(Levels, Introduction, ::testing::ValuesIn(kIntros),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Introduction, LevelsFourAndNineAreSetUpAtOnceAndStayThatWay) {
    for (int L : {4, 9}) {
        SceneWorld w(kMs);
        w.Play("GamePlay", L, 2);
        // TL, Walk, Cut and Skip are absent because no introduction runs. A, S0 and S3 still
        // appear, as they are read from their own flags inside the hidden cut scene.
        const char* ready = "Split Cam A S0 S3 Level Car Engine";
        EXPECT_EQ(IntroState(w.gm()), ready) << "level " << L;
        // 25 s is longer than the longest total in the table, so an introduction started by
        // mistake would have changed something by then.
        w.Run(25);
        EXPECT_EQ(IntroState(w.gm()), ready) << "level " << L;
    }
}

struct SkipCase {
    const char* name;
    int level;
    // Only the time is used. The state stays null because the test compares with what it saw just
    // before the press.
    Row press;          // when the skip button is pressed
    const char* after;  // 0.25 s later, and for the rest of the introduction's time
};

// What the introduction had started remains: Close and Left stay on show, and TL and Walk stay
// enabled. In the last case neither appears, since at 0.1 s neither had begun.
const SkipCase kSkips[] = {
    {"during_Splitclose",
     0,
     {10.05, 1, nullptr},
     "Split Model Cam TL Walk A S0 S3 Close Level Car Engine"},
    {"during_LeftInPnl",
     5,
     {15.0, 0, nullptr},
     "Split Model Cam TL Walk B S0 S3 Left Level Car Engine"},
    {"at_the_start", 7, {0.1, 0, nullptr}, "Split Model Cam A S0 S3 Level Car Engine"},
};

void PrintTo(const SkipCase& c, std::ostream* os) {
    *os << c.name;
}

class Skip : public ::testing::TestWithParam<SkipCase> {};

TEST_P(Skip, SetsTheLevelUpAfterAFifthOfASecondAndLeavesWhatTheIntroductionShowed) {
    const SkipCase& c = GetParam();
    SceneWorld w(kMs);
    w.Play("GamePlay", c.level, 1);
    Gamemanager& gm = w.gm();
    const double D = gm.DurationCutScene[c.level];
    w.RunTo(c.press.at + c.press.d * D);
    // Taken right before the press, so the check at 0.15 s proves that nothing at all has changed
    // yet, the skip button included. The next 0.1 s then crosses the 0.2 s mark.
    const std::string before = IntroState(gm);
    ASSERT_TRUE(w.Press("skipbtn"));
    w.Run(0.15);
    EXPECT_EQ(IntroState(gm), before) << "the skip waits 0.2 s for its ad";
    w.Run(0.1);
    EXPECT_EQ(IntroState(gm), c.after);
    // The longest introduction in the table ends at 20.805 + D, so a routine still running would
    // have shown its later steps by 22 + D.
    w.RunTo(22 + D);  // past every introduction's end: nothing of it runs on
    EXPECT_EQ(IntroState(gm), c.after);
    // An unchanged picture alone could hide a routine that is still waiting, so the routine itself
    // must have ended too.
    EXPECT_FALSE(gm.IsRoutineRunning(Gamemanager::kLevelsseencall));
}

INSTANTIATE_TEST_SUITE_P(Moments, Skip, ::testing::ValuesIn(kSkips),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ds::test
