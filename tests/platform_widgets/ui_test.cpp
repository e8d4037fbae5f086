/*
 * Checks the controls a player works and the widgets that display something: sliders, images,
 * texts, input fields, buttons, sprites, meshes and the vignette. Input takes one of two paths: a
 * direct call such as SetValue or Press, or a lookup by object name such as SetSlider, TypeInto or
 * PressButton. Accepted input reaches the operations bound to the control, where a Target records
 * them. Traces show that repeating a value reports nothing.
 */
#include "platform/widgets/ui.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <string>

#include "../support/ui_rect.h"
#include "core/log.h"
#include "fixture.h"
#include "platform/widgets/sprite.h"
#include "platform/widgets/switch.h"
#include "platform/widgets/vignette.h"

namespace ds::test {
namespace {

// Builds a binding to a named operation of c. The name is not checked here, so an unknown one
// shows up only when the binding is called. Without arg the operation is called with no argument.
OpBinding Bind(Component& c, std::string op, OpArg arg = {}) {
    OpBinding b;
    b.target = &c;
    b.op = std::move(op);
    b.arg = std::move(arg);
    return b;
}

// ---- slider ---------------------------------------------------------------------------------

struct SliderCase {
    const char* name;
    float start;
    std::vector<float> sets;
    // Shorter than sets when a value, once clamped, equals the one already held.
    std::vector<float> reported;  // the values the bound operation receives, in order
    float end;
};

class SliderReports : public ::testing::TestWithParam<SliderCase> {};

TEST_P(SliderReports, OnlyChangesAreReported) {
    const SliderCase& c = GetParam();
    World w;
    GameObject& o = w.Make("VolumeSlider");
    auto& target = o.AddComponent<Target>();
    auto& s = o.AddComponent<Slider>();
    // Sets the starting value without a report, so that the values recorded later come from the
    // sets alone.
    s.SetValueWithoutNotify(c.start);
    s.onValueChanged.push_back(Bind(target, "OnValue"));
    Trace trace(w.engine, EventType::Slider);
    for (float v : c.sets) s.SetValue(v);
    EXPECT_EQ(target.values, c.reported);
    // The trace holds one event for each reported value, so the bound operation and the trace must
    // agree on what counts as a change.
    EXPECT_EQ(trace.events.size(), c.reported.size());
    EXPECT_FLOAT_EQ(s.value(), c.end);
}

// Values are clamped before they are compared. In clamped_high 1.7 becomes 1.0 and is reported;
// 2.0 also becomes 1.0, equals the held value and is not. In not_a_number the input becomes 0,
// which differs from 0.4 and is reported as a change.
INSTANTIATE_TEST_SUITE_P(
    Cases, SliderReports,
    ::testing::Values(SliderCase{"same_value", 0.5f, {0.5f}, {}, 0.5f},
                      SliderCase{"change_then_same", 0.0f, {0.3f, 0.3f}, {0.3f}, 0.3f},
                      SliderCase{"clamped_high", 0.2f, {1.7f, 2.0f}, {1.0f}, 1.0f},
                      SliderCase{"clamped_low", 0.2f, {-1.0f, 0.0f}, {0.0f}, 0.0f},
                      SliderCase{"each_change", 0.0f, {0.1f, 0.2f, 0.1f}, {0.1f, 0.2f, 0.1f}, 0.1f},
                      SliderCase{"not_a_number", 0.4f, {std::nanf("")}, {0.0f}, 0.0f}),
    [](const auto& info) { return std::string(info.param.name); });

// Two sliders kept in step copy each other's value; the copy ends the exchange.
TEST(Slider, PairedSlidersSettleAfterOneCopy) {
    World w;
    GameObject& a = w.Make("VolumeSlider");
    GameObject& b = w.Make("VolumeSliderSettings");
    auto& sa = a.AddComponent<Slider>();
    auto& sb = b.AddComponent<Slider>();
    auto& ta = a.AddComponent<Target>();
    auto& tb = b.AddComponent<Target>();
    // Each target records the value first and then copies it to the other slider. Setting a to 0.6
    // sets b to 0.6, whose report sets a to 0.6 again. That is no change, so the chain ends there
    // with one entry on each side. If equal values were reported, the two would call each other
    // without end.
    ta.onValue = [&](float) { sb.SetValue(sa.value()); };
    tb.onValue = [&](float) { sa.SetValue(sb.value()); };
    sa.onValueChanged.push_back(Bind(ta, "OnValue"));
    sb.onValueChanged.push_back(Bind(tb, "OnValue"));

    EXPECT_TRUE(SetSlider(w.engine, "VolumeSlider", 0.6f));
    EXPECT_EQ(ta.values, std::vector<float>{0.6f});
    EXPECT_EQ(tb.values, std::vector<float>{0.6f});
    EXPECT_FLOAT_EQ(sb.value(), 0.6f);
}

TEST(Slider, PlayerInputNeedsAnActiveInteractableSlider) {
    World w;
    GameObject& o = w.Make("Music");
    auto& s = o.AddComponent<Slider>();
    // First the slider is active but not interactable, then interactable but inactive. Each
    // condition alone must refuse the input and leave the value at 0.
    s.interactable = false;
    EXPECT_FALSE(SetSlider(w.engine, "Music", 0.5f));
    s.interactable = true;
    o.SetActive(false);
    LogCapture log;
    EXPECT_FALSE(SetSlider(w.engine, "Music", 0.5f));
    EXPECT_FLOAT_EQ(s.value(), 0.0f);
    o.SetActive(true);
    EXPECT_TRUE(SetSlider(w.engine, "Music", 0.5f));
    EXPECT_FLOAT_EQ(s.value(), 0.5f);
}

// ---- image ----------------------------------------------------------------------------------

TEST(Image, FillAmountIsClamped) {
    struct {
        float in, out;
    } cases[] = {{-0.5f, 0},
                 {0.3f, 0.3f},
                 {1.7f, 1},
                 {std::numeric_limits<float>::infinity(), 1},
                 {std::nanf(""), 0}};
    World w;
    auto& img = w.Make("LoadingBar").AddComponent<Image>();
    for (auto c : cases) {
        img.SetFillAmount(c.in);
        EXPECT_FLOAT_EQ(img.fillAmount(), c.out) << "in " << c.in;
    }
}

// Ten steps of a tenth fill an image; a further step leaves it full (the rounding of the
// steps included).
TEST(Image, SteppedFillEndsAtTheLimits) {
    World w;
    auto& img = w.Make("Bar").AddComponent<Image>();
    img.SetFillAmount(0);
    for (int i = 0; i < 11; ++i) img.SetFillAmount(img.fillAmount() + 0.1f);
    // Compared exactly, not within a tolerance: the clamp must store the limit itself, so that
    // code testing for a full or empty bar with == works.
    EXPECT_EQ(img.fillAmount(), 1.0f);
    for (int i = 0; i < 11; ++i) img.SetFillAmount(img.fillAmount() - 0.1f);
    EXPECT_EQ(img.fillAmount(), 0.0f);
}

TEST(Image, ChangesAreTracedOnce) {
    World w;
    auto& img = w.Make("Flag").AddComponent<Image>();
    Trace trace(w.engine, EventType::Image);
    img.SetColor({0.33f, 0.33f, 0.33f, 1});
    img.SetColor({0.33f, 0.33f, 0.33f, 1});
    img.SetSprite({"flag_de"});
    img.SetSprite({"flag_de"});
    // Four calls give two events, one for the colour and one for the sprite, since each repeat
    // changes nothing. The ASSERT keeps the next line from reading past the end.
    ASSERT_EQ(trace.events.size(), 2u);
    EXPECT_EQ(trace.events[1].Str("sprite"), "flag_de");
}

// ---- text and input field -------------------------------------------------------------------

struct StripCase {
    // The raw text, which both controls store unchanged. The two expected forms below differ only
    // in line breaks, which a label keeps and an input field drops.
    const char* typed;
    const char* field;  // what an input field shows
    const char* label;  // what a text label shows
};

class ControlChars : public ::testing::TestWithParam<StripCase> {};

TEST_P(ControlChars, StoredAsTypedShownStripped) {
    const StripCase& c = GetParam();
    World w;
    GameObject& o = w.Make("Nametext");
    auto& field = o.AddComponent<InputField>();
    auto& label = w.Make("Name_of_Player").AddComponent<Text>();
    Trace trace(w.engine, EventType::Input);
    ASSERT_TRUE(TypeInto(w.engine, "Nametext", c.typed));
    EXPECT_EQ(field.text(), c.typed);
    EXPECT_EQ(field.displayText(), c.field);
    ASSERT_EQ(trace.events.size(), 1u);
    // The trace carries the stripped form, so control characters typed by a player do not reach
    // its output.
    EXPECT_EQ(trace.events[0].Str("text"), c.field);
    // The label is given the raw text, not the field's display text, so it has to do its own
    // stripping.
    label.SetText(field.text());
    EXPECT_EQ(label.text(), c.typed);
    EXPECT_EQ(label.displayText(), c.label);
}

// Only the control characters go. After an escape character is removed, the rest of its sequence
// stays as plain text. The bytes C2 9B encode one control character and are dropped as a pair, but
// C2 A0, a no-break space, and C3 BC, the letter ü, stay, so the lead byte alone does not decide.
// Some literals are split because a hex escape takes in every hex digit that follows: without the
// break, \x9b would swallow the 31 and \xa0 the B.
INSTANTIATE_TEST_SUITE_P(Cases, ControlChars,
                         ::testing::Values(StripCase{"Ann", "Ann", "Ann"},
                                           StripCase{"\x1b[2J\x1b[31mEve", "[2J[31mEve",
                                                     "[2J[31mEve"},
                                           StripCase{"A\tB\nC\r", "ABC", "AB\nC"},
                                           StripCase{"bell\a\x7f", "bell", "bell"},
                                           StripCase{"c1\xc2\x9b"
                                                     "31m",
                                                     "c131m", "c131m"},
                                           StripCase{"J\xc3\xbcrgen\xc2\xa0"
                                                     "B",
                                                     "J\xc3\xbcrgen\xc2\xa0"
                                                     "B",
                                                     "J\xc3\xbcrgen\xc2\xa0"
                                                     "B"}),
                         [](const auto& info) {  // its place and the letters typed: 1_2J31mEve
                             // Test names may hold only letters, digits and underscores and must
                             // be unique. The index provides the uniqueness even if two inputs
                             // have the same letters.
                             std::string n = std::to_string(info.index) + "_";
                             for (const char* c = info.param.typed; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) n += *c;
                             return n;
                         });

TEST(InputField, TypingNeedsAnActiveInteractableField) {
    World w;
    GameObject& o = w.Make("Agetext");
    auto& f = o.AddComponent<InputField>();
    // The object stays active, so the flag alone refuses the typing.
    f.interactable = false;
    EXPECT_FALSE(TypeInto(w.engine, "Agetext", "12"));
    EXPECT_EQ(f.text(), "");
}

TEST(Text, ChangesAreTracedOnlyWhenTheTextChanges) {
    World w;
    auto& t = w.Make("levelno").AddComponent<Text>();
    Trace trace(w.engine, EventType::Text);
    t.SetText("3");
    t.SetText("3");
    t.SetText("4");
    // The first 3 and the 4 are changes, while the second 3 is not.
    ASSERT_EQ(trace.events.size(), 2u);
    EXPECT_EQ(trace.events[1].Str("text"), "4");
}

// ---- button ---------------------------------------------------------------------------------

TEST(Button, PressCallsItsBindingsInOrder) {
    World w;
    GameObject& o = w.Make("NextBtn");
    auto& target = w.Make("Manager").AddComponent<Target>();
    auto& b = o.AddComponent<Button>();
    // The bindings run from first to last, and the journal shows that order as well as the
    // argument handed to Add.
    b.onClick = {Bind(target, "Ping"), Bind(target, "Add", 3)};
    EXPECT_TRUE(PressButton(w.engine, "NextBtn"));
    EXPECT_EQ(target.calls, (std::vector<std::string>{"Ping", "Add 3"}));
}

TEST(Button, NotPressedWhenNotInteractableOrInactive) {
    struct {
        const char* name;
        // The three flags are applied to the button and its own object. The parent row has all of
        // them true, so its refusal comes from the panel alone.
        bool interactable, active, enabled;
    } cases[] = {{"not interactable", false, true, true},
                 {"object inactive", true, false, true},
                 {"parent inactive", true, true, true},
                 {"component disabled", true, true, false}};
    for (auto c : cases) {
        World w;
        GameObject& parent = w.Make("Panel");
        GameObject& o = w.Make("Lvl3", &parent);
        auto& target = w.Make("Level").AddComponent<Target>();
        auto& b = o.AddComponent<Button>();
        b.onClick = {Bind(target, "Ping")};
        b.SetInteractable(c.interactable);
        b.SetEnabled(c.enabled);
        o.SetActive(c.active);
        // This case is recognised by its name, so renaming the row in the table would leave the
        // parent active and the press would go through.
        if (std::string(c.name) == "parent inactive") parent.SetActive(false);
        LogCapture log;
        // Pressed directly and by name, because both ways have to refuse for the same reasons.
        EXPECT_FALSE(b.Press()) << c.name;
        EXPECT_FALSE(PressButton(w.engine, "Lvl3")) << c.name;
        EXPECT_TRUE(target.calls.empty()) << c.name;
    }
}

// A held button (a pedal): the press is the finger going down, the release its lifting. The
// release goes to the button the press went to, even under a panel that opened meanwhile; a
// release without a press, or after the button went away, calls nothing and is traced.
TEST(Button, AHeldButtonIsReleasedByTheFingerThatPressedIt) {
    World w;
    GameObject& canvas = w.Make("Canvas");
    canvas.SetLayer(kUiLayer);
    FillParent(canvas);
    GameObject& pedal = w.Make("Pedal", &canvas);
    FillParent(pedal);
    auto& target = w.Make("Car").AddComponent<Target>();
    auto& b = pedal.AddComponent<Button>();
    // The argument tells the two apart in the journal: Add 1 is a press and Add 0 a release.
    b.onClick = {Bind(target, "Add", 1)};
    b.onRelease = {Bind(target, "Add", 0)};
    Trace trace(w.engine, EventType::Release);

    EXPECT_FALSE(ReleaseButton(w.engine, "Pedal")) << "not pressed yet";
    ASSERT_TRUE(PressButton(w.engine, "Pedal"));
    EXPECT_TRUE(b.held());
    GameObject& panel = w.Make("Panel", &canvas);
    FillParent(panel);
    // The image makes the panel block presses. It was made after the pedal and fills the same
    // canvas, so a new press on the pedal would be refused while it is shown.
    panel.AddComponent<Image>();
    EXPECT_TRUE(ReleaseButton(w.engine, "Pedal")) << "covered after the press";
    EXPECT_FALSE(ReleaseButton(w.engine, "Pedal")) << "released once";
    // Out of the way again, or the next press would not reach the pedal.
    panel.SetActive(false);

    ASSERT_TRUE(PressButton(w.engine, "Pedal"));
    pedal.SetActive(false);
    EXPECT_FALSE(ReleaseButton(w.engine, "Pedal")) << "gone while held";
    pedal.SetActive(true);
    // Hiding the button ended the hold, and showing it again does not bring it back.
    EXPECT_FALSE(b.held());
    // The second press has no Add 0 after it, because hiding the held pedal does not call its
    // release binding.
    EXPECT_EQ(target.calls, (std::vector<std::string>{"Add 1", "Add 0", "Add 1"}));
    std::vector<std::string> refused;
    for (const Event& e : trace.events) refused.push_back(e.Str("refused"));
    // The entries match the three refused releases in order: before any press, a second time after
    // one press, and with the pedal hidden. The accepted release is not among them.
    EXPECT_EQ(refused, (std::vector<std::string>{"not_held", "not_held", "inactive"}));
}

TEST(Button, UnknownNameOrOperationIsLoggedNotFatal) {
    World w;
    auto& target = w.Make("Manager").AddComponent<Target>();
    auto& b = w.Make("Horn").AddComponent<Button>();
    // The first names an operation the target does not have, and the second leaves out the number
    // that Add takes. Neither runs, yet the third is still called and Press returns true, since
    // the press itself was accepted.
    b.onClick = {Bind(target, "NoSuchOp"), Bind(target, "Add"), Bind(target, "Ping")};
    LogCapture log;
    EXPECT_FALSE(PressButton(w.engine, "Nothing"));
    EXPECT_TRUE(b.Press());
    EXPECT_EQ(target.calls, std::vector<std::string>{"Ping"});
    EXPECT_TRUE(log.Contains("NoSuchOp"));
}

TEST(ActiveSwitch, ButtonWiringShowsAPanel) {
    World w;
    GameObject& panel = w.Make("levelpanel");
    auto& sw = panel.AddComponent<ActiveSwitch>();
    // The switch sits on the panel it shows, so its operation has to work while its own object is
    // inactive.
    panel.SetActive(false);
    auto& b = w.Make("ModeBtn").AddComponent<Button>();
    b.onClick = {Bind(sw, "SetActive", true)};
    EXPECT_TRUE(b.Press());
    EXPECT_TRUE(panel.activeSelf());
}

// ---- sprite renderer, mesh, vignette ----------------------------------------------------------

TEST(SpriteRenderer, KeepsColoursAboveOne) {
    World w;
    auto& sr = w.Make("Marker").AddComponent<SpriteRenderer>();
    Trace trace(w.engine, EventType::Sprite);
    // Unlike an image's fill or a slider's value, a sprite's colour is stored as given, with no
    // limit at 1.
    sr.SetColor({0, 255, 0, 255});
    EXPECT_EQ(sr.color(), (Color{0, 255, 0, 255}));
    EXPECT_EQ(trace.events.size(), 1u);
}

TEST(MeshFilter, GridAndBounds) {
    World w;
    GameObject& o = w.Make("Water");
    // Inactive until the grid values are set, so that the mesh is built from them when the object
    // wakes.
    o.SetActive(false);
    auto& m = o.AddComponent<MeshFilter>();
    m.gridSize = 11;
    m.gridSpacing = 0.5f;
    o.SetActive(true);
    // 11 x 11 vertices. Eleven points have ten gaps of 0.5 between them, so the grid measures 5
    // along x and z and is flat in y.
    ASSERT_EQ(m.vertexCount(), 121u);
    EXPECT_EQ(m.boundsSize(), (Vec3{5, 0, 5}));
    // A copy, so raising a vertex has no effect on the mesh until SetVertices. Index 60 is row 5,
    // column 5 of 11, the middle of the grid.
    auto v = m.GetVertices();
    v[60].y = 2;
    m.SetVertices(std::move(v));
    EXPECT_EQ(m.boundsSize().y, 0);  // bounds follow only on request
    m.RecalculateBounds();
    EXPECT_EQ(m.boundsSize(), (Vec3{5, 2, 5}));
    // The heights now run from 0 to 2, so the centre moves up to 1.
    EXPECT_EQ(m.boundsCenter(), (Vec3{2.5f, 1, 2.5f}));
}

// Bounds are scanned in blocks of vertices: an extreme vertex counts wherever it falls,
// first, last, inside a block or in the tail after the last whole block.
TEST(MeshFilter, BoundsFindExtremesAnywhere) {
    // The counts go around 16, just below, at and just above it, besides a single vertex and a
    // longer list. With one vertex the three positions are all index 0.
    for (std::size_t n : {1u, 15u, 16u, 17u, 100u}) {
        for (std::size_t at : {std::size_t{0}, n / 2, n - 1}) {
            World w;
            auto& m = w.Make("Mesh").AddComponent<MeshFilter>();
            std::vector<Vec3> v(n, Vec3{1, 1, 1});
            // Lower in x but higher in y and z than the rest, so one vertex sets the minimum on
            // one axis and the maximum on the others. A scan that skips it fails both checks.
            v[at] = {-3, 7, 2};
            m.SetVertices(std::move(v));
            m.RecalculateBounds();
            const Vec3 lo = m.boundsCenter() - m.boundsSize() * 0.5f;
            const Vec3 hi = m.boundsCenter() + m.boundsSize() * 0.5f;
            // With a single vertex there is no (1, 1, 1) left, so both corners are that vertex and
            // the size is zero.
            const Vec3 wantLo = n == 1 ? Vec3{-3, 7, 2} : Vec3{-3, 1, 1};
            const Vec3 wantHi = n == 1 ? Vec3{-3, 7, 2} : Vec3{1, 7, 2};
            EXPECT_EQ(lo, wantLo) << n << " vertices, extreme at " << at;
            EXPECT_EQ(hi, wantHi) << n << " vertices, extreme at " << at;
        }
    }
}

// The first vignette to wake in an engine is that engine's global one; another engine's scene
// has its own, or none.
TEST(Vignette, GlobalSwitch) {
    World w, other;
    // Without a vignette in the engine there is nothing to switch, and the call says so by
    // returning false.
    EXPECT_FALSE(Vignette::SetGlobal(w.engine, true));
    GameObject& o = w.Make("PostProcess");
    auto& v = o.AddComponent<Vignette>();
    // Comes second, so it must not replace the first as the global one.
    w.Make("Second").AddComponent<Vignette>();
    Trace trace(w.engine, EventType::Vignette);
    EXPECT_EQ(Vignette::global(w.engine), &v);
    EXPECT_EQ(Vignette::global(other.engine), nullptr);
    EXPECT_FALSE(Vignette::SetGlobal(other.engine, true));
    auto& own = other.Make("PostProcess").AddComponent<Vignette>();
    EXPECT_EQ(Vignette::global(other.engine), &own);
    EXPECT_EQ(Vignette::global(w.engine), &v);
    EXPECT_TRUE(Vignette::SetGlobal(w.engine, true));
    EXPECT_TRUE(v.on());
    EXPECT_FALSE(own.on());
    Vignette::SetGlobal(w.engine, true);
    Vignette::SetGlobal(w.engine, false);
    // Three calls were made on this engine with a vignette present: on, on again and off. The
    // repeat changes nothing, which leaves two events.
    EXPECT_EQ(trace.events.size(), 2u);
    w.engine.Destroy(&o);
    w.Frames(1);
    // The second vignette still exists but does not move up, so after the first is destroyed the
    // engine has no global one.
    EXPECT_EQ(Vignette::global(w.engine), nullptr);
    EXPECT_EQ(Vignette::global(other.engine), &own);
}

}  // namespace
}  // namespace ds::test
