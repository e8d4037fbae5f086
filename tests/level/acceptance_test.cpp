// The level flow's promises the other level tests leave open, on the shipped scenes: a level
// failed by its clock stays over through pause and resume, the parking scene's control change
// leaves its brake button alone, and times below zero keep their two digits.
#include <string>

#include "core/keys.h"
#include "core/prefs.h"
#include "level/gamemanager.h"
#include "level/timers.h"
#include "level/uiscript.h"
#include "platform/widgets/ui.h"
#include "scene_world.h"

namespace ds::test {
namespace {

TEST(FailedByTime, PauseAndResumeBringBackNeitherTheClockNorTheControls) {
    SceneWorld w;
    w.Play("GamePlay", 4, 0);
    Gamemanager& gm = w.gm();
    TimerSeconds* clock = gm.Countdown();
    gm.playerbtn->SetActive(true);  // the controls, as while driving
    clock->timeRemaining = 0.01f;
    w.Run(0.1);
    ASSERT_TRUE(Shown(gm.failpanel));
    EXPECT_TRUE(Shown(gm.playerbtn)) << "expiry leaves the controls as they are";

    EXPECT_FALSE(w.Press("PauseBtn")) << "the failure panel covers the controls";
    gm.Pause();  // as a press that got there before the panel would
    w.Run(0.2);
    gm.Resume();
    EXPECT_FALSE(Shown(gm.pausepanel));
    EXPECT_FALSE(Shown(gm.playerbtn));
    clock->timeRemaining = 5;  // even with time on it, the clock counts no more
    w.Run(1);
    EXPECT_FLOAT_EQ(clock->timeRemaining, 5);
    EXPECT_EQ(w.LogCount("Time has run out!"), 1);
}

TEST(ParkingControlChange, LogsAndSavesTheLayoutButLeavesTheBrakeButtonWhereItIs) {
    SceneWorld w;
    w.Play("ParkingGamePlay", 0, 0);
    UIScript& ui = w.ui();
    ui.playerbtn->SetActive(true);
    GameObject* brake = ui.playerbtn->Find("Break");
    ASSERT_NE(brake, nullptr);
    const Vec3 at = brake->transform().position();
    for (const auto& [tag, control] : {std::pair{"c0", 1}, std::pair{"c1", 0}}) {
        ASSERT_TRUE(w.Press("ControlChangeBtn"));
        w.Frames(2);
        EXPECT_EQ(w.LogCount(tag), 1) << tag;
        EXPECT_EQ(w.engine.prefs().GetInt(keys::Control), control) << tag;
        EXPECT_EQ(brake->transform().position(), at) << tag;
    }
}

TEST(LevelTime, TimesBelowZeroKeepTwoDigitsAfterTheSign) {
    struct Case {
        double t;
        const char* shown;
    };
    for (const Case c : {Case{-0.5, "-01:-01"}, Case{-61, "-02:-01"}, Case{-125.3, "-03:-06"}})
        EXPECT_EQ(FormatLevelTime(c.t), c.shown) << c.t;
}

}  // namespace
}  // namespace ds::test
