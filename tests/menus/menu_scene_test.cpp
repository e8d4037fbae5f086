// The shipped "Mainmenu" scene, reached from the boot scene and driven by pressing its buttons
// by object name, as the runner and the front-end do.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "../support/fresh_launch.h"
#include "app/game.h"
#include "core/keys.h"
#include "core/log.h"
#include "core/prefs.h"
#include "garage/garage.h"
#include "menus/level.h"
#include "menus/mainmanu.h"
#include "menus/profile.h"
#include "platform/adnet/sim.h"
#include "platform/physics/camera.h"
#include "platform/widgets/animator.h"
#include "platform/widgets/audio.h"
#include "platform/widgets/rect.h"
#include "platform/widgets/ui.h"

namespace ds::app {
namespace {

// Plays the shipped game without a window: it boots, waits for the menu scene and then presses
// buttons by object name. Each test makes its own game, writes saved settings before ToMenu so
// that the menu finds them at its start, and then reads panels, settings and statics. The
// selection statics outlive a game, so the helper clears them when it is built. Time moves only
// when the engine is stepped, at 60 frames a second.
constexpr double kFrame = 1.0 / 60;

struct ShippedMenu {
    test::FreshLaunch fresh;
    // Declared before the game, so it captures log lines from the game's construction on and is
    // destroyed after it.
    LogCapture quiet;
    Game game{[] {
        GameOptions o;
        o.contentDir = DefaultContentDir();
        // Saved settings stay in memory, so each test begins as a fresh installation and leaves no
        // file behind.
        o.inMemoryStore = true;
        return o;
    }()};
    Engine& e = game.engine();

    /// Boots and runs until the menu scene has started.
    void ToMenu() {
        EXPECT_TRUE(game.Boot());
        for (int i = 0; i < 20 * 60 && e.activeSceneName() != "Mainmenu"; ++i) e.Step(kFrame);
        ASSERT_EQ(e.activeSceneName(), "Mainmenu");
        Seconds(0.1);
    }
    void Seconds(double s) {
        const double end = e.time() + s;
        while (e.time() < end) e.Step(kFrame);
    }
    bool Press(std::string_view button) {
        const bool pressed = PressButton(e, button);
        e.Step(kFrame);
        return pressed;
    }
    bool Shown(std::string_view name) const {
        GameObject* o = e.FindAny(name);
        return o && o->activeInHierarchy();
    }
    template <class T>
    T& On(std::string_view name) const {
        GameObject* o = e.FindAny(name);
        EXPECT_NE(o, nullptr) << name;
        T* t = o ? o->GetComponent<T>() : nullptr;
        EXPECT_NE(t, nullptr) << name;
        return *t;
    }
};

TEST(ShippedMenu, FromTheFirstStartThroughTheGarageToADrivingTestLevel) {
    ShippedMenu m;
    // Exactly enough for vehicle 1: buying it takes the label from 3000 to 0.
    m.e.prefs().SetInt(std::string(keys::TotalScore), 3000);
    m.ToMenu();
    EXPECT_EQ(Mainmanu::instance, &m.On<Mainmanu>("Menu"));
    EXPECT_TRUE(m.Shown("ProfilePnl")) << "the very first start opens the profile";
    EXPECT_FALSE(m.Shown("MainMenuPanel"));

    ASSERT_TRUE(m.Press("Avatar2"));
    EXPECT_TRUE(m.Shown("SaveButton"));
    ASSERT_TRUE(TypeInto(m.e, "NameInput", "Robin"));
    ASSERT_TRUE(m.Press("SaveButton"));
    EXPECT_EQ(m.e.prefs().GetString(keys::Name), "Robin");
    ASSERT_TRUE(m.Press("ProfileBackButton"));
    EXPECT_TRUE(m.Shown("MainMenuPanel"));

    ASSERT_TRUE(m.Press("PlayButton"));
    EXPECT_TRUE(m.Shown("GaragePanel"));
    EXPECT_FALSE(m.Shown("MainMenuPanel"));
    EXPECT_EQ(m.On<Text>("CoinsLabel").text(), "3000");
    ASSERT_TRUE(m.Press("NextButton"));
    EXPECT_EQ(Garage::CarIndex, 1);
    EXPECT_FALSE(m.Shown("SelectButton")) << "vehicle 1 is locked";
    ASSERT_TRUE(m.Press("BuyButton"));
    EXPECT_EQ(m.e.prefs().GetInt(keys::Car(1)), 1);
    EXPECT_EQ(m.On<Text>("CoinsLabel").text(), "0");
    ASSERT_TRUE(m.Press("SelectButton"));
    EXPECT_TRUE(m.Shown("ModePanel"));
    EXPECT_FALSE(m.Shown("GaragePanel"));
    EXPECT_EQ(m.On<AudioSource>("Music").clip.name, "mode_music");

    ASSERT_TRUE(m.Press("DrivingTestButton"));
    EXPECT_TRUE(m.Shown("LevelPanel"));
    EXPECT_TRUE(m.On<Animator>("LevelPanel").enabled()) << "its entry animation runs";
    // The first level has no lock, and the list of locked entries begins with the second. Button
    // "DriveLevel1" therefore stores level number 0, and "DriveLevel2" is entry 0 of the list.
    EXPECT_FALSE(m.Press("DriveLevel2")) << "locked on a fresh installation";
    ASSERT_TRUE(m.Press("DriveLevel1"));
    EXPECT_EQ(Level::Levelno, 0);
    EXPECT_TRUE(m.Shown("DriveLoadingPanel"));
    EXPECT_EQ(Garage::CarIndex, 1) << "the vehicle on show goes to play";
}

TEST(ShippedMenu, TheGarageIsSeenThroughEachOfItsCameraViewsWithTheVehicleOnShowInTheMiddle) {
    ShippedMenu m;
    m.e.prefs().SetInt(std::string(keys::Tym), 1);
    m.ToMenu();
    auto seen = [&] { return Camera::live(m.e) ? Camera::live(m.e)->gameObject().name() : ""; };
    auto centred = [&](int vehicle) {
        const Vec3 at = m.e.FindAny("Vehicle" + std::to_string(vehicle))->transform().position();
        const Vec3 v = Camera::live(m.e)->WorldToViewportPoint(at + Vec3{0, 0.7f, 0});
        return v.z > 1 && std::abs(v.x - 0.5f) < 0.15f && std::abs(v.y - 0.5f) < 0.25f;
    };
    EXPECT_EQ(seen(), "maincam");
    ASSERT_TRUE(m.Press("PlayButton"));
    EXPECT_EQ(seen(), "maincam");
    EXPECT_TRUE(centred(0));
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(m.Press(i < 4 ? "NextButton" : "PrevButton"));
        EXPECT_EQ(seen(), "GarageView" + std::to_string(i)) << "move " << i;
        EXPECT_TRUE(centred(Garage::CarIndex)) << "move " << i;
    }
    ASSERT_TRUE(m.Press("GarageBackButton"));
    EXPECT_EQ(seen(), "GarageBackCam");
    m.Seconds(4.1);
    EXPECT_EQ(seen(), "CamAnim");
}

TEST(ShippedMenu, ALaterStartOpensTheMainPanelAndEveryCompletedEntry) {
    ShippedMenu m;
    Prefs& p = m.e.prefs();
    p.SetInt(std::string(keys::Tym), 1);
    // Completing level number 0 opens list entry 0, which is the second button, while the third
    // keeps its lock.
    p.SetInt(keys::LevelAd(0), 1);  // driving-test level 1 (number 0) completed
    m.ToMenu();
    EXPECT_TRUE(m.Shown("MainMenuPanel"));
    EXPECT_FALSE(m.Shown("ProfilePnl"));
    ASSERT_TRUE(m.Press("PlayButton"));
    // Works without buying anything, because vehicle 0 is on show at the start and is not locked.
    ASSERT_TRUE(m.Press("SelectButton"));
    ASSERT_TRUE(m.Press("DrivingTestButton"));
    EXPECT_FALSE(m.Shown("DriveLevel2Lock"));
    EXPECT_TRUE(m.Shown("DriveLevel3Lock"));
    ASSERT_TRUE(m.Press("DriveLevel2"));
    EXPECT_EQ(Level::Levelno, 1) << "entry 0 holds the button of the second level";
}

TEST(ShippedMenu, TheParkingCardRefusesPressesUntilItsAdLockIsWatched) {
    ShippedMenu m;
    m.e.prefs().SetInt(std::string(keys::Tym), 1);
    m.ToMenu();
    m.Seconds(8);  // the boot preload of the rewarded ad
    ASSERT_TRUE(m.Press("PlayButton"));
    ASSERT_TRUE(m.Press("SelectButton"));
    const PressCheck locked = CheckPress<Button>(m.e, "ParkingButton");
    EXPECT_EQ(locked.refusal, PressRefusal::Covered);
    ASSERT_NE(locked.coveredBy, nullptr);
    EXPECT_EQ(locked.coveredBy->name(), "ParkingAdLock");
    EXPECT_FALSE(m.Press("ParkingButton"));
    EXPECT_TRUE(m.Shown("ModePanel")) << "the press did nothing";
    EXPECT_FALSE(m.Shown("ParkingLevelPanel"));

    ASSERT_TRUE(m.Press("UnlockModeButton")) << "the lock offers the rewarded ad";
    auto& sim = adnet::SimAds(m.e);
    ASSERT_TRUE(sim.OnScreen());
    ASSERT_TRUE(sim.WatchToEnd());
    m.Seconds(0.1);
    EXPECT_EQ(m.e.prefs().GetInt(keys::Mode(0)), 1);
    EXPECT_FALSE(m.Shown("ParkingAdLock"));
    ASSERT_TRUE(m.Press("ParkingButton"));
    EXPECT_TRUE(m.Shown("ParkingLevelPanel"));
}

TEST(ShippedMenu, APressedAdLockUnlocksAParkingLevelWhenTheAdIsWatched) {
    ShippedMenu m;
    m.e.prefs().SetInt(std::string(keys::Tym), 1);
    m.e.prefs().SetInt(keys::Mode(0), 1);  // the parking mode is open
    m.ToMenu();
    m.Seconds(8);  // the boot preload of the rewarded ad
    ASSERT_TRUE(m.Press("PlayButton"));
    ASSERT_TRUE(m.Press("SelectButton"));
    ASSERT_TRUE(m.Press("ParkingButton"));
    EXPECT_TRUE(m.Shown("ParkingLevelPanel"));
    ASSERT_TRUE(m.Press("ParkLevel4Lock"));
    EXPECT_EQ(Level1::levelNoForReward, 2);
    auto& sim = adnet::SimAds(m.e);
    ASSERT_TRUE(sim.OnScreen());
    ASSERT_TRUE(sim.WatchToEnd());
    m.Seconds(0.1);
    EXPECT_EQ(m.e.prefs().GetInt(keys::ParkingLevel(2)), 1);
    EXPECT_FALSE(m.Shown("ParkLevel4Lock"));
    EXPECT_TRUE(m.On<Button>("ParkLevel4").interactable());
    EXPECT_EQ(m.e.prefs().GetInt(keys::LevelAd(2)), 0) << "the other mode is untouched";
}

TEST(ShippedMenu, AModeRewardThatArrivesAfterTheMenuIsGoneIsSavedAndShownByTheNextMenu) {
    ShippedMenu m;
    m.e.prefs().SetInt(std::string(keys::Tym), 1);
    m.ToMenu();
    m.Seconds(8);
    ASSERT_TRUE(m.Press("PlayButton"));
    ASSERT_TRUE(m.Press("SelectButton"));
    EXPECT_TRUE(m.Shown("ParkingAdLock"));
    ASSERT_TRUE(m.Press("UnlockModeButton"));
    auto& sim = adnet::SimAds(m.e);
    ASSERT_TRUE(sim.OnScreen());
    m.e.LoadScene("GamePlay");
    m.Seconds(0.1);
    EXPECT_EQ(Mainmanu::instance, nullptr);
    ASSERT_TRUE(sim.WatchToEnd());
    m.Seconds(0.1);
    EXPECT_TRUE(m.quiet.Contains("Mainmanu is no longer loaded; its unlock is saved"));
    EXPECT_EQ(m.e.prefs().GetInt(keys::Mode(0)), 1);
    m.e.LoadScene("Mainmenu");
    m.Seconds(0.1);
    ASSERT_TRUE(m.Press("PlayButton"));
    ASSERT_TRUE(m.Press("SelectButton"));
    EXPECT_FALSE(m.Shown("ParkingAdLock")) << "the mode is open";
}

TEST(ShippedMenu, MuteSwitchesHoldWhenALevelReturnsToTheMenu) {
    const struct {
        bool music, sound;
    } cases[] = {{true, false}, {false, true}, {true, true}, {false, false}};
    for (const auto& c : cases) {
        ShippedMenu m;
        m.e.prefs().SetInt(std::string(keys::Tym), 1);
        m.ToMenu();
        // Each pair reads as one toggle: only the button that changes the state shows.
        const auto oneOfEachPair = [&](const char* when) {
            EXPECT_EQ(m.Shown("MusicOffButton"), !c.music) << when << ", music muted " << c.music;
            EXPECT_EQ(m.Shown("MusicOnButton"), c.music) << when << ", music muted " << c.music;
            EXPECT_EQ(m.Shown("SoundOffButton"), !c.sound) << when << ", sound muted " << c.sound;
            EXPECT_EQ(m.Shown("SoundOnButton"), c.sound) << when << ", sound muted " << c.sound;
        };
        if (c.music) {
            ASSERT_TRUE(m.Press("MusicOffButton"));
        }
        if (c.sound) {
            ASSERT_TRUE(m.Press("SoundOffButton"));
        }
        oneOfEachPair("pressed");
        m.e.LoadScene("GamePlay");
        m.Seconds(1);
        m.e.LoadScene("Mainmenu");  // as the level's Home does, through its loading screen
        m.Seconds(0.1);
        ASSERT_EQ(m.e.activeSceneName(), "Mainmenu");
        EXPECT_EQ(m.Shown("MusicMain"), !c.music) << "music muted " << c.music;
        EXPECT_EQ(m.On<AudioSource>("Music").isPlaying(), !c.music) << "music muted " << c.music;
        EXPECT_EQ(m.On<AudioSource>("BtnSound").isPlaying(), !c.sound) << "sound muted " << c.sound;
        oneOfEachPair("back from a level");
    }
}

TEST(ShippedMenu, SettingsSaveTheLiveSliderAndTheNextMenuStartAppliesIt) {
    ShippedMenu m;
    m.e.prefs().SetInt(std::string(keys::Tym), 1);
    m.ToMenu();
    ASSERT_TRUE(m.Press("SettingsButton"));
    ASSERT_TRUE(SetSlider(m.e, "SettingsMusicVolume", 0.4f));
    // The new value is saved within a few frames of the move, before the settings panel is closed.
    m.Seconds(0.1);
    EXPECT_FLOAT_EQ(m.e.prefs().GetFloat(keys::Music), 0.4f);
    EXPECT_FLOAT_EQ(m.On<Slider>("MusicVolume").value(), 0.4f) << "its twin follows";
    EXPECT_FLOAT_EQ(m.On<AudioSource>("Music").volume(), 0.4f);
    ASSERT_TRUE(m.Press("TiltButton"));
    ASSERT_TRUE(m.Press("SettingsCloseButton"));
    // Reloading builds new sliders and sources, so the 0.4 found afterwards can only have come
    // from the saved settings.
    m.e.LoadScene("Mainmenu");
    m.Seconds(0.1);
    EXPECT_FLOAT_EQ(m.On<AudioSource>("Music").volume(), 0.4f);
    EXPECT_FLOAT_EQ(m.On<Slider>("MusicVolume").value(), 0.4f);
}

struct SceneVolumeCase {
    const char* name;
    const char* scene;
    friend void PrintTo(const SceneVolumeCase& c, std::ostream* os) { *os << c.name; }
};

class GameplayVolumes : public ::testing::TestWithParam<SceneVolumeCase> {};

// The gameplay scenes' first three extra sources follow the saved music volume; the rest of
// the effects keep their designed volume.
TEST_P(GameplayVolumes, SavedVolumesReachTheLevelsSourcesWhenItStarts) {
    ShippedMenu m;
    Prefs& p = m.e.prefs();
    // The music and sound volumes differ, 0.3 and 0.6, so each source shows which setting it
    // follows. The horn at 1.0 matches neither and so keeps its designed volume.
    p.SetFloat(std::string(keys::Music), 0.3f);
    p.SetFloat(std::string(keys::Music00), 1.0f);
    p.SetFloat(std::string(keys::Sound), 0.6f);
    p.SetFloat(std::string(keys::Sound00), 1.0f);
    m.ToMenu();
    // Goes straight to the level scene without the loading screen, as only the volumes set at the
    // level's start matter here.
    m.e.LoadScene(GetParam().scene);
    m.Seconds(0.1);
    ASSERT_EQ(m.e.activeSceneName(), GetParam().scene);
    EXPECT_FLOAT_EQ(m.On<AudioSource>("soundclip").volume(), 0.3f);
    EXPECT_FLOAT_EQ(m.On<AudioSource>("EndMusic").volume(), 0.3f);
    EXPECT_FLOAT_EQ(m.On<AudioSource>("EndSound").volume(), 0.3f);
    EXPECT_FLOAT_EQ(m.On<AudioSource>("Hornsound").volume(), 1.0f);
    EXPECT_FLOAT_EQ(m.On<AudioSource>("btnsound").volume(), 0.6f);
}

INSTANTIATE_TEST_SUITE_P(Scenes, GameplayVolumes,
                         ::testing::Values(SceneVolumeCase{"DrivingTest", "GamePlay"},
                                           SceneVolumeCase{"Parking", "ParkingGamePlay"}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace ds::app
