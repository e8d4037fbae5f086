// Interstitial slots: first ready slot in order, the load sweeps, "fff".
#include "ads_fixture.h"

namespace ds::test {
namespace {

using adnet::Fill;

// Unit "I" plus k belongs to slot k, so a unit name in the trace tells which slot made the call.
const std::vector<std::string> kIds = {"I0", "I1", "I2", "I3", "I4"};

// Loads every slot once (as the boot sweep does) and lets the loads answer.
AdsManager& LoadedManager(AdsWorld& w, std::vector<std::string> ids = kIds) {
    AdsManager& m = w.Manager([&](AdsManager& a) { a.admobInterstitialIds = ids; });
    // Runs each slot's load by name, at once and without the sweep's delays. A slot beyond the end
    // of the list loads nothing outside test mode: with two ids, the calls for slots 2 to 4 have
    // no effect.
    for (int k = 0; k < 5; ++k) m.CallOperation("loadAdMobInterstital" + std::to_string(k));
    w.Frames(40);
    return m;
}

struct FirstReadyCase {
    const char* name;
    std::vector<std::string> dry;  // units that never fill
    std::string shownUnit;         // "" when nothing is shown
};

class FirstReady : public ::testing::TestWithParam<FirstReadyCase> {};

TEST_P(FirstReady, ShowsTheFirstReadySlotInSlotOrder) {
    AdsWorld w;
    // The fill rule must be set before LoadedManager, since that is where the slots make their
    // loads.
    for (const auto& u : GetParam().dry) w.sim.def().unitFill[u] = Fill::Never;
    AdsManager& m = LoadedManager(w);
    w.trace.clear();
    m.showAdmobInterstitial();
    w.Frames(1);
    const auto screen = w.sim.OnScreen();
    // With I0, I2 and I3 dry, slots 1 and 4 are ready and slot 1 wins. When none is ready, nothing
    // is on screen and the miss is logged once as "fff".
    EXPECT_EQ(screen ? screen->unit : "", GetParam().shownUnit);
    EXPECT_EQ(w.LogCount("fff"), GetParam().shownUnit.empty() ? 1 : 0);
    // Shown or not, a sweep of five delayed loads follows.
    for (int k = 0; k < 5; ++k)
        EXPECT_TRUE(m.IsInvoking("loadAdMobInterstital" + std::to_string(k)));
}

INSTANTIATE_TEST_SUITE_P(
    Slots, FirstReady,
    ::testing::Values(FirstReadyCase{"all_ready", {}, "I0"},
                      FirstReadyCase{"only_slot_3", {"I0", "I1", "I2", "I4"}, "I3"},
                      FirstReadyCase{"slots_1_and_4", {"I0", "I2", "I3"}, "I1"},
                      FirstReadyCase{"none", {"I0", "I1", "I2", "I3", "I4"}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Interstitials, AfterAShowTheSweepDiscardsAndReloadsEachSlotInTurn) {
    AdsWorld w;
    AdsManager& m = LoadedManager(w);
    std::vector<std::uint64_t> before;
    // The ids are noted before the show, because the sweep replaces the ad in each slot and the
    // old ids could not be read afterwards.
    for (auto slot :
         {&AdsManager::interstitialAd0, &AdsManager::interstitialAd1, &AdsManager::interstitialAd2,
          &AdsManager::interstitialAd3, &AdsManager::interstitialAd4}) {
        ASSERT_NE(m.*slot, nullptr);
        before.push_back((m.*slot)->id());
    }
    const double shown = w.engine.time();
    w.trace.clear();
    m.showAdmobInterstitial();
    // The last of the five loads is due 2.5 seconds after the show, so 3 seconds cover the whole
    // sweep.
    w.RunUntil(shown + 3);
    const auto destroyed = w.Calls("Destroy", "interstitial");
    const auto loads = w.Calls("Load", "interstitial");
    ASSERT_EQ(destroyed.size(), 5u);
    ASSERT_EQ(loads.size(), 5u);
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(destroyed[k].e.Int("ad"), std::int64_t(before[k]));
        EXPECT_EQ(loads[k].Str("unit"), kIds[k]);
        // Slot 0 reloads after 0.5 s, slot 1 after 1 s, and so on to slot 4 after 2.5 s. Delayed
        // calls run on frame boundaries, hence the tolerance of one and a half frames.
        EXPECT_NEAR(loads[k].time - shown, 0.5 * double(k + 1), 1.5 / 60);
    }
    EXPECT_TRUE(w.sim.OnScreen()) << "the shown ad stays up until closed";
    // Discarded while up, it still reports its close.
    w.sim.CloseAd();
    w.Frames(1);
    EXPECT_FALSE(m.isAdAlreadyShowing);
    // Five loads come from the sweep and the sixth from the close, which reloads the slot of the
    // closed ad.
    EXPECT_EQ(w.Units("Load", "interstitial").size(), 6u);
}

TEST(Interstitials, CloseReloadsItsSlotAtOnce) {
    AdsWorld w;
    AdsManager& m = LoadedManager(w);
    m.showAdmobInterstitial();
    w.Frames(1);
    EXPECT_TRUE(m.isAdAlreadyShowing);
    w.trace.clear();
    w.sim.CloseAd();
    w.Frames(1);
    EXPECT_FALSE(m.isAdAlreadyShowing);
    // Only two frames have passed since the show, and the sweep's first load is due after 0.5 s.
    // The single load seen here can therefore only come from the close.
    EXPECT_EQ(w.Units("Load", "interstitial"), std::vector<std::string>{"I0"});
}

TEST(Interstitials, EachSweepAddsFiveLoadsAndAllOfThemRun) {
    AdsWorld w;
    AdsManager& m = w.Manager([](AdsManager& a) { a.admobInterstitialIds = kIds; });
    w.sim.def().unitFill = {{"I0", Fill::Never},
                            {"I1", Fill::Never},
                            {"I2", Fill::Never},
                            {"I3", Fill::Never},
                            {"I4", Fill::Never}};
    const double first = w.engine.time();
    m.showAdmobInterstitial();
    // 0.2 s is shorter than the first delay of 0.5 s, so the second request comes while the whole
    // first sweep is still pending. If a new sweep replaced the old one, there would be 5 loads
    // instead of 10.
    w.RunUntil(first + 0.2);
    const double second = w.engine.time();
    m.showAdmobInterstitial();
    EXPECT_EQ(w.LogCount("fff"), 2);
    w.RunUntil(second + 3);
    const auto loads = w.Calls("Load", "interstitial");
    ASSERT_EQ(loads.size(), 10u);
    for (int k = 0; k < 5; ++k) {
        std::vector<double> at;
        for (const auto& l : loads)
            if (l.Str("unit") == kIds[std::size_t(k)]) at.push_back(l.time);
        ASSERT_EQ(at.size(), 2u) << kIds[std::size_t(k)];
        // The times are in call order, so at[0] belongs to the first sweep and at[1] to the
        // second. Slot 0 loads about 0.5 s and 0.7 s after the first request.
        EXPECT_NEAR(at[0] - first, 0.5 * (k + 1), 1.5 / 60);
        EXPECT_NEAR(at[1] - second, 0.5 * (k + 1), 1.5 / 60);
    }
}

TEST(Interstitials, ShortOrEmptyIdListLeavesHigherSlotsEmptyOutsideTestMode) {
    struct Case {
        std::vector<std::string> ids;
        bool testMode;
        std::size_t loads;
    };
    for (const Case& c : {Case{{}, false, 0}, Case{{"I0", "I1"}, false, 2}, Case{{}, true, 5}}) {
        AdsWorld w;
        AdsManager& m = LoadedManager(w, c.ids);
        // Test mode is switched on after the first loads, so an empty list has filled no slot by
        // then. The sweep that follows does see the switch and loads the test unit in all five
        // slots.
        m.ShowTestAds = c.testMode;
        w.trace.clear();
        m.showAdmobInterstitial();
        w.RunUntil(w.engine.time() + 3);
        EXPECT_EQ(w.Calls("Load", "interstitial").size(), c.loads);
        // An empty list filled no slot before the request, so it misses.
        EXPECT_EQ(w.LogCount("fff"), c.ids.empty() ? 1 : 0);
        if (c.testMode) {
            for (const auto& u : w.Units("Load", "interstitial"))
                EXPECT_EQ(u, AdsManager::kTestInterstitialId);
        }
    }
}

TEST(Interstitials, ClosedGateDoesNothingAndLogsNothing) {
    AdsWorld w;
    AdsManager& m = LoadedManager(w);
    // Reloading slot 0 with a unit that never fills throws away the ad it held, which makes slot 1
    // the first ready slot.
    w.sim.def().unitFill["I0"] = Fill::Never;
    m.CallOperation("loadAdMobInterstital0");
    w.Frames(40);
    m.showAdmobInterstitial();  // shows slot 1 and leaves a sweep pending
    w.Frames(1);
    ASSERT_TRUE(w.sim.OnScreen());
    // The close is reported in a later frame. The gate is shut before that frame runs, so the
    // manager hears of the close with the gate already closed.
    w.sim.CloseAd();
    m.StopShowingAdsOnLowEndDevices = true;
    // One megabyte below the limit of 2048.
    m.deviceRam = 2047;
    w.trace.clear();
    m.showAdmobInterstitial();
    // 200 frames are about 3.3 s, longer than the 2.5 s a sweep takes, so each pending load has
    // come due.
    w.Frames(200);
    // The close event and the pending sweep's loads find the gate closed: no network call.
    EXPECT_EQ(w.Answers("closed").size(), 1u);
    EXPECT_TRUE(w.Calls("Load").empty());
    EXPECT_TRUE(w.Calls("Destroy").empty());
    EXPECT_TRUE(w.Calls("CanShowAd").empty());
    // A miss would log "fff". Its absence shows that the gate is tested before the slots are
    // searched.
    EXPECT_EQ(w.LogCount("fff"), 0);
    EXPECT_NE(m.interstitialAd2, nullptr) << "held ads stay held";
}

}  // namespace
}  // namespace ds::test
