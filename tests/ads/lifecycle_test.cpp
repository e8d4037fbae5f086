// The ad manager's waking, the boot sequence, the low-memory gate, identifiers and the
// app-open ad with the return from the background.
#include "ads/boot.h"
#include "ads_fixture.h"

namespace ds::test {
namespace {

using adnet::AdKind;
using adnet::Fill;

// ---- low-memory gate -------------------------------------------------------------------------

struct GateCase {
    // The memory the simulated device reports, the manager's low-end switch, and whether the gate
    // must then be closed.
    int memoryMB;
    bool lowEndSwitch;
    bool closed;
};

class Gate : public ::testing::TestWithParam<GateCase> {};

TEST_P(Gate, ClosesBelow2048MegabytesWhenSwitchedOn) {
    AdsWorld w;
    // The device is set up before the manager is made, because the manager works from its own copy
    // in deviceRam.
    w.engine.device().memoryMB = GetParam().memoryMB;
    AdsManager& m = w.Manager([&](AdsManager& a) {
        a.StopShowingAdsOnLowEndDevices = GetParam().lowEndSwitch;
        a.admobInterstitialIds = {"i"};
    });
    EXPECT_EQ(m.minRamSize, 2048);
    // The limit itself is open: 2047 closes the gate and 2048 does not. With the switch off even
    // 1024 leaves it open.
    EXPECT_EQ(m.LowMemoryGateClosed(), GetParam().closed);

    // A closed gate: no load, no show, no query says yes; an open one asks the network.
    m.showAdmobInterstitial();
    m.showAdMobBannerTop();
    m.ShowAdmobRewardedVideoAd();
    m.LoadAppOpenAd();
    // Long enough for the interstitial sweep, whose last load comes after 2.5 s.
    w.Frames(200);
    // A closed gate needs both lists empty; for an open one it is enough that either holds a call.
    EXPECT_EQ(w.Calls("Load").empty() && w.Calls("CreateBanner").empty(), GetParam().closed);
    // Through an open gate the interstitial request reaches its slots. None has been loaded yet,
    // so it logs one miss.
    EXPECT_EQ(w.LogCount("fff"), GetParam().closed ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Memory, Gate,
                         ::testing::Values(GateCase{2047, true, true}, GateCase{2048, true, false},
                                           GateCase{1024, false, false},
                                           GateCase{8192, true, false}),
                         [](const auto& info) {  // mb2047_switchOn
                             return "mb" + std::to_string(info.param.memoryMB) +
                                    (info.param.lowEndSwitch ? "_switchOn" : "_switchOff");
                         });

TEST(Gate, ClosedGateAtInitialisationLoadsTheNextSceneWithoutTheNetwork) {
    AdsWorld w;
    // The gate's way out is to load the next scene in build order, so the list needs one after
    // "Boot".
    w.engine.SetBuildList({{"Boot", {}, {}}, {"Next", {}, {}}});
    w.engine.LoadSceneNow("Boot");
    w.engine.device().memoryMB = 1000;
    AdsManager& m = w.Manager([](AdsManager& a) { a.StopShowingAdsOnLowEndDevices = true; });
    m.InitializeAdmob();
    w.Frames(1);
    EXPECT_EQ(w.engine.activeSceneName(), "Next");
    EXPECT_TRUE(w.Calls("Initialize").empty());
    // The preload of the rewarded ad is normally left pending by initialisation. Here it must not
    // even be scheduled.
    EXPECT_FALSE(m.IsInvoking("LoadVideoAD"));
    EXPECT_FALSE(m.CheckIfAdmobRewardedVideoIsReady());
    EXPECT_FALSE(m.CheckIfAdmobRewardVideoRewardInterIsLoaded());
}

// ---- identifiers -----------------------------------------------------------------------------

TEST(Identifiers, InitialisationFillsOnlyTheGaps) {
    // The given identifiers come first, then what the manager must hold after initialisation, in
    // the same order.
    struct Case {
        std::vector<std::string> banners, interstitials;
        std::string rewarded, rewardedInter, appOpen;
        std::vector<std::string> wantBanners, wantInterstitials;
        std::string wantRewarded, wantRewardedInter, wantAppOpen;
    };
    const std::string tb = AdsManager::kTestBannerId, ti = AdsManager::kTestInterstitialId;
    // Empty lists stay empty and are not grown. For banners only the first entry is filled: {"",
    // ""} becomes the test id and "". For interstitials each empty entry is filled, so {"", "I1",
    // ""} keeps I1 between two test ids. An empty app-open id gets the fallback id, not the test
    // one.
    const Case cases[] = {
        {{},
         {},
         "",
         "",
         "",
         {},
         {},
         AdsManager::kTestRewardedId,
         AdsManager::kTestRewardedInterstitialId,
         AdsManager::kFallbackAppOpenId},
        {{"", ""}, {"", "I1", ""}, "R", "RI", "O", {tb, ""}, {ti, "I1", ti}, "R", "RI", "O"},
        {{"B0", ""},
         {"I0"},
         "",
         "RI",
         "",
         {"B0", ""},
         {"I0"},
         AdsManager::kTestRewardedId,
         "RI",
         AdsManager::kFallbackAppOpenId},
    };
    for (const Case& c : cases) {
        AdsWorld w;
        AdsManager& m = w.Manager([&](AdsManager& a) {
            a.admobBannerIds = c.banners;
            a.admobInterstitialIds = c.interstitials;
            a.admobRewardedVideoID = c.rewarded;
            a.admobRewardedInterstitialID = c.rewardedInter;
            a.appOpenAdID = c.appOpen;
        });
        m.InitializeAdmob();
        EXPECT_EQ(m.admobBannerIds, c.wantBanners);
        EXPECT_EQ(m.admobInterstitialIds, c.wantInterstitials);
        EXPECT_EQ(m.admobRewardedVideoID, c.wantRewarded);
        EXPECT_EQ(m.admobRewardedInterstitialID, c.wantRewardedInter);
        EXPECT_EQ(m.appOpenAdID, c.wantAppOpen);
    }
}

TEST(Identifiers, EachLoadUsesItsUnitOrTheTestUnitInTestMode) {
    // The expected unit for each kind of load. The manager gets the same real ids in both cases,
    // so the second shows that test mode overrides ids that are set.
    struct Case {
        bool testMode;
        std::string appOpen, rewarded, rewardedInter, inter0;
    };
    const Case cases[] = {
        {false, "O", "R", "RI", "I0"},
        {true, AdsManager::kTestAppOpenId, AdsManager::kTestRewardedId,
         AdsManager::kTestRewardedInterstitialId, AdsManager::kTestInterstitialId},
    };
    for (const Case& c : cases) {
        AdsWorld w;
        AdsManager& m = w.Manager([&](AdsManager& a) {
            a.ShowTestAds = c.testMode;
            a.appOpenAdID = "O";
            a.admobRewardedVideoID = "R";
            a.admobRewardedInterstitialID = "RI";
            a.admobInterstitialIds = {"I0"};
        });
        // No frame runs between these calls and the checks, so each operation must reach the
        // network before it returns.
        m.LoadAppOpenAd();
        m.CallOperation("LoadVideoAD");
        m.CallOperation("loadAdmobRewardedInterstitial");
        m.CallOperation("loadAdMobInterstital0");
        EXPECT_EQ(w.Units("Load", "app_open"), std::vector<std::string>{c.appOpen});
        EXPECT_EQ(w.Units("Load", "rewarded"), std::vector<std::string>{c.rewarded});
        EXPECT_EQ(w.Units("Load", "rewarded_interstitial"),
                  std::vector<std::string>{c.rewardedInter});
        EXPECT_EQ(w.Units("Load", "interstitial"), std::vector<std::string>{c.inter0});
    }
}

TEST(Identifiers, EmptyAppOpenUnitUsesTheFallbackOutsideTestMode) {
    AdsWorld w;
    AdsManager& m = w.Manager([](AdsManager& a) { a.showAppOpenAd = true; });
    m.InitializeAdmob();
    // The app-open load follows the network's answer to initialisation, which takes some frames to
    // arrive.
    w.Frames(20);
    EXPECT_EQ(w.Units("Load", "app_open"),
              std::vector<std::string>{AdsManager::kFallbackAppOpenId});
}

// ---- boot sequence ---------------------------------------------------------------------------

// Boot scene: the manager and the consent step on their own objects.
struct BootWorld : AdsWorld {
    // Read when the boot scene is built, so a test must set it before it calls Boot().
    bool appOpen = false;
    BootWorld() {
        // The scene's builder runs on each load of "Boot", so loading it a second time makes a
        // second manager. It captures this world, which must outlive the engine's use of the list.
        engine.SetBuildList({{"Boot",
                              [this](Engine& e) {
                                  GameObject& o = e.CreateObject("AdsManager");
                                  // Kept inactive until its fields are set, so the manager wakes
                                  // with its ids and its switch in place.
                                  o.SetActive(false);
                                  auto& m = o.AddComponent<AdsManager>();
                                  m.admobInterstitialIds = {"I0", "I1", "I2", "I3", "I4"};
                                  m.showAppOpenAd = appOpen;
                                  o.SetActive(true);
                                  e.CreateObject("UmpManager").AddComponent<UmpManager>();
                              },
                              {}},
                             {"Next", {}, {}}});
    }
    // A failed ASSERT only returns from this function; the calling test goes on.
    void Boot() { ASSERT_TRUE(engine.LoadSceneNow("Boot")); }
};

TEST(Boot, ConsentThenInitialisationThenPreloadsThenNextScene) {
    BootWorld w;
    w.appOpen = true;
    w.Boot();
    // 0.24 s and 0.26 s lie on either side of the 0.25 s wait, so the request must fall between
    // them.
    w.RunUntil(0.24);
    EXPECT_TRUE(w.Calls("ConsentUpdate").empty()) << "the consent step waits 0.25 s";
    w.RunUntil(0.26);
    const auto update = w.Calls("ConsentUpdate");
    ASSERT_EQ(update.size(), 1u);
    const EventValue* underAge = update[0].e.Find("underAge");
    // Find gives null when the event has no such field, so this must stop the test before the
    // pointer is read.
    ASSERT_NE(underAge, nullptr);
    EXPECT_EQ(*underAge, EventValue(false));
    while (w.engine.activeSceneName() == "Boot" && w.engine.time() < 5) w.Frames(1);
    ASSERT_EQ(w.engine.activeSceneName(), "Next");
    // The moment the network reports itself ready. The preload delays below are measured from it,
    // not from the start of the scene.
    const double init = w.Answers("initialized").at(0).time;
    EXPECT_EQ(w.Calls("Initialize").size(), 1u);
    // The app-open ad is asked for at once; the rest follow on their delays, in the next scene.
    ASSERT_EQ(w.Calls("Load", "app_open").size(), 1u);
    // The tolerance is far below one frame: the load must carry the same engine time as the answer
    // to initialisation.
    EXPECT_NEAR(w.Calls("Load", "app_open")[0].time, init, 1e-9);
    // The boot scene is gone by now, so the manager must have outlived it for its delayed loads to
    // run.
    ASSERT_NE(AdsManager::instance, nullptr);
    // The last preload, the rewarded interstitial, is due after 6 s, so 7 s cover them all.
    w.RunUntil(init + 7);
    const auto inter = w.Calls("Load", "interstitial");
    ASSERT_EQ(inter.size(), 5u);
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(inter[k].Str("unit"), "I" + std::to_string(k));
        // The same spacing as the sweep after a show: 0.5 s for slot 0 up to 2.5 s for slot 4.
        EXPECT_NEAR(inter[k].time - init, 0.5 * double(k + 1), 1.5 / 60);
    }
    ASSERT_EQ(w.Calls("Load", "rewarded").size(), 1u);
    EXPECT_NEAR(w.Calls("Load", "rewarded")[0].time - init, 5, 1.5 / 60);
    ASSERT_EQ(w.Calls("Load", "rewarded_interstitial").size(), 1u);
    EXPECT_NEAR(w.Calls("Load", "rewarded_interstitial")[0].time - init, 6, 1.5 / 60);
    EXPECT_TRUE(w.Calls("CreateBanner").empty()) << "no banner at boot";
}

TEST(Boot, ConsentOutcomes) {
    struct Case {
        const char* name;
        std::optional<adnet::FormError> updateError, formError;
        bool canRequestAds;
        bool initialised;
        const char* logged;  // a fragment of a log line, or ""
    };
    // In both error cases ads are otherwise allowed, so the error alone must keep the network from
    // starting. In the last case there is no error and the refusal alone does it.
    const Case cases[] = {
        {"consent given", {}, {}, true, true, ""},
        {"update error", adnet::FormError{1, "no network"}, {}, true, false, "no network"},
        {"form error", {}, adnet::FormError{2, "form broke"}, true, false, "form broke"},
        {"ads not allowed", {}, {}, false, false, "going on without ads"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BootWorld w;
        w.consent.def().updateError = c.updateError;
        w.consent.def().formError = c.formError;
        w.consent.def().canRequestAds = c.canRequestAds;
        w.Boot();
        w.RunUntil(2);
        // Whatever the consent step brings, the game must reach its next scene.
        EXPECT_EQ(w.engine.activeSceneName(), "Next");
        EXPECT_EQ(!w.Calls("Initialize").empty(), c.initialised);
        // The rewarded load is due 5 s after initialisation, so at 2 s it is still pending if the
        // network was started.
        EXPECT_EQ(AdsManager::instance->IsInvoking("LoadVideoAD"), c.initialised);
        if (*c.logged) {
            EXPECT_TRUE(w.log.Contains(c.logged));
        }
        // An error in the update ends the step before the form. In the other three cases the form
        // is asked for once, even where ads are then refused.
        EXPECT_EQ(w.Calls("LoadAndShowConsentFormIfRequired").size(), c.updateError ? 0u : 1u);
    }
}

TEST(Boot, SecondBootSceneKeepsTheFirstManagerAndInitialisesItAgain) {
    BootWorld w;
    w.Boot();
    w.RunUntil(2);
    ASSERT_EQ(w.engine.activeSceneName(), "Next");
    AdsManager* first = AdsManager::instance.get();
    // Leaves a gap for the next initialisation to fill. The test id found here at the end proves
    // that the second run worked on the first manager.
    first->admobBannerIds = {""};

    // Unlike LoadSceneNow, this load takes effect during the next frame.
    w.engine.LoadScene("Boot");
    w.Frames(1);
    ASSERT_EQ(w.engine.activeSceneName(), "Boot");
    std::vector<AdsManager*> managers;
    for (GameObject* r : w.engine.roots())
        if (auto* m = r->GetComponent<AdsManager>()) managers.push_back(m);
    // The second manager still exists at this point. It has only been switched off, and it is gone
    // one frame later.
    ASSERT_EQ(managers.size(), 2u);
    AdsManager* second = managers[0] == first ? managers[1] : managers[0];
    // The static instance must still name the manager that came from the first boot scene.
    EXPECT_EQ(AdsManager::instance, first);
    EXPECT_FALSE(second->isActiveAndEnabled()) << "a second manager must hear nothing";

    w.Frames(1);
    int left = 0;
    for (GameObject* r : w.engine.roots()) left += r->GetComponent<AdsManager>() != nullptr;
    EXPECT_EQ(left, 1);
    w.RunUntil(w.engine.time() + 2);
    EXPECT_EQ(w.engine.activeSceneName(), "Next");
    // One initialisation for each pass through the boot scene, though only one manager is left.
    EXPECT_EQ(w.Calls("Initialize").size(), 2u);
    EXPECT_EQ(first->admobBannerIds, std::vector<std::string>{AdsManager::kTestBannerId});
    EXPECT_TRUE(first->IsInvoking("loadAdmobRewardedInterstitial"));
}

TEST(CrashReportInit, SwitchesFatalReportingOnOnlyWhenAvailable) {
    for (auto status :
         {adnet::DependencyStatus::Available, adnet::DependencyStatus::UnavailableMissing}) {
        // A new world for each status, so no call or log line from the first round counts in the
        // second.
        AdsWorld w;
        w.crash.def().status = status;
        w.engine.CreateObject("Crash").AddComponent<CrashReportInit>();
        w.Frames(20);
        const bool available = status == adnet::DependencyStatus::Available;
        EXPECT_EQ(w.crash.reportUncaughtExceptionsAsFatal(), available);
        // When the dependencies are missing, the reporter's default instance must not be touched
        // at all.
        EXPECT_EQ(w.Calls("DefaultInstance").size(), available ? 1u : 0u);
        EXPECT_EQ(w.log.Contains("Could not resolve all crash reporter dependencies: "
                                 "UnavailableMissing"),
                  !available);
        // Put back so that the switch is not left on when the round ends.
        w.crash.SetReportUncaughtExceptionsAsFatal(false);
    }
}

// ---- app-open ad -----------------------------------------------------------------------------

struct AppOpenWorld : AdsWorld {
    // Made after the AdsWorld base is complete, which Manager() needs. The app-open switch is on
    // and a unit is set, so tests can go straight to loading.
    AdsManager& m = Manager([](AdsManager& a) {
        a.showAppOpenAd = true;
        a.appOpenAdID = "O";
    });
    // The frame lets the pause be handled before the test goes on; Return() does the same for the
    // way back.
    void Background() {
        engine.SetApplicationPaused(true);
        Frames(1);
    }
    void Return() {
        engine.SetApplicationPaused(false);
        Frames(1);
    }
    // A held ad is either showing or ready. With none held, an outstanding answer counts as
    // loading. PendingAnswers() is not asked about one kind of ad, so the result has meaning only
    // while nothing else is waiting for an answer.
    std::string State() const {
        if (m.thisAppOpenAd) return m.isShowingAppOpenAd ? "showing" : "ready";
        return sim.PendingAnswers() > 0 ? "loading" : "none";
    }
};

TEST(AppOpen, StateMachine) {
    struct Step {
        const char* action;
        const char* state;
    };
    for (bool showFails : {false, true}) {
        AppOpenWorld w;
        w.sim.behaviour(AdKind::AppOpen).showFails = showFails;
        // A failed show drops the ad and does not load another, hence "none". A close does load
        // one, hence "loading". A reload gives up the ready ad at once, so when the last reload
        // fails nothing is left to fall back on.
        const std::vector<Step> steps =
            showFails ? std::vector<Step>{{"load", "loading"}, {"wait", "ready"}, {"show", "none"}}
                      : std::vector<Step>{{"load", "loading"}, {"wait", "ready"},
                                          {"show", "showing"}, {"close", "loading"},
                                          {"wait", "ready"},   {"reload", "loading"},
                                          {"wait", "ready"},   {"break-and-reload", "loading"},
                                          {"wait", "none"}};
        for (const Step& s : steps) {
            const std::string a = s.action;
            // The fill rule must change before the load below is made in the same step.
            if (a == "break-and-reload") w.sim.behaviour(AdKind::AppOpen).fill = Fill::Fail;
            if (a == "load" || a == "reload" || a == "break-and-reload") w.m.LoadAppOpenAd();
            if (a == "show") w.m.ShowAdmobAppOpenAd();
            if (a == "close") w.sim.CloseAd();
            // An action gets a single frame, too short for the load to be answered; "wait" gets
            // 40, which is enough.
            w.Frames(a == "wait" ? 40 : 1);
            EXPECT_EQ(w.State(), s.state) << "after " << a << (showFails ? " (show fails)" : "");
        }
        // Only the longer list contains a load that fails, so the line must be missing when it is
        // the show that fails.
        EXPECT_EQ(w.log.Contains("app open ad failed to load"), !showFails);
    }
}

TEST(AppOpen, ReturnWithNothingReadyLoadsAndShowsNothing) {
    AppOpenWorld w;
    w.Background();
    w.Return();
    // 20 frames are a third of a second, so the check made 0.15 s after a return has run.
    w.Frames(20);
    EXPECT_EQ(w.Calls("Load", "app_open").size(), 1u);
    EXPECT_TRUE(w.Calls("Show", "app_open").empty());
    // Time for the load started by the first return to be answered.
    w.RunUntil(2);
    w.Background();
    w.Return();
    w.Frames(20);
    EXPECT_EQ(w.Calls("Show", "app_open").size(), 1u) << "the next return shows it";
}

TEST(AppOpen, TwoReturnsWithinTheDelayMakeOneCheck) {
    AppOpenWorld w;
    w.m.LoadAppOpenAd();
    w.RunUntil(1);
    w.Background();
    w.Return();
    // Three frames are 0.05 s, so the first return's check is still pending when the second return
    // comes.
    w.Frames(3);
    w.Background();
    w.Return();
    const double second = w.engine.time();
    EXPECT_TRUE(w.m.IsInvoking("DelayInAppOpen"));
    w.RunUntil(second + 1);
    const auto shows = w.Calls("Show", "app_open");
    ASSERT_EQ(shows.size(), 1u);
    // Measured from the second return: a new return restarts the delay. This differs from the
    // interstitial sweeps, where pending calls add up.
    EXPECT_NEAR(shows[0].time, second + 0.15, 1.5 / 60);
}

TEST(AppOpen, ReturnWhileTimeStandsStillChecksAfterItRunsAgain) {
    AppOpenWorld w;
    w.m.LoadAppOpenAd();
    w.RunUntil(1);
    w.Background();
    // Time is stopped before the return, so the delayed check is scheduled while the clock stands
    // still.
    w.engine.SetTimeScale(0);
    w.Return();
    // The engine's time does not move at scale 0, so this value is still the right base once time
    // runs again.
    const double returned = w.engine.time();
    w.Frames(120);
    EXPECT_TRUE(w.Calls("Show", "app_open").empty());
    w.engine.SetTimeScale(1);
    w.RunUntil(returned + 1);
    const auto shows = w.Calls("Show", "app_open");
    ASSERT_EQ(shows.size(), 1u);
    // The 120 frames spent at scale 0 do not count towards the delay. The show comes 0.15 s of
    // running time after the return.
    EXPECT_NEAR(shows[0].time, returned + 0.15, 1.5 / 60);
}

TEST(AppOpen, NoAppOpenAdOverAFullScreenAdOrWithTheSwitchOff) {
    struct Case {
        const char* name;
        bool switchOn;
        const char* up;  // the full-screen ad on screen when the app returns, or ""
        bool shown;
    };
    for (const Case c :
         {Case{"nothing up", true, "", true}, Case{"interstitial", true, "inter", false},
          Case{"rewarded", true, "rewarded", false}, Case{"switch off", false, "", false}}) {
        SCOPED_TRACE(c.name);
        AppOpenWorld w;
        w.m.showAppOpenAd = c.switchOn;
        w.m.admobInterstitialIds = {"I0"};
        w.m.admobRewardedVideoID = "R";
        // All three kinds are loaded in each case. An app-open ad is therefore ready, and only the
        // ad on screen or the switch can hold it back.
        w.m.LoadAppOpenAd();
        w.m.CallOperation("loadAdMobInterstital0");
        w.m.CallOperation("LoadVideoAD");
        w.RunUntil(1);
        const std::string up = c.up;
        if (up == "inter") w.m.showAdmobInterstitial();
        if (up == "rewarded") w.m.ShowAdmobRewardedVideoAd_SKIP();
        w.Frames(1);
        // Checks the set-up: the full-screen ad must be up before the trip to the background, or
        // the case would prove nothing.
        ASSERT_EQ(w.m.isAdAlreadyShowing, !up.empty());
        w.Background();
        w.Return();
        w.Frames(20);
        EXPECT_EQ(w.Calls("Show", "app_open").size(), c.shown ? 1u : 0u);
    }
}

// With the switch off no app-open ad is asked for at boot and no return shows one, yet the
// public operations still load and show one when called.
TEST(AppOpen, SwitchOffLoadsNothingAtBootButTheOperationsStillWork) {
    BootWorld w;
    w.Boot();
    w.RunUntil(2);
    ASSERT_EQ(w.engine.activeSceneName(), "Next");
    AdsManager& m = *AdsManager::instance;
    // Initialisation is done by now, and with the switch on it would have asked for this ad at
    // once.
    EXPECT_TRUE(w.Calls("Load", "app_open").empty());
    w.engine.SetApplicationPaused(true);
    w.Frames(1);
    w.engine.SetApplicationPaused(false);
    // Covers the delay after a return, so a check that ignored the switch would have shown up as a
    // load.
    w.Frames(20);
    EXPECT_TRUE(w.Calls("Load", "app_open").empty());
    m.ShowAdmobAppOpenAd();  // nothing held: loads, shows nothing
    EXPECT_EQ(w.Calls("Load", "app_open").size(), 1u);
    EXPECT_TRUE(w.Calls("Show", "app_open").empty());
    // Lets the load from the call above be answered, so that the next call finds an ad to show.
    w.Frames(40);
    m.ShowAdmobAppOpenAd();
    w.Frames(1);
    EXPECT_EQ(w.Calls("Show", "app_open").size(), 1u);
    EXPECT_TRUE(m.isShowingAppOpenAd);
}

TEST(AppOpen, ClosingAFullScreenAdClearsTheTripToTheBackground) {
    AppOpenWorld w;
    w.m.admobInterstitialIds = {"I0"};
    w.m.CallOperation("loadAdMobInterstital0");
    w.RunUntil(1);
    w.m.showAdmobInterstitial();
    w.Frames(1);
    w.Background();  // the ad took the player out of the app
    w.sim.CloseAd();
    w.Frames(1);
    // No return was reported here, so it is the close that clears the flag. Left set, it would
    // make the trip caused by the ad look like the player's own.
    EXPECT_FALSE(w.m.wentToBackground);
    EXPECT_FALSE(w.m.isAdAlreadyShowing);
}

TEST(AppOpen, HidesAndRestoresExactlyTheBannersThatWereUp) {
    AppOpenWorld w;
    w.m.LoadAppOpenAd();
    w.m.showAdMobBannerTopLeft();
    w.m.showAdMobBannerTopRight();
    w.RunUntil(1);
    // Top right exists but is hidden, so just one of the two banners is up when the ad comes.
    w.m.hideAdmobTopRightBanner();
    const auto left = w.m.bannerViewTopLeft->id();
    w.trace.clear();
    w.m.ShowAdmobAppOpenAd();
    // Checked before any frame runs: the banner must be hidden within the show call. The banner
    // that was already hidden gets no second hide.
    ASSERT_EQ(w.Calls("HideBanner").size(), 1u);
    EXPECT_EQ(w.Calls("HideBanner")[0].e.Int("ad"), static_cast<std::int64_t>(left));
    EXPECT_TRUE(w.sim.VisibleBanners().empty());
    w.Frames(1);
    w.sim.CloseAd();
    w.Frames(1);
    // Only the top-left banner comes back. Restoring every banner that exists would also bring
    // back the one the game had hidden.
    ASSERT_EQ(w.Calls("ShowBanner").size(), 1u);
    EXPECT_EQ(w.Calls("ShowBanner")[0].e.Int("ad"), static_cast<std::int64_t>(left));
    EXPECT_TRUE(w.m.bannerViewTopLeftShowing);
    EXPECT_FALSE(w.m.bannerViewTopRightShowing);
    // The trace was cleared after the first load, so the one load counted here is the one made on
    // closing.
    EXPECT_EQ(w.Calls("Load", "app_open").size(), 1u) << "a close reloads";
}

}  // namespace
}  // namespace ds::test

namespace ds::test {
namespace {

// The services are found when their components wake, never first inside a completion.
TEST(Boot, InstallsTheSimulatedServicesItNeedsOnItsOwn) {
    // The plain World is used in place of AdsWorld, so the ad, consent and crash services have to
    // be put in by the components themselves.
    World w;
    w.engine.SetBuildList({{"Boot",
                            [](Engine& e) {
                                e.CreateObject("AdsManager").AddComponent<AdsManager>();
                                e.CreateObject("UmpManager").AddComponent<UmpManager>();
                                e.CreateObject("Crash").AddComponent<CrashReportInit>();
                            },
                            {}},
                           {"Next", {}, {}}});
    ASSERT_TRUE(w.engine.LoadSceneNow("Boot"));
    w.RunUntil(2);
    EXPECT_EQ(w.engine.activeSceneName(), "Next");
    ASSERT_NE(w.engine.GetSystem<adnet::SimAdNetwork>(), nullptr);
    // Reaching the next scene is not enough, since refused consent leads there too. This shows
    // that the network was really started.
    EXPECT_TRUE(w.engine.GetSystem<adnet::SimAdNetwork>()->initialized());
    // The crash component has switched fatal reporting on, so it is switched off again before the
    // test ends.
    w.engine.GetSystem<adnet::SimCrashReporter>()->SetReportUncaughtExceptionsAsFatal(false);
}

}  // namespace
}  // namespace ds::test
