// The garage: purchase controls, browsing with its eight camera views and the music table,
// buying with "TotalScore", the rewarded unlock, leaving; and the store with its seven vehicles.
#include "garage/garage.h"
#include "../menus/menus_fixture.h"
#include "garage/store.h"

namespace ds::test {
namespace {

// Sets up the garage and the store as small panels wired by hand, presses their operations as
// method calls, and reads back what a player would see. Both worlds start with the panel inactive,
// so a test first sets the saved values and the static vehicle number and then calls Open, which
// activates the panel and runs a frame. Controls and Shown fold buttons, prices and models into
// one string, so that a single comparison also catches a control left on by mistake. The two shops
// spend different money, "TotalScore" in the garage and coins in the store, but share ownership
// keys, which the later tests cross over.
struct GarageWorld : MenuWorld {
    GameObject& panel = Obj("garagepnl", nullptr, false);
    Garage& g = panel.AddComponent<Garage>();
    GarageWorld() {
        g.busprice = &Obj("busprice", &panel).AddComponent<Text>();
        g.TotalCoins = &Obj("TotalCoins", &panel).AddComponent<Text>();
        // Eight views serve four moves in each direction: the forward run uses 0 to 3 and the
        // backward run 4 to 7. They start hidden, so a live one was switched on by a move.
        for (int i = 0; i < 8; ++i)
            g.cameras.push_back(&Obj("cam" + std::to_string(i), nullptr, false));
        g.SelectBtn = &Obj("SelectBtn", &panel);
        g.Buy = &Obj("Buy", &panel);
        g.NoCoinsPanel = &Obj("NoCoinsPanel", &panel, false);
        g.maincam = &Obj("maincam");
        g.CamAnim = &Obj("CamAnim", nullptr, false);
        g.GarageBackCam = &Obj("GarageBackCam");
        g.unlockAD = &Obj("unlockAD", &panel);
        g.Music = &With<AudioSource>("GarageMusic");
        // Clips 1 to 3 go with the vehicle of the same number, and clip 4 with vehicle 0. Clip 0
        // is the one set on leaving.
        for (int i = 0; i < 5; ++i) g.MusicBg.push_back({"garage" + std::to_string(i)});
    }
    void Open() {
        panel.SetActive(true);
        Frames(1);
    }
    /// The purchase controls: "select" (owned) or "buy+ad" (locked), and the price label.
    std::string Controls() const {
        // Joins the shown buttons with a plus sign: a locked vehicle 2 gives "buy+ad 5000$", an
        // owned one "select Free Now". A select button left on beside the others would give
        // "select+buy+ad" and fail the comparison.
        std::string s = g.SelectBtn->activeSelf() ? "select" : "";
        if (g.Buy->activeSelf()) s += s.empty() ? "buy" : "+buy";
        if (g.unlockAD->activeSelf()) s += s.empty() ? "ad" : "+ad";
        return s + " " + g.busprice->text();
    }
    std::vector<int> LiveCameras() const {
        std::vector<int> on;
        for (std::size_t i = 0; i < g.cameras.size(); ++i)
            if (g.cameras[i]->activeSelf()) on.push_back(static_cast<int>(i));
        return on;
    }
};

TEST(Garage, StartsWithTheControlsOfTheVehicleOnShowAndNoCameraView) {
    GarageWorld w;
    Garage::CarIndex = 2;
    w.Open();
    EXPECT_EQ(Garage::instance, &w.g);
    EXPECT_EQ(w.Controls(), "buy+ad 5000$");
    EXPECT_TRUE(w.LiveCameras().empty());
}

struct BrowseCase {
    const char* name;
    bool forward, muted;
    std::vector<int> vehicles, cameras;
    std::vector<std::string> clips;  // played, in order
    std::vector<std::string> controls;
    DS_CASE_NAMED(BrowseCase)
};

class GarageBrowse : public ::testing::TestWithParam<BrowseCase> {};

TEST_P(GarageBrowse, FourMovesComeBackToVehicle0EachWithItsOwnCameraView) {
    GarageWorld w;
    // Vehicle 2 is marked as owned before the panel opens, so each run of four moves passes both
    // locked and owned vehicles.
    w.prefs.SetInt(keys::Car(2), 1);
    w.Open();
    Mainmanu::MusicClip = GetParam().muted;
    std::vector<int> vehicles, cameras;
    std::vector<std::string> clips, controls;
    // Tracing begins after Open, so sounds from the opening frame are not counted among the clips
    // of the moves.
    Trace audio(w.engine, EventType::Audio);
    for (int i = 0; i < 4; ++i) {
        GetParam().forward ? w.g.Nextvehicle() : w.g.Previousvehicle();
        vehicles.push_back(Garage::CarIndex);
        const auto live = w.LiveCameras();
        // An ASSERT, because the next line reads live[0], which does not exist when no view is on.
        ASSERT_EQ(live.size(), 1u) << "one view at a time";
        cameras.push_back(live[0]);
        controls.push_back(w.Controls());
    }
    for (const Event& e : audio.events)
        if (e.Str("action") == "play") clips.push_back(e.Str("clip"));
    EXPECT_EQ(vehicles, GetParam().vehicles);
    EXPECT_EQ(cameras, GetParam().cameras);
    EXPECT_EQ(clips, GetParam().clips);
    EXPECT_EQ(controls, GetParam().controls);
    // Both runs pass vehicle 1, yet the main camera ends up off in the forward run and on in the
    // backward one.
    EXPECT_EQ(w.g.maincam->activeSelf(), !GetParam().forward) << "off after the move to 1";
}

// The view belongs to the move and not to the vehicle: vehicle 1 is seen through camera 0 going
// forward and camera 6 going backward. Muting empties the clip list but changes neither views nor
// controls.
INSTANTIATE_TEST_SUITE_P(
    Moves, GarageBrowse,
    ::testing::Values(
        BrowseCase{"Forward",
                   true,
                   false,
                   {1, 2, 3, 0},
                   {0, 1, 2, 3},
                   {"garage1", "garage2", "garage3", "garage4"},
                   {"buy+ad 3000$", "select Free Now", "buy+ad 7000$", "select Free Now"}},
        BrowseCase{"Backward",
                   false,
                   false,
                   {3, 2, 1, 0},
                   {4, 5, 6, 7},
                   {"garage3", "garage2", "garage1", "garage4"},
                   {"buy+ad 7000$", "select Free Now", "buy+ad 3000$", "select Free Now"}},
        BrowseCase{"ForwardMuted",
                   true,
                   true,
                   {1, 2, 3, 0},
                   {0, 1, 2, 3},
                   {},
                   {"buy+ad 3000$", "select Free Now", "buy+ad 7000$", "select Free Now"}}),
    kCaseName);

struct BuyCase {
    const char* name;
    int vehicle, coins;
    bool bought;
    int coinsAfter;
    DS_CASE_NAMED(BuyCase)
};

class GarageBuy : public ::testing::TestWithParam<BuyCase> {};

TEST_P(GarageBuy, SpendsThePriceWhenTheCoinsReachIt) {
    GarageWorld w;
    w.prefs.SetInt(keys::TotalScore, GetParam().coins);
    Garage::CarIndex = GetParam().vehicle;
    w.Open();
    w.g.BuyMethod();
    w.Frames(1);
    EXPECT_EQ(w.prefs.GetInt(keys::TotalScore), GetParam().coinsAfter);
    EXPECT_EQ(w.g.TotalCoins->text(), std::to_string(GetParam().coinsAfter)) << "shown at once";
    EXPECT_EQ(w.prefs.GetInt(keys::Car(GetParam().vehicle)), GetParam().bought ? 1 : 0);
    // A refused purchase opens the panel, except for vehicle 0: there nothing is bought, no key is
    // written and no message appears, even with 9000 coins.
    EXPECT_EQ(w.Active("NoCoinsPanel"), !GetParam().bought && GetParam().vehicle != 0);
    if (GetParam().bought) {
        EXPECT_EQ(w.Controls(), "select Free Now");
    }
}

// The price itself is enough: 7000 buys vehicle 3 and leaves 0, while 6999 buys nothing. Vehicle 1
// costs 3000, so 5000 leaves 2000.
INSTANTIATE_TEST_SUITE_P(Cases, GarageBuy,
                         ::testing::Values(BuyCase{"Exactly7000", 3, 7000, true, 0},
                                           BuyCase{"OneShort", 3, 6999, false, 6999},
                                           BuyCase{"Vehicle1", 1, 5000, true, 2000},
                                           BuyCase{"NegativeScore", 2, -40, false, -40},
                                           BuyCase{"Vehicle0", 0, 9000, false, 9000}),
                         kCaseName);

TEST(Garage, TheRewardUnlocksTheVehicleOnShowWithoutCoins) {
    GarageWorld w;
    w.Manager([](AdsManager& a) { a.admobRewardedVideoID = "R"; });
    // 100 coins are far below the 5000 that vehicle 2 costs, so ownership at the end can come from
    // the reward alone. The total must still read 100.
    w.prefs.SetInt(keys::TotalScore, 100);
    Garage::CarIndex = 2;
    w.Open();
    w.LoadRewardedAd();
    w.g.Video_AD();
    w.Frames(1);
    ASSERT_TRUE(w.sim.OnScreen());
    w.sim.WatchToEnd();
    w.Frames(1);
    EXPECT_EQ(w.prefs.GetInt(keys::Car(2)), 1);
    EXPECT_EQ(w.prefs.GetInt(keys::TotalScore), 100);
    EXPECT_EQ(w.Controls(), "select Free Now");
}

TEST(Garage, LeavingPlaysTheFirstClipAndSwitchesTheCamerasFourSecondsLater) {
    GarageWorld w;
    w.Open();
    // One move first, so that a camera view is on and the music has left its first clip; otherwise
    // the checks right after GarageBack would prove nothing.
    w.g.Nextvehicle();
    const double t0 = w.engine.time();
    w.g.GarageBack();
    EXPECT_TRUE(w.LiveCameras().empty());
    EXPECT_EQ(w.g.Music->clip.name, "garage0");
    w.RunUntil(t0 + 3.9);
    EXPECT_TRUE(w.Active("GarageBackCam"));
    w.RunUntil(t0 + 4 + kFrame);
    EXPECT_FALSE(w.Active("GarageBackCam"));
    EXPECT_TRUE(w.Active("CamAnim"));
}

// ---- the store -------------------------------------------------------------------------------

struct StoreWorld : MenuWorld {
    GameObject& panel = Obj("Store", nullptr, false);
    store& s = panel.AddComponent<store>();
    StoreWorld() {
        s.notEnoughMsg = &Obj("notEnoughMsg", &panel, false);
        s.purchase = &Obj("purchase", &panel);
        s.SelectBtn = &Obj("StoreSelect", &panel);
        s.rightBtn = &Obj("rightBtn", &panel);
        s.leftBtn = &Obj("leftBtn", &panel, false);
        s.coinstext = &Obj("coinstext", &panel);
        // The price text hangs below coinstext, so hiding that object hides the price with it.
        s.CoinsCars = &Obj("CoinsCars", s.coinstext.get()).AddComponent<Text>();
        s.TotalCoins = &Obj("StoreCoins", &panel).AddComponent<Text>();
        // Objects are numbered from 1 as the store's vehicles are, so vehicle n sits at index n -
        // 1 of both lists.
        for (int i = 1; i <= 7; ++i) {
            s.car.push_back(&Obj("car" + std::to_string(i), &panel));
            s.spec.push_back(&Obj("spec" + std::to_string(i), &panel));
        }
    }
    void Open() {
        panel.SetActive(true);
        Frames(1);
    }
    /// Arrows shown ("<", ">"), the vehicle whose model and spec are on show, its controls.
    std::string Shown() const {
        std::string a =
            std::string(s.leftBtn->activeSelf() ? "<" : "") + (s.rightBtn->activeSelf() ? ">" : "");
        int model = 0, spec = 0;
        for (int i = 0; i < 7; ++i) {
            // Holds 0 when no model is on, the vehicle's number when one is, and -1 as soon as a
            // second one is found. The spec is read the same way, so two models or a mismatch show
            // up in the result.
            if (s.car[static_cast<std::size_t>(i)]->activeSelf()) model = model ? -1 : i + 1;
            if (s.spec[static_cast<std::size_t>(i)]->activeSelf()) spec = spec ? -1 : i + 1;
        }
        EXPECT_EQ(model, spec);
        std::string controls = s.SelectBtn->activeSelf() ? "select" : "";
        if (s.purchase->activeSelf()) controls += "buy";
        if (s.coinstext->activeSelf()) controls += " " + s.CoinsCars->text();
        return a + " " + std::to_string(model) + " " + controls;
    }
};

struct StepCase {
    const char* name;
    int start;
    std::string steps;  // '+' right, '-' left
    std::string shown;
    DS_CASE_NAMED(StepCase)
};

class StoreSteps : public ::testing::TestWithParam<StepCase> {};

TEST_P(StoreSteps, ArrowsHideAtTheEndsAndTheNumberNeverLeavesOneToSeven) {
    StoreWorld w;
    w.prefs.SetInt(keys::Car(1), 1);  // garage vehicle 1 is store vehicle 2
    store::carNumber = GetParam().start;
    w.Open();
    for (char c : GetParam().steps) c == '+' ? w.s.CarNumberIncrease() : w.s.CarNumberDecrease();
    EXPECT_EQ(w.Shown(), GetParam().shown);
    EXPECT_GE(store::carNumber, 1);
    EXPECT_LE(store::carNumber, 7);
}

// In AllTheWayAndBack six presses lead from 1 to 7, two more change nothing, and two back end at
// 5. Had the extra presses been counted past the end, the two steps back would lead from 9 to 7.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoreSteps,
    ::testing::Values(StepCase{"Start1", 1, "", "> 1 select"},
                      StepCase{"Start7", 7, "", "< 7 buy 80000"},
                      StepCase{"Start4", 4, "", "<> 4 buy 62000"},
                      StepCase{"RightTo7", 6, "+", "< 7 buy 80000"},
                      StepCase{"LeftTo1", 2, "-", "> 1 select"},
                      StepCase{"OwnedThroughTheGarageKey", 1, "+", "<> 2 select"},
                      StepCase{"DoublePressAt7", 6, "+++", "< 7 buy 80000"},
                      StepCase{"DoublePressAt1", 2, "---", "> 1 select"},
                      StepCase{"AllTheWayAndBack", 1, "++++++++--", "<> 5 buy 68000"}),
    kCaseName);

struct StoreBuyCase {
    const char* name;
    int vehicle, coins;
    bool bought;
    DS_CASE_NAMED(StoreBuyCase)
};

class StoreBuy : public ::testing::TestWithParam<StoreBuyCase> {};

TEST_P(StoreBuy, PaysWithCoinsAndSharesOwnershipWithTheGarage) {
    StoreWorld w;
    w.prefs.SetInt(keys::Coins, GetParam().coins);
    store::carNumber = GetParam().vehicle;
    w.Open();
    w.s.BuyMethod();
    const int price = store::kPrice[static_cast<std::size_t>(GetParam().vehicle - 1)];
    EXPECT_EQ(w.prefs.GetInt(keys::Coins),
              GetParam().bought ? GetParam().coins - price : GetParam().coins);
    EXPECT_EQ(w.Active("notEnoughMsg"), !GetParam().bought);
    EXPECT_EQ(w.prefs.GetInt(store::OwnershipKey(GetParam().vehicle)), GetParam().bought ? 1 : 0);
    // Refused: the message can be closed through ok, and the checks that follow apply to a
    // completed purchase, so the case ends here.
    if (!GetParam().bought) {
        w.s.ok();
        EXPECT_FALSE(w.Active("notEnoughMsg"));
        return;
    }
    EXPECT_EQ(w.s.TotalCoins->text(), std::to_string(GetParam().coins - price));
    // Drops the arrows, which depend on the vehicle's place in the row. At least one arrow is
    // shown, so the search for the space after them can begin at 1: "< 7 select" leaves " 7
    // select".
    EXPECT_EQ(w.Shown().substr(w.Shown().find(' ', 1)),
              " " + std::to_string(GetParam().vehicle) + " select");
}

INSTANTIATE_TEST_SUITE_P(Cases, StoreBuy,
                         ::testing::Values(StoreBuyCase{"Exactly45000", 2, 45000, true},
                                           StoreBuyCase{"OneShort", 2, 44999, false},
                                           StoreBuyCase{"Vehicle7", 7, 90000, true},
                                           StoreBuyCase{"Vehicle4", 4, 62000, true}),
                         kCaseName);

// Store vehicles 2 to 4 are garage vehicles 1 to 3: one key owns both.
TEST(Store, AVehicleBoughtInTheStoreIsOwnedInTheGarageAndTheReverse) {
    GarageWorld w;
    w.prefs.SetInt(keys::Coins, 55000);
    w.prefs.SetInt(keys::TotalScore, 3000);
    GameObject& shop = w.Obj("Store");
    store& s = shop.AddComponent<store>();
    store::carNumber = 3;
    w.Frames(1);
    // Store vehicle 3 is garage vehicle 2, so this purchase unlocks it there, while store vehicle
    // 2 stays locked. The second half goes the other way: garage vehicle 1, paid with 3000 of
    // "TotalScore", becomes store vehicle 2.
    s.BuyMethod();
    Garage::CarIndex = 2;
    w.Open();
    EXPECT_EQ(w.Controls(), "select Free Now");
    EXPECT_FALSE(s.Owned(2));
    w.g.Previousvehicle();  // to vehicle 1
    w.g.BuyMethod();
    EXPECT_EQ(w.prefs.GetInt(keys::TotalScore), 0);
    EXPECT_TRUE(s.Owned(2));
}

TEST(Store, Vehicle1ShowsNoPriceWhateverTheKeysHoldAndCannotBeBought) {
    StoreWorld w;
    // Plenty of coins and a key that says not owned: if the first vehicle were treated like the
    // others, both would invite a sale.
    w.prefs.SetInt(keys::Coins, 100000);
    w.prefs.SetInt(keys::Car(0), 0);
    w.Open();
    w.s.BuyMethod();
    EXPECT_EQ(w.prefs.GetInt(keys::Coins), 100000);
    EXPECT_EQ(w.s.CoinsCars->text(), "");
    EXPECT_FALSE(w.Active("coinstext"));
    EXPECT_TRUE(w.Active("StoreSelect"));
}

}  // namespace
}  // namespace ds::test
