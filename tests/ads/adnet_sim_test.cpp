// The simulated ad network, consent module and crash reporter.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "ads_fixture.h"

namespace ds::test {
namespace {

using adnet::AdKind;
using adnet::Fill;

// Drives the three simulated modules through their callbacks and checks what comes back, and when.
// Each test works on an AdsWorld of its own, so settings and trace events do not carry over. The
// usual order is to set a behaviour, make the call, run frames and then read what the callbacks
// stored, because answers arrive from the frame loop and not inside the call. RewardedRun does the
// loading part for the tests that start from a ready ad.
struct LoadResult {
    // Tells a load that was answered without an ad from one that has had no answer yet.
    bool answered = false;
    bool filled = false;
    // Stays 0 when the answer carries no error, which is what a filled case expects.
    int code = 0;
};

struct FillCase {
    Fill fill;
    bool filled;
    int code;
};

class SimFill : public ::testing::TestWithParam<FillCase> {};

TEST_P(SimFill, LoadAnswersAfterItsLatencyInThePlatformPhase) {
    AdsWorld w;
    w.sim.behaviour(AdKind::Interstitial).fill = GetParam().fill;
    // Pinned here because the two times checked below, 0.45 and 0.5 after the request, are
    // measured against it.
    w.sim.behaviour(AdKind::Interstitial).latency = 0.5;
    LoadResult r;
    w.Frames(1);
    const double asked = w.engine.time();
    w.sim.LoadInterstitial("unit", {}, [&](auto ad, auto error) {
        r = {true, ad != nullptr, error ? error->code : 0};
        // Exactly one of ad and error must be present: with both or with neither, the two sides
        // are equal and the check fails.
        EXPECT_NE(ad == nullptr, !error.has_value());
    });
    EXPECT_FALSE(r.answered) << "never inside the call";
    // Just short of the latency, so an answer that comes too early is caught as well as one that
    // is missing.
    w.RunUntil(asked + 0.45);
    EXPECT_FALSE(r.answered);
    w.RunUntil(asked + 0.5);
    EXPECT_TRUE(r.answered);
    EXPECT_EQ(r.filled, GetParam().filled);
    EXPECT_EQ(r.code, GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(Behaviours, SimFill,
                         ::testing::Values(FillCase{Fill::Always, true, 0},
                                           FillCase{Fill::Never, false, 3},
                                           FillCase{Fill::Fail, false, 2}),
                         [](const auto& info) {
                             // Test names must be unique and made of letters, digits or
                             // underscores. The default covers Random, which is not among the
                             // values because its outcome has no single expected result.
                             switch (info.param.fill) {
                                 case Fill::Always:
                                     return std::string("always");
                                 case Fill::Never:
                                     return std::string("never");
                                 case Fill::Fail:
                                     return std::string("fail");
                                 default:
                                     return std::string("random");
                             }
                         });

TEST(Sim, OfflineLoadsAndConsentUpdatesFailWithANetworkError) {
    AdsWorld w;
    w.engine.device().internetReachable = false;
    LoadResult r;
    std::optional<adnet::FormError> consent;
    w.sim.LoadRewarded("u", {}, [&](auto ad, auto error) {
        r = {true, ad != nullptr, error ? error->code : 0};
    });
    w.consent.Update({}, [&](auto e) { consent = e; });
    w.Frames(40);
    EXPECT_TRUE(r.answered);
    EXPECT_FALSE(r.filled);
    EXPECT_EQ(r.code, 2);
    // Ends the test if no error arrived, because the next line dereferences the optional.
    ASSERT_TRUE(consent);
    EXPECT_EQ(consent->code, 2);
}

TEST(Sim, RandomFillsRepeatForTheSameSeed) {
    auto run = [](std::uint64_t seed) {
        // A fresh world for each run leaves the seed as the only difference between two runs.
        AdsWorld w;
        w.sim.Reseed(seed);
        w.sim.behaviour(AdKind::Rewarded) = {Fill::Random, 0.1, 0.5};
        std::string fills;
        // Each answer appends one character, so the string records the outcomes in the order they
        // arrive and its length shows whether all 40 loads answered.
        for (int i = 0; i < 40; ++i)
            w.sim.LoadRewarded("u", {}, [&](auto ad, auto) { fills += ad ? '1' : '0'; });
        w.Frames(10);
        return fills;
    };
    const std::string a = run(7);
    EXPECT_EQ(a.size(), 40u);
    EXPECT_EQ(a, run(7));
    EXPECT_NE(a, run(8));
    // Both outcomes must occur, or a network that gave the same answer every time would pass the
    // repeat check.
    EXPECT_NE(a.find('0'), std::string::npos);
    EXPECT_NE(a.find('1'), std::string::npos);
}

TEST(Sim, UnitFillOverridesTheKind) {
    AdsWorld w;
    // Only "dry" gets an entry. "wet" falls back to the fill of its kind, so the two loads end as
    // one filled and one failed.
    w.sim.def().unitFill["dry"] = Fill::Never;
    int filled = 0, failed = 0;
    for (const char* unit : {"dry", "wet"})
        w.sim.LoadInterstitial(unit, {}, [&](auto ad, auto) { ++(ad ? filled : failed); });
    w.Frames(40);
    EXPECT_EQ(filled, 1);
    EXPECT_EQ(failed, 1);
}

// A loaded rewarded ad, and what reached the game from it.
struct RewardedRun {
    // Declared first, so the world is built before the ad and destroyed after it.
    AdsWorld w;
    std::shared_ptr<adnet::RewardedAd> ad;
    std::vector<std::string> seen;
    // Runs the load to its end and then hooks the events; the ad is dereferenced at once, so the
    // load has to fill. The callbacks keep this pointer, so the object must stay where it was
    // built.
    RewardedRun() {
        w.sim.LoadRewarded("r", {}, [this](auto a, auto) { ad = a; });
        w.Frames(40);
        ad->OnAdImpressionRecorded = [this] { seen.push_back("impression"); };
        ad->OnAdFullScreenContentClosed = [this] { seen.push_back("closed"); };
        ad->OnAdFullScreenContentFailed = [this](const adnet::AdError&) {
            seen.push_back("failed");
        };
    }
    void Show() {
        // The reward goes into the same list as the other events, so a test can check that it
        // comes before the close.
        ad->Show([this](const adnet::Reward&) { seen.push_back("reward"); });
    }
};

TEST(Sim, FullScreenAdStaysUpUntilClosedAndPaysOnlyWhenWatched) {
    RewardedRun run;
    ASSERT_TRUE(run.ad->CanShowAd());
    run.Show();
    EXPECT_TRUE(run.seen.empty());
    // Far longer than any wait in the other tests: with no automatic close set, time alone neither
    // closes the ad nor pays the reward.
    run.w.Frames(600);
    EXPECT_EQ(run.seen, (std::vector<std::string>{"impression"}));
    ASSERT_TRUE(run.w.sim.OnScreen());
    EXPECT_FALSE(run.ad->CanShowAd()) << "shown once";
    EXPECT_TRUE(run.w.sim.WatchToEnd());
    EXPECT_FALSE(run.w.sim.WatchToEnd()) << "pays once";
    EXPECT_TRUE(run.w.sim.CloseAd());
    EXPECT_FALSE(run.w.sim.OnScreen());
    // The reward and close events are read only after a further frame has run.
    run.w.Frames(1);
    EXPECT_EQ(run.seen, (std::vector<std::string>{"impression", "reward", "closed"}));
}

TEST(Sim, EarlyCloseGrantsNothing) {
    RewardedRun run;
    run.Show();
    run.w.Frames(2);
    EXPECT_TRUE(run.w.sim.CloseAd());
    run.w.Frames(2);
    EXPECT_EQ(run.seen, (std::vector<std::string>{"impression", "closed"}));
}

TEST(Sim, ShowCanBeMadeToFail) {
    RewardedRun run;
    // Set after the constructor has loaded the ad, so it is the show that fails and not the load.
    run.w.sim.behaviour(AdKind::Rewarded).showFails = true;
    run.Show();
    run.w.Frames(1);
    EXPECT_EQ(run.seen, (std::vector<std::string>{"failed"}));
    EXPECT_FALSE(run.w.sim.OnScreen());
}

TEST(Sim, AutoCloseWatchesThenCloses) {
    RewardedRun run;
    run.w.sim.def().autoCloseAfter = 1.0;
    run.Show();
    // At about 60 frames a second, 59 frames are 0.98 seconds, just under the limit of 1. The 3
    // frames after them bring the total to 62, or 1.03 seconds, which is past it.
    run.w.Frames(59);
    EXPECT_TRUE(run.w.sim.OnScreen());
    run.w.Frames(3);
    EXPECT_EQ(run.seen, (std::vector<std::string>{"impression", "reward", "closed"}));
}

TEST(Sim, ExpiredAdCannotBeShown) {
    RewardedRun run;
    // Applies to an ad that is already loaded. Part of its life may be used up by now, so waiting
    // 2 more seconds passes the limit in any case.
    run.w.sim.behaviour(AdKind::Rewarded).expiresAfter = 2;
    EXPECT_TRUE(run.ad->CanShowAd());
    run.w.RunUntil(run.w.engine.time() + 2);
    EXPECT_FALSE(run.ad->CanShowAd());
}

TEST(Sim, BannerShowsItselfOnceLoadedUntilHiddenOrDestroyed) {
    AdsWorld w;
    auto b = w.sim.CreateBanner("b", adnet::AdSize::CurrentOrientationAnchoredAdaptive(500),
                                adnet::AdPosition::TopLeft);
    EXPECT_EQ(b->size().height, 78);
    int loaded = 0;
    b->OnBannerAdLoaded = [&] { ++loaded; };
    b->LoadAd({});
    EXPECT_TRUE(w.sim.VisibleBanners().empty());
    w.Frames(31);
    EXPECT_EQ(loaded, 1);
    ASSERT_EQ(w.sim.VisibleBanners().size(), 1u);
    // Loading alone made the banner visible, without a call to Show; from here on Hide, Show and
    // Destroy decide.
    b->Hide();
    EXPECT_TRUE(w.sim.VisibleBanners().empty());
    b->Show();
    EXPECT_EQ(w.sim.VisibleBanners().size(), 1u);
    b->Destroy();
    EXPECT_TRUE(w.sim.VisibleBanners().empty());
}

TEST(Sim, EveryCallAndAnswerIsOnTheTrace) {
    AdsWorld w;
    w.sim.Initialize({});
    // No callback is given, yet the answer must still appear on the trace.
    w.sim.LoadAppOpen("o", w.sim.CreateRequest(), {});
    w.Frames(40);
    EXPECT_EQ(w.Calls("Initialize").size(), 1u);
    EXPECT_EQ(w.Calls("CreateRequest").size(), 1u);
    EXPECT_EQ(w.Units("Load", "app_open"), (std::vector<std::string>{"o"}));
    EXPECT_EQ(w.Answers("initialized").size(), 1u);
    EXPECT_EQ(w.Answers("loaded", "app_open").size(), 1u);
    EXPECT_TRUE(w.sim.initialized());
}

// ---- consent module --------------------------------------------------------------------------

TEST(SimConsent, AnswersWithTheConfiguredErrors) {
    AdsWorld w;
    // Only the update is given an error. The form step still answers without one, and ads may be
    // requested even though the update failed.
    w.consent.def().updateError = adnet::FormError{7, "offline"};
    std::optional<adnet::FormError> update, form;
    bool updated = false, formed = false;
    // A separate flag is needed because an answer without an error leaves the optional as empty as
    // no answer does.
    w.consent.Update({}, [&](auto e) { updated = true, update = e; });
    w.consent.LoadAndShowConsentFormIfRequired([&](auto e) { formed = true, form = e; });
    EXPECT_FALSE(updated || formed);
    w.Frames(10);
    ASSERT_TRUE(updated && formed);
    ASSERT_TRUE(update);
    EXPECT_EQ(update->message, "offline");
    EXPECT_FALSE(form);
    EXPECT_TRUE(w.consent.CanRequestAds());
}

// ---- crash reporter --------------------------------------------------------------------------

TEST(SimCrash, DependencyCheckAnswersWithItsStatus) {
    AdsWorld w;
    w.crash.def().status = adnet::DependencyStatus::UnavailableUpdating;
    std::optional<adnet::DependencyStatus> got;
    w.crash.CheckAndFixDependenciesAsync([&](auto s) { got = s; });
    EXPECT_FALSE(got);
    w.Frames(10);
    // An empty optional never equals a value, so this also fails if no answer came.
    EXPECT_EQ(got, adnet::DependencyStatus::UnavailableUpdating);
}

TEST(SimCrashDeathTest, UncaughtExceptionWritesACrashReportIntoTheDataDirectory) {
    const std::filesystem::path dir =
        std::filesystem::path(::testing::TempDir()) / "ads-crash-report";
    // Removes what an earlier run left, so the report read below can only come from this one.
    std::filesystem::remove_all(dir);
    // The block runs in a child process, so the report file and the error output are all the
    // parent can check. The throw is on its own thread because an exception leaving the block
    // itself would be caught by the test framework instead of ending the process.
    EXPECT_DEATH(
        {
            AdsWorld w;
            w.crash.def().dataDir = dir;
            w.crash.SetReportUncaughtExceptionsAsFatal(true);
            std::thread([] { throw std::runtime_error("boom"); }).join();
        },
        "fatal: uncaught exception: boom");
    std::ifstream in(dir / "crash-1.txt");
    ASSERT_TRUE(in) << "no crash report in " << dir;
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("what: boom"), std::string::npos) << text.str();
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace ds::test
