// The shipped screens as their layout stands: on every screen a player meets, each control it
// offers takes a press at its centre, and no two of those controls overlap.
#include <gtest/gtest.h>
#include <algorithm>

#include <string>
#include <vector>

#include "../support/trace.h"
#include "ads/adsmanager.h"
#include "ads/panels.h"
#include "app/game.h"
#include "app/web_protocol.h"
#include "core/keys.h"
#include "core/log.h"
#include "core/prefs.h"
#include "garage/garage.h"
#include "level/gamemanager.h"
#include "menus/level.h"
#include "menus/loading_screens.h"
#include "platform/physics/camera.h"
#include "platform/widgets/animator.h"
#include "platform/widgets/rect.h"
#include "platform/widgets/ui.h"

namespace ds::app {
namespace {

// The step used for the frames in these tests, so waits in seconds turn into 60 frames each.
constexpr double kFrame = 1.0 / 60;

// The comparisons are strict, so rectangles that only share an edge do not overlap: one from x 0
// with width 10 and one starting at x 10 are apart.
bool Overlap(const Rect& a, const Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}
// Climbs from o to the root. The object itself counts, and running out of parents, or starting
// from null, gives false.
bool Below(const GameObject* o, const GameObject* above) {
    for (; o; o = o->parent())
        if (o == above) return true;
    return false;
}

// Boots the shipped game, plays it by pressing buttons by name, and judges the screen it stands
// on. Boot reaches a scene, Press and Seconds move the game on, and Look reports the faults and
// the reachable controls. The members' order matters: the log capture is made before the game and
// outlasts it, and e is bound to the engine of the game declared just above it.
struct Screens {
    LogCapture quiet;
    Game game;
    Engine& e = game.engine();

    // The options are built in a lambda because game has to be constructed in the initialiser
    // list. An empty name leaves the game's usual scene after boot; a level's name goes straight
    // to it.
    explicit Screens(std::string after = {})
        : game([&] {
              GameOptions o;
              o.contentDir = DefaultContentDir();
              o.inMemoryStore = true;
              o.sceneAfterBoot = std::move(after);
              return o;
          }()) {}
    // These choices are static and outlive the game, so a test that picks a level or a vehicle
    // would otherwise pass it on to the next test.
    ~Screens() { Level::Levelno = Level1::Levelno = Garage::CarIndex = 0; }
    // Waits up to 30 s of game time (1800 frames) for the scene, then a little longer so that its
    // first frames have run. A failed assertion leaves this function only; the calling test goes
    // on.
    void Boot(const char* scene) {
        EXPECT_TRUE(game.Boot());
        for (int i = 0; i < 30 * 60 && e.activeSceneName() != scene; ++i) e.Step(kFrame);
        ASSERT_EQ(e.activeSceneName(), scene);
        Seconds(0.2);
    }
    // Whole frames only, so the wait may overshoot by up to about one frame. Tests that check
    // times allow for it.
    void Seconds(double s) {
        const double end = e.time() + s;
        while (e.time() < end) e.Step(kFrame);
    }
    // Finds hidden objects too, which the checks that something is not shown depend on. A name
    // that is not found fails the test, and a new object is returned so that the caller still has
    // a reference to work with.
    GameObject& Object(const std::string& name) {
        GameObject* o = e.FindAny(name);
        EXPECT_NE(o, nullptr) << name;
        return o ? *o : e.CreateObject("missing " + name);
    }
    // Asks about the whole chain of parents, so a control counts as hidden when its panel is.
    bool Shown(const std::string& name) { return Object(name).activeInHierarchy(); }
    std::string TextOf(const std::string& name) {
        auto* t = Object(name).GetComponent<Text>();
        // Keeps a missing Text component apart from a label that is empty, which some tests
        // expect.
        return t ? t->text() : "(no text)";
    }
    std::string LiveCamera() {
        Camera* c = Camera::live(e);
        return c ? c->gameObject().name() : "";
    }
    // The 0.3 s afterwards lets the screen change before it is looked at. It is part of any time a
    // test measures across a press, so the timing tests count it in.
    void Press(const char* name) {
        ASSERT_TRUE(PressButton(e, name)) << name;
        Seconds(0.3);
    }
    // Up to 30 s of play until a press would reach the button (a level's introduction).
    void UntilPressable(const char* name) {
        // Running out of time is not an error here; the next look or press then reports the button
        // that could not be reached.
        for (int i = 0; i < 30 * 60 && !CheckPress<Button>(e, name); ++i) e.Step(kFrame);
    }

    struct Seen {
        std::vector<std::string> wrong;      // what is wrong with the screen
        std::vector<std::string> reachable;  // the controls a press reaches, in draw order
    };
    // The screen as it stands. Wrong: a control it offers that a press does not reach, unless
    // what covers it is (or is inside) one of `covers`, a lock or a panel over the screen
    // below; and two reachable controls that overlap.
    Seen Look(std::vector<std::string> covers = {}) {
        // Takes the placed objects in turn, keeps the ones with a usable control, tries a press on
        // each, and compares those that can be reached with the reachable ones found before them.
        Seen seen;
        std::vector<PlacedUi> controls;
        for (const PlacedUi& p : LayOutUi(e)) {
            auto* b = p.object->GetComponent<Button>();
            auto* s = p.object->GetComponent<Slider>();
            auto* f = p.object->GetComponent<InputField>();
            // An object without any of the three ends up null here and is skipped on the next
            // line. The casts give the branches one common type.
            Component* c = b ? static_cast<Component*>(b) : s ? static_cast<Component*>(s) : f;
            if (!c || !c->isActiveAndEnabled()) continue;
            // When neither a button nor a slider is present, c came from the input field, so f is
            // not null here.
            const bool on = b ? b->interactable() : s ? s->interactable : f->interactable;
            if (!on) continue;
            const PressCheck check = CheckPressOn(*p.object, c, on);
            const std::string name = p.object->name();
            if (!check) {
                // Climbs from whatever is in the way to the root, so a label deep inside a named
                // panel counts as that panel.
                bool meant = false;
                for (const std::string& cover : covers)
                    for (const GameObject* o = check.coveredBy; o; o = o->parent())
                        meant |= o->name() == cover;
                if (!meant)
                    seen.wrong.push_back(name + " is covered by " +
                                         (check.coveredBy ? check.coveredBy->Path() : "?"));
                // A control hidden on purpose is left out of both lists: not a fault, but not
                // reachable either. It takes no part in the overlap check.
                continue;
            }
            // Only controls already accepted are compared, so each pair is looked at once and none
            // with itself. A control nested inside an earlier one is allowed to lie over it.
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
    // One session walks through all the menus, so each look depends on the presses before it.
    // Inserting or removing a press shifts the screens that follow.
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
    EXPECT_EQ(seen.reachable.size(), 12u)
        << "ten buttons (one of each on/off pair) and two sliders";
    s.Press("SettingsButton");
    // The menu stays active below the panel. Naming the panel excuses the menu's covered controls,
    // while anything that sticks out from under it would still turn up in the reachable list.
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
    // Back to the first vehicle before selecting, because the one just looked at is locked.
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
    // The level list is still there beneath the loading panel, so an empty reachable list means
    // that the panel covers everything on offer.
    seen = s.Look({"DriveLoadingPanel"});
    EXPECT_EQ(seen.wrong, Names{}) << "loading";
    EXPECT_EQ(seen.reachable, Names{}) << "nothing to press while the level loads";
}

TEST(ShippedScreens, TheParkingLevelsOnceTheModeIsOpen) {
    Screens s;
    // Both values are stored before Boot so that the menu finds them when it loads: the first
    // skips the first-start profile, the second opens the parking mode.
    s.e.prefs().SetInt(std::string(keys::Tym), 1);
    s.e.prefs().SetInt(keys::Mode(0), 1);
    s.Boot("Mainmenu");
    s.Press("PlayButton");
    s.Press("SelectButton");
    Screens::Seen seen = s.Look();
    EXPECT_EQ(seen.wrong, Names{}) << "the modes, parking open";
    // Compare the locked case in the test above: the parking card itself can now be pressed and
    // the unlock button is gone.
    EXPECT_EQ(seen.reachable, (Names{"DrivingTestButton", "ParkingButton", "ModeBackButton"}));
    s.Press("ParkingButton");
    EXPECT_EQ(s.Look().wrong, Names{}) << "the parking levels";
}

TEST(ShippedScreens, ALevelOffersItsControlsAtTheThumbsAndItsPanelsOverThem) {
    // Set before the game exists, so the level finds it when it loads. The destructor of Screens
    // puts it back to 0.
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
    // With the 0.3 s inside Press this gives the driving controls 2.5 s to appear after the seat
    // belt.
    s.Seconds(2.2);
    ASSERT_TRUE(DrivingControlsShown(s.e));
    seen = s.Look();
    EXPECT_EQ(seen.wrong, Names{}) << "driving";
    EXPECT_EQ(seen.reachable,
              (Names{"Break", "RightBtn", "HornBtn", "PauseBtn", "DriveBtn", "ReverseBtn",
                     "ControlChangeBtn", "HeadlightOffBtn", "CameraBtn"}))
        << "the brake and the headlights among them";
    s.Press("PauseBtn");
    // No cover is named, unlike for the fail panel below. The driving controls must be put away
    // while paused; one left active under the pause panel would be reported as covered.
    seen = s.Look();
    EXPECT_EQ(seen.wrong, Names{}) << "paused";
    EXPECT_EQ(seen.reachable,
              (Names{"ResumeBtn", "PauseRestartBtn", "PauseHomeBtn", "ButtonOpacity"}))
        << "and the driving buttons' opacity";
    s.Press("ResumeBtn");
    // Called directly, so the panel can be checked without driving into a failure.
    Gamemanager::instance->fail();
    s.Seconds(0.1);
    seen = s.Look({"failpanel"});
    EXPECT_EQ(seen.wrong, Names{}) << "failed, the controls still up below the panel";
    EXPECT_EQ(seen.reachable, (Names{"FailRetryBtn", "FailRestartBtn", "FailHomeBtn"}));
    // The test does not hide the fail panel first, so any of its buttons still up must also lie
    // under this panel to be excused.
    Gamemanager::instance->completepanel->SetActive(true);
    seen = s.Look({"completepanel"});
    EXPECT_EQ(seen.wrong, Names{}) << "completed";
    EXPECT_EQ(seen.reachable, (Names{"NextBtn", "CompleteRetryBtn", "CompleteHomeBtn"}));
}

TEST(ShippedScreens, AParkingLevelOffersItsControls) {
    Screens s("ParkingGamePlay");
    s.Boot("ParkingGamePlay");
    Screens::Seen seen;
    // The introduction has no fixed length here; the loop ends as soon as the engine button can be
    // pressed.
    s.UntilPressable("EngineBtn");
    seen = s.Look();
    EXPECT_EQ(seen.wrong, Names{});
    EXPECT_EQ(seen.reachable, Names{"EngineBtn"});
    s.Press("EngineBtn");
    s.Seconds(0.5);
    // Unlike the driving test above, no seat belt step comes between the engine and the controls.
    ASSERT_TRUE(DrivingControlsShown(s.e));
    seen = s.Look();
    EXPECT_EQ(seen.wrong, Names{}) << "parking";
    EXPECT_EQ(seen.reachable, (Names{"Break", "HornBtn", "PauseBtn", "DriveBtn", "ReverseBtn",
                                     "ControlChangeBtn", "HeadlightOffBtn", "CameraBtn"}));
}

// The way home from a parking level waits its 4 s on a screen that begins once.
TEST(ShippedScreens, AParkingLevelsHomeReachesTheMenuFourSecondsLater) {
    Screens s("ParkingGamePlay");
    s.Boot("ParkingGamePlay");
    s.UntilPressable("EngineBtn");
    s.Press("EngineBtn");
    s.Press("PauseBtn");
    ASSERT_NE(s.Object("Loadingpnlhome").GetComponent<loadings>(), nullptr);
    // Taken before the press, so the 0.3 s that Press waits are part of the 4 s expected below.
    const double pressed = s.e.time();
    s.Press("PauseHomeBtn");
    EXPECT_TRUE(s.Shown("Loadingpnlhome"));
    // The wait is capped at 10 s, so a screen that never leaves the level fails the check below
    // and does not hang the test.
    for (int i = 0; i < 10 * 60 && s.e.activeSceneName() == "ParkingGamePlay"; ++i)
        s.e.Step(kFrame);
    EXPECT_EQ(s.e.activeSceneName(), "Mainmenu");
    EXPECT_NEAR(s.e.time() - pressed, 4.0, 0.1);
}

// ---- the store, the menu's background, the exit panel's banner, the loading screens ----------

struct MenuScreens : Screens {
    // The stored values go in before Boot, as the menu reads them while loading. The store's
    // vehicle number is static, so it is set to 1 here and again in the destructor, because a test
    // may leave another one chosen.
    explicit MenuScreens(bool parkingOpen = false) {
        storeStatics::carNumber = 1;
        e.prefs().SetInt(std::string(keys::Tym), 1);  // past the first-start profile
        if (parkingOpen) e.prefs().SetInt(keys::Mode(0), 1);
        Boot("Mainmenu");
    }
    ~MenuScreens() { storeStatics::carNumber = 1; }
};

TEST(ShippedStore, TheMenusStoreButtonShowsTheStoreWithItsFirstVehicleFreeAndItsOwnView) {
    MenuScreens s;
    s.Press("StoreButton");
    ASSERT_TRUE(s.Shown("StorePanel"));
    EXPECT_FALSE(s.Shown("MainMenuPanel"));
    EXPECT_EQ(s.LiveCamera(), "StoreCam") << "the store's vehicles through its own camera";
    EXPECT_TRUE(s.Shown("StoreCar1"));
    EXPECT_TRUE(s.Shown("StoreSpec1"));
    EXPECT_EQ(s.TextOf("StorePrice"), "") << "vehicle 1 has no price";
    EXPECT_FALSE(s.Shown("StorePriceTag"));
    Screens::Seen seen = s.Look();
    EXPECT_EQ(seen.wrong, Names{});
    // The list is compared whole and in draw order, so a button that should be absent fails it
    // just as a missing one does.
    EXPECT_EQ(seen.reachable, (Names{"StoreNextButton", "StoreSelectButton", "StoreBackButton"}))
        << "no left arrow at the first vehicle, no buy for an owned one";
    EXPECT_NE(s.TextOf("StoreNote").find("does not award"), std::string::npos)
        << "the store says plainly that its coins are not earned in this version";

    s.Press("StoreNextButton");
    EXPECT_TRUE(s.Shown("StoreCar2"));
    EXPECT_FALSE(s.Shown("StoreCar1"));
    EXPECT_EQ(s.TextOf("StorePrice"), "45000");
    EXPECT_TRUE(s.Shown("StorePriceTag"));
    seen = s.Look();
    EXPECT_EQ(seen.wrong, Names{});
    EXPECT_EQ(seen.reachable,
              (Names{"StoreNextButton", "StorePrevButton", "StoreBuyButton", "StoreBackButton"}));
    s.Press("StoreBuyButton");
    ASSERT_TRUE(s.Shown("StoreNoCoinsPanel")) << "no coins: the message, nothing bought";
    // The store counts vehicles from 1 and the saved keys from 0, so the store's second vehicle is
    // Car(1).
    EXPECT_EQ(s.e.prefs().GetInt(keys::Car(1), 0), 0);
    seen = s.Look({"StoreNoCoinsPanel"});
    EXPECT_EQ(seen.wrong, Names{});
    EXPECT_EQ(seen.reachable, Names{"StoreNoCoinsOkButton"});
    s.Press("StoreNoCoinsOkButton");
    EXPECT_FALSE(s.Shown("StoreNoCoinsPanel"));

    // Five presses lead from vehicle 2 to vehicle 7, where the arrow to the right disappears.
    for (int i = 0; i < 5; ++i) s.Press("StoreNextButton");
    EXPECT_TRUE(s.Shown("StoreCar7"));
    EXPECT_EQ(s.TextOf("StorePrice"), "80000");
    EXPECT_FALSE(s.Shown("StoreNextButton")) << "the last vehicle";
    EXPECT_EQ(s.Look().wrong, Names{});

    s.Press("StoreBackButton");
    EXPECT_TRUE(s.Shown("MainMenuPanel"));
    EXPECT_FALSE(s.Shown("StoreCar7")) << "the store's models go with it";
    EXPECT_EQ(s.LiveCamera(), "maincam");
}

TEST(ShippedStore, CoinsBuyAVehicleThatTheGarageThenOwns) {
    MenuScreens s;
    // Exactly the price of the second vehicle, so the purchase succeeds and leaves 0 coins: having
    // just enough must be enough.
    s.e.prefs().SetInt(std::string(keys::Coins), 45000);
    s.Press("StoreButton");
    s.Press("StoreNextButton");
    s.Press("StoreBuyButton");
    EXPECT_FALSE(s.Shown("StoreNoCoinsPanel"));
    EXPECT_EQ(s.e.prefs().GetInt(keys::Car(1), 0), 1) << "store vehicle 2 is garage vehicle 1";
    EXPECT_EQ(s.TextOf("StoreCoins"), "0");
    EXPECT_TRUE(s.Shown("StoreSelectButton"));
    // Starts listening after the menu has loaded, so the first scene event it holds is the reload
    // caused by the choice.
    test::Trace scenes(s.e, EventType::Scene);
    s.Press("StoreSelectButton");
    ASSERT_TRUE(s.Shown("StoreLoadingPanel")) << "back to the menu through a loading screen";
    const double chosen = s.e.time();
    for (int i = 0; i < 3 * 60 && scenes.events.empty(); ++i) s.e.Step(kFrame);
    ASSERT_EQ(scenes.Count("name", "Mainmenu"), 1);
    // chosen was read after Press had already waited 0.3 s, so only 1.7 s of the two remain to be
    // measured.
    EXPECT_NEAR(s.e.time() - chosen, 2 - 0.3, 0.05) << "2 s after the choice";
    s.Seconds(0.5);
    EXPECT_TRUE(s.Shown("MainMenuPanel")) << "the menu, loaded afresh";
    EXPECT_FALSE(s.Shown("StoreLoadingPanel"));
    // The static number survives the reload of the scene, which is how the choice reaches the new
    // menu.
    EXPECT_EQ(storeStatics::carNumber, 2) << "the vehicle on show stays chosen";
}

TEST(ShippedMenuBackground, ShowsItsFirstPieceWithTheMenuThenTheOthersAndHidesAllWithIt) {
    MenuScreens s;
    const Names pieces{"MenuBackdrop", "MenuRoad", "MenuLearnerPlate", "MenuParkingSign"};
    // Gives one digit per piece in the order of the list, so 1000 means that the backdrop alone is
    // showing.
    auto shown = [&] {
        std::string on;
        for (const std::string& p : pieces) on += s.Shown(p) ? '1' : '0';
        return on;
    };
    s.Seconds(0.5);
    EXPECT_EQ(shown(), "1111") << "the menu, a moment after it opened";
    s.Press("PlayButton");
    EXPECT_EQ(shown(), "0000") << "the garage: the menu's background goes with the menu";
    // PressButton is used directly because Press would run 0.3 s more, and the state right after
    // the menu opens would be missed. A single frame is stepped instead.
    ASSERT_TRUE(PressButton(s.e, "GarageBackButton"));
    s.e.Step(kFrame);
    EXPECT_EQ(shown(), "1000") << "at once the first piece";
    s.Seconds(0.5);
    EXPECT_EQ(shown(), "1111") << "then the other three";
}

TEST(ShippedExitPanel, ShowsTheRectangleBannerWhileItIsOpen) {
    MenuScreens s;
    AdsManager* ads = AdsManager::instance.get();
    ASSERT_NE(ads, nullptr);
    // Checked before the panel opens, so that the true below can only come from opening it.
    EXPECT_FALSE(ads->bannerViewRectangleBottomLeftShowing);
    s.Press("ExitButton");
    s.Seconds(1);  // the banner loads, then shows
    EXPECT_TRUE(ads->bannerViewRectangleBottomLeftShowing);
    s.Press("ExitNoButton");
    EXPECT_FALSE(ads->bannerViewRectangleBottomLeftShowing);
}

TEST(ShippedLoading, TheDrivingTestsLoadingScreenFillsItsLaneAndLightsItsRoutineInTurn) {
    MenuScreens s;
    // Listens from before the first press, so the routine's very first trigger is in the list.
    // Other triggers are filtered out further down.
    test::Trace anim(s.e, EventType::Anim);
    s.Press("PlayButton");
    s.Press("SelectButton");
    s.Press("DrivingTestButton");
    s.Press("DriveLevel1");
    ASSERT_TRUE(s.Shown("DriveLoadingPanel"));
    // The press on the level already used 0.3 s, hence 3.1 s in all. Six steps out of ten give the
    // fill of 0.6 that each dash is checked for.
    s.Seconds(2.8);  // 3.1 s into the wait: six of the lane's ten steps
    for (const char* dash : {"Dash1", "Dash5"}) {
        // Looked up along its path inside this panel, so a dash of the same name elsewhere cannot
        // be taken for it.
        GameObject* o = s.Object("DriveLoadingPanel").Find(std::string("LoadingLane/") + dash);
        ASSERT_NE(o, nullptr) << dash;
        auto* img = o->GetComponent<Image>();
        ASSERT_NE(img, nullptr);
        EXPECT_NEAR(img->fillAmount(), 0.6f, 0.01f) << dash;
    }
    std::vector<std::string> fired;
    for (const Event& ev : anim.events)
        if (ev.Str("trigger") == "DoAnimation") fired.push_back(ev.Str("object"));
    const std::string at = "Canvas/DriveLoadingPanel/LoadingRoutine/Routine";
    // Four are needed to see the order start again, and the assertion keeps the indexing below
    // within the list.
    ASSERT_GE(fired.size(), 4u);
    EXPECT_EQ(fired[0], at + "Mirror");
    EXPECT_EQ(fired[1], at + "Signal");
    EXPECT_EQ(fired[2], at + "Manoeuvre");
    EXPECT_EQ(fired[3], at + "Mirror") << "and round again";
}

// The count runs under the screen's 6 s wait, so a parking level loads when any level does.
TEST(ShippedLoading, TheParkingLoadingScreenCountsUpWhileTheLevelLoadsOnTime) {
    MenuScreens s(true);
    test::Trace texts(s.e, EventType::Text);
    s.Press("PlayButton");
    s.Press("SelectButton");
    s.Press("ParkingButton");
    // Read before the press, unlike in the store's test, so the full 6 s are expected with nothing
    // taken off.
    const double chosen = s.e.time();
    s.Press("ParkLevel1");
    ASSERT_TRUE(s.Shown("ParkLoadingPanel"));
    ASSERT_NE(s.Object("ParkLoadingPanel").GetComponent<Justinter>(), nullptr)
        << "the parking mode's loading screen counts with Justinter";
    for (int i = 0; i < 10 * 60 && s.e.activeSceneName() == "Mainmenu"; ++i) s.e.Step(kFrame);
    EXPECT_EQ(s.e.activeSceneName(), "ParkingGamePlay");
    EXPECT_NEAR(s.e.time() - chosen, 6.0, 2 * kFrame);
    // Collects the numbers the label went through. stoi stops at the percent sign, so a text of
    // 85% gives 85.
    std::vector<int> shown;
    for (const Event& ev : texts.events)
        if (ev.Str("object") == "Canvas/ParkLoadingPanel/LoadingPercent" &&
            ev.Str("text").ends_with('%'))
            shown.push_back(std::stoi(ev.Str("text")));
    // An empty or very short list would count as sorted, so enough values are required first.
    // Repeated values are allowed; only a fall breaks the order.
    ASSERT_GE(shown.size(), 10u);
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_GE(shown.back(), 85) << "the count nearly full when the level comes";
}

}  // namespace
}  // namespace ds::app
