// Rewarded ads: the reward routing to the screens, no grant without a watched ad.
#include "../support/fresh_launch.h"
#include "ads/rewards.h"
#include "ads_fixture.h"
#include "core/keys.h"
#include "core/prefs.h"
#include "core/statics.h"

namespace ds::test {
namespace {

using adnet::AdKind;
using adnet::Fill;
using Variant = void (AdsManager::*)();

// All four reward-receiving screens, as test doubles set as their classes' instance.
struct Screens {
    // The doubles write here through g_grants, in the order the grants arrive, so a test can
    // compare the whole list and catch a wrong screen as well as a second grant.
    std::vector<std::string> grants;
    std::vector<GameObject*> objects;
    // Publishes the address of this object's own list, so a Screens must stay where it was built,
    // and a second one alive at the same time would take over the recording.
    explicit Screens(Engine& e) {
        g_grants = &grants;
        // The order is relied on by index: 0 is Level, 1 Level1, 2 Mainmanu and 3 Garage. Tests
        // that destroy one screen pick it by these numbers.
        objects = {&e.CreateObject("Level"), &e.CreateObject("Level1"), &e.CreateObject("Mainmanu"),
                   &e.CreateObject("Garage")};
        objects[0]->AddComponent<LevelDouble>();
        objects[1]->AddComponent<Level1Double>();
        objects[2]->AddComponent<MainmanuDouble>();
        objects[3]->AddComponent<GarageDouble>();
    }
    ~Screens() { g_grants = nullptr; }
};

// Members are built in declared order after the AdsWorld base, so the trace is already subscribed
// when the manager wakes. They are destroyed in reverse, so g_grants is cleared before the base
// takes the engine down.
struct RewardWorld : AdsWorld {
    FreshLaunch fresh;
    AdsManager& m = Manager([](AdsManager& a) { a.admobRewardedVideoID = "R"; });
    Screens screens{engine};
    RewardWorld() { Frames(1); }  // the screens start and set their instance
    // Leaves one rewarded ad held and one "Load" call in the trace, which is why later counts
    // start from 1. A failed ASSERT here returns only from this helper; the calling test carries
    // on.
    void LoadRewarded() {
        m.CallOperation("LoadVideoAD");
        Frames(40);
        ASSERT_TRUE(m.CheckIfAdmobRewardedVideoIsReady());
    }
};

struct RouteCase {
    const char* name;
    Variant variant;
    std::vector<std::string> grants;
};

class Routing : public ::testing::TestWithParam<RouteCase> {};

// Walks one ad through show, reward and close, checking the grants at each stage: none while the
// ad is up, the expected list after the watch, and the same list after the close.
TEST_P(Routing, WatchedToTheEndGrantsOnTheScreenThatAsked) {
    RewardWorld w;
    w.LoadRewarded();
    (w.m.*GetParam().variant)();
    w.Frames(1);
    ASSERT_TRUE(w.sim.OnScreen());
    EXPECT_TRUE(w.m.isAdAlreadyShowing);
    EXPECT_TRUE(w.screens.grants.empty()) << "nothing before the end";
    w.sim.WatchToEnd();
    w.Frames(1);
    EXPECT_EQ(w.screens.grants, GetParam().grants);
    // Skip expects no grant, so its line must be logged exactly once; a variant that grants must
    // not log it at all.
    EXPECT_EQ(w.LogCount("//todo//"), GetParam().grants.empty() ? 1 : 0);
    w.sim.CloseAd();
    w.Frames(1);
    EXPECT_FALSE(w.m.isAdAlreadyShowing);
    // One load comes from LoadRewarded and the second from closing the ad.
    EXPECT_EQ(w.Calls("Load", "rewarded").size(), 2u) << "a close reloads";
    EXPECT_EQ(w.screens.grants, GetParam().grants) << "one grant per reward";
}

INSTANTIATE_TEST_SUITE_P(
    Variants, Routing,
    ::testing::Values(
        RouteCase{"level", &AdsManager::ShowAdmobRewardedVideoAd, {"Level"}},
        RouteCase{"parking_level", &AdsManager::FOR_LEVELS_VIDEOADD1, {"Level1"}},
        RouteCase{"mode", &AdsManager::For_videomodeadpanel, {"Mainmanu"}},
        RouteCase{"vehicle", &AdsManager::ShowAdmobRewardedVideoAd_Garage, {"Garage"}},
        RouteCase{"skip", &AdsManager::ShowAdmobRewardedVideoAd_SKIP, {}},
        RouteCase{"either_kind", &AdsManager::ShowAdmobRewardVideoRewardInter, {"Level"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The variants that show only a rewarded video. ShowAdmobRewardVideoRewardInter can also depend on
// the rewarded interstitial, so it is left to the Routing case and to tests of its own.
const Variant kVariants[] = {&AdsManager::ShowAdmobRewardedVideoAd,
                             &AdsManager::FOR_LEVELS_VIDEOADD1, &AdsManager::For_videomodeadpanel,
                             &AdsManager::ShowAdmobRewardedVideoAd_Garage,
                             &AdsManager::ShowAdmobRewardedVideoAd_SKIP};

TEST(Rewarded, EarlyCloseGrantsNothingAndStillReloads) {
    for (Variant v : kVariants) {
        // A new world for each variant, so the load count, the log and the grants start from
        // nothing every time.
        RewardWorld w;
        w.LoadRewarded();
        (w.m.*v)();
        w.Frames(10);
        w.sim.CloseAd();
        w.Frames(2);
        EXPECT_TRUE(w.screens.grants.empty());
        EXPECT_EQ(w.LogCount("//todo//"), 0);
        EXPECT_EQ(w.Calls("Load", "rewarded").size(), 2u);
    }
}

TEST(Rewarded, NothingReadyStartsALoadAndDropsTheRequest) {
    for (Variant v : kVariants) {
        RewardWorld w;
        (w.m.*v)();
        // Checked before any frame runs, so the load has to be issued inside the show call itself.
        EXPECT_EQ(w.Units("Load", "rewarded"), std::vector<std::string>{"R"});
        w.Frames(60);
        EXPECT_FALSE(w.sim.OnScreen()) << "the completed load does not show by itself";
        EXPECT_TRUE(w.screens.grants.empty());
        (w.m.*v)();  // asking again now shows it
        w.Frames(1);
        EXPECT_TRUE(w.sim.OnScreen());
    }
}

TEST(Rewarded, RewardAfterTheAskingScreenWasUnloadedStillUnlocksTheVehicle) {
    RewardWorld w;
    w.LoadRewarded();
    // The choice sits in a static, so it outlives the garage object: index 2 set here is what
    // makes keys::Car(2) read 1 at the end.
    Garage::CarIndex = 2;
    w.m.ShowAdmobRewardedVideoAd_Garage();
    w.Frames(1);
    w.engine.Destroy(w.screens.objects[3]);  // the garage scene goes while the ad is up
    // The frame lets the destruction finish; the ASSERT below confirms that the instance is gone
    // before the reward arrives.
    w.Frames(1);
    ASSERT_EQ(Garage::instance, nullptr);
    w.sim.WatchToEnd();
    w.Frames(1);
    EXPECT_TRUE(w.screens.grants.empty()) << "no screen to refresh";
    EXPECT_EQ(w.engine.prefs().GetInt(keys::Car(2), 0), 1);
    EXPECT_TRUE(w.log.Contains("Garage is no longer loaded; its unlock is saved without it"));
}

// The screens set their routes when they start; a route reaches its screen while the screen is
// loaded, and once it has gone the route saves the unlock by itself from the shared statics.
TEST(Rewarded, EachScreenRouteGrantsWhileLoadedAndSavesTheUnlockOnceGone) {
    // Each case pairs a route with the static that picks what is unlocked and the key expected for
    // number 3. For Garage, CarIndex = 3 must end as keys::Car(3) = 1.
    const struct {
        RewardRoute route;
        std::string screen;
        std::size_t object;
        int* rewardNo;  // the static the saved effect reads
        std::string key;
    } cases[] = {
        {RewardRoute::Level, "Level", 0, &Level::levelNoForReward, keys::LevelAd(3)},
        {RewardRoute::Level1, "Level1", 1, &Level1::levelNoForReward, keys::ParkingLevel(3)},
        {RewardRoute::Mainmanu, "Mainmanu", 2, &Mainmanu::mode_no, keys::Mode(3)},
        {RewardRoute::Garage, "Garage", 3, &Garage::CarIndex, keys::Car(3)}};
    for (const auto& c : cases) {
        RewardWorld w;
        EXPECT_EQ(RewardRouteName(c.route), c.screen);
        EXPECT_EQ(GrantReward(w.engine, c.route), RewardOutcome::OnScreen);
        EXPECT_EQ(w.screens.grants, std::vector<std::string>{c.screen});
        w.engine.Destroy(w.screens.objects[c.object]);
        w.Frames(1);
        *c.rewardNo = 3;
        EXPECT_EQ(GrantReward(w.engine, c.route), RewardOutcome::Saved);
        // The list still holds only the entry from the first grant, so the second went to the
        // prefs without calling a screen.
        EXPECT_EQ(w.screens.grants, std::vector<std::string>{c.screen}) << "no screen call";
        EXPECT_EQ(w.engine.prefs().GetInt(c.key, 0), 1) << c.key;
        EXPECT_EQ(w.LogCount("rewarded ad: " + c.screen +
                             " is no longer loaded; its unlock is saved without it"),
                  1);
    }
}

// The routes belong to the engine whose screens set them: a second game in the process has
// none until its own screens start.
TEST(Rewarded, ARouteReachesOnlyTheScreensOfItsOwnEngine) {
    RewardWorld w;
    Engine other;
    // Dropped even though the first world's Garage double is loaded in the same process: the route
    // is looked up through the engine passed in.
    EXPECT_EQ(GrantReward(other, RewardRoute::Garage), RewardOutcome::Dropped);
    EXPECT_TRUE(w.screens.grants.empty());
    EXPECT_EQ(GrantReward(w.engine, RewardRoute::Garage), RewardOutcome::OnScreen);
    EXPECT_EQ(w.screens.grants, std::vector<std::string>{"Garage"});
}

TEST(Rewarded, HeldButNotReadyReloadsOnTheQuery) {
    RewardWorld w;
    w.sim.behaviour(AdKind::Rewarded).expiresAfter = 1;
    // With no ad held the query only answers false. The reload tested below needs an ad that was
    // held and has since expired, giving 1 + 1 = 2 loads.
    EXPECT_FALSE(w.m.CheckIfAdmobRewardedVideoIsReady()) << "nothing held: no load";
    EXPECT_TRUE(w.Calls("Load", "rewarded").empty());
    w.LoadRewarded();
    w.RunUntil(w.engine.time() + 1);
    EXPECT_FALSE(w.m.CheckIfAdmobRewardedVideoIsReady());
    EXPECT_EQ(w.Calls("Load", "rewarded").size(), 2u);
    EXPECT_EQ(w.m.videoAD, nullptr);
}

// The second request comes 6 frames after the first, before an answer, so both start a load. Two
// "loaded" events follow, and the manager must hold the ad of the later one, loaded[1].
TEST(Rewarded, TwoRequestsOutstandingKeepTheLastAnswer) {
    RewardWorld w;
    w.m.ShowAdmobRewardedVideoAd();
    w.Frames(6);
    w.m.ShowAdmobRewardedVideoAd();
    w.Frames(60);
    const auto loaded = w.Answers("loaded", "rewarded");
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(std::int64_t(w.m.videoAD->id()), loaded[1].e.Int("ad"));
}

// Asked for before the boot preload 5 s after initialisation: nothing shows, a load starts at
// once, and the preload then discards what that load brought and asks again.
TEST(Rewarded, AskedBeforeTheBootPreloadLoadsAtOnceAndThePreloadReplacesIt) {
    RewardWorld w;
    w.engine.SetBuildList({{"Boot", {}, {}}, {"Next", {}, {}}});
    ASSERT_TRUE(w.engine.LoadSceneNow("Boot"));
    w.m.InitializeAdmob();
    w.RunUntil(1);
    ASSERT_EQ(w.Answers("initialized").size(), 1u);
    const double init = w.Answers("initialized")[0].time;
    const double asked = w.engine.time();
    w.m.ShowAdmobRewardedVideoAd();
    w.Frames(60);
    EXPECT_FALSE(w.sim.OnScreen());
    ASSERT_NE(w.m.videoAD, nullptr);
    const auto early = w.m.videoAD->id();
    // Runs one second past the preload due at init + 5, leaving time for its load to be answered.
    w.RunUntil(init + 6);
    const auto loads = w.Calls("Load", "rewarded");
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_NEAR(loads[0].time, asked, 1e-9);
    // The tolerance is 1.5 / 60 = 0.025 s, so the preload may come between 4.975 and 5.025 s after
    // initialisation.
    EXPECT_NEAR(loads[1].time - init, 5, 1.5 / 60);
    const auto destroyed = w.Calls("Destroy", "rewarded");
    ASSERT_EQ(destroyed.size(), 1u);
    EXPECT_EQ(destroyed[0].e.Int("ad"), std::int64_t(early));
    ASSERT_NE(w.m.videoAD, nullptr);
    EXPECT_NE(w.m.videoAD->id(), early);
    EXPECT_TRUE(w.screens.grants.empty());
}

// With the gate closed, ads that are ready are neither shown nor reported ready, and nothing
// reaches the network.
TEST(Rewarded, ClosedGateShowsNothingAndAnswersFalseEvenWithAdsReady) {
    RewardWorld w;
    w.m.admobRewardedInterstitialID = "RI";
    w.LoadRewarded();
    w.m.CallOperation("loadAdmobRewardedInterstitial");
    w.Frames(40);
    ASSERT_TRUE(w.m.checkIfAdmobRewardedInterstitialIsLoaded());
    w.m.StopShowingAdsOnLowEndDevices = true;
    w.m.deviceRam = 2047;
    // Both ads were loaded with the gate open, so those events are cleared; whatever is in the
    // trace afterwards was caused behind the closed gate.
    w.trace.clear();
    EXPECT_FALSE(w.m.CheckIfAdmobRewardedVideoIsReady());
    EXPECT_FALSE(w.m.checkIfAdmobRewardedInterstitialIsLoaded());
    EXPECT_FALSE(w.m.CheckIfAdmobRewardVideoRewardInterIsLoaded());
    for (Variant v : kVariants) (w.m.*v)();
    w.m.ShowAdmobRewardedInterstitial();
    w.m.ShowAdmobRewardVideoRewardInter();
    w.m.CallOperation("LoadVideoAD");
    w.m.CallOperation("loadAdmobRewardedInterstitial");
    EXPECT_FALSE(w.m.IsInvoking("loadAdmobRewardedInterstitial"));
    // Gives delayed calls time to fire, so the empty trace also rules out work that was merely
    // postponed.
    w.Frames(120);
    EXPECT_TRUE(w.trace.empty());
    EXPECT_NE(w.m.videoAD, nullptr) << "the held ads are kept";
    EXPECT_NE(w.m.rewardedInterstitialAD, nullptr);
    EXPECT_TRUE(w.screens.grants.empty());
}

TEST(Rewarded, RewardedInterstitialIsLoadedAndKeptButNeverShown) {
    RewardWorld w;
    // Keeps the rewarded video from ever becoming ready, so the combined call can only find the
    // interstitial.
    w.sim.behaviour(AdKind::Rewarded).fill = Fill::Never;
    w.m.ShowAdmobRewardVideoRewardInter();  // neither ready
    EXPECT_EQ(w.Calls("Load", "rewarded").size(), 1u);
    EXPECT_TRUE(w.m.IsInvoking("loadAdmobRewardedInterstitial"));
    w.Frames(100);
    ASSERT_TRUE(w.m.checkIfAdmobRewardedInterstitialIsLoaded());
    EXPECT_TRUE(w.m.CheckIfAdmobRewardVideoRewardInterIsLoaded());
    // Counted just before the call and compared as a difference, so loads made during the 100
    // frames above do not matter.
    const auto loadsBefore = w.Calls("Load", "rewarded").size();
    w.m.ShowAdmobRewardVideoRewardInter();
    w.Frames(1);
    EXPECT_FALSE(w.sim.OnScreen());
    EXPECT_EQ(w.Calls("Load", "rewarded").size(), loadsBefore + 1) << "then reloads the video";
    EXPECT_TRUE(w.m.checkIfAdmobRewardedInterstitialIsLoaded());
}

}  // namespace
}  // namespace ds::test
