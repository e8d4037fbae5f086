/*
 * Changes the state of labels, images, sliders, input fields and buttons, and works the controls
 * by object name. A reporting setter returns early when the value is the same, otherwise stores it
 * and then emits a trace event if the stream is active. Sliders and buttons go on to call their
 * bindings, after their own state is up to date. The by-name calls for pressing, sliding and
 * typing pass through Reached, which checks the press before handing over the control; releasing
 * looks for the held button itself.
 */
#include "platform/widgets/ui.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include <fmt/format.h>

#include "core/engine.h"
#include "core/events.h"
#include "core/log.h"
#include "platform/widgets/rect.h"

namespace ds {

namespace {
float Clamp01(float v) {
    // NaN is handled apart because clamping relies on comparisons, which NaN fails. Stored as it
    // is, it would also differ from itself, and the setters would report a change on every call.
    return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
}
// The control of that type on the first active object of that name, when a press reaches it;
// otherwise the refusal is traced (and a missing control logged) and nullptr returned.
template <class T>
T* Reached(Engine& engine, std::string_view objectName, const char* what) {
    const PressCheck c = CheckPress<T>(engine, objectName);
    // An Inactive refusal on an object that is itself active in the hierarchy is not logged here;
    // like the other refusals it is only traced.
    if (c.refusal == PressRefusal::Missing ||
        (c.refusal == PressRefusal::Inactive && !c.object->activeInHierarchy()))
        Log::Warn("no active {} named '{}'", what, objectName);
    if (!c) {
        TraceRefusal(engine, objectName, c);
        return nullptr;
    }
    return c.object->GetComponent<T>();
}
}  // namespace

std::string StripControlChars(std::string_view s, bool keepNewlines) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Plain char may be signed, and then bytes from 0x80 up would be negative and be dropped
        // by the < 0x20 test below.
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == '\n' && keepNewlines) {
            out.push_back('\n');
            continue;
        }
        // Tabs and carriage returns go too; only '\n' can be kept.
        if (c < 0x20 || c == 0x7F) continue;
        // C1 controls, U+0080..U+009F, are C2 80..C2 9F in UTF-8.
        if (c == 0xC2 && i + 1 < s.size()) {
            // C2 also begins printable characters, so the second byte decides: C2 85 is dropped
            // whole, while for C2 A9 the C2 is copied here and the A9 on the next pass.
            const auto n = static_cast<unsigned char>(s[i + 1]);
            if (n >= 0x80 && n <= 0x9F) {
                ++i;
                continue;
            }
        }
        out.push_back(static_cast<char>(c));
    }
    return out;
}

// ---- Text -----------------------------------------------------------------------------------

std::string Text::CheckStyle() const {
    // Only the first problem is reported, alignment before font size. The faulty name is quoted
    // without control characters and cut to 40 bytes, so odd scene data cannot garble or flood the
    // message.
    if (std::find(std::begin(kAlignments), std::end(kAlignments), alignment) ==
        std::end(kAlignments))
        return fmt::format(
            "alignment '{}' is none of UpperLeft, UpperCenter, UpperRight, "
            "MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, "
            "LowerRight",
            StripControlChars(alignment).substr(0, 40));
    if (fontSize < 1 || fontSize > 400)
        return fmt::format("fontSize {} is outside 1..400", fontSize);
    return {};
}

void Text::SetText(std::string t) {
    // Compares the raw text, so a change in control characters alone still sends an event, with
    // the same displayed text as before.
    if (t == text_) return;
    text_ = std::move(t);
    if (engine().events().Active())
        engine().events().Emit(EventType::Text, "object", gameObject().Path(), "text",
                               displayText());
}

void Text::SetColor(const Color& c) {
    if (c == color_) return;
    color_ = c;
    if (engine().events().Active())
        engine().events().Emit(EventType::Text, "object", gameObject().Path(), "r", c.r, "g", c.g,
                               "b", c.b, "a", c.a);
}

// ---- Image ----------------------------------------------------------------------------------

void Image::Awake() {
    // Fields binds fill_ directly, past the clamp in SetFillAmount, so a loaded value is brought
    // into range here.
    fill_ = Clamp01(fill_);
}

void Image::SetSprite(SpriteRef s) {
    if (s == sprite_) return;
    sprite_ = std::move(s);
    if (engine().events().Active())
        engine().events().Emit(EventType::Image, "object", gameObject().Path(), "sprite",
                               sprite_.name);
}

void Image::SetColor(const Color& c) {
    if (c == color_) return;
    color_ = c;
    if (engine().events().Active())
        engine().events().Emit(EventType::Image, "object", gameObject().Path(), "r", c.r, "g", c.g,
                               "b", c.b, "a", c.a);
}

void Image::SetFillAmount(float f) {
    // Clamped before the comparison: asking for 1.5 when the fill is already 1 counts as no
    // change.
    f = Clamp01(f);
    if (f == fill_) return;
    fill_ = f;
    if (engine().events().Active())
        engine().events().Emit(EventType::Image, "object", gameObject().Path(), "fill", fill_);
}

// ---- Slider ---------------------------------------------------------------------------------

void Slider::Awake() {
    // Clamps a loaded value without an event and without calling the bindings.
    value_ = Clamp01(value_);
}

void Slider::SetValueWithoutNotify(float v) {
    value_ = Clamp01(v);
}

bool Slider::SetValue(float v) {
    v = Clamp01(v);
    if (v == value_) return false;
    // Stored before the bindings run, which is what lets linked sliders settle: A set to 0.3 sets
    // B, B sets A to 0.3 again, and that call returns false.
    value_ = v;
    if (engine().events().Active())
        engine().events().Emit(EventType::Slider, "object", gameObject().Path(), "value", value_);
    // A copy: a bound operation may reach back into this slider.
    const std::vector<OpBinding> bindings = onValueChanged;
    // Passes v rather than value_, so each binding gets the value of this change even if an
    // earlier one has moved the slider again.
    for (const OpBinding& b : bindings) b.Call(OpArg(v));
    return true;
}

// ---- InputField -----------------------------------------------------------------------------

void InputField::SetText(std::string t) {
    if (t == text_) return;
    text_ = std::move(t);
    if (engine().events().Active())
        engine().events().Emit(EventType::Input, "object", gameObject().Path(), "text",
                               displayText());
}

// ---- Button ---------------------------------------------------------------------------------

void Button::SetInteractable(bool b) {
    if (b == interactable_) return;
    interactable_ = b;
    if (engine().events().Active())
        engine().events().Emit(EventType::Button, "object", gameObject().Path(), "interactable", b);
}

bool Button::Press() {
    if (!interactable_ || !isActiveAndEnabled()) return false;
    if (engine().events().Active())
        engine().events().Emit(EventType::Button, "object", gameObject().Path(), "pressed", true);
    // Set before onClick runs, so a bound operation that releases the button finds it held.
    // Without onRelease bindings a button is never marked as held.
    if (!onRelease.empty()) held_ = true;
    // Copied, as in Slider::SetValue, so the loop survives an operation that alters the button's
    // bindings.
    const std::vector<OpBinding> bindings = onClick;
    for (const OpBinding& b : bindings) b.Call();
    return true;
}

bool Button::Release() {
    if (!held_) return false;
    // Cleared before the live check, so a button hidden while pressed does not stay held when it
    // is shown again.
    held_ = false;
    if (!isActiveAndEnabled()) return false;
    if (engine().events().Active())
        engine().events().Emit(EventType::Button, "object", gameObject().Path(), "released", true);
    const std::vector<OpBinding> bindings = onRelease;
    for (const OpBinding& b : bindings) b.Call();
    return true;
}

// ---- by name --------------------------------------------------------------------------------

bool PressButton(Engine& engine, std::string_view objectName) {
    Button* b = Reached<Button>(engine, objectName, "button");
    return b && b->Press();
}

bool ReleaseButton(Engine& engine, std::string_view objectName) {
    // The press went to the first active object of that name; one that went inactive since
    // is found among all.
    GameObject* o = engine.Find(objectName);
    Button* b = o ? o->GetComponent<Button>() : nullptr;
    if (!b || !b->held()) {
        o = engine.FindAny(objectName);
        b = o ? o->GetComponent<Button>() : nullptr;
    }
    // Both are read before Release, which clears the held flag; the refusal reason traced below
    // still needs the earlier state.
    const bool held = b && b->held();
    const bool live = held && b->isActiveAndEnabled();
    if (held && live) return b->Release();
    if (held) b->Release();  // the finger lifts all the same
    if (engine.events().Active())
        engine.events().Emit(EventType::Release, "object", o ? o->Path() : std::string(objectName),
                             "refused", std::string(held ? "inactive" : "not_held"));
    return false;
}

bool SetSlider(Engine& engine, std::string_view objectName, float value) {
    Slider* s = Reached<Slider>(engine, objectName, "slider");
    if (!s) return false;
    // The result of SetValue is ignored: true means that the press reached the slider, even if the
    // value stayed the same.
    s->SetValue(value);
    return true;
}

bool TypeInto(Engine& engine, std::string_view objectName, std::string_view text) {
    InputField* f = Reached<InputField>(engine, objectName, "input field");
    if (!f) return false;
    f->SetText(std::string(text));
    return true;
}

}  // namespace ds
