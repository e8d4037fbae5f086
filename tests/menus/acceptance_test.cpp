// Acceptance checks of the menu screens, the garage and the store from the player's side:
// every rewarded request of the menu (closed early, offline), the two currencies kept apart,
// and both modes' level buttons through their loading screens into their scenes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/game.h"
#include "garage/garage.h"
#include "garage/store.h"
#include "menus_fixture.h"

namespace ds::test {
namespace {

/// A level panel of either mode with `n` locked entries, started.
struct PanelWorld : MenuWorld {
    // Entry i is stored at index i, so the number passed to showRewardedAd is the same number that
    // OpenEntries reports back.
    std::vector<GameObject*> entries;
    GameObject* loadingPanel = nullptr;
    template <class Panel>
    Panel& Build(int n) {
        // The holder starts inactive so that nothing in the component runs before its entries and
        // loading panel are filled in. Activating it and stepping one frame afterwards lets it
        // start with a complete list.
        GameObject& holder = Obj("Panel", nullptr, false);
        Panel& p = holder.AddComponent<Panel>();
        for (int i = 0; i < n; ++i) {
            GameObject& e = Obj("Entry" + std::to_string(i), &holder);
            e.AddComponent<Button>().SetInteractable(false);
            // The lock must stay the entry's first child, because Open finds it by position with
            // ChildAt({0}) and not by name.
            Obj("Lock" + std::to_string(i), &e);
            p.LevelButtonDS.push_back(&e);
            entries.push_back(&e);
        }
        loadingPanel = &Obj("Loading", nullptr, false);
        p.loading = loadingPanel;
        holder.SetActive(true);
        Frames(1);
        return p;
    }
    // An entry is open when its button can be pressed and its lock is hidden. If an unlock changes
    // just one of the two, the entry still counts as closed, so a half-done unlock fails the test.
    bool Open(int i) const {
        return entries[i]->GetComponent<Button>()->interactable() &&
               !entries[i]->ChildAt({0})->activeSelf();
    }
    std::vector<int> OpenEntries() const {
        std::vector<int> out;
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (Open(static_cast<int>(i))) out.push_back(static_cast<int>(i));
        return out;
    }
};

// ---- the garage ---------------------------------------------------------------------------------

/// A started garage whose designer-set objects are named after their fields.
Garage& BuildGarage(MenuWorld& w) {
    // Inactive until the fields below are set, as in PanelWorld::Build: the garage starts in the
    // frame stepped at the end, when its texts, cameras and buttons are in place.
    GameObject& holder = w.Obj("Garage", nullptr, false);
    Garage& g = holder.AddComponent<Garage>();
    g.busprice = &w.With<Text>("busprice");
    g.TotalCoins = &w.With<Text>("TotalCoins");
    for (int i = 0; i < 8; ++i) g.cameras.push_back(&w.Obj("cam" + std::to_string(i)));
    g.SelectBtn = &w.Obj("SelectBtn");
    g.Buy = &w.Obj("Buy");
    g.NoCoinsPanel = &w.Obj("NoCoinsPanel", nullptr, false);
    g.maincam = &w.Obj("maincam");
    g.CamAnim = &w.Obj("CamAnim", nullptr, false);
    g.GarageBackCam = &w.Obj("GarageBackCam");
    g.unlockAD = &w.Obj("unlockAD");
    g.Music = &w.With<AudioSource>("GarageMusic");
    for (int i = 0; i < 5; ++i) g.MusicBg.push_back({"clip" + std::to_string(i)});
    holder.SetActive(true);
    w.Frames(1);
    return g;
}

// MenuWorld starts each test as a fresh launch: vehicle 0 on show, store vehicle 1.
struct GarageWorld : MenuWorld {
    // The initializer runs after the MenuWorld base is built, so BuildGarage can already create
    // objects in this world.
    Garage& garage = BuildGarage(*this);
    // Steps forward through the garage's own button method, so the screen is refreshed as it is
    // for a player. CarIndex is static and the loop has no other exit, so v must be an index that
    // Nextvehicle reaches.
    void ShowVehicle(int v) {
        while (Garage::CarIndex != v) garage.Nextvehicle();
    }
};

// ---- the store ----------------------------------------------------------------------------------

struct StoreWorld : MenuWorld {
    store& Open(int carNumber) {
        // carNumber is static and is set before the store exists, so the store already finds the
        // chosen vehicle when it starts.
        store::carNumber = carNumber;
        GameObject& holder = Obj("Store", nullptr, false);
        store& s = holder.AddComponent<store>();
        s.notEnoughMsg = &Obj("notEnoughMsg", nullptr, false);
        s.purchase = &Obj("purchase");
        s.SelectBtn = &Obj("StoreSelect");
        s.rightBtn = &Obj("rightBtn");
        s.leftBtn = &Obj("leftBtn", nullptr, false);  // built hidden
        s.coinstext = &Obj("coinstext");
        s.CoinsCars = &With<Text>("CoinsCars");
        s.TotalCoins = &With<Text>("StoreCoins");
        for (int i = 0; i < 7; ++i) {
            s.car.push_back(&Obj("car" + std::to_string(i)));
            s.spec.push_back(&Obj("spec" + std::to_string(i)));
        }
        holder.SetActive(true);
        Frames(1);
        return s;
    }
};

// ---- rewarded requests ----------------------------------------------------------------------

enum class Asker { DrivingLevel, ParkingLevel, ModeLock, Garage };

// One press on one screen. The expected result is worked out in the test from asker, online and
// watched, so a row holds the situation and the key but no outcome.
struct RewardCase {
    const char* name;
    Asker asker;
    bool online;      // the device's reachability when the screen asks
    bool watched;     // watched to the end, else closed early
    const char* key;  // the key the grant writes
    DS_CASE_NAMED(RewardCase)
};

/// Every rewarded screen of the menu, built together; only the asking one is pressed.
struct RewardWorld : PanelWorld {
    // The rewarded ad is loaded here, before the test sets the reachability. An offline row
    // therefore has an ad ready, and what it checks is whether the screen refuses to ask, not
    // whether an ad was missing.
    RewardWorld() {
        Manager();
        Frames(30);
        LoadRewardedAd();
    }
};

class RewardedRequests : public ::testing::TestWithParam<RewardCase> {};

TEST_P(RewardedRequests, OnlyAnAdWatchedToItsEndGrantsAndOnlyTheLevelsTestReachability) {
    const RewardCase& c = GetParam();
    RewardWorld w;
    Mainmanu& menu = w.Menu();
    Garage& garage = BuildGarage(w);
    // Both branches are cast to LevelPanel because Level and Level1 are different types and the
    // conditional needs a common one. The mode and garage rows get a Level panel too, which must
    // stay locked.
    LevelPanel& panel = c.asker == Asker::ParkingLevel
                            ? static_cast<LevelPanel&>(w.Build<Level1>(4))
                            : static_cast<LevelPanel&>(w.Build<Level>(4));
    // Set after the screens are built and the ad is loaded, so it affects the request alone.
    w.engine.device().internetReachable = c.online;
    switch (c.asker) {
        case Asker::DrivingLevel:
        case Asker::ParkingLevel:
            panel.showRewardedAd(2);
            break;
        case Asker::ModeLock:
            menu.SelectMode(3);
            break;
        case Asker::Garage:
            garage.Nextvehicle();
            garage.Nextvehicle();  // vehicle 2
            garage.Video_AD();
            break;
    }
    // The level panels need a reachable network before they show the ad; the mode lock and the
    // garage show it either way. So ParkingLevelOffline gives false, while ModeLockOffline and
    // GarageOffline give true.
    const bool shown = c.online || c.asker == Asker::ModeLock || c.asker == Asker::Garage;
    ASSERT_EQ(w.sim.OnScreen().has_value(), shown);
    if (shown) {
        ASSERT_TRUE(c.watched ? w.sim.WatchToEnd() : w.sim.CloseAd());
    }
    w.Frames(3);
    // A grant needs both parts. ParkingLevelOffline has watched set to true but shown is false, so
    // nothing may be written under "level2".
    const bool granted = shown && c.watched;
    EXPECT_EQ(w.prefs.GetInt(c.key), granted ? 1 : 0);
    const bool levelAsked = c.asker == Asker::DrivingLevel || c.asker == Asker::ParkingLevel;
    // The whole list is compared, so opening a neighbour of entry 2 fails as well. For the mode
    // and garage rows the list must be empty even after a grant: their reward may not leak into a
    // level panel.
    EXPECT_EQ(w.OpenEntries(), (granted && levelAsked) ? std::vector<int>{2} : std::vector<int>{});
    EXPECT_EQ(w.Active("videoADmodepanel"), !(granted && c.asker == Asker::ModeLock));
    // Checked for the garage rows alone, since they are the ones that move to vehicle 2. There the
    // Buy button has to disappear exactly when "car2" is granted.
    if (c.asker == Asker::Garage) {
        EXPECT_EQ(w.Active("Buy"), !granted);
    }
}

// The offline rows all have watched set to true, so the reachability is what decides them: the
// parking row ends without a grant, and the mode and garage rows end with one.
INSTANTIATE_TEST_SUITE_P(
    Menu, RewardedRequests,
    ::testing::Values(
        RewardCase{"DrivingLevelWatched", Asker::DrivingLevel, true, true, "levelad_2"},
        RewardCase{"DrivingLevelClosedEarly", Asker::DrivingLevel, true, false, "levelad_2"},
        RewardCase{"ParkingLevelWatched", Asker::ParkingLevel, true, true, "level2"},
        RewardCase{"ParkingLevelClosedEarly", Asker::ParkingLevel, true, false, "level2"},
        RewardCase{"ParkingLevelOffline", Asker::ParkingLevel, false, true, "level2"},
        RewardCase{"ModeLockOffline", Asker::ModeLock, false, true, "mode3"},
        RewardCase{"ModeLockClosedEarly", Asker::ModeLock, true, false, "mode3"},
        RewardCase{"GarageOffline", Asker::Garage, false, true, "car2"},
        RewardCase{"GarageClosedEarly", Asker::Garage, true, false, "car2"}),
    kCaseName);

// ---- the two currencies -------------------------------------------------------------------------

TEST(Currencies, TheGarageSpendsOnlyTotalScoreAndTheStoreOnlyCoins) {
    // The other balance is made large in each half, so spending from the wrong currency would show
    // up as a changed number. Here vehicle 2 takes TotalScore from 5000 to 0 and must leave the
    // 90000 coins alone.
    GarageWorld garage;
    garage.prefs.SetInt("TotalScore", 5000);
    garage.prefs.SetInt("coins", 90000);
    garage.ShowVehicle(2);
    garage.garage.BuyMethod();
    EXPECT_EQ(garage.prefs.GetInt("TotalScore"), 0);
    EXPECT_EQ(garage.prefs.GetInt("coins"), 90000);

    // A second world with the balances set the other way round: plenty of TotalScore, too few
    // coins. A refused purchase must leave the balance and the ownership key as they were.
    StoreWorld shop;
    shop.prefs.SetInt("TotalScore", 90000);
    shop.prefs.SetInt("coins", 1000);
    store& s = shop.Open(3);  // 55000 coins: "TotalScore" would cover it, "coins" does not
    s.BuyMethod();
    EXPECT_TRUE(shop.Active("notEnoughMsg"));
    EXPECT_EQ(shop.prefs.GetInt("TotalScore"), 90000);
    // Store vehicle 3 is recorded under "car2", one lower than the number it was opened with.
    EXPECT_EQ(shop.prefs.GetInt("car2"), 0);
}

// ---- the shipped game ---------------------------------------------------------------------------

struct ShippedGame : ::testing::Test, FreshLaunch {
    // The options are filled in by a lambda called on the spot, because the game needs them at
    // construction. The game must be declared before engine, which is a reference into it. The
    // in-memory store keeps the saves of one test away from the next.
    app::Game game{[] {
        app::GameOptions o;
        o.inMemoryStore = true;
        o.contentDir = app::DefaultContentDir();
        return o;
    }()};
    Engine& engine = game.engine();
    LogCapture log;

    void Step(double seconds) {
        // Runs whole frames until the given time is covered: a positive time shorter than a frame
        // still takes one step, and zero takes none.
        for (double t = 0; t < seconds; t += kFrame) engine.Step(kFrame);
    }
    void Press(std::string_view name) {
        // A failed ASSERT leaves Press but not the test that called it, so the later presses still
        // run and may report failures that follow from this one.
        ASSERT_TRUE(PressButton(engine, name)) << name;
        Step(0.1);
    }
    bool Active(std::string_view name) const {
        GameObject* o = engine.FindAny(name);
        // A name that finds no object counts as inactive, so a missing panel fails an EXPECT_TRUE
        // without a crash.
        return o && o->activeInHierarchy();
    }
    void ToMenu() {
        ASSERT_TRUE(game.Boot());
        // The limit of 1200 frames keeps a game that gets stuck on the way from hanging the test;
        // the assertion after the loop tells arrival from running out of frames.
        for (int i = 0; i < 1200 && engine.activeSceneName() != "Mainmenu"; ++i) Step(kFrame);
        ASSERT_EQ(engine.activeSceneName(), "Mainmenu");
        Step(0.5);
    }
};

struct ModeCase {
    const char* name;
    const char* modeButton;
    const char* completedKey;  // level 1 of the mode completed
    const char* levelButton;   // the button of level 2, at entry 0
    const char* loadingPanel;
    const char* scene;
    // A pointer to the mode's static level number, so the test reads the value left by the button
    // press and not the one present when the cases were listed.
    int* levelno;
    DS_CASE_NAMED(ModeCase)
};

// ShippedGame already derives from ::testing::Test, so the parameter comes from
// WithParamInterface. TestWithParam would bring in a second Test base.
struct ShippedModes : ShippedGame, ::testing::WithParamInterface<ModeCase> {};

TEST_P(ShippedModes, AnOpenedLevelButtonLeadsThroughItsLoadingScreenIntoItsModesScene) {
    const ModeCase& c = GetParam();
    // With "tym" saved the menu opens on its main panel and not on the profile, so PlayButton can
    // be pressed first. These keys must be written before ToMenu, because the menu and its panels
    // read them when they start.
    engine.prefs().SetInt("tym", 1);
    engine.prefs().SetInt("mode0", 1);  // the parking mode's ad lock already opened
    engine.prefs().SetInt(c.completedKey, 1);
    ToMenu();
    Press("PlayButton");
    Press("SelectButton");
    Press(c.modeButton);
    Press(c.levelButton);
    // Levels are stored counting from zero, so the button of level 2 leaves 1 here.
    EXPECT_EQ(*c.levelno, 1);
    EXPECT_TRUE(Active(c.loadingPanel));
    // Waits for the menu scene to be left, for at most 1200 frames. If that never happens, the
    // scene compared below is still "Mainmenu" and the test fails.
    for (int i = 0; i < 1200 && engine.activeSceneName() == "Mainmenu"; ++i) Step(kFrame);
    EXPECT_EQ(engine.activeSceneName(), c.scene);
}

INSTANTIATE_TEST_SUITE_P(
    Menu, ShippedModes,
    ::testing::Values(ModeCase{"DrivingTest", "DrivingTestButton", "levelad_0", "DriveLevel2",
                               "DriveLoadingPanel", "GamePlay", &Level::Levelno},
                      ModeCase{"Parking", "ParkingButton", "level0", "ParkLevel2",
                               "ParkLoadingPanel", "ParkingGamePlay", &Level1::Levelno}),
    kCaseName);

}  // namespace
}  // namespace ds::test
