// The parking level in the shipped "ParkingGamePlay" scene: its introduction, engine start
// with the guide line, horn, pause and the gear twins (leaving: level_flow_test.cpp).
#include <string>

#include "level/uiscript.h"
#include "platform/physics/camera.h"
#include "platform/physics/physics.h"
#include "platform/widgets/audio.h"
#include "scene_world.h"

namespace ds::test {
namespace {

// A 1 ms frame keeps each sample within about a millisecond of the time it asks for. The default
// 1/60 s frame is nearly 17 ms, which is too coarse for the samples taken 35 ms apart after the
// engine press.
constexpr double kMs = 0.001;

// Lists the labels of everything that is on, in table order, so one string comparison checks both
// what is shown and what is hidden. A missing guide line or button counts as hidden, but the car
// is dereferenced and must exist. "Gate" reads a static flag instead of an object.
std::string ParkingState(UIScript& ui) {
    const int L = Level1::Levelno, V = Garage::CarIndex;
    GameObject* car = ui.Player[V].get();
    const std::pair<const char*, bool> items[] = {
        {"Car", Shown(car)},
        {"Level", Shown(ui.levels[L])},
        {"Cut", Shown(ui.CutScene[L])},
        {"Cam", ui.DrivingCamera()->enabled()},
        {"Engine", Shown(ui.EngineBtn)},
        {"Controls", Shown(ui.playerbtn)},
        {"EngineOn", Shown(car->GetChild(UIScript::kEngineOnChild))},
        {"Guide", Shown(PlayerParkingStatics::Parking ? PlayerParkingStatics::Parking->GuideLine(L)
                                                      : nullptr)},
        {"Gate", UIScript::enginsound},
    };
    std::string out;
    for (const auto& [label, on] : items)
        if (on) out += (out.empty() ? "" : " ") + std::string(label);
    return out;
}

TEST(ParkingLevel, EveryLevelPlaysItsIntroductionThenEngineStartShowsTheGuideLine) {
    for (int L : {0, 4, 9}) {
        SceneWorld w(kMs);
        w.Play("ParkingGamePlay", L, 1);
        UIScript& ui = w.ui();
        // The length comes from the loaded scene, so the rows sample 10 ms either side of each
        // level's own cut.
        const double D = ui.DurationCutScene[L];
        struct Row {
            double at;
            const char* state;
        };
        for (const Row r : {Row{0.001, "Car Level Cut"}, Row{D - 0.01, "Car Level Cut"},
                            Row{D + 0.01, "Car Level Cam Engine"}}) {
            w.RunTo(r.at);
            EXPECT_EQ(ParkingState(ui), r.state) << "level " << L << " at " << r.at;
        }
        ASSERT_TRUE(w.Press("EngineBtn"));
        // RunTo counts from the manager's start, not from the engine's zero, so the press time is
        // converted to match.
        const double pressed = w.engine.time() - w.t0;
        // The gate opens first, between 40 and 75 ms after the press. By 110 ms the engine button
        // has given way to the controls, the car's engine-on child and the guide line.
        for (const Row r :
             {Row{0.04, "Car Level Cam Engine"}, Row{0.075, "Car Level Cam Engine Gate"},
              Row{0.11, "Car Level Cam Controls EngineOn Guide Gate"}}) {
            w.RunTo(pressed + r.at);
            EXPECT_EQ(ParkingState(ui), r.state) << "level " << L << ", " << r.at << " s after";
        }
        w.Run(2);
        EXPECT_FALSE(ui.Enginstartsound->isPlaying());
    }
}

TEST(ParkingLevel, AHornPressPlaysFourSecondsAndTheFirstStopCutsASecondPressShort) {
    SceneWorld w;
    // The clip outlasts the whole test, so silence can only come from a stop. With presses at 0 s
    // and 2 s, the horn still sounds at 3.9 s and is quiet at 4.1 s.
    AudioClips::SetLength(w.engine, "horn", 10);
    w.Play("ParkingGamePlay", 0, 0);
    UIScript& ui = w.ui();
    // Showing the controls by hand skips the introduction and the engine start.
    ui.playerbtn->SetActive(true);
    ASSERT_TRUE(w.Press("HornBtn"));
    w.Run(2);
    ASSERT_TRUE(w.Press("HornBtn"));
    w.Run(1.9);
    EXPECT_TRUE(ui.Hornsound->isPlaying());
    w.Run(0.2);
    EXPECT_FALSE(ui.Hornsound->isPlaying()) << "the first press's stop, 4 s after it";
}

TEST(ParkingLevel, PauseAndResumeSwitchControlsPanelAndDrag) {
    SceneWorld w;
    w.Play("ParkingGamePlay", 2, 3);
    UIScript& ui = w.ui();
    Rigidbody* body = ui.Player[3]->GetComponent<Rigidbody>();
    ui.playerbtn->SetActive(true);
    ASSERT_TRUE(w.Press("PauseBtn"));
    EXPECT_FALSE(Shown(ui.playerbtn));
    EXPECT_FLOAT_EQ(body->drag, 5);
    w.Run(0.12);
    EXPECT_TRUE(Shown(ui.pausepanel));
    ASSERT_TRUE(w.Press("ResumeBtn"));
    EXPECT_TRUE(Shown(ui.playerbtn));
    EXPECT_FALSE(Shown(ui.pausepanel));
    EXPECT_FLOAT_EQ(body->drag, 0.01f);

    // Ends the level without driving the car in. Pause and resume must still respond afterwards.
    ui.EndLevel();  // parked
    ASSERT_TRUE(w.Press("PauseBtn"));
    w.Run(0.12);
    ASSERT_TRUE(w.Press("ResumeBtn"));
    EXPECT_FALSE(Shown(ui.playerbtn)) << "a parked level gets no controls back";
}

TEST(ParkingLevel, GearTwinsReachTheParkingManagersSounds) {
    SceneWorld w;
    // At 5 s the clip cannot run out by itself in the 1.02 s before the check, so its silence
    // there means it was stopped.
    AudioClips::SetLength(w.engine, "gear_change", 5);
    w.Play("ParkingGamePlay", 0, 2);
    UIScript& ui = w.ui();
    w.RunTo(ui.DurationCutScene[0] + 0.1);
    ASSERT_TRUE(w.Press("EngineBtn"));
    // Leaves time for the controls to replace the engine button, which takes up to 0.11 s after
    // the press.
    w.Run(0.2);
    auto* car = ui.Player[2]->GetComponent<VehicleController>();
    ASSERT_TRUE(w.Press("ReverseBtn"));
    EXPECT_EQ(car->gear(), VehicleController::Gear::Reverse);
    EXPECT_TRUE(ui.Gearchangesound->isPlaying());
    w.Run(1.02);
    EXPECT_TRUE(ui.ReverseSound->isPlaying());
    EXPECT_FALSE(ui.Gearchangesound->isPlaying());
    ASSERT_TRUE(w.Press("DriveBtn"));
    EXPECT_EQ(car->gear(), VehicleController::Gear::Forward);
}

TEST(ParkingLevel, ALevelPastTheListsIsLoggedAndNotPlayed) {
    SceneWorld w;
    w.Play("ParkingGamePlay", 12, 0);
    EXPECT_FALSE(w.ui().playable());
    EXPECT_TRUE(w.log.Contains("is not in the scene's lists"));
    // Ten seconds of frames would also expose an introduction or engine button that was merely
    // late.
    w.Run(10);
    EXPECT_FALSE(Shown(w.ui().EngineBtn));
    for (const Ref<GameObject>& car : w.ui().Player) EXPECT_FALSE(Shown(car));
}

}  // namespace
}  // namespace ds::test
