// Banner slots: the identifier rotation, rebuilding, late load events and position hides.
#include "ads_fixture.h"

namespace ds::test {
namespace {

using adnet::AdKind;
using adnet::Fill;
using Show = void (AdsManager::*)();
// Drives the banner slots of an AdsManager through its show and hide operations. The results are
// compared in three places: the calls on the trace, the banners the simulated network has up, and
// the manager's Loaded and Showing flags. Slots are reached through member pointers, so one test
// body can run over a table of them. A show that builds a banner takes the next identifier from
// bannerInc, which the slots share, while a show that reuses one leaves it alone. Load answers
// come some frames later, so tests run frames before they read the flags.
const std::string kTest = AdsManager::kTestBannerId;

struct RotationCase {
    const char* name;
    // Becomes the manager's admobBannerIds before it wakes.
    std::vector<std::string> ids;
    bool testMode;
    std::vector<std::string> units;  // of the first four builds
    // Where the shared counter stands after the four builds. With three identifiers it goes 1, 2,
    // back to 0 and then 1.
    int bannerIncAfter;
};

class Rotation : public ::testing::TestWithParam<RotationCase> {};

TEST_P(Rotation, OneCounterServesEverySlot) {
    AdsWorld w;
    AdsManager& m = w.Manager([](AdsManager& a) {
        a.admobBannerIds = GetParam().ids;
        a.ShowTestAds = GetParam().testMode;
    });
    // Four different slots, each shown for the first time, so each call builds a banner. With a
    // counter per slot, all four would get the first identifier.
    for (Show s :
         {&AdsManager::showAdMobBannerTop, &AdsManager::showAdMobRectangleBannerTopLeft,
          &AdsManager::showAdmobAdpativeBannerBottom, &AdsManager::showAdmobSmartBannerTop})
        (m.*s)();
    EXPECT_EQ(w.Units("CreateBanner"), GetParam().units);
    EXPECT_EQ(m.bannerInc, GetParam().bannerIncAfter);
}

// In a_gap_c the second build gets the test identifier but still uses up its turn, so the third
// gets C and the fourth wraps round to A. An empty list and test mode leave the counter at 0.
INSTANTIATE_TEST_SUITE_P(
    Lists, Rotation,
    ::testing::Values(RotationCase{"abc", {"A", "B", "C"}, false, {"A", "B", "C", "A"}, 1},
                      RotationCase{"a_gap_c", {"A", "", "C"}, false, {"A", kTest, "C", "A"}, 1},
                      RotationCase{"empty", {}, false, {kTest, kTest, kTest, kTest}, 0},
                      RotationCase{
                          "test_mode", {"A", "B", "C"}, true, {kTest, kTest, kTest, kTest}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Every show operation builds its own slot's banner, with the slot's size kind and position.
TEST(Banners, EachShowOperationBuildsItsOwnSlot) {
    // The size text on the trace is the kind of size followed by width and height.
    const std::string std_ = "standard 320x50", rect = "standard 300x250", full = "adaptive 800x90",
                      w500 = "adaptive 500x78", smart = "smart 800x90";
    struct Case {
        const char* op;
        // The field that must hold the new banner after the operation has run.
        std::shared_ptr<adnet::BannerView> AdsManager::*view;
        std::string size;
        const char* position;
    };
    // One row for each of the 25 show operations. The width-500 group has no centre row because no
    // operation shows that slot.
    const Case cases[] = {
        {"showAdMobBannerTop", &AdsManager::bannerViewTop, std_, "top"},
        {"showAdMobBannerBottom", &AdsManager::bannerViewBottom, std_, "bottom"},
        {"showAdMobBannerTopLeft", &AdsManager::bannerViewTopLeft, std_, "top_left"},
        {"showAdMobBannerTopRight", &AdsManager::bannerViewTopRight, std_, "top_right"},
        {"showAdMobBannerBottomLeft", &AdsManager::bannerViewBottomLeft, std_, "bottom_left"},
        {"showAdMobBannerBottomRight", &AdsManager::bannerViewBottomRight, std_, "bottom_right"},
        {"showAdMobBannerCenter", &AdsManager::bannerViewCenter, std_, "center"},
        {"showAdMobRectangleBannerTop", &AdsManager::bannerViewRectangleTop, rect, "top"},
        {"showAdMobRectangleBannerBottom", &AdsManager::bannerViewRectangleBottom, rect, "bottom"},
        {"showAdMobRectangleBannerTopLeft", &AdsManager::bannerViewRectangleTopLeft, rect,
         "top_left"},
        {"showAdMobRectangleBannerTopRight", &AdsManager::bannerViewRectangleTopRight, rect,
         "top_right"},
        {"showAdMobRectangleBannerBottomLeft", &AdsManager::bannerViewRectangleBottomLeft, rect,
         "bottom_left"},
        {"showAdMobRectangleBannerBottomRight", &AdsManager::bannerViewRectangleBottomRight, rect,
         "bottom_right"},
        {"showAdMobRectangleBannerCenter", &AdsManager::bannerViewRectangleCenter, rect, "center"},
        {"showAdmobAdpativeBannerTop", &AdsManager::bannerViewFullAdaptiveTop, full, "top"},
        {"showAdmobAdpativeBannerBottom", &AdsManager::bannerViewFullAdaptiveBottom, full,
         "bottom"},
        {"showAdmobAdpativeBannerCenter", &AdsManager::bannerViewFullAdaptiveCentre, full,
         "center"},
        {"showAdmobAdpativeBannerTopCustomWidth", &AdsManager::bannerViewCustomWidthAdaptiveTop,
         w500, "top"},
        {"showAdmobAdpativeBannerTopLeftCustomWidth",
         &AdsManager::bannerViewCustomWidthAdaptiveTopLeft, w500, "top_left"},
        {"showAdmobAdpativeBannerTopRightCustomWidth",
         &AdsManager::bannerViewCustomWidthAdaptiveTopRight, w500, "top_right"},
        {"showAdmobAdpativeBannerBottomLeftCustomWidth",
         &AdsManager::bannerViewCustomWidthAdaptiveBottomLeft, w500, "bottom_left"},
        {"showAdmobAdpativeBannerBottomRightCustomWidth",
         &AdsManager::bannerViewCustomWidthAdaptiveBottomRight, w500, "bottom_right"},
        {"showAdmobAdpativeBannerBottomCustomWidth",
         &AdsManager::bannerViewCustomWidthAdaptiveBottom, w500, "bottom"},
        {"showAdmobSmartBannerTop", &AdsManager::bannerViewSmartTop, smart, "top"},
        {"showAdmobSmartBannerBottom", &AdsManager::bannerViewSmartBottom, smart, "bottom"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        // A new world for each row, so the trace holds that row's build and nothing from the rows
        // before.
        AdsWorld w;
        AdsManager& m = w.Manager();
        m.CallOperation(c.op);
        const auto built = w.Calls("CreateBanner");
        // Guards the indexing below. A failure here leaves the whole test, so the remaining rows
        // are not run.
        ASSERT_EQ(built.size(), 1u);
        EXPECT_EQ(built[0].Str("size"), c.size);
        EXPECT_EQ(built[0].Str("position"), c.position);
        ASSERT_NE(m.*c.view, nullptr);
        // Matches the banner in the slot with the one on the trace by id, so a slot holding some
        // other banner fails.
        EXPECT_EQ(std::int64_t((m.*c.view)->id()), built[0].e.Int("ad"));
    }
}

TEST(Banners, ShowHideShowOfALoadedSlotReusesItsBanner) {
    AdsWorld w;
    AdsManager& m = w.Manager([](AdsManager& a) { a.admobBannerIds = {"A", "B"}; });
    m.showAdMobBannerTopLeft();
    w.Frames(40);
    EXPECT_TRUE(m.bannerViewTopLeftLoaded && m.bannerViewTopLeftShowing);
    EXPECT_EQ(w.sim.VisibleBanners().size(), 1u);
    m.hideAdmobTopLeftBanner();
    EXPECT_FALSE(m.bannerViewTopLeftShowing);
    // Hiding clears Showing but keeps Loaded, and it is Loaded that lets the next show reuse the
    // banner instead of building a new one.
    EXPECT_TRUE(m.bannerViewTopLeftLoaded);
    EXPECT_TRUE(w.sim.VisibleBanners().empty());
    m.showAdMobBannerTopLeft();
    EXPECT_TRUE(m.bannerViewTopLeftShowing);
    EXPECT_EQ(w.Calls("CreateBanner").size(), 1u);
    // Only the second show makes this call; the first time, the banner came up by itself when its
    // load finished.
    EXPECT_EQ(w.Calls("ShowBanner").size(), 1u);
    // The first build moved the counter from 0 to 1. A second build would have wrapped it back to
    // 0, as there are two identifiers.
    EXPECT_EQ(m.bannerInc, 1) << "no identifier used";
    EXPECT_EQ(w.sim.VisibleBanners().size(), 1u);
}

// A slot whose last load failed, or has not answered yet, is rebuilt with the next identifier;
// the replaced banner's late answer changes nothing.
TEST(Banners, RebuildAfterAFailedOrUnfinishedLoad) {
    struct Case {
        const char* name;
        Fill fill;
        // Frames between the two shows: 40 is long enough for the first load to answer, 6 is not.
        int framesBetween;
    };
    for (const Case c : {Case{"failed", Fill::Never, 40}, Case{"unfinished", Fill::Always, 6}}) {
        SCOPED_TRACE(c.name);
        AdsWorld w;
        // Only A gets this fill, so the rebuilt banner with B loads in both cases.
        w.sim.def().unitFill["A"] = c.fill;
        AdsManager& m = w.Manager([](AdsManager& a) { a.admobBannerIds = {"A", "B"}; });
        m.showAdMobBannerBottom();
        // Keeps the first banner alive past its replacement, so that its id can be matched with
        // the destroy call and the new banner told apart from it.
        auto first = m.bannerViewBottom;
        w.Frames(c.framesBetween);
        EXPECT_FALSE(m.bannerViewBottomLoaded || m.bannerViewBottomShowing);
        m.showAdMobBannerBottom();
        EXPECT_EQ(w.Units("CreateBanner"), (std::vector<std::string>{"A", "B"}));
        ASSERT_EQ(w.Calls("DestroyBanner").size(), 1u);
        EXPECT_EQ(w.Calls("DestroyBanner")[0].e.Int("ad"), std::int64_t(first->id()));
        ASSERT_NE(m.bannerViewBottom, first);
        // Gives up the test's hold before the late answer is due, so that answer is handled
        // without the test keeping the old banner alive.
        first.reset();

        // The replaced banner answers first (when it had not yet): no flag moves.
        w.Frames(30 - c.framesBetween % 30 + 1);
        // In the unfinished case 30 - 6 + 1 = 25 frames were run, 31 since the first show: A has
        // answered, but B, requested 6 frames later, has not. In the failed case it is 30 - 10 + 1
        // = 21 frames, again too few for B. The single answer is therefore A's, and both flags
        // must still be down.
        EXPECT_EQ(w.Answers(c.fill == Fill::Never ? "banner_load_failed" : "banner_loaded").size(),
                  1u);
        EXPECT_FALSE(m.bannerViewBottomLoaded || m.bannerViewBottomShowing);
        // Enough for B to answer, and only that answer may raise the flags.
        w.Frames(40);
        EXPECT_TRUE(m.bannerViewBottomLoaded && m.bannerViewBottomShowing);
        ASSERT_EQ(w.sim.VisibleBanners().size(), 1u);
        EXPECT_EQ(w.sim.VisibleBanners()[0].unit, "B");
    }
}

TEST(Banners, HideDuringLoadingThenLoadedSetsBothFlags) {
    AdsWorld w;
    AdsManager& m = w.Manager();
    m.showAdMobBannerTop();
    m.hideAdmobTopBanner();
    // Holds only while the load is running: the load event raises Showing together with Loaded,
    // whatever the flag was before.
    EXPECT_FALSE(m.bannerViewTopShowing);
    w.Frames(40);
    EXPECT_TRUE(m.bannerViewTopLoaded && m.bannerViewTopShowing);
}

// Every slot, by its banner and showing flag, with the position it sits at, in the order the
// app-open ad hides and restores them.
struct SlotRef {
    std::shared_ptr<adnet::BannerView> AdsManager::*view;
    bool AdsManager::*showing;
    const char* position;
};
// Pastes the slot name into both member names and turns the position into text, such as "TopLeft".
// The size is not used. The comma at the end lets the rows follow each other in the array.
#define DS_TEST_SLOT(name, size, pos) \
    SlotRef{&AdsManager::bannerView##name, &AdsManager::bannerView##name##Showing, #pos},
// Built from the manager's own slot list, so the order checks below follow that list and a new
// slot joins them without a change here.
const SlotRef kAllSlots[] = {DS_BANNER_SLOTS(DS_TEST_SLOT)};
#undef DS_TEST_SLOT

struct HideCase {
    const char* name;
    // The operation under test, called through the member pointer.
    Show hide;
    std::vector<std::string> positions;  // positions whose slots end hidden, in hiding order
};

/// Shows every slot that has a show operation and lets all 25 banners load.
void ShowEverySlot(AdsWorld& w, AdsManager& m) {
    // The names come from the manager itself, so adding a show operation with one of these
    // prefixes changes the count of 25 checked below.
    OperationTable ops;
    m.Operations(ops);
    // Searching backwards from position 0 can match only at the start of a name. Three prefixes
    // are needed because the adaptive and smart operations spell Admob with a small m.
    for (const std::string& op : ops.Names())
        if (op.rfind("showAdMob", 0) == 0 || op.rfind("showAdmobAdpative", 0) == 0 ||
            op.rfind("showAdmobSmart", 0) == 0)
            m.CallOperation(op);
    // A failed ASSERT leaves only this helper; the calling test carries on after it.
    ASSERT_EQ(w.Calls("CreateBanner").size(), 25u);
    w.Frames(40);
    ASSERT_EQ(w.sim.VisibleBanners().size(), 25u);
}

/// The ids of the banner calls of that name, in call order.
std::vector<std::int64_t> BannerIds(const AdsWorld& w, std::string_view call) {
    std::vector<std::int64_t> out;
    for (const auto& c : w.Calls(call)) out.push_back(c.e.Int("ad"));
    return out;
}

class Hides : public ::testing::TestWithParam<HideCase> {};

TEST_P(Hides, APositionHideCoversEverySlotThereAndNoOther) {
    AdsWorld w;
    AdsManager& m = w.Manager();
    ShowEverySlot(w, m);
    // Taken before the hide, so the check below can count how many banners went down.
    const std::size_t up = w.sim.VisibleBanners().size();

    (m.*GetParam().hide)();
    const auto& hidden = GetParam().positions;
    std::size_t nHidden = 0;
    for (const SlotRef& s : kAllSlots) {
        // The width-500 centre slot has no show operation: it never holds a banner.
        if (s.showing == &AdsManager::bannerViewCustomWidthAdaptiveCentreShowing) continue;
        const bool there = std::find(hidden.begin(), hidden.end(), s.position) != hidden.end();
        // Checks both directions: slots at a hidden position must be down, and all the others must
        // still be up.
        EXPECT_EQ(m.*s.showing, !there) << s.position;
        nHidden += there;
    }
    EXPECT_EQ(w.sim.VisibleBanners().size(), up - nHidden);
    // Position by position, each position's slots in the order standard, medium rectangle,
    // full-width adaptive, width-500 adaptive, smart.
    std::vector<std::int64_t> order;
    // Positions form the outer loop and slots the inner one, so all banners of a position come
    // before the next position's. For "all" that is five for Top, five for Bottom, then three for
    // each of the other five positions, 25 in total.
    for (const std::string& p : hidden)
        for (const SlotRef& s : kAllSlots)
            if (s.position == p && m.*s.view) order.push_back(std::int64_t((m.*s.view)->id()));
    EXPECT_EQ(BannerIds(w, "HideBanner"), order);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, Hides,
    ::testing::Values(
        HideCase{"top", &AdsManager::hideAdmobTopBanner, {"Top"}},
        HideCase{"bottom", &AdsManager::hideAdmobBottomBanner, {"Bottom"}},
        HideCase{"top_left", &AdsManager::hideAdmobTopLeftBanner, {"TopLeft"}},
        HideCase{"top_right", &AdsManager::hideAdmobTopRightBanner, {"TopRight"}},
        HideCase{"bottom_left", &AdsManager::hideAdmobBottomLeftBanner, {"BottomLeft"}},
        HideCase{"bottom_right", &AdsManager::hideAdmobBottomRightBanner, {"BottomRight"}},
        HideCase{"center", &AdsManager::hideAdmobCenterBanner, {"Center"}},
        HideCase{"all",
                 &AdsManager::hideAllAdmobBanners,
                 {"Top", "Bottom", "BottomLeft", "BottomRight", "Center", "TopLeft", "TopRight"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The app-open ad takes down exactly the banners that are up, in slot order, and brings the
// same ones back in the same order without touching a flag.
TEST(Banners, AppOpenAdHidesAndRestoresTheShowingBannersInSlotOrder) {
    AdsWorld w;
    AdsManager& m = w.Manager([](AdsManager& a) { a.appOpenAdID = "O"; });
    ShowEverySlot(w, m);
    // Takes three banners down beforehand, leaving 22 of 25 up, to show that the ad does not bring
    // back what was already hidden.
    m.hideAdmobCenterBanner();
    m.LoadAppOpenAd();
    w.Frames(40);
    // Recorded before the ad is shown, as the expected sequence for both the hides and the
    // restores.
    std::vector<std::int64_t> order;
    for (const SlotRef& s : kAllSlots)
        if (m.*s.view && m.*s.showing) order.push_back(std::int64_t((m.*s.view)->id()));
    ASSERT_EQ(order.size(), 22u);
    // Drops the three centre hides made above, so only the calls caused by the ad are compared.
    w.trace.clear();
    m.ShowAdmobAppOpenAd();
    EXPECT_EQ(BannerIds(w, "HideBanner"), order);
    EXPECT_TRUE(w.sim.VisibleBanners().empty());
    w.Frames(1);
    w.sim.CloseAd();
    // The restore is checked after this frame, once the close has reached the manager.
    w.Frames(1);
    EXPECT_EQ(BannerIds(w, "ShowBanner"), order);
    EXPECT_EQ(w.sim.VisibleBanners().size(), 22u);
    for (const SlotRef& s : kAllSlots) {
        // Skips slots that never held a banner. For the rest the flags must read as before the ad:
        // centre down, the others up.
        if (m.*s.view) {
            EXPECT_EQ(m.*s.showing, std::string(s.position) != "Center") << s.position;
        }
    }
}

TEST(Banners, HideAllWithNothingBuiltOnlyClearsFlags) {
    AdsWorld w;
    AdsManager& m = w.Manager();
    m.bannerViewSmartTopShowing = true;  // a flag left up, with no banner behind it
    m.hideAllAdmobBanners();
    for (const SlotRef& s : kAllSlots) EXPECT_FALSE(m.*s.showing);
    // With no banner behind a slot, hiding makes no call to the network; it only clears the flag.
    EXPECT_TRUE(w.trace.empty());
}

TEST(Banners, HidesActEvenWithTheGateClosed) {
    AdsWorld w;
    AdsManager& m = w.Manager();
    m.showAdMobBannerTopRight();
    w.Frames(40);
    // Set only now, so the top-right banner could still be built. With this switch on, the RAM
    // value on the next line closes the gate for shows.
    m.StopShowingAdsOnLowEndDevices = true;
    m.deviceRam = 1024;
    m.showAdMobBannerTopLeft();
    // Still the one build from before: the refused show made no banner.
    EXPECT_EQ(w.Calls("CreateBanner").size(), 1u);
    // Hides do not look at the gate. If they did, a banner already up could not be taken down once
    // the gate closed.
    m.hideAdmobTopRightBanner();
    EXPECT_FALSE(m.bannerViewTopRightShowing);
    EXPECT_TRUE(w.sim.VisibleBanners().empty());
}

TEST(Banners, FullWidthCentreSlotKeepsItsOwnBanner) {
    AdsWorld w;
    AdsManager& m = w.Manager();
    m.showAdmobAdpativeBannerCenter();
    w.Frames(40);
    auto first = m.bannerViewFullAdaptiveCentre;
    m.showAdmobAdpativeBannerCenter();
    EXPECT_EQ(m.bannerViewFullAdaptiveCentre, first);
    EXPECT_EQ(w.Calls("CreateBanner").size(), 1u);
    // The centre banner must live in its own field; had it been kept in the bottom slot, this
    // would not be null.
    EXPECT_EQ(m.bannerViewFullAdaptiveBottom, nullptr);
}

}  // namespace
}  // namespace ds::test
