/*
 * Holds the state of the text, image, slider, input and button widgets and reports its changes. A
 * reporting setter drops a value equal to the current one, stores a new one, then emits a trace
 * event if events are active; slider and button go on to call their bound operations. PressButton,
 * SetSlider and TypeInto find a widget by object name and go through the same methods.
 */
#include "platform/widgets/ui.h"

#include <algorithm>
#include <cmath>

#include "core/engine.h"
#include "core/events.h"
#include "core/log.h"

namespace ds {

namespace {
// NaN becomes 0: std::clamp would let it through, and since NaN never equals itself, the setters'
// same-value test would take it for a change each time.
float Clamp01(float v) {
    return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
}
template <class T>
T* LiveOn(Engine& engine, std::string_view objectName) {
    // Null covers both a missing object and an object without a T. A disabled T is still returned,
    // so callers check isActiveAndEnabled themselves.
    GameObject* o = engine.Find(objectName);
    return o ? o->GetComponent<T>() : nullptr;
}
}  // namespace

std::string StripControlChars(std::string_view s, bool keepNewlines) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Unsigned, because a plain char may be signed: UTF-8 bytes from 0x80 up would then be
        // negative and be dropped by the test below 0x20.
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == '\n' && keepNewlines) {
            out.push_back('\n');
            continue;
        }
        if (c < 0x20 || c == 0x7F) continue;
        // C1 controls, U+0080..U+009F, are C2 80..C2 9F in UTF-8.
        if (c == 0xC2 && i + 1 < s.size()) {
            const auto n = static_cast<unsigned char>(s[i + 1]);
            if (n >= 0x80 && n <= 0x9F) {
                // Skips the second byte as well; a pair such as C2 A9 fails the range test and
                // both its bytes are kept.
                ++i;
                continue;
            }
        }
        out.push_back(static_cast<char>(c));
    }
    return out;
}

// ---- Text -----------------------------------------------------------------------------------

void Text::SetText(std::string t) {
    if (t == text_) return;
    text_ = std::move(t);
    if (engine().events().Active())
        engine().events().Emit("text", "object", gameObject().Path(), "text", displayText());
}

void Text::SetColor(const Color& c) {
    if (c == color_) return;
    color_ = c;
    if (engine().events().Active())
        engine().events().Emit("text", "object", gameObject().Path(), "r", c.r, "g", c.g, "b", c.b,
                               "a", c.a);
}

// ---- Image ----------------------------------------------------------------------------------

void Image::Awake() {
    // Fields hands out fill_ itself, so a loaded value has not passed SetFillAmount's clamp.
    fill_ = Clamp01(fill_);
}

void Image::SetSprite(SpriteRef s) {
    if (s == sprite_) return;
    sprite_ = std::move(s);
    if (engine().events().Active())
        engine().events().Emit("image", "object", gameObject().Path(), "sprite", sprite_.name);
}

void Image::SetColor(const Color& c) {
    if (c == color_) return;
    color_ = c;
    if (engine().events().Active())
        engine().events().Emit("image", "object", gameObject().Path(), "r", c.r, "g", c.g, "b", c.b,
                               "a", c.a);
}

void Image::SetFillAmount(float f) {
    f = Clamp01(f);
    if (f == fill_) return;
    fill_ = f;
    if (engine().events().Active())
        engine().events().Emit("image", "object", gameObject().Path(), "fill", fill_);
}

// ---- Slider ---------------------------------------------------------------------------------

void Slider::Awake() {
    value_ = Clamp01(value_);
}

void Slider::SetValueWithoutNotify(float v) {
    value_ = Clamp01(v);
}

bool Slider::SetValue(float v) {
    v = Clamp01(v);
    if (v == value_) return false;
    // Stored before any binding runs: if slider A goes from 0.2 to 0.6 and its binding sets B, B's
    // call back with 0.6 finds A equal and returns false.
    value_ = v;
    if (engine().events().Active())
        engine().events().Emit("slider", "object", gameObject().Path(), "value", value_);
    // A copy: a bound operation may reach back into this slider.
    const std::vector<OpBinding> bindings = onValueChanged;
    // Each binding gets this call's value, even if an earlier one has moved the slider again.
    for (const OpBinding& b : bindings) b.Call(OpArg(v));
    return true;
}

// ---- InputField -----------------------------------------------------------------------------

void InputField::SetText(std::string t) {
    if (t == text_) return;
    text_ = std::move(t);
    if (engine().events().Active())
        engine().events().Emit("input", "object", gameObject().Path(), "text", displayText());
}

// ---- Button ---------------------------------------------------------------------------------

void Button::SetInteractable(bool b) {
    if (b == interactable_) return;
    interactable_ = b;
    if (engine().events().Active())
        engine().events().Emit("button", "object", gameObject().Path(), "interactable", b);
}

bool Button::Press() {
    if (!interactable_ || !isActiveAndEnabled()) return false;
    if (engine().events().Active())
        engine().events().Emit("button", "object", gameObject().Path(), "pressed", true);
    // The copy keeps the loop valid if a binding edits onClick. A binding that locks the button
    // does not stop those after it.
    const std::vector<OpBinding> bindings = onClick;
    for (const OpBinding& b : bindings) b.Call();
    return true;
}

// ---- by name --------------------------------------------------------------------------------

bool PressButton(Engine& engine, std::string_view objectName) {
    Button* b = LiveOn<Button>(engine, objectName);
    if (!b) {
        Log::Warn("no active button named '{}'", objectName);
        return false;
    }
    return b->Press();
}

bool SetSlider(Engine& engine, std::string_view objectName, float value) {
    Slider* s = LiveOn<Slider>(engine, objectName);
    if (!s) {
        Log::Warn("no active slider named '{}'", objectName);
        return false;
    }
    if (!s->interactable || !s->isActiveAndEnabled()) return false;
    // The result is ignored: a slider already at the value still counts as handled. SetValue has
    // no interactable test, so bound operations can move a locked slider.
    s->SetValue(value);
    return true;
}

bool TypeInto(Engine& engine, std::string_view objectName, std::string_view text) {
    InputField* f = LiveOn<InputField>(engine, objectName);
    if (!f) {
        Log::Warn("no active input field named '{}'", objectName);
        return false;
    }
    if (!f->interactable || !f->isActiveAndEnabled()) return false;
    f->SetText(std::string(text));
    return true;
}

}  // namespace ds
