// The level countdown and the completion screen's elapsed time, on the shipped level.
#include <string>

#include "level/gamemanager.h"
#include "level/timers.h"
#include "platform/widgets/ui.h"
#include "scene_world.h"

namespace ds::test {
namespace {

constexpr double kFrame64 = 1.0 / 64;  // a binary fraction: the countdown's sums are exact

// Fractions are dropped, not rounded: 74.3 gives 1 minute 14 and 0.9 gives 0 seconds. Minutes do
// not roll over into hours, so 6000 seconds is 100 minutes and takes three digits.
TEST(LevelTime, ShowsWholeMinutesAndSecondsWithTwoDigitsAtLeast) {
    struct Case {
        double t;
        const char* shown;
    };
    for (const Case c : {Case{91, "01:31"}, Case{1.5, "00:01"}, Case{60.5, "01:00"},
                         Case{1.2, "00:01"}, Case{0.9, "00:00"}, Case{74.3, "01:14"},
                         Case{3599.99, "59:59"}, Case{6000, "100:00"}, Case{0, "00:00"}})
        EXPECT_EQ(FormatLevelTime(c.t), c.shown) << c.t;
}

TEST(Countdown, ShowsTheStartedSecondAndExpiresOnceAFrameAfterReachingZero) {
    SceneWorld w(kFrame64);
    w.Play("GamePlay", 4, 0);
    w.Frames(1);  // the countdown on the level starts
    Gamemanager& gm = w.gm();
    TimerSeconds* clock = gm.Countdown();
    ASSERT_TRUE(clock && clock->timerIsRunning);
    struct Case {
        // The text runs one second ahead of this value: 90 left is shown as 91 seconds, "01:31",
        // and 0.5 left as 1.5, cut to "00:01".
        float left;  // after this frame's subtraction
        const char* shown;
    };
    for (const Case c : {Case{90, "01:31"}, Case{59.5f, "01:00"}, Case{0.5f, "00:01"}}) {
        // One frame's length is added on top because the coming frame subtracts it again, which
        // leaves exactly the case's value when the text is set.
        clock->timeRemaining = c.left + static_cast<float>(kFrame64);
        w.Frames(1);
        EXPECT_EQ(clock->timeText->text(), c.shown) << c.left;
    }

    // Two frames' worth: the first leaves 1/64 and the second exactly 0. Reaching zero does not
    // fail the level yet; the frame after that finds no time left and does.
    clock->timeRemaining = 2 * static_cast<float>(kFrame64);
    w.Frames(2);
    EXPECT_EQ(clock->timeRemaining, 0);
    EXPECT_EQ(clock->timeText->text(), "00:01") << "the frame that reaches zero shows its value";
    EXPECT_FALSE(Shown(gm.failpanel));
    w.Frames(1);
    EXPECT_TRUE(Shown(gm.failpanel));
    EXPECT_TRUE(Shown(gm.allsounds->GetChild(1)));
    EXPECT_FALSE(Shown(gm.allsounds->GetChild(0)));
    EXPECT_FALSE(clock->timerIsRunning);
    EXPECT_EQ(w.LogCount("Time has run out!"), 1);
    // Keeps running long after expiry to show that a stopped clock neither logs again nor drops
    // below zero.
    w.Frames(120);
    EXPECT_EQ(w.LogCount("Time has run out!"), 1) << "expiry is reported once";
    EXPECT_EQ(clock->timeRemaining, 0);
}

TEST(Countdown, ATimeOfZeroOrLessExpiresInTheFirstFrame) {
    SceneWorld w(kFrame64);
    w.Play("GamePlay", 9, 0);
    // Set before any frame has run, so the countdown's very first update already finds no time
    // left.
    w.gm().Countdown()->timeRemaining = -3;
    w.Frames(1);
    EXPECT_TRUE(Shown(w.gm().failpanel));
    EXPECT_EQ(w.LogCount("Time has run out!"), 1);
}

TEST(CompleteTime, ShowsTheLevelsFullTimeLessWhatWasLeftAndHoldsIt) {
    SceneWorld w(kFrame64);
    w.Play("GamePlay", 4, 0);
    w.Frames(1);
    Gamemanager& gm = w.gm();
    auto* elapsed = gm.completepanel->GetComponent<completetime>();
    ASSERT_NE(elapsed, nullptr);
    // The level's full time is 120 and 45.7 is left, so 74.3 seconds have passed, shown as
    // "01:14".
    elapsed->lvltimee[4] = 120;
    gm.Countdown()->timeRemaining = 45.7f;
    gm.EndLevel();  // the finish line stops the clock
    gm.completepanel->SetActive(true);
    w.Frames(1);
    EXPECT_EQ(elapsed->lvltimetxt->text(), "01:14");
    // 300 frames of 1/64 second are more than four seconds, enough to change the text if the
    // elapsed time were still moving.
    w.Frames(300);
    EXPECT_EQ(elapsed->lvltimetxt->text(), "01:14");
}

TEST(CompleteTime, ShippedListsMatchEachLevelsCountdown) {
    SceneWorld w;
    w.Play("GamePlay", 4, 0);
    Gamemanager& gm = w.gm();
    auto* elapsed = gm.completepanel->GetComponent<completetime>();
    // No frame is run after Play, so the playing level's timeRemaining has not been counted down
    // and still equals its full time. A list entry that differs would make the completion screen
    // show a wrong elapsed time.
    for (int L = 0; L < 10; ++L)
        EXPECT_EQ(elapsed->lvltimee[L], gm.levels[L]->GetComponent<TimerSeconds>()->timeRemaining)
            << "level " << L;
}

}  // namespace
}  // namespace ds::test
