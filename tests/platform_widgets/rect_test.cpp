/*
 * Checks the path from layout data to an accepted or refused press. Anchors, pivot, size and
 * position become a rectangle inside the parent, the window is fitted to a reference canvas, and
 * the objects are then laid out in draw order so that a later one can cover an earlier one. The
 * hit tests use this result: a button, slider or field accepts input only if nothing foreign lies
 * over it. Most tests run tables of cases, and the layout and hit tests share the Screen scene
 * with its canvas, menu, buttons and lock.
 */
#include "platform/widgets/rect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/log.h"
#include "fixture.h"
#include "platform/widgets/ui.h"

namespace ds::test {
namespace {

// Adds a RectTransform, so call it once for each object. Size and position come before the pivot
// here, while PlaceCase lists the pivot before them; both are plain float lists, so a swap would
// compile.
RectTransform& Place(GameObject& o, std::vector<float> aMin, std::vector<float> aMax,
                     std::vector<float> size, std::vector<float> position = {0, 0},
                     std::vector<float> pivot = {0.5f, 0.5f}) {
    auto& r = o.AddComponent<RectTransform>();
    r.anchorMin = std::move(aMin);
    r.anchorMax = std::move(aMax);
    r.size = std::move(size);
    r.position = std::move(position);
    r.pivot = std::move(pivot);
    return r;
}

// ---- placement ------------------------------------------------------------------------------

struct PlaceCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    std::vector<float> aMin, aMax, pivot, size, position;
    Rect expected;  // inside a parent at (100, 50) of 400 x 200
};

class Placement : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(Placement, AnchorsPivotSizeAndPositionGiveTheRectangle) {
    const PlaceCase& c = GetParam();
    // Placement needs no object or engine: the rectangle follows from the fields and the parent
    // rectangle alone.
    RectTransform r;
    r.anchorMin = c.aMin;
    r.anchorMax = c.aMax;
    r.pivot = c.pivot;
    r.size = c.size;
    r.position = c.position;
    EXPECT_EQ(r.Place({100, 50, 400, 200}), c.expected);
}

// Coordinates grow to the right and upwards. For top_right_corner_inset the anchor (1, 1) is the
// parent's corner (500, 250); the position moves it to (490, 245), and the pivot (1, 1) puts the
// box's own top right corner there, so it starts at (430, 215). With separate anchors the size is
// added to the stretched span: in stretched_plus_size half of 400 is 200, plus 20 gives 220,
// centred on x = 300 and so starting at 190.
INSTANTIATE_TEST_SUITE_P(
    Cases, Placement,
    ::testing::Values(
        PlaceCase{"centred_box",
                  {0.5f, 0.5f},
                  {0.5f, 0.5f},
                  {0.5f, 0.5f},
                  {80, 40},
                  {0, 0},
                  {260, 130, 80, 40}},
        PlaceCase{
            "fills_the_parent", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {100, 50, 400, 200}},
        PlaceCase{"top_right_corner_inset",
                  {1, 1},
                  {1, 1},
                  {1, 1},
                  {60, 30},
                  {-10, -5},
                  {430, 215, 60, 30}},
        PlaceCase{
            "bottom_left_pivot", {0, 0}, {0, 0}, {0, 0}, {50, 20}, {10, 10}, {110, 60, 50, 20}},
        PlaceCase{
            "top_bar_across", {0, 1}, {1, 1}, {0.5f, 1}, {0, 40}, {0, 0}, {100, 210, 400, 40}},
        PlaceCase{"stretched_plus_size",
                  {0.25f, 0},
                  {0.75f, 1},
                  {0.5f, 0.5f},
                  {20, 0},
                  {0, 0},
                  {190, 50, 220, 200}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Canvas, TheReferenceCanvasFitsTheWindowAndStretchesAlongItsLongerSide) {
    // The scale is the smaller of width / 1280 and height / 720, and the canvas is the window
    // divided by it. For 844 x 390 the ratios are 0.659 and 0.542, so the height stays 720 and the
    // width grows to about 1558. For 1280 x 1024 the width decides and the height grows to 1024. A
    // window with a zero or not-a-number side falls back to scale 1 and the reference size.
    struct {
        Vec2 window;
        float scale;
        Vec2 size;
    } cases[] = {{{1280, 720}, 1, {1280, 720}},
                 {{2560, 1440}, 2, {1280, 720}},
                 {{844, 390}, 390.0f / 720, {844 * 720.0f / 390, 720}},  // a phone sideways
                 {{1280, 1024}, 1, {1280, 1024}},
                 {{0, 0}, 1, {1280, 720}},
                 {{std::numeric_limits<float>::quiet_NaN(), 720}, 1, {1280, 720}}};
    for (const auto& c : cases) {
        const CanvasFit f = FitCanvas(c.window);
        EXPECT_FLOAT_EQ(f.scale, c.scale) << c.window.x << "x" << c.window.y;
        EXPECT_FLOAT_EQ(f.size.x, c.size.x) << c.window.x << "x" << c.window.y;
        EXPECT_FLOAT_EQ(f.size.y, c.size.y) << c.window.x << "x" << c.window.y;
    }
}

TEST(RectTransformCheck, BadDataIsNamedByItsField) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct {
        const char* name;
        std::vector<float> aMin, aMax, pivot, size;
        // Each faulty field appears once, in the order anchorMin, anchorMax, pivot, size. When
        // both anchors are in range but the minimum exceeds the maximum, anchorMax is the one
        // named. An empty list means sound data.
        std::vector<std::string> fields;  // the fields named, in order
    } cases[] = {
        {"sound", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {}},
        {"anchor outside 0..1",
         {-0.1f, 0},
         {1, 1.5f},
         {0.5f, 0.5f},
         {0, 0},
         {"anchorMin", "anchorMax"}},
        {"minimum above maximum", {0.8f, 0}, {0.2f, 1}, {0.5f, 0.5f}, {0, 0}, {"anchorMax"}},
        {"negative size", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {-10, 40}, {"size"}},
        {"pivot outside 0..1", {0.5f, 0.5f}, {0.5f, 0.5f}, {2, 0}, {10, 10}, {"pivot"}},
        {"not a pair", {0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {10, 10, 3}, {"anchorMin", "size"}},
        {"not a number", {nan, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {10, 10}, {"anchorMin"}},
    };
    for (const auto& c : cases) {
        RectTransform r;
        r.anchorMin = c.aMin;
        r.anchorMax = c.aMax;
        r.pivot = c.pivot;
        r.size = c.size;
        // Only the field names are compared, so the wording of a problem can change without
        // touching the table.
        std::vector<std::string> named;
        for (const auto& p : r.Check()) named.push_back(p.field);
        EXPECT_EQ(named, c.fields) << c.name;
    }
}

TEST(TextStyle, AlignmentAndSizeAreChecked) {
    Text t;
    // An empty string means the style is fine, and a new Text passes as it is.
    EXPECT_EQ(t.CheckStyle(), "");
    t.alignment = "LowerRight";
    EXPECT_EQ(t.CheckStyle(), "");
    t.alignment = "Centre";
    EXPECT_NE(t.CheckStyle().find("alignment 'Centre'"), std::string::npos);
    // A valid alignment is restored first, so that the font size is the only thing left to
    // complain about.
    t.alignment = "UpperLeft";
    t.fontSize = 0;
    EXPECT_NE(t.CheckStyle().find("fontSize 0"), std::string::npos);
}

// ---- layout and hit-testing -----------------------------------------------------------------

// A canvas with a menu panel: a Play button with its label, a level tile with a lock over it,
// and whatever a case puts above them.
struct Screen {
    // Members are made in this order, and the order matters twice: a parent must exist before its
    // child, and later siblings are drawn above earlier ones. The lock is a child of the tile it
    // covers, while the Game object gets no rectangle and so takes no part in the layout.
    World w;
    GameObject& canvas = w.Make("Canvas");
    GameObject& panel = w.Make("Menu", &canvas);
    GameObject& play = w.Make("Play", &panel);
    GameObject& label = w.Make("Label", &play);
    GameObject& tile = w.Make("Level2", &panel);
    GameObject& lock = w.Make("Level2Lock", &tile);
    Target& target = w.Make("Game").AddComponent<Target>();
    Screen() {
        Place(canvas, {0, 0}, {1, 1}, {0, 0});
        Place(panel, {0, 0}, {1, 1}, {0, 0});
        // Play is 300 x 100 with its centre 100 above the middle of the canvas, and the tile is
        // 120 x 120 with its centre 100 below. They do not overlap, so neither can cover the
        // other.
        Place(play, {0.5f, 0.5f}, {0.5f, 0.5f}, {300, 100}, {0, 100});
        Place(label, {0, 0}, {1, 1}, {0, 0});
        label.AddComponent<Text>().SetText("Play");
        label.AddComponent<Image>();  // an icon: it takes the press for its own button
        Bind(play.AddComponent<Button>());
        Place(tile, {0.5f, 0.5f}, {0.5f, 0.5f}, {120, 120}, {0, -100});
        Bind(tile.AddComponent<Button>());
        Place(lock, {0, 0}, {1, 1}, {0, 0});
        lock.AddComponent<Image>();
        // The lock has a button of its own, which makes it a foreign control over the tile. The
        // label has none, so a press on it counts for Play.
        Bind(lock.AddComponent<Button>());
    }
    // Every button calls the same operation on the same target, so the number of recorded calls
    // tells whether a press went through.
    void Bind(Button& b) {
        OpBinding op;
        op.target = &target;
        op.op = "Ping";
        b.onClick.push_back(op);
    }
    // A panel over the whole canvas, after everything else.
    GameObject& Cover(bool raycast) {
        // Made last under the canvas and so drawn over the menu. It fills the canvas, and the
        // raycast flag alone decides whether it blocks presses.
        GameObject& p = w.Make("Dialog", &canvas);
        Place(p, {0, 0}, {1, 1}, {0, 0});
        p.AddComponent<Image>().raycastTarget = raycast;
        return p;
    }
};

TEST(Layout, ObjectsAreLaidOutInDrawOrderInsideTheirParents) {
    Screen s;
    s.lock.transform().SetLocalPosition({5, -5, 0});  // moved by its Transform, as a tween would
    // At 1558 x 720 the scale is 1 and the canvas centre is (779, 360). Play's centre is at (779,
    // 460), and half its size taken off gives (629, 410).
    const std::vector<PlacedUi> placed = LayOutUi(s.w.engine, {1558, 720});
    std::vector<std::string> names;
    for (const PlacedUi& p : placed) names.push_back(p.object->name());
    EXPECT_EQ(names, (std::vector<std::string>{"Canvas", "Menu", "Play", "Label", "Level2",
                                               "Level2Lock"}));
    EXPECT_EQ(placed[2].rect, (Rect{629, 410, 300, 100})) << "centred on the wider canvas";
    // The tile starts at (719, 200) and the lock fills it. The Transform offset of (5, -5) is
    // added to the anchored place, giving (724, 195).
    EXPECT_EQ(placed[5].rect, (Rect{724, 195, 120, 120}));
    // The menu has a rectangle but nothing on it that can be pressed, so it lets presses through.
    // Play takes them by its Button alone, without an image.
    EXPECT_FALSE(placed[1].takesPresses);
    EXPECT_TRUE(placed[2].takesPresses);

    s.panel.SetActive(false);
    // Only the canvas is left, since the menu and everything under it drop out.
    EXPECT_EQ(LayOutUi(s.w.engine).size(), 1u) << "what is below an inactive object is not there";
}

TEST(HitTest, APressReachesAButtonThroughItsOwnLabelButNotThroughWhatCoversIt) {
    struct Case {
        const char* name;
        const char* button;
        // A plain function pointer, so the lambdas in the table cannot capture and must reach
        // everything through the Screen they are given.
        void (*arrange)(Screen&);
        PressRefusal refusal;
        // Null when no cover is expected, which goes for every refusal other than Covered.
        const char* by;  // the cover's name
    };
    const Case cases[] = {
        {"through its label and icon", "Play", [](Screen&) {}, PressRefusal::None, nullptr},
        {"under its lock", "Level2", [](Screen&) {}, PressRefusal::Covered, "Level2Lock"},
        {"the lock itself", "Level2Lock", [](Screen&) {}, PressRefusal::None, nullptr},
        {"lock gone", "Level2", [](Screen& s) { s.lock.SetActive(false); }, PressRefusal::None,
         nullptr},
        {"under a panel", "Play", [](Screen& s) { s.Cover(true); }, PressRefusal::Covered,
         "Dialog"},
        {"under a panel that lets presses through", "Play", [](Screen& s) { s.Cover(false); },
         PressRefusal::None, nullptr},
        {"on its own panel's backdrop", "Play", [](Screen& s) { s.panel.AddComponent<Image>(); },
         PressRefusal::None, nullptr},
        {"beside a button that is not over it", "Play",
         [](Screen& s) {
             GameObject& b = s.w.Make("Other", &s.canvas);
             // Centred 60 units from the canvas's bottom left corner and 100 wide, so it spans 10
             // to 110 both ways. It is drawn after Play but does not reach it, which shows that
             // draw order alone does not make a cover.
             Place(b, {0, 0}, {0, 0}, {100, 100}, {60, 60});
             s.Bind(b.AddComponent<Button>());
         },
         PressRefusal::None, nullptr},
        {"not interactable", "Play",
         [](Screen& s) { s.play.GetComponent<Button>()->SetInteractable(false); },
         PressRefusal::NotInteractable, nullptr},
        {"inactive", "Play", [](Screen& s) { s.panel.SetActive(false); }, PressRefusal::Inactive,
         nullptr},
        {"disabled", "Play", [](Screen& s) { s.play.GetComponent<Button>()->SetEnabled(false); },
         PressRefusal::Inactive, nullptr},
        {"no such button", "Quit", [](Screen&) {}, PressRefusal::Missing, nullptr},
        {"not a button", "Menu", [](Screen&) {}, PressRefusal::Missing, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new scene for each case, because arrange changes it and the calls are counted from
        // zero.
        Screen s;
        c.arrange(s);
        // CheckPress only answers whether a press would get through. PressButton below performs it
        // and has to agree with that answer.
        const PressCheck check = CheckPress<Button>(s.w.engine, c.button);
        EXPECT_EQ(check.refusal, c.refusal) << ToString(check.refusal);
        EXPECT_EQ(check.coveredBy ? check.coveredBy->name() : "", c.by ? c.by : "");

        Trace trace(s.w.engine, EventType::Press);
        LogCapture quiet;
        EXPECT_EQ(PressButton(s.w.engine, c.button), c.refusal == PressRefusal::None);
        EXPECT_EQ(s.target.calls.size(), c.refusal == PressRefusal::None ? 1u : 0u);
        if (c.refusal == PressRefusal::None) {
            // An accepted press leaves no Press event; only a refusal is traced, with its reason
            // and, if covered, the name of the cover.
            EXPECT_TRUE(trace.events.empty());
        } else {
            ASSERT_EQ(trace.events.size(), 1u);
            EXPECT_EQ(trace.events[0].Str("refused"), ToString(c.refusal));
            EXPECT_EQ(trace.events[0].Find("by") != nullptr, c.by != nullptr);
        }
    }
}

TEST(HitTest, SlidersAndFieldsAreHitTestedAsButtonsAre) {
    Screen s;
    GameObject& volume = s.w.Make("Volume", &s.panel);
    // Spans 20 to 60 units above the canvas's bottom edge, and the name field lies as far below
    // the top edge. Both are clear of Play and the tile, so the first two inputs are not covered.
    Place(volume, {0.5f, 0}, {0.5f, 0}, {400, 40}, {0, 40});
    auto& slider = volume.AddComponent<Slider>();
    GameObject& name = s.w.Make("Name", &s.panel);
    Place(name, {0.5f, 1}, {0.5f, 1}, {400, 40}, {0, -40});
    auto& field = name.AddComponent<InputField>();
    EXPECT_TRUE(SetSlider(s.w.engine, "Volume", 0.5f));
    EXPECT_TRUE(TypeInto(s.w.engine, "Name", "Ann"));
    s.Cover(true);
    // Created after the accepted inputs, so it sees the two refused ones alone.
    Trace trace(s.w.engine, EventType::Press);
    EXPECT_FALSE(SetSlider(s.w.engine, "Volume", 0.9f));
    EXPECT_FALSE(TypeInto(s.w.engine, "Name", "Bob"));
    EXPECT_FLOAT_EQ(slider.value(), 0.5f);
    EXPECT_EQ(field.text(), "Ann");
    EXPECT_EQ(trace.Count("refused", "covered"), 2);
}

TEST(HitTest, AnObjectWithoutARectangleIsNeitherCoveredNorCovers) {
    World w;
    auto& target = w.Make("Game").AddComponent<Target>();
    GameObject& a = w.Make("A");
    GameObject& b = w.Make("B");
    for (GameObject* o : {&a, &b}) {
        OpBinding op;
        op.target = &target;
        op.op = "Ping";
        o->AddComponent<Button>().onClick.push_back(op);
    }
    EXPECT_TRUE(PressButton(w.engine, "A"));
    // Only B has a rectangle now. It was made after A and will lie above it, but A can be covered
    // only once it is placed too, as the last check shows.
    Place(b, {0, 0}, {1, 1}, {0, 0});
    EXPECT_TRUE(PressButton(w.engine, "A")) << "an unplaced button has no place to be covered";
    Place(a, {0, 0}, {1, 1}, {0, 0});
    EXPECT_FALSE(PressButton(w.engine, "A"));
}

TEST(Cover, AGroupOfControlsIsCoveredByAPanelAboveItNotByItsOwnControls) {
    Screen s;
    EXPECT_EQ(CoverOf(s.panel), nullptr) << "its own buttons are part of it";
    GameObject& dialog = s.Cover(false);
    EXPECT_EQ(CoverOf(s.panel), nullptr) << "a panel that lets presses through";
    // Changing the flag on the existing dialog is enough, so the cover is worked out anew on each
    // call and not remembered.
    dialog.GetComponent<Image>()->raycastTarget = true;
    EXPECT_EQ(CoverOf(s.panel), &dialog);
    dialog.SetActive(false);
    EXPECT_EQ(CoverOf(s.panel), nullptr);
    s.panel.SetActive(false);
    EXPECT_EQ(CoverOf(s.panel), nullptr);
}

}  // namespace
}  // namespace ds::test
