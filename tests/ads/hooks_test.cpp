// Panel hooks that ask for ads when their panel opens and closes, and the two small screens.
#include "ads/hooks.h"
#include "ads/panels.h"
#include "ads_fixture.h"
#include "platform/widgets/ui.h"

namespace ds::test {
namespace {

// One pair of switches for a run: check is copied to the hook's check field and rectangle to its
// check_for_rectangle. The four pairs at the bottom cover each switch alone, both together and
// neither, so one switch cannot hide behind the other.
struct PanelCase {
    bool check, rectangle;
};

class PanelHook : public ::testing::TestWithParam<PanelCase> {};

// Opens and closes the panel twice. A request for an interstitial that finds no slot ready leaves
// one "fff" line in the log, so the count of that line stands for the number of requests made.
TEST_P(PanelHook, AsksOnEveryOpeningAndHidesItsRectangleOnClosing) {
    AdsWorld w;
    AdsManager& m = w.Manager();
    GameObject& panel = w.engine.CreateObject("Panel");
    // The object is inactive before the hook is added, so the two flags are in place by the time
    // the first SetActive(true) enables it.
    panel.SetActive(false);
    auto& hook = panel.AddComponent<Panel_Ad>();
    hook.check = GetParam().check;
    hook.check_for_rectangle = GetParam().rectangle;
    for (int opening = 1; opening <= 2; ++opening) {
        panel.SetActive(true);
        // Read before any frame has run, so the request must be made during the activation itself.
        // With check on, the count is 1 after the first opening and 2 after the second.
        EXPECT_EQ(w.LogCount("fff"), GetParam().check ? opening : 0);
        w.Frames(40);
        EXPECT_EQ(m.bannerViewRectangleBottomLeftShowing, GetParam().rectangle);
        panel.SetActive(false);
        EXPECT_FALSE(m.bannerViewRectangleBottomLeftShowing);
    }
    // Counted over both rounds: two openings create one rectangle, so the second opening reuses
    // the first one. The hides below are counted per closing, which gives 2.
    const auto banners = w.Calls("CreateBanner");
    EXPECT_EQ(banners.size(), GetParam().rectangle ? 1u : 0u);
    if (GetParam().rectangle) {
        EXPECT_EQ(banners[0].Str("size") + " " + banners[0].Str("position"),
                  "standard 300x250 bottom_left");
    }
    EXPECT_EQ(w.Calls("HideBanner").size(), GetParam().rectangle ? 2u : 0u);
    // Called while the panel is closed and whatever check says. It adds one request: 2 + 1 = 3
    // with check on, 0 + 1 = 1 with it off.
    hook.ONLY_inter();
    EXPECT_EQ(w.LogCount("fff"), GetParam().check ? 3 : 1);
}

INSTANTIATE_TEST_SUITE_P(Flags, PanelHook,
                         ::testing::Values(PanelCase{false, false}, PanelCase{true, false},
                                           PanelCase{false, true}, PanelCase{true, true}),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores here, and
                             // each name must be unique. The pair {true, false} becomes
                             // check_noRectangle.
                             return std::string(info.param.check ? "check" : "noCheck") +
                                    (info.param.rectangle ? "_rectangle" : "_noRectangle");
                         });

TEST(LoadingAd, ShowsThreeBannersInOrderAndHidesThemInOrder) {
    AdsWorld w;
    AdsManager& m = w.Manager();
    GameObject& screen = w.engine.CreateObject("Loading");
    screen.SetActive(false);
    screen.AddComponent<loadingad>();
    screen.SetActive(true);
    std::vector<std::string> built;
    // Size and position are joined in call order, so a wrong size, a wrong corner or a changed
    // order each fail the one comparison below.
    for (const auto& c : w.Calls("CreateBanner"))
        built.push_back(c.Str("size") + " " + c.Str("position"));
    EXPECT_EQ(built,
              (std::vector<std::string>{"standard 300x250 bottom_left", "standard 320x50 top_right",
                                        "standard 320x50 top_left"}));
    w.Frames(40);
    screen.SetActive(false);
    // Hides are matched by the banner's id, and the ids expected below come from the manager's own
    // three views.
    std::vector<std::int64_t> hidden;
    for (const auto& c : w.Calls("HideBanner")) hidden.push_back(c.e.Int("ad"));
    EXPECT_EQ(hidden,
              (std::vector<std::int64_t>{std::int64_t(m.bannerViewRectangleBottomLeft->id()),
                                         std::int64_t(m.bannerViewTopRight->id()),
                                         std::int64_t(m.bannerViewTopLeft->id())}));
    EXPECT_TRUE(w.sim.VisibleBanners().empty());
}

TEST(LoadingAd, SharesTheBottomLeftRectangleWithAPanel) {
    AdsWorld w;
    AdsManager& m = w.Manager();
    GameObject& loading = w.engine.CreateObject("Loading");
    // This object is active from the start, so the loading screen asks for its three banners
    // without a SetActive call.
    loading.AddComponent<loadingad>();
    w.Frames(40);
    GameObject& panel = w.engine.CreateObject("Panel");
    panel.SetActive(false);
    panel.AddComponent<Panel_Ad>().check_for_rectangle = true;
    panel.SetActive(true);
    w.Frames(40);
    // The loading screen made three banners. The panel's opening must add none, because the
    // manager holds a single bottom-left rectangle that both use.
    EXPECT_EQ(w.Calls("CreateBanner", "banner").size(), 3u) << "one rectangle for both";
    panel.SetActive(false);
    EXPECT_FALSE(m.bannerViewRectangleBottomLeftShowing) << "the first to close hides it";
    EXPECT_TRUE(m.bannerViewTopLeftShowing && m.bannerViewTopRightShowing);
}

TEST(Hooks, NoManagerNoAds) {
    // Manager() is not called in this test, so the hooks run with no manager to ask.
    AdsWorld w;
    GameObject& o = w.engine.CreateObject("Panel");
    o.AddComponent<Panel_Ad>().check = true;
    o.AddComponent<loadingad>();
    o.SetActive(false);
    EXPECT_TRUE(w.trace.empty());
}

// A progress object with a label and two images, in the first of two scenes. The speed is 50 a
// second, so the count from 0 to 100 takes 2 seconds.
struct JustinterWorld : AdsWorld {
    Justinter* j = nullptr;
    Text* label = nullptr;
    Image* bar = nullptr;
    Image* amount = nullptr;
    JustinterWorld() {
        engine.SetBuildList({{"Here", {}, {}}, {"There", {}, {}}});
        engine.LoadSceneNow("Here");
        GameObject& o = engine.CreateObject("Progress");
        label = &engine.CreateObject("Label", &o).AddComponent<Text>();
        bar = &engine.CreateObject("Bar", &o).AddComponent<Image>();
        amount = &engine.CreateObject("Amount", &o).AddComponent<Image>();
        j = &o.AddComponent<Justinter>();
        j->ProgressIndicator = label;
        j->LoadingBar = bar;
        j->Image_amount = amount;
        j->speed = 50;
        j->scenename = "There";
    }
};

TEST(Justinter, CountsToOneHundredThenSaysDoneAndLoadsItsScene) {
    JustinterWorld w;
    w.Frames(2);  // the first Update runs in the first frame
    // Two frames at 60 a second give 50 / 60 * 2 = 1.67. The label drops the fraction and says 1%,
    // while the bar keeps it and is filled to about 0.0167.
    EXPECT_EQ(w.label->text(), "1%");
    EXPECT_NEAR(w.bar->fillAmount(), 50.0 / 60 * 2 / 100, 1e-5);
    EXPECT_EQ(w.amount->fillAmount(), w.bar->fillAmount());
    while (w.engine.activeSceneName() == "Here" && w.engine.time() < 5) w.Frames(1);
    // The loop above gives up after 5 seconds, so a count that never ends fails here instead of
    // hanging the run.
    EXPECT_EQ(w.engine.activeSceneName(), "There");
    EXPECT_NEAR(w.engine.time(), 2.0, 2.5 / 60);
}

TEST(Justinter, StandsStillWhileTimeDoes) {
    JustinterWorld w;
    w.engine.SetTimeScale(0);
    // At 60 frames a second this would be 5 seconds, more than twice what the count needs when
    // time runs.
    w.Frames(300);
    EXPECT_EQ(w.j->currentValue, 0);
    EXPECT_EQ(w.label->text(), "0%");
    EXPECT_EQ(w.engine.activeSceneName(), "Here");
}

TEST(Bg, ShowsPieceZeroOnEnableAndHidesTheFirstFourOnDisable) {
    AdsWorld w;
    GameObject& o = w.engine.CreateObject("Background");
    o.SetActive(false);
    auto& b = o.AddComponent<bg>();
    for (int i = 0; i < 5; ++i) {
        b.Bg.push_back(&w.engine.CreateObject("Piece" + std::to_string(i)));
        // Pieces 0 and 2 start hidden, the others shown. Enabling must change 0 and leave 2 alone,
        // which tells "show piece 0" from "show them all".
        b.Bg.back()->SetActive(i != 0 && i != 2);
    }
    o.SetActive(true);
    EXPECT_TRUE(b.Bg[0]->activeSelf());
    EXPECT_FALSE(b.Bg[2]->activeSelf()) << "only piece 0 is shown";
    o.SetActive(false);
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(b.Bg[std::size_t(i)]->activeSelf()) << i;
    EXPECT_TRUE(b.Bg[4]->activeSelf()) << "piece 4 is not touched";
}

TEST(Bg, AShortListIsLoggedNotRead) {
    AdsWorld w;
    GameObject& o = w.engine.CreateObject("Background");
    o.SetActive(false);
    o.AddComponent<bg>().Bg = {&w.engine.CreateObject("Piece0")};
    o.SetActive(true);
    o.SetActive(false);
    // With one piece in the list, indexes 1 to 3 are missing. Looking for the last of them shows
    // that the loop goes on past the first gap.
    EXPECT_TRUE(w.log.Contains("background piece 3 is not set"));
    // Find does not return an inactive object, so an empty result means that piece 0 was still
    // hidden in spite of the gaps after it.
    EXPECT_FALSE(w.engine.Find("Piece0"));
}

}  // namespace
}  // namespace ds::test
