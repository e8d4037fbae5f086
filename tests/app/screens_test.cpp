// The shipped screens as their layout stands: on every screen a player meets, each control it
// offers takes a press at its centre, and no two of those controls overlap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/game.h"
#include "app/web_protocol.h"
#include "core/keys.h"
#include "core/log.h"
#include "core/prefs.h"
#include "garage/garage.h"
#include "level/gamemanager.h"
#include "menus/level.h"
#include "platform/widgets/rect.h"
#include "platform/widgets/ui.h"

namespace ds::app {
namespace {

constexpr double kFrame = 1.0 / 60;

bool Overlap(const Rect& a, const Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}
bool Below(const GameObject* o, const GameObject* above) {
    for (; o; o = o->parent())
        if (o == above) return true;
    return false;
}

struct Screens {
    LogCapture quiet;
    Game game;
    Engine& e = game.engine();

    explicit Screens(std::string after = {})
        : game([&] {
              GameOptions o;
              o.contentDir = DefaultContentDir();
              o.inMemoryStore = true;
              o.sceneAfterBoot = std::move(after);
              return o;
          }()) {}
    ~Screens() { Level::Levelno = Level1::Levelno = Garage::CarIndex = 0; }
    void Boot(const char* scene) {
        EXPECT_TRUE(game.Boot());
        for (int i = 0; i < 30 * 60 && e.activeSceneName() != scene; ++i) e.Step(kFrame);
        ASSERT_EQ(e.activeSceneName(), scene);
        Seconds(0.2);
    }
    void Seconds(double s) {
        const double end = e.time() + s;
        while (e.time() < end) e.Step(kFrame);
    }
    void Press(const char* name) {
        ASSERT_TRUE(PressButton(e, name)) << name;
        Seconds(0.3);
    }

    struct Seen {
        std::vector<std::string> wrong;      // what is wrong with the screen
        std::vector<std::string> reachable;  // the controls a press reaches, in draw order
    };
    // The screen as it stands. Wrong: a control it offers that a press does not reach, unless
    // what covers it is (or is inside) one of `covers`, a lock or a panel over the screen
    // below; and two reachable controls that overlap.
    Seen Look(std::vector<std::string> covers = {}) {
        Seen seen;
        std::vector<PlacedUi> controls;
        for (const PlacedUi& p : LayOutUi(e)) {
            auto* b = p.object->GetComponent<Button>();
            auto* s = p.object->GetComponent<Slider>();
            auto* f = p.object->GetComponent<InputField>();
            Component* c = b ? static_cast<Component*>(b) : s ? static_cast<Component*>(s) : f;
            if (!c || !c->isActiveAndEnabled()) continue;
            const bool on = b ? b->interactable() : s ? s->interactable : f->interactable;
            if (!on) continue;
            const PressCheck check = CheckPressOn(*p.object, c, on);
            const std::string name = p.object->name();
            if (!check) {
                bool meant = false;
                for (const std::string& cover : covers)
                    for (const GameObject* o = check.coveredBy; o; o = o->parent())
                        meant |= o->name() == cover;
                if (!meant)
                    seen.wrong.push_back(name + " is covered by " +
                                         (check.coveredBy ? check.coveredBy->Path() : "?"));
                continue;
            }
            for (const PlacedUi& q : controls)
                if (Overlap(p.rect, q.rect) && !Below(p.object, q.object))
                    seen.wrong.push_back(name + " overlaps " + q.object->name());
            controls.push_back(p);
            seen.reachable.push_back(name);
        }
        return seen;
    }
};

using Names = std::vector<std::string>;

TEST(ShippedScreens, TheMenusOfferEveryControlAndNoneOverlap) {
    Screens s;
    s.Boot("Mainmenu");
    Screens::Seen seen = s.Look();
    EXPECT_EQ(seen.wrong, Names{}) << "the first-start profile";
    EXPECT_EQ(seen.reachable.size(), 12u) << "avatars, flags, fields, card, back";
    s.Press("Avatar1");
    s.Press("ShowCardButton");
    EXPECT_EQ(s.Look().wrong, Names{}) << "the profile with its card";
    s.Press("SaveButton");
    s.Press("ProfileBackButton");
    seen = s.Look();
    EXPECT_EQ(seen.wrong, Names{}) << "the main menu";
    EXPECT_EQ(seen.reachable.size(), 11u)
        << "nine buttons (one of each on/off pair) and two sliders";
    s.Press("SettingsButton");
    seen = s.Look({"SettingsPanel"});
    EXPECT_EQ(seen.wrong, Names{}) << "settings, over the menu";
    EXPECT_EQ(seen.reachable,
              (Names{"SettingsMusicVolume", "SettingsSoundVolume", "SteeringWheelButton",
                     "TouchButton", "TiltButton", "SettingsCloseButton"}));
    s.Press("SettingsCloseButton");
    s.Press("ExitButton");
    seen = s.Look({"ExitPanel"});
    EXPECT_EQ(seen.wrong, Names{}) << "leaving, over the menu";
    EXPECT_EQ(seen.reachable, (Names{"ExitYesButton", "ExitNoButton"}));
    s.Press("ExitNoButton");
    s.Press("PlayButton");
    EXPECT_EQ(s.Look().wrong, Names{}) << "the garage";
    s.Press("NextButton");
    EXPECT_EQ(s.Look().wrong, Names{}) << "a locked vehicle";
    s.Press("PrevButton");
    s.Press("SelectButton");
    seen = s.Look({"ParkingAdLock"});
    EXPECT_EQ(seen.wrong, Names{}) << "the modes";
    EXPECT_EQ(seen.reachable, (Names{"DrivingTestButton", "UnlockModeButton", "ModeBackButton"}))
        << "the parking card is under its lock, which offers its ad";
    s.Press("DrivingTestButton");
    seen = s.Look();
    EXPECT_EQ(seen.wrong, Names{}) << "the driving-test levels";
    EXPECT_EQ(seen.reachable.front(), "DriveLevel1");
    EXPECT_NE(std::find(seen.reachable.begin(), seen.reachable.end(), "DriveLevel10Lock"),
              seen.reachable.end())
        << "a locked level's lock offers its ad";
    s.Press("DriveLevel1");
    seen = s.Look({"DriveLoadingPanel"});
    EXPECT_EQ(seen.wrong, Names{}) << "loading";
    EXPECT_EQ(seen.reachable, Names{}) << "nothing to press while the level loads";
}

TEST(ShippedScreens, TheParkingLevelsOnceTheModeIsOpen) {
    Screens s;
    s.e.prefs().SetInt(std::string(keys::Tym), 1);
    s.e.prefs().SetInt(keys::Mode(0), 1);
    s.Boot("Mainmenu");
    s.Press("PlayButton");
    s.Press("SelectButton");
    Screens::Seen seen = s.Look();
    EXPECT_EQ(seen.wrong, Names{}) << "the modes, parking open";
    EXPECT_EQ(seen.reachable, (Names{"DrivingTestButton", "ParkingButton", "ModeBackButton"}));
    s.Press("ParkingButton");
    EXPECT_EQ(s.Look().wrong, Names{}) << "the parking levels";
}

TEST(ShippedScreens, ALevelOffersItsControlsAtTheThumbsAndItsPanelsOverThem) {
    Level::Levelno = 4;  // no cut scene
    Screens s("GamePlay");
    s.Boot("GamePlay");
    Screens::Seen seen;
    seen = s.Look();
    EXPECT_EQ(seen.wrong, Names{}) << "waiting for the engine";
    EXPECT_EQ(seen.reachable, Names{"EngineBtn"});
    s.Press("EngineBtn");
    s.Seconds(0.2);
    seen = s.Look();
    EXPECT_EQ(seen.wrong, Names{});
    EXPECT_EQ(seen.reachable, Names{"SeatbeltBtn"});
    s.Press("SeatbeltBtn");
    s.Seconds(2.2);
    ASSERT_TRUE(DrivingControlsShown(s.e));
    seen = s.Look();
    EXPECT_EQ(seen.wrong, Names{}) << "driving";
    EXPECT_EQ(seen.reachable,
              (Names{"Break", "RightBtn", "HornBtn", "PauseBtn", "DriveBtn", "ReverseBtn",
                     "ControlChangeBtn", "HeadlightOffBtn", "CameraBtn"}))
        << "the brake and the headlights among them";
    s.Press("PauseBtn");
    seen = s.Look();
    EXPECT_EQ(seen.wrong, Names{}) << "paused";
    EXPECT_EQ(seen.reachable,
              (Names{"ResumeBtn", "PauseRestartBtn", "PauseHomeBtn", "ButtonOpacity"}))
        << "and the driving buttons' opacity";
    s.Press("ResumeBtn");
    Gamemanager::instance->fail();
    s.Seconds(0.1);
    seen = s.Look({"failpanel"});
    EXPECT_EQ(seen.wrong, Names{}) << "failed, the controls still up below the panel";
    EXPECT_EQ(seen.reachable, (Names{"FailRetryBtn", "FailRestartBtn", "FailHomeBtn"}));
    Gamemanager::instance->completepanel->SetActive(true);
    seen = s.Look({"completepanel"});
    EXPECT_EQ(seen.wrong, Names{}) << "completed";
    EXPECT_EQ(seen.reachable, (Names{"NextBtn", "CompleteRetryBtn", "CompleteHomeBtn"}));
}

TEST(ShippedScreens, AParkingLevelOffersItsControls) {
    Screens s("ParkingGamePlay");
    s.Boot("ParkingGamePlay");
    Screens::Seen seen;
    for (int i = 0; i < 30 * 60 && !CheckPress<Button>(s.e, "EngineBtn"); ++i) s.e.Step(kFrame);
    seen = s.Look();
    EXPECT_EQ(seen.wrong, Names{});
    EXPECT_EQ(seen.reachable, Names{"EngineBtn"});
    s.Press("EngineBtn");
    s.Seconds(0.5);
    ASSERT_TRUE(DrivingControlsShown(s.e));
    seen = s.Look();
    EXPECT_EQ(seen.wrong, Names{}) << "parking";
    EXPECT_EQ(seen.reachable, (Names{"Break", "HornBtn", "PauseBtn", "DriveBtn", "ReverseBtn",
                                     "ControlChangeBtn", "HeadlightOffBtn", "CameraBtn"}));
}

}  // namespace
}  // namespace ds::app
