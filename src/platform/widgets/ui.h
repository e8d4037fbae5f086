// UI widgets: text labels, images, sliders, input fields, buttons; and the calls the runner
// and the front-end make to use them by object name.
//
// Every change a player could see is a trace event ("text", "image", "slider", "input",
// "button"), sent only when the value actually changes. Text typed by the player is kept as
// typed; what is shown (and traced) has its control characters removed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/component.h"
#include "platform/widgets/color.h"

namespace ds {

class Engine;

/// `s` without control characters (C0, DEL, C1); with `keepNewlines`, '\n' stays.
std::string StripControlChars(std::string_view s, bool keepNewlines = false);

/// A label. `fontSize` is in reference-canvas pixels; `alignment` places the text in its
/// rectangle: one of kAlignments, Upper/Middle/Lower then Left/Center/Right.
class Text : public Component {
  public:
    DS_COMPONENT(Text)
    static constexpr std::string_view kAlignments[] = {"UpperLeft",  "UpperCenter",  "UpperRight",
                                                       "MiddleLeft", "MiddleCenter", "MiddleRight",
                                                       "LowerLeft",  "LowerCenter",  "LowerRight"};

    int fontSize = 28;
    std::string alignment = "MiddleCenter";

    void Fields(FieldVisitor& v) override {
        Field(v, "text", text_);
        Field(v, "color", color_);
        Field(v, "fontSize", fontSize);
        Field(v, "alignment", alignment);
    }
    /// What is wrong with the style data ("" when nothing): an alignment not in the list, a
    /// font size outside 1..400.
    std::string CheckStyle() const;

    const std::string& text() const { return text_; }
    void SetText(std::string t);
    /// What the label shows: the text without control characters, line breaks kept.
    std::string displayText() const { return StripControlChars(text_, true); }
    const Color& color() const { return color_; }
    void SetColor(const Color& c);

  private:
    std::string text_;
    Color color_;
};

/// A picture. As a raycast target (the default) it takes the presses that land on it: a
/// panel's backdrop or a lock keeps them from what lies below.
class Image : public Component {
  public:
    DS_COMPONENT(Image)

    bool raycastTarget = true;

    void Fields(FieldVisitor& v) override {
        Field(v, "sprite", sprite_);
        Field(v, "color", color_);
        Field(v, "fillAmount", fill_);
        Field(v, "raycastTarget", raycastTarget);
    }

    const SpriteRef& sprite() const { return sprite_; }
    void SetSprite(SpriteRef s);
    const Color& color() const { return color_; }
    void SetColor(const Color& c);
    float fillAmount() const { return fill_; }
    /// Clamped to 0..1.
    void SetFillAmount(float f);

    void Awake() override;

  private:
    SpriteRef sprite_;
    Color color_;
    float fill_ = 1;
};

/// A value from 0 to 1. Setting a different value reports the change to `onValueChanged`
/// (the new value goes to bound operations that take a number); setting the same value
/// reports nothing, which is what ends the exchange between two sliders kept in step.
class Slider : public Component {
  public:
    DS_COMPONENT(Slider)

    bool interactable = true;
    std::vector<OpBinding> onValueChanged;

    void Fields(FieldVisitor& v) override {
        Field(v, "value", value_);
        Field(v, "interactable", interactable);
        Field(v, "onValueChanged", onValueChanged);
    }
    void Operations(OperationTable& t) override {
        t.Add("SetValue", [this](float f) { SetValue(f); });
    }

    float value() const { return value_; }
    /// Clamped to 0..1; true when the value changed (and the change was reported).
    bool SetValue(float v);
    /// Sets the value without reporting it.
    void SetValueWithoutNotify(float v);

    void Awake() override;

  private:
    float value_ = 0;
};

class InputField : public Component {
  public:
    DS_COMPONENT(InputField)

    bool interactable = true;

    void Fields(FieldVisitor& v) override {
        Field(v, "text", text_);
        Field(v, "interactable", interactable);
    }

    /// The text exactly as typed or set.
    const std::string& text() const { return text_; }
    void SetText(std::string t);
    /// What the field shows: the text without any control character.
    std::string displayText() const { return StripControlChars(text_); }

  private:
    std::string text_;
};

/// A button: pressing it, while it is interactable and live, calls its bound operations in
/// order. A button with `onRelease` bindings is held: a press is the finger going down
/// (`onClick`), and lifting that finger calls `onRelease` (a pedal, the brake).
class Button : public Component {
  public:
    DS_COMPONENT(Button)

    std::vector<OpBinding> onClick;
    std::vector<OpBinding> onRelease;

    void Fields(FieldVisitor& v) override {
        Field(v, "interactable", interactable_);
        Field(v, "onClick", onClick);
        Field(v, "onRelease", onRelease);
    }
    void Operations(OperationTable& t) override {
        t.Add("SetInteractable", [this](bool b) { SetInteractable(b); });
    }

    bool interactable() const { return interactable_; }
    void SetInteractable(bool b);
    /// False (nothing called) when not interactable or not live.
    bool Press();
    /// Whether a press is held down on it: pressed and not released since.
    bool held() const { return held_; }
    /// The finger that pressed it lifts: calls `onRelease` when it was held and is still
    /// live (interactable or not: the finger was already on it); false otherwise. Either way
    /// it is no longer held.
    bool Release();

  private:
    bool interactable_ = true;
    bool held_ = false;
};

// A player's hand on a control by object name, as the runner, the autopilot and the page do:
// the press is hit-tested first (platform/widgets/rect.h: active, interactable, not covered
// by a UI object above it), and a refused one is a "press" trace event with its reason.

/// Presses the button on the first active object of that name; false when the press does not
/// reach it.
bool PressButton(Engine& engine, std::string_view objectName);
/// Lifts the finger from the held button of that name: the release goes to the button the
/// press went to, covered or not; one that is not held, or has gone inactive, is refused and
/// traced ("release" event, refused "not_held" or "inactive"). False when nothing was called.
bool ReleaseButton(Engine& engine, std::string_view objectName);
/// Moves the slider on the first active object of that name, as a player would; false when
/// the press does not reach it.
bool SetSlider(Engine& engine, std::string_view objectName, float value);
/// Types `text` into the input field on the first active object of that name, replacing
/// what it held; false when the press does not reach it.
bool TypeInto(Engine& engine, std::string_view objectName, std::string_view text);

}  // namespace ds
