// The main menu: its start, the ad-locked mode, panels and music, the mute switches, the
// paired sliders, control schemes, links and exit.
#include "menus_fixture.h"
#include "platform/physics/vehicle.h"

namespace ds::test {
namespace {

struct StartCase {
    const char* name;
    // Minus one stands for a missing key, because 0 would be a value that could have been saved.
    int tym;  // saved "tym"; -1: never written
    bool profile, mainPanel;
    int tymAfter;
    DS_CASE_NAMED(StartCase)
};

class MenuStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(MenuStart, OpensTheProfileOnTheVeryFirstStartOnly) {
    MenuWorld w;
    // The key has to be in place before the menu starts, since that is when the choice between the
    // two panels is made.
    if (GetParam().tym >= 0) w.prefs.SetInt(keys::Tym, GetParam().tym);
    w.Menu();
    w.Frames(1);
    EXPECT_EQ(w.Active("ProfilePnl"), GetParam().profile);
    EXPECT_EQ(w.Active("manupanel"), GetParam().mainPanel);
    EXPECT_EQ(w.prefs.GetInt(keys::Tym, 0), GetParam().tymAfter)
        << "written on the first start, whatever the player does next";
}

// A saved 7 opens the main panel and stays 7, so a later start does not rewrite the value to 1.
INSTANTIATE_TEST_SUITE_P(Tym, MenuStart,
                         ::testing::Values(StartCase{"FirstStart", -1, true, false, 1},
                                           StartCase{"LaterStart", 1, false, true, 1},
                                           StartCase{"AnyOtherValue", 7, false, true, 7}),
                         kCaseName);

TEST(MenuStart, SetsTheClockAndScreenShowsBothBannersAndCopiesTheMusicVolume) {
    MenuWorld w;
    w.Manager();
    // Stopped on purpose, so that the 1 checked below must have come from the start of the menu.
    w.engine.SetTimeScale(0);
    Mainmanu& m = w.Menu();
    EXPECT_EQ(Mainmanu::instance, nullptr) << "set when it starts";
    w.Frames(1);
    EXPECT_EQ(Mainmanu::instance, &m);
    EXPECT_EQ(w.engine.clock().timeScale, 1);
    EXPECT_EQ(w.engine.clock().targetFrameRate, 0);
    EXPECT_EQ(w.engine.clock().sleepTimeout, -1);
    // The positions are collected in call order, so the comparison also fixes that the left banner
    // is created before the right one, and that there are no more than two.
    std::vector<std::string> banners;
    for (const auto& c : w.Calls("CreateBanner")) banners.push_back(c.Str("position"));
    EXPECT_EQ(banners, (std::vector<std::string>{"top_left", "top_right"}));
    EXPECT_FLOAT_EQ(m.VolumeSlider->value(), 0.6f);
    EXPECT_FLOAT_EQ(m.VolumeSliderSettings->value(), 0.6f);
}

// ---- the ad-locked mode ------------------------------------------------------------------

struct LockCase {
    const char* name;
    int memoryMB;
    // Kept apart from modeNo because the lock looks up the key of the current mode: a saved unlock
    // for another mode does not hide it.
    int unlockedMode;  // "mode"+n saved as 1; -1: none
    int modeNo;        // Mainmanu::mode_no when the menu starts
    bool lockShown;
    DS_CASE_NAMED(LockCase)
};

class AdLock : public ::testing::TestWithParam<LockCase> {};

TEST_P(AdLock, ShowsUnlessTheDeviceIsSmallOrTheCurrentModeKeyIsSet) {
    MenuWorld w;
    w.engine.device().memoryMB = GetParam().memoryMB;
    if (GetParam().unlockedMode >= 0) w.prefs.SetInt(keys::Mode(GetParam().unlockedMode), 1);
    // Set after the world is built, which begins as a fresh launch, and before the menu starts and
    // reads it.
    Mainmanu::mode_no = GetParam().modeNo;
    w.Menu();
    w.Frames(1);
    EXPECT_EQ(w.Active("videoADmodepanel"), GetParam().lockShown);
}

// The memory limit includes 2048: that device gets no lock, one with 2049 does. In the other rows
// the key looked up is "mode" plus modeNo, so with modeNo 0 a saved "mode3" does not count.
INSTANTIATE_TEST_SUITE_P(
    Cases, AdLock,
    ::testing::Values(LockCase{"Exactly2048MB", 2048, -1, 0, false},
                      LockCase{"Of2049MB", 2049, -1, 0, true},
                      LockCase{"Mode0Unlocked", 4096, 0, 0, false},
                      // mode_no is 0 at every start: a lock opened under 3 shows again...
                      LockCase{"Mode3UnlockedAfterRestart", 4096, 3, 0, true},
                      // ...unless SelectMode(3) ran earlier in the same run.
                      LockCase{"Mode3UnlockedSameRun", 4096, 3, 3, false}),
    kCaseName);

TEST(AdLock, SelectModeAsksForTheAdAndTheRewardOpensTheModeForGood) {
    MenuWorld w;
    AdsManager& ads = w.Manager([](AdsManager& a) { a.admobRewardedVideoID = "R"; });
    Mainmanu& m = w.Menu();
    w.Frames(1);
    // The first press finds no ad ready, so it just records the mode and starts a load. The 40
    // frames let the load finish, and the second press can then show the ad.
    m.SelectMode(2);
    EXPECT_EQ(Mainmanu::mode_no, 2);
    EXPECT_EQ(w.Calls("Load", "rewarded").size(), 1u) << "nothing ready: a load starts";
    w.Frames(40);
    ASSERT_TRUE(ads.CheckIfAdmobRewardedVideoIsReady());
    m.SelectMode(2);
    w.Frames(1);
    ASSERT_TRUE(w.sim.OnScreen());
    EXPECT_TRUE(w.Active("videoADmodepanel")) << "no grant before the reward";
    w.sim.WatchToEnd();
    // One frame after the ad ends is enough for the reward to save the key and hide the lock.
    w.Frames(1);
    EXPECT_EQ(w.prefs.GetInt(keys::Mode(2), 0), 1);
    EXPECT_FALSE(w.Active("videoADmodepanel"));
}

// ---- panels and menu music ---------------------------------------------------------------

struct MusicCase {
    const char* name;
    // A pointer to the menu method under test, so that one test body serves the three operations.
    void (Mainmanu::*op)();
    bool muted;
    // For Full and Empty this is the opposite of the state expected afterwards, so a call that did
    // nothing would fail. For playbtnadd it equals the expected state, which shows that the panel
    // is left alone.
    bool modeBefore;
    bool modePanel, garagePanel;
    const char* clip;  // the music clip afterwards
    int plays;         // "play" events of the music source
    DS_CASE_NAMED(MusicCase)
};

class PanelMusic : public ::testing::TestWithParam<MusicCase> {};

TEST_P(PanelMusic, SwitchesPanelsAndChangesTheMusicOnlyWhileItIsOn) {
    MenuWorld w;
    Mainmanu& m = w.Menu();
    w.Frames(1);
    // Despite its name this is the mute switch: true means the music is off. The muted rows
    // therefore keep "menu_music" and count no play events, while the panels still change.
    Mainmanu::MusicClip = GetParam().muted;
    m.modepanel->SetActive(GetParam().modeBefore);
    // Tracing begins after the menu has started, so that only sounds caused by the operation are
    // counted.
    Trace audio(w.engine, EventType::Audio);
    (m.*GetParam().op)();
    EXPECT_EQ(w.Active("modepanel"), GetParam().modePanel);
    EXPECT_EQ(w.Active("garagepnl"), GetParam().garagePanel);
    EXPECT_EQ(m.Music->clip.name, GetParam().clip);
    int plays = 0;
    for (const Event& e : audio.events) plays += e.Str("action") == "play";
    EXPECT_EQ(plays, GetParam().plays);
    EXPECT_EQ(m.Music->isPlaying(), GetParam().plays > 0);
}

INSTANTIATE_TEST_SUITE_P(
    Ops, PanelMusic,
    ::testing::Values(
        MusicCase{"Full", &Mainmanu::Full, false, false, true, false, "mode_music", 1},
        MusicCase{"FullMuted", &Mainmanu::Full, true, false, true, false, "menu_music", 0},
        MusicCase{"Empty", &Mainmanu::Empty, false, true, false, true, "garage_music", 1},
        MusicCase{"EmptyMuted", &Mainmanu::Empty, true, true, false, true, "menu_music", 0},
        // the mode panel is left as it was
        MusicCase{"Playbtnadd", &Mainmanu::playbtnadd, false, true, true, true, "garage_music", 1},
        MusicCase{"PlaybtnaddMuted", &Mainmanu::playbtnadd, true, false, false, true, "menu_music",
                  0}),
    kCaseName);

// The "on" in these names refers to the mute. music0on sets its flag and hides MusicMain, and
// sound0on sets its flag and stops BtnSound; the "off" methods undo this.
TEST(MuteSwitches, MusicHidesItsObjectAndSoundStopsItsChannelForThisRun) {
    MenuWorld w;
    Mainmanu& m = w.Menu();
    w.Frames(1);
    m.music0on();
    EXPECT_TRUE(Mainmanu::MusicClip);
    EXPECT_FALSE(w.Active("MusicMain"));
    m.music0off();
    EXPECT_FALSE(Mainmanu::MusicClip);
    EXPECT_TRUE(w.Active("MusicMain"));
    m.sound0off();
    EXPECT_FALSE(Mainmanu::soundoon);
    EXPECT_TRUE(m.BtnSound->isPlaying());
    m.sound0on();
    EXPECT_TRUE(Mainmanu::soundoon);
    EXPECT_FALSE(m.BtnSound->isPlaying());
}

TEST(LevelPanelAnimators, RunForTheirEntryAnimationOnlyAndBackStopsThemAtOnce) {
    MenuWorld w;
    Mainmanu& m = w.Menu();
    w.Frames(1);
    Animator& drive = *m.levelpanel->GetComponent<Animator>();
    Animator& park = *m.levelpanelParking->GetComponent<Animator>();
    // Both delays are measured from the moment the two panels are opened, since no frame runs
    // between this line and the calls.
    const double t0 = w.engine.time();
    m.mode();
    m.mode2();
    EXPECT_TRUE(drive.enabled());
    EXPECT_TRUE(park.enabled());
    // The animators are switched off 2.2 s after opening. They are checked shortly before that
    // time and one frame after it, so both a shorter and a longer delay fail.
    w.RunUntil(t0 + 2.15);
    EXPECT_TRUE(drive.enabled());
    w.RunUntil(t0 + 2.2 + kFrame);
    EXPECT_FALSE(drive.enabled());
    EXPECT_FALSE(park.enabled());

    // The second opening leaves a delayed switch-off waiting when the back button is pressed. Back
    // must not wait for it: the animator has to be off before another frame runs.
    m.mode();
    m.modepanel->SetActive(false);
    m.backaddslevel();
    EXPECT_FALSE(drive.enabled());
    EXPECT_TRUE(w.Active("modepanel"));
    w.Frames(200);  // the pending delayed call finds it off already
    EXPECT_FALSE(drive.enabled());
}

// ---- paired sliders ----------------------------------------------------------------------

struct SliderCase {
    const char* name;
    // Pointers to members let a row name the two sliders in either order, so each pair is tested
    // from both sides.
    Ref<ds::Slider> Mainmanu::*moved;
    Ref<ds::Slider> Mainmanu::*twin;
    Ref<AudioSource> Mainmanu::*source;
    DS_CASE_NAMED(SliderCase)
};

class SliderPair : public ::testing::TestWithParam<SliderCase> {};

TEST_P(SliderPair, MovingOneSetsTheVolumeAndCopiesIntoTheOtherOnce) {
    MenuWorld w;
    Mainmanu& m = w.Menu();
    w.Frames(1);
    // Starts after the first frame, because the menu sets sliders of its own when it starts and
    // those changes must not be counted.
    Trace moves(w.engine, EventType::Slider);
    ds::Slider& moved = *(m.*GetParam().moved);
    EXPECT_TRUE(SetSlider(w.engine, moved.gameObject().name(), 0.25f));
    EXPECT_FLOAT_EQ((m.*GetParam().twin)->value(), 0.25f);
    EXPECT_FLOAT_EQ((m.*GetParam().source)->volume(), 0.25f);
    // The moved slider and its twin report one change each. The twin's handler then copies 0.25
    // back into a slider that already holds 0.25, which reports nothing, and so the two do not
    // call each other without end.
    EXPECT_EQ(moves.events.size(), 2u) << "one change each: the copy back reports nothing";
}

// Going by the sources, the sliders called Music_slider and Music_sliderSettings set the volume of
// BtnSound, while the VolumeSlider pair sets that of Music.
INSTANTIATE_TEST_SUITE_P(
    Pairs, SliderPair,
    ::testing::Values(SliderCase{"Music", &Mainmanu::VolumeSlider, &Mainmanu::VolumeSliderSettings,
                                 &Mainmanu::Music},
                      SliderCase{"MusicSettings", &Mainmanu::VolumeSliderSettings,
                                 &Mainmanu::VolumeSlider, &Mainmanu::Music},
                      SliderCase{"Sound", &Mainmanu::Music_slider, &Mainmanu::Music_sliderSettings,
                                 &Mainmanu::BtnSound},
                      SliderCase{"SoundSettings", &Mainmanu::Music_sliderSettings,
                                 &Mainmanu::Music_slider, &Mainmanu::BtnSound}),
    kCaseName);

// ---- controls, links, settings, exit -----------------------------------------------------

TEST(ControlScheme, EachButtonSetsTheEnginesSchemeAndSavesNothing) {
    MenuWorld w;
    Mainmanu& m = w.Menu();
    w.Frames(1);
    // Traces saved values from here on, so the empty list at the end proves that the choice of
    // controls is held in the engine alone and not in the store.
    Trace prefs(w.engine, EventType::Pref);
    m.SetSteeringWheelControl();
    EXPECT_EQ(MobileControls::Of(w.engine).controlScheme, MobileControls::kSteeringWheel);
    m.SetGyroControl();
    EXPECT_EQ(MobileControls::Of(w.engine).controlScheme, MobileControls::kTilt);
    m.SetTouchControl();
    EXPECT_EQ(MobileControls::Of(w.engine).controlScheme, MobileControls::kTouchButtons);
    EXPECT_TRUE(prefs.events.empty());
}

struct LinkCase {
    const char* name;
    const char* url;
    bool opened;
    DS_CASE_NAMED(LinkCase)
};

class Links : public ::testing::TestWithParam<LinkCase> {};

TEST_P(Links, OpensOnlyPlainWebAddresses) {
    MenuWorld w;
    Mainmanu& m = w.Menu();
    w.Frames(1);
    std::vector<std::string> handed;
    // Replaces the opener of the device, so that no browser is started and the test sees exactly
    // which addresses were passed on.
    w.engine.device().urlOpener = [&](const std::string& u) { handed.push_back(u); };
    // The operation is called by name with a text argument. It reports success for a refused
    // address too, so the refusal has to be read from the number of addresses handed over.
    ASSERT_TRUE(m.CallOperation("links", std::string(GetParam().url)));
    EXPECT_EQ(handed.size(), GetParam().opened ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, Links,
    ::testing::Values(LinkCase{"Https", "https://play.example.com/store/apps?id=1", true},
                      LinkCase{"Http", "http://example.com", true},
                      LinkCase{"File", "file:///etc/passwd", false},
                      LinkCase{"Script", "javascript:alert(1)", false},
                      LinkCase{"ShellChars", "https://x.example/;rm -rf ~", false},
                      LinkCase{"UpperCaseScheme", "HTTPS://example.com", true},
                      LinkCase{"OtherScheme", "market://details?id=1", false},
                      LinkCase{"SchemeOnly", "https://", false},
                      LinkCase{"SchemeWithoutSlashes", "https:example.com", false},
                      LinkCase{"Newline", "https://x.example/\nrm", false},
                      LinkCase{"Empty", "", false}),
    kCaseName);

TEST(MenuPanels, SettingsExitAndProfileBack) {
    MenuWorld w;
    Mainmanu& m = w.Menu();
    w.Frames(1);  // first start: the profile panel is up
    // Closing the profile must also bring up the main panel, which was left hidden on the first
    // start; otherwise the player would face an empty screen.
    m.Generic_back();
    EXPECT_FALSE(w.Active("ProfilePnl"));
    EXPECT_TRUE(w.Active("manupanel"));
    m.settingsadds();
    EXPECT_TRUE(w.Active("setingpanel"));
    m.nooads();
    EXPECT_FALSE(w.Active("setingpanel"));
    m.exitadds();
    EXPECT_TRUE(w.Active("exitpanel"));
    // Opening the exit panel is just a question to the player. The quit is requested by yes, so
    // the flag must still be false here.
    EXPECT_FALSE(w.engine.device().quitRequested());
    m.yes();
    EXPECT_TRUE(w.engine.device().quitRequested());
}

TEST(MenuAds, OnlyInterAsksForAnInterstitial) {
    MenuWorld w;
    w.Manager();
    Mainmanu& m = w.Menu();
    w.Frames(1);
    m.Only_inter();
    // The log line marks the request itself, so it appears once although no interstitial is ready
    // to be shown.
    EXPECT_EQ(w.LogCount("fff"), 1) << "none loaded: the manager starts loads";
}

}  // namespace
}  // namespace ds::test
