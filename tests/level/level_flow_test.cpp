// The driving-test level after its introduction, in the shipped "GamePlay" scene: engine start
// and seatbelt, pause, leaving the level, the control cycle, the skip buttons by memory size,
// the gear buttons, a level outside the lists, and a level that has ended.
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/keys.h"
#include "core/prefs.h"
#include "level/gamemanager.h"
#include "level/timers.h"
#include "menus/mainmanu.h"
#include "platform/physics/physics.h"
#include "platform/widgets/audio.h"
#include "platform/widgets/traffic.h"
#include "scene_world.h"

namespace ds::test {
namespace {

// Plays the shipped gameplay scenes through SceneWorld, which loads a level, presses buttons by
// name and moves time on, and checks what is shown, heard, saved and loaded next. Saved values,
// device memory and mute flags are put in place before Play, because the level takes them up as it
// starts. From there a test follows the player's path: introduction, engine start, seatbelt,
// driving, pause, leaving. Drive is the short way to a level under way, and EngineState sums up
// the starting steps in one string. Two tests step by this millisecond, since their checks sit
// close to timed changes.
constexpr double kMs = 0.001;

// ---- scene start
// ------------------------------------------------------------------------------------

TEST(SceneStart, PlacesTheVehicleShowsTheLevelNumberPictureAndUnmutedHolders) {
    struct Case {
        int level, vehicle;
        bool soundMuted, musicMuted;
        int setit, profile;
        const char* picture;  // the profile image's sprite afterwards
    };
    // The saved picture counts only when Setit is 1 and the number has a picture: profile 2 gives
    // avatar2 with Setit 1 but avatar0 with Setit 0, and profile 9 falls back to avatar0.
    for (const Case c :
         {Case{0, 0, false, false, 0, 2, "avatar0"}, Case{6, 3, true, false, 1, 2, "avatar2"},
          Case{9, 1, false, true, 1, 9, "avatar0"}}) {
        SceneWorld w;
        w.engine.prefs().SetInt(keys::Setit, c.setit);
        w.engine.prefs().SetInt(keys::Profile, c.profile);
        Mainmanu::soundoon = c.soundMuted;
        Mainmanu::MusicClip = c.musicMuted;
        w.Play("GamePlay", c.level, c.vehicle);
        Gamemanager& gm = w.gm();
        // Levels are counted from 0 inside and from 1 on screen, so level 9 reads "10".
        EXPECT_EQ(gm.levelno->text(), std::to_string(c.level + 1));
        EXPECT_EQ(gm.ProfileImage->sprite().name, c.picture) << c.level;
        EXPECT_EQ(Shown(gm.btnsound), !c.soundMuted) << c.level;
        EXPECT_EQ(Shown(gm.soundclip), !c.musicMuted) << c.level;
        const Vec3 at = gm.Player[c.vehicle]->transform().position();
        const Vec3 start = gm.startpositions[c.level]->transform().position();
        EXPECT_LT((at - start).Length(), 0.5f) << "the chosen vehicle stands at the start";
        EXPECT_EQ(w.engine.clock().timeScale, 1);
        EXPECT_EQ(MobileControls::Of(w.engine).controlScheme, MobileControls::kTouchButtons);
    }
}

// ---- engine start and seatbelt -----------------------------------------------------------------

std::string EngineState(Gamemanager& gm) {
    // Names just the items that are on, in this fixed order, as in "Belt Split Sound Gate".
    // Comparing the whole string also catches an item that should have gone by then. Gate is a
    // static flag, not an object in the scene.
    const std::pair<const char*, bool> items[] = {
        {"Engine", Shown(gm.EngineBtn)},   {"Belt", Shown(gm.SeatbeltBtn)},
        {"Seat", Shown(gm.Pnlseat)},       {"Split", Shown(gm.SplitOpn)},
        {"Controls", Shown(gm.playerbtn)}, {"Sound", gm.Enginstartsound->isPlaying()},
        {"Gate", Gamemanager::enginsound},
    };
    std::string out;
    for (const auto& [label, on] : items)
        if (on) out += (out.empty() ? "" : " ") + std::string(label);
    return out;
}

struct Moment {
    double after;  // seconds after the press
    const char* state;
    int points;  // "TotalScore"
};

// The shipped traffic belongs to levels 8 and 9: it drives from the scene's start in its own
// level, through the introduction, and stands in every other.
TEST(SceneStart, OnlyThePlayedLevelsTrafficDrives) {
    // Index 0 has no traffic of its own, while 7 and 8 are levels 8 and 9. One comparison covers
    // both directions: a car of the played level must move more than one unit in the 120 frames,
    // and any other car must not.
    for (int L : {0, 7, 8}) {
        SceneWorld w;
        w.Play("GamePlay", L);
        GameObject* container = w.engine.FindAny(kTrafficCarsContainer);
        ASSERT_NE(container, nullptr);
        const std::vector<TrafficCar*> cars = TrafficCarsIn(*container);
        ASSERT_EQ(cars.size(), 4u);
        std::vector<Vec3> from;
        for (TrafficCar* c : cars) from.push_back(c->transform().position());
        w.Frames(120);
        const GameObject* played = Gamemanager::instance->levels[static_cast<std::size_t>(L)].get();
        for (std::size_t i = 0; i < cars.size(); ++i) {
            const bool own = cars[i]->level.get() == played;
            EXPECT_EQ(Distance(cars[i]->transform().position(), from[i]) > 1, own)
                << "level " << L + 1 << ", " << cars[i]->gameObject().name();
        }
    }
}

TEST(EngineAndSeatbelt, EngineStartThenSeatbeltBringTheControlsAndFiftyPoints) {
    SceneWorld w(kMs);
    w.Play("GamePlay", 4, 0);
    Gamemanager& gm = w.gm();
    Prefs& prefs = w.engine.prefs();
    auto check = [&](const std::vector<Moment>& rows) {
        // Taken when check is called, right after the press, so the rows count from that press.
        // RunTo takes times from w.t0, hence the subtraction here and the sum in the loop.
        const double pressed = w.engine.time() - w.t0;
        for (const Moment& m : rows) {
            w.RunTo(pressed + m.after);
            EXPECT_EQ(EngineState(gm), m.state) << m.after << " s after the press";
            EXPECT_EQ(prefs.GetInt(keys::TotalScore), m.points) << m.after;
        }
    };
    EXPECT_EQ(EngineState(gm), "Engine Split");
    ASSERT_TRUE(w.Press("EngineBtn"));
    // The engine sound starts with the press, the gate opens by 0.075 s, and the belt button has
    // replaced the engine button by 0.2 s. By 2.1 s the sound and the split view are gone. No
    // points are paid for any of this.
    check({
        {0, "Engine Split Sound", 0},
        {0.075, "Engine Split Sound Gate", 0},
        {0.2, "Belt Split Sound Gate", 0},
        {2.1, "Belt Gate", 0},
    });
    ASSERT_TRUE(w.Press("SeatbeltBtn"));
    // The seat view holds for about two seconds; the points arrive together with the controls and
    // not at the press.
    check({
        {0, "Seat Gate", 0},
        {1.9, "Seat Gate", 0},
        {2.1, "Controls Gate", Gamemanager::kSeatbeltPoints},
    });
}

// Fines may have taken the total below zero; a total near int's end is held there.
TEST(EngineAndSeatbelt, EveryFastenedSeatbeltBanksFiftyPointsOnTopOfTheTotal) {
    constexpr int kMax = std::numeric_limits<int>::max();
    struct Case {
        int saved, after;
    };
    // Two seatbelts of 50 points lift -30 to 70. From 60 below int's end the first leaves 10 to
    // spare, and the second would pass the end, so the total stops there.
    for (const Case c :
         {Case{-30, -30 + 2 * Gamemanager::kSeatbeltPoints}, Case{kMax - 60, kMax}}) {
        SceneWorld w;
        w.engine.prefs().SetInt(keys::TotalScore, c.saved);
        // Both levels are played in the same world, so the second seatbelt adds to the total that
        // the first one saved.
        for (int level : {4, 9}) {
            w.Play("GamePlay", level, 1);
            ASSERT_TRUE(w.Press("EngineBtn"));
            w.Run(0.2);
            ASSERT_TRUE(w.Press("SeatbeltBtn"));
            w.Run(2.1);
        }
        EXPECT_EQ(w.engine.prefs().GetInt(keys::TotalScore), c.after) << c.saved;
    }
}

/// Level 4 with the engine started and the seatbelt fastened: the player drives.
void Drive(SceneWorld& w, int level = 4, int vehicle = 0) {
    // The waits of 0.2 s and 2.1 s outlast the engine and seatbelt steps. An ASSERT that fails
    // here ends this helper but not the calling test, which then runs on with a level that is not
    // being driven.
    w.Play("GamePlay", level, vehicle);
    ASSERT_TRUE(w.Press("EngineBtn"));
    w.Run(0.2);
    ASSERT_TRUE(w.Press("SeatbeltBtn"));
    w.Run(2.1);
    ASSERT_TRUE(Shown(w.gm().playerbtn));
}

// ---- pause
// ---------------------------------------------------------------------------------------

TEST(Pause, KeepsTheCountdownAndLeavesRoutinesRunning) {
    SceneWorld w;
    AudioClips::SetLength(w.engine, "horn",
                          10);  // long enough that only the horn's routine stops it
    Drive(w);
    Gamemanager& gm = w.gm();
    TimerSeconds* clock = gm.Countdown();
    Rigidbody* body = gm.Player[0]->GetComponent<Rigidbody>();
    ASSERT_TRUE(w.Press("HornBtn"));
    w.Run(1);
    ASSERT_TRUE(w.Press("PauseBtn"));
    // Read right after the press and compared exactly at the end of the pause, so even one counted
    // frame would show.
    const float left = clock->timeRemaining;
    EXPECT_FALSE(Shown(gm.playerbtn));
    EXPECT_FALSE(clock->enabled());
    EXPECT_FLOAT_EQ(body->drag, 5);
    EXPECT_FALSE(Shown(gm.pausepanel)) << "the panel follows 0.1 s later";
    w.Run(0.12);
    EXPECT_TRUE(Shown(gm.pausepanel));
    EXPECT_EQ(w.engine.clock().timeScale, 1) << "pausing leaves the time scale alone";
    // The horn was pressed 1 s before the pause. After 0.12 s and 2.7 s more it is 3.82 s old and
    // still sounds; another 0.2 s makes 4.02 s, past its stop at 4 s.
    w.Run(2.7);
    EXPECT_TRUE(gm.Hornsound->isPlaying());
    w.Run(0.2);
    EXPECT_FALSE(gm.Hornsound->isPlaying()) << "the horn's 4 s stop ran while paused";
    w.Run(5);
    EXPECT_EQ(clock->timeRemaining, left) << "no time is counted while paused";

    ASSERT_TRUE(w.Press("ResumeBtn"));
    EXPECT_TRUE(Shown(gm.playerbtn));
    EXPECT_FALSE(Shown(gm.pausepanel));
    EXPECT_TRUE(clock->enabled());
    // Pausing raised the body's drag to 5, and resuming must bring back the low value, or the car
    // would go on being held back.
    EXPECT_FLOAT_EQ(body->drag, 0.01f);
    w.Run(1);
    EXPECT_NEAR(clock->timeRemaining, left - 1, 0.05);
}

// ---- leaving the level
// ---------------------------------------------------------------------------

// Both level managers leave a level the same way, through the buttons of the panel that is up.
struct LeaveCase {
    const char* name;
    const char* scene;
    int level;
    const char* panelUp;               // the completion, failure or pause panel
    std::vector<const char*> presses;  // in order, in the same frame
    int levelAfter;
    const char* panel;  // the loading panel shown, or "" for none
    bool interstitial;  // an interstitial asked for before the panel opens
    const char* loads;  // the scene loaded next
    double loadsAfter;  // seconds after the presses
};

// GoogleTest finds this overload by its argument and prints the case's name in messages instead of
// the raw bytes of the struct.
void PrintTo(const LeaveCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr const char* kDrive = "GamePlay";
constexpr const char* kPark = "ParkingGamePlay";

// The rows follow three patterns: home loads after 4 s without an interstitial, next and retry
// after 6 s with one, and restart at once with no panel. Next on level 9 goes home, as no level
// follows. Two presses on level 8 must give 9 and not 10, so the second press has to be ignored.
const LeaveCase kLeaves[] = {
    {"next_on_level_9_goes_home",
     kDrive,
     9,
     "completepanel",
     {"NextBtn"},
     9,
     "Loadingpnlhome",
     false,
     "Mainmenu",
     4},
    {"next_twice_on_level_8",
     kDrive,
     8,
     "completepanel",
     {"NextBtn", "NextBtn"},
     9,
     "Loadingpnl",
     true,
     kDrive,
     6},
    {"next_on_level_2", kDrive, 2, "completepanel", {"NextBtn"}, 3, "Loadingpnl", true, kDrive, 6},
    {"retry_keeps_the_level",
     kDrive,
     2,
     "completepanel",
     {"CompleteRetryBtn"},
     2,
     "Loadingpnl",
     true,
     kDrive,
     6},
    {"retry_then_home",
     kDrive,
     2,
     "failpanel",
     {"FailRetryBtn", "FailHomeBtn"},
     2,
     "Loadingpnl",
     true,
     kDrive,
     6},
    {"home",
     kDrive,
     2,
     "completepanel",
     {"CompleteHomeBtn"},
     2,
     "Loadingpnlhome",
     false,
     "Mainmenu",
     4},
    {"restart_reloads_at_once",
     kDrive,
     6,
     "failpanel",
     {"FailRestartBtn", "FailRestartBtn"},
     6,
     "",
     false,
     kDrive,
     0},
    {"parking_next_on_level_9_goes_home",
     kPark,
     9,
     "completepanel",
     {"NextBtn", "NextBtn"},
     9,
     "Loadingpnlhome",
     false,
     "Mainmenu",
     4},
    {"parking_next_on_level_3",
     kPark,
     3,
     "completepanel",
     {"NextBtn"},
     4,
     "Loadingpnl",
     true,
     kPark,
     6},
    {"parking_retry_then_home",
     kPark,
     3,
     "completepanel",
     {"CompleteRetryBtn", "CompleteHomeBtn"},
     3,
     "Loadingpnl",
     true,
     kPark,
     6},
    {"parking_home_from_pause",
     kPark,
     3,
     "pausepanel",
     {"PauseHomeBtn"},
     3,
     "Loadingpnlhome",
     false,
     "Mainmenu",
     4},
    {"parking_restart_reloads_at_once",
     kPark,
     5,
     "pausepanel",
     {"PauseRestartBtn"},
     5,
     "",
     false,
     kPark,
     0},
};

class Leaving : public ::testing::TestWithParam<LeaveCase> {};

TEST_P(Leaving, ActsOnceAndLoadsTheNextSceneThroughItsPanel) {
    const LeaveCase& c = GetParam();
    SceneWorld w;
    w.WithAds();
    w.Play(c.scene, c.level, 0);
    LevelManager& m = w.manager();
    w.engine.FindAny(c.panelUp)->SetActive(true);  // as a finish line would, a failure or Pause
    // Drops what loading the scene wrote, so that the entries found below come from the presses.
    w.journal.clear();
    EXPECT_TRUE(w.Press(c.presses.front())) << c.presses.front();
    // A later press meets the loading panel that now covers the buttons, or reaches a manager
    // that is already leaving: either way it changes nothing, which the checks below hold.
    for (std::size_t i = 1; i < c.presses.size(); ++i) (void)w.Press(c.presses[i]);
    // Each scene keeps its level number in its own static, Level for driving and Level1 for
    // parking.
    EXPECT_EQ(std::string_view(c.scene) == kDrive ? Level::Levelno : Level1::Levelno, c.levelAfter);
    // Checks both panels against the one name, so the other must stay hidden. An empty name
    // matches neither, which is what a restart expects.
    for (GameObject* panel : {m.Loadingpnl.get(), m.Loadingpnlhome.get()})
        EXPECT_EQ(Shown(panel), panel->name() == c.panel) << panel->name();
    const int asked = w.JournalIndex("log:fff");  // the ad manager found nothing to show
    EXPECT_EQ(asked >= 0, c.interstitial);
    if (c.interstitial) {
        EXPECT_LT(asked, w.JournalIndex("active:" + m.Loadingpnl->Path() + ":1"))
            << "interstitial first";
    }

    const std::string loaded = std::string("scene:") + c.loads;
    const double pressed = w.engine.time();
    while (w.JournalIndex(loaded) < 0 && w.engine.time() - pressed < 10) w.Frames(1);
    // The loop gives up after 10 s, so a scene that is never loaded fails here instead of hanging
    // the test. A restart has already loaded its scene, and the time measured is 0.
    EXPECT_NEAR(w.engine.time() - pressed, c.loadsAfter, 0.05);
    int loads = 0;
    // rfind with position 0 asks whether the entry begins with "scene:". Scenes of any name are
    // counted, so a second press that led somewhere else would be noticed.
    for (const std::string& j : w.journal) loads += j.rfind("scene:", 0) == 0;
    EXPECT_EQ(loads, 1) << "one scene change";
}

INSTANTIATE_TEST_SUITE_P(Buttons, Leaving, ::testing::ValuesIn(kLeaves),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- control cycle ------------------------------------------------------------------------------

TEST(ControlChange, CyclesTouchTiltWheelAndPlacesTheBrakeEveryFrame) {
    SceneWorld w;
    w.Play("GamePlay", 4, 0);
    Gamemanager& gm = w.gm();
    struct Step {
        const char* log;
        int control;
        int scheme;
        GameObject* anchor;
    };
    // A row is one press: its log line, then the layout saved, the scheme and the brake's anchor.
    // Layout 1 goes with Breakposition1 and layout 0 with Breakposition. The fourth row repeats
    // the first, which shows that the cycle closes after three presses.
    const Step steps[] = {
        {"c0", 1, MobileControls::kTouchButtons, gm.Breakposition1.get()},
        {"c1", 0, MobileControls::kTilt, gm.Breakposition.get()},
        {"c2", 1, MobileControls::kSteeringWheel, gm.Breakposition1.get()},
        {"c0", 1, MobileControls::kTouchButtons, gm.Breakposition1.get()},
    };
    gm.playerbtn->SetActive(true);
    for (const Step& s : steps) {
        // "c0" is due twice in the cycle, so the log is emptied before each press; otherwise the
        // last row would pass on the first row's line.
        w.log.Clear();
        ASSERT_TRUE(w.Press("ControlChangeBtn"));
        w.Frames(1);
        EXPECT_TRUE(w.log.Contains(s.log)) << s.log;
        EXPECT_EQ(w.engine.prefs().GetInt(keys::Control), s.control) << s.log;
        EXPECT_EQ(MobileControls::Of(w.engine).controlScheme, s.scheme) << s.log;
        const Vec3 at = gm.Break->transform().position();
        const Vec3 want = s.anchor->transform().position();
        EXPECT_FLOAT_EQ(at.x, want.x) << s.log;
        EXPECT_FLOAT_EQ(at.y, want.y) << s.log;
    }
    // Another layout value leaves the brake where it is.
    const Vec3 before = gm.Break->transform().position();
    // Neither 0 nor 1, so no anchor belongs to it, and two frames of placing the brake must leave
    // it alone.
    w.engine.prefs().SetInt(keys::Control, 7);
    w.Frames(2);
    EXPECT_FLOAT_EQ(gm.Break->transform().position().x, before.x);
}

// ---- skip buttons by memory
// ------------------------------------------------------------------------

TEST(CheckRam, TwoGigabytesOrLessUsesTheSmallDevicesSkipButtonInsideTheOther) {
    struct Case {
        int memoryMB;
        bool small;
    };
    // 2048 and 2049 sit on either side of the limit, and 2048 itself still counts as small.
    for (const Case c : {Case{2048, true}, Case{2049, false}, Case{1024, true}}) {
        SceneWorld w(kMs);
        w.engine.device().memoryMB = c.memoryMB;
        w.Play("GamePlay", 0, 0);
        Gamemanager& gm = w.gm();
        EXPECT_EQ(Shown(gm.skipbtn_2gb), c.small) << c.memoryMB;
        EXPECT_TRUE(Shown(gm.skipbtn)) << "the introduction shows skipbtn on every device";
        // By then the introduction is over: 13 s plus the length of this level's cut scene. The
        // engine button is asserted first, so that the hidden skip button is checked in the right
        // phase.
        w.RunTo(13 + gm.DurationCutScene[0]);
        ASSERT_TRUE(Shown(gm.EngineBtn));
        EXPECT_FALSE(Shown(gm.skipbtn_2gb)) << "hidden with skipbtn when the introduction ends";
        EXPECT_FALSE(w.Press("skipbtn_2gb"));
    }
}

// ---- gear buttons
// ----------------------------------------------------------------------------------

TEST(GearButtons, ReversePlaysTheGearSoundThenTheReversingSoundAfterOneSecond) {
    SceneWorld w;
    // Five seconds of gear sound would still be playing after 1.02 s, so its silence then shows
    // that the reversing step stopped it and that it did not simply run out.
    AudioClips::SetLength(w.engine, "gear_change", 5);
    Drive(w);
    Gamemanager& gm = w.gm();
    auto* car = gm.Player[0]->GetComponent<VehicleController>();
    ASSERT_TRUE(w.Press("ReverseBtn"));
    EXPECT_EQ(car->gear(), VehicleController::Gear::Reverse);
    EXPECT_TRUE(gm.Gearchangesound->isPlaying());
    EXPECT_FALSE(gm.ReverseSound->isPlaying());
    w.Run(1.02);
    EXPECT_TRUE(gm.ReverseSound->isPlaying());
    EXPECT_FALSE(gm.Gearchangesound->isPlaying());
    ASSERT_TRUE(w.Press("DriveBtn"));
    EXPECT_EQ(car->gear(), VehicleController::Gear::Forward);
    EXPECT_TRUE(gm.Gearchangesound->isPlaying());
}

// ---- ads and scene bindings
// -----------------------------------------------------------------------

TEST(LevelAds, EachGameplaySceneHidesTheTopRightBannerWhenItStarts) {
    for (const char* scene : {"GamePlay", "ParkingGamePlay"}) {
        SceneWorld w;
        AdsManager& ads = w.WithAds();
        ads.showAdMobBannerTopRight();
        w.Frames(30);
        // The banner must really be up before the scene is played; otherwise the check after Play
        // would pass without anything having been hidden.
        ASSERT_TRUE(ads.bannerViewTopRightShowing) << scene;
        w.Play(scene, 1, 0);
        EXPECT_FALSE(ads.bannerViewTopRightShowing) << scene;
    }
}

TEST(LevelAds, SkipAsksForTheSkipRewardedAdAndSkipsWhetherOrNotOneIsShown) {
    SceneWorld w;
    w.WithAds();
    w.Play("GamePlay", 2, 0);
    w.Run(1);
    w.journal.clear();
    ASSERT_TRUE(w.Press("skipbtn"));
    EXPECT_GE(w.JournalIndex("ad:Load:rewarded"), 0) << "none was ready: a load starts";
    // The ad is still loading at this point, and the skip does not wait for it: a quarter of a
    // second later the engine button is up and level 2's cut scene is gone.
    w.Run(0.25);
    EXPECT_TRUE(Shown(w.gm().EngineBtn));
    EXPECT_FALSE(Shown(w.gm().CutScene[2]));
}

TEST(SceneBindings, CheckNetShowsTheNoticeWithoutInternetAndSpeedPanelFollowsInThreeSeconds) {
    SceneWorld w;
    w.Play("GamePlay", 4, 0);
    Gamemanager& gm = w.gm();
    // Offline, online and offline again, so the notice has to appear, go away and come back; a
    // notice that could only be switched on would fail the second round.
    for (bool online : {false, true, false}) {
        w.engine.device().internetReachable = online;
        ASSERT_TRUE(gm.CallOperation("CheckNET"));
        EXPECT_EQ(Shown(gm.NoNet), !online);
    }
    ASSERT_TRUE(gm.CallOperation("instarionadd"));
    w.Run(2.9);
    EXPECT_FALSE(Shown(gm.speedpanel));
    w.Run(0.2);
    EXPECT_TRUE(Shown(gm.speedpanel));
}

// ---- a level or vehicle outside the lists
// ---------------------------------------------------------

TEST(OutsideTheLists, ALevelOrVehicleNumberPastTheListsIsLoggedAndNotPlayed) {
    struct Case {
        int level;
        int vehicle;
    };
    // One number just past each end: levels run from 0 to 9 and vehicles from 0 to 3. Each row has
    // a single bad number, so either one alone must keep the level from being played.
    for (const Case c : {Case{10, 0}, Case{-1, 0}, Case{0, 4}, Case{2, -1}}) {
        SceneWorld w;
        w.Play("GamePlay", c.level, c.vehicle);
        Gamemanager& gm = w.gm();
        EXPECT_FALSE(gm.playable());
        EXPECT_TRUE(w.log.Contains("is not in the scene's lists")) << c.level << "/" << c.vehicle;
        // A long wait, because the introduction shows its objects step by step: a step started by
        // mistake would have time to appear.
        w.Run(30);
        for (GameObject* o : {gm.EngineBtn.get(), gm.skipbtn.get(), gm.skipbtn_2gb.get(),
                              gm.SplitOpn.get(), gm.levels[0].get(), gm.CutScene[0].get()})
            EXPECT_FALSE(Shown(o)) << o->name();
        for (const Ref<GameObject>& car : gm.Player) EXPECT_FALSE(Shown(car));
    }
}

// ---- a level ends once
// -----------------------------------------------------------------------------

TEST(LevelEnd, AfterTheLevelHasEndedNoExpiryNoFailAndResumeBringsNothingBack) {
    SceneWorld w;
    Drive(w);
    Gamemanager& gm = w.gm();
    TimerSeconds* clock = gm.Countdown();
    gm.EndLevel();  // the finish line was reached
    // So little time is left that the clock would run out during the waits below if pause and
    // resume switched it back on.
    clock->timeRemaining = 0.05f;
    ASSERT_TRUE(w.Press("PauseBtn"));
    w.Run(0.2);
    ASSERT_TRUE(w.Press("ResumeBtn"));
    w.Run(2);
    EXPECT_FALSE(clock->enabled());
    EXPECT_FALSE(Shown(gm.playerbtn));
    EXPECT_FALSE(Shown(gm.pausepanel));
    EXPECT_FALSE(Shown(gm.failpanel));
    EXPECT_EQ(w.LogCount("Time has run out!"), 0);
    // Called directly, as no button leads here: even an explicit failure must not open the panel
    // once the level has ended.
    gm.fail();
    EXPECT_FALSE(Shown(gm.failpanel)) << "an ended level does not fail";
}

// ---- the whole level, driven as a player would --------------------------------------------------

TEST(ShippedGamePlay, IntroductionEngineSeatbeltThenDriving) {
    SceneWorld w;
    w.Play("GamePlay", 0, 2);
    Gamemanager& gm = w.gm();
    GameObject* car = gm.Player[2].get();
    auto* vehicle = car->GetComponent<VehicleController>();
    EXPECT_EQ(gm.levelno->text(), "1");
    // The introduction ends 12.305 s plus the cut scene's length into the level; the extra 0.1 s
    // leaves room for whole frames.
    w.RunTo(12.305 + gm.DurationCutScene[0] + 0.1);
    ASSERT_TRUE(Shown(gm.EngineBtn));
    ASSERT_TRUE(Shown(car));
    // Taken before the engine starts, so the distance checked at the end covers the whole time
    // since the introduction.
    const Vec3 start = car->transform().position();
    EXPECT_FALSE(vehicle->engineSoundPlaying()) << "no engine sound before engine start";

    ASSERT_TRUE(w.Press("EngineBtn"));
    w.Run(0.2);
    EXPECT_TRUE(vehicle->engineSoundPlaying());
    ASSERT_TRUE(w.Press("SeatbeltBtn"));
    w.Run(2.1);
    ASSERT_TRUE(Shown(gm.playerbtn));
    EXPECT_EQ(w.engine.prefs().GetInt(keys::TotalScore), Gamemanager::kSeatbeltPoints);

    TimerSeconds* clock = gm.Countdown();
    const float left = clock->timeRemaining;
    MobileControls::Of(w.engine).input.gas = true;
    // Three seconds with the gas held serve two checks: the car must have moved along z, and the
    // countdown must have lost the same three seconds.
    w.Run(3);
    MobileControls::Of(w.engine).input.gas = false;
    const Vec3 moved = car->transform().position() - start;
    EXPECT_GT(moved.z, 2.0f) << "the car drives off along the road";
    EXPECT_NEAR(clock->timeRemaining, left - 3, 0.05);
    // The label runs one second ahead of the clock: with 59.5 s remaining it shows the text for
    // 60.5 s.
    EXPECT_EQ(gm.Countdown()->timeText->text(), FormatLevelTime(clock->timeRemaining + 1.0));
}

}  // namespace
}  // namespace ds::test
