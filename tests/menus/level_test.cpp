// Both level panels: entries opened by their unlock keys, the level choice, the rewarded ad
// behind the reachability check, and its grant.
#include "menus_fixture.h"

namespace ds::test {
namespace {

// Both panels live in one world so that each test can check that acting on one mode leaves the
// other alone. They are built inactive; a test saves its keys first and then calls Show, which
// starts them.
struct Panels : MenuWorld {
    static constexpr int kEntries = 9;
    Level& drive = Build<Level>("Drive");
    Level1& park = Build<Level1>("Park");

    template <class T>
    T& Build(const std::string& name) {
        GameObject& panel = Obj(name, nullptr, false);
        T& p = panel.AddComponent<T>();
        for (int i = 0; i < kEntries; ++i) {
            GameObject& b = Obj(name + "Button" + std::to_string(i), &panel);
            b.AddComponent<Button>().SetInteractable(false);
            // Created as the button's first child, where Open below reads it with GetChild(0).
            Obj("Lock", &b);
            p.LevelButtonDS.push_back(&b);
        }
        p.loading = &Obj(name + "Loading", nullptr, false);
        return p;
    }
    void Show() {
        drive.gameObject().SetActive(true);
        park.gameObject().SetActive(true);
        Frames(1);
    }
    // Lists the entries by whether their button can be pressed, and also checks that the lock
    // agrees. An entry that is pressable with its lock still shown is listed and reported as a
    // failure with its number.
    static std::vector<int> Open(const LevelPanel& p) {
        std::vector<int> open;
        for (int i = 0; i < kEntries; ++i) {
            GameObject* b = p.LevelButtonDS[static_cast<std::size_t>(i)].get();
            const bool interactable = b->GetComponent<Button>()->interactable();
            EXPECT_EQ(interactable, !b->GetChild(0)->activeSelf()) << "entry " << i;
            if (interactable) open.push_back(i);
        }
        return open;
    }
};

TEST(LevelPanels, AFreshInstallOpensNoEntry) {
    Panels w;
    w.Show();
    EXPECT_EQ(Level::instance, &w.drive);
    EXPECT_EQ(Level1::instance, &w.park);
    EXPECT_TRUE(Panels::Open(w.drive).empty());
    EXPECT_TRUE(Panels::Open(w.park).empty());
}

// Key number and entry index are the same: LevelAd(3) opens entry 3. The value 2 under parking key
// 5 opens nothing, and key 12 lies beyond the nine entries and must be ignored without harm.
TEST(LevelPanels, EachModeOpensTheEntriesOfItsOwnKeysOnly) {
    Panels w;
    w.prefs.SetInt(keys::LevelAd(3), 1);       // driving-test level 3 completed
    w.prefs.SetInt(keys::ParkingLevel(0), 1);  // parking level 0 completed
    w.prefs.SetInt(keys::ParkingLevel(5), 2);  // only 1 opens
    w.prefs.SetInt(keys::LevelAd(12), 1);      // past the end of the list
    w.Show();
    EXPECT_EQ(Panels::Open(w.drive), (std::vector<int>{3}));
    EXPECT_EQ(Panels::Open(w.park), (std::vector<int>{0}));
}

TEST(LevelPanels, ChoosingALevelStoresItAndShowsThatModesLoadingScreen) {
    Panels w;
    w.Show();
    // Each mode has its own static level number, so choosing 4 here must leave Level1::Levelno at
    // 0 and the parking loading screen hidden.
    w.drive.SelectlevelHFA(4);
    EXPECT_EQ(Level::Levelno, 4);
    EXPECT_EQ(Level1::Levelno, 0);
    EXPECT_TRUE(w.Active("DriveLoading"));
    EXPECT_FALSE(w.Active("ParkLoading"));
    w.park.SelectlevelHFA(7);
    EXPECT_EQ(Level1::Levelno, 7);
    EXPECT_TRUE(w.Active("ParkLoading"));
}

struct AdCase {
    const char* name;
    bool online;
    int number;
    std::vector<int> open;  // entries of the asking panel afterwards
    DS_CASE_NAMED(AdCase)
};

class LevelAd : public ::testing::TestWithParam<AdCase> {};

TEST_P(LevelAd, AWatchedAdOpensItsEntryAtOnceOnlineOnly) {
    for (bool parking : {false, true}) {
        // A new world for each mode, so the grant of the first pass cannot open anything in the
        // second.
        Panels w;
        w.Manager([](AdsManager& a) { a.admobRewardedVideoID = "R"; });
        w.Show();
        w.LoadRewardedAd();
        LevelPanel& asking = parking ? static_cast<LevelPanel&>(w.park) : w.drive;
        LevelPanel& other = parking ? static_cast<LevelPanel&>(w.drive) : w.park;
        int& reward = parking ? Level1::levelNoForReward : Level::levelNoForReward;
        // A starting value that no case asks for. Offline it must still be 1, which shows that the
        // request was refused before the level number was stored.
        reward = 1;
        // Switched after the ad has loaded, so the offline case is stopped by the reachability
        // check and not by the lack of an ad.
        w.engine.device().internetReachable = GetParam().online;
        asking.showRewardedAd(GetParam().number);
        w.Frames(1);
        EXPECT_EQ(reward, GetParam().online ? GetParam().number : 1);
        EXPECT_EQ(w.sim.OnScreen().has_value(), GetParam().online);
        // The result is ignored on purpose, because in the offline case there is no ad on screen
        // to watch.
        w.sim.WatchToEnd();
        w.Frames(1);
        EXPECT_EQ(Panels::Open(asking), GetParam().open) << (parking ? "parking" : "driving");
        EXPECT_TRUE(Panels::Open(other).empty());
        if (GetParam().online) {
            const std::string key =
                parking ? keys::ParkingLevel(GetParam().number) : keys::LevelAd(GetParam().number);
            EXPECT_EQ(w.prefs.GetInt(key), 1) << "written even past the end of the list";
        }
    }
}

// With nine entries the last index is 8. Number 11 still shows the ad and gets its key written,
// but there is no button to open, so the list stays empty.
INSTANTIATE_TEST_SUITE_P(Cases, LevelAd,
                         ::testing::Values(AdCase{"Entry5", true, 5, {5}},
                                           AdCase{"Offline", false, 5, {}},
                                           AdCase{"PastTheEnd", true, 11, {}}),
                         kCaseName);

}  // namespace
}  // namespace ds::test
