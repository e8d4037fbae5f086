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

class Text : public Component {
  public:
    DS_COMPONENT(Text)

    void Fields(FieldVisitor& v) override {
        Field(v, "text", text_);
        Field(v, "color", color_);
    }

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

class Image : public Component {
  public:
    DS_COMPONENT(Image)

    void Fields(FieldVisitor& v) override {
        Field(v, "sprite", sprite_);
        Field(v, "color", color_);
        Field(v, "fillAmount", fill_);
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
/// order.
class Button : public Component {
  public:
    DS_COMPONENT(Button)

    std::vector<OpBinding> onClick;

    void Fields(FieldVisitor& v) override {
        Field(v, "interactable", interactable_);
        Field(v, "onClick", onClick);
    }
    void Operations(OperationTable& t) override {
        t.Add("SetInteractable", [this](bool b) { SetInteractable(b); });
    }

    bool interactable() const { return interactable_; }
    void SetInteractable(bool b);
    /// False (nothing called) when not interactable or not live.
    bool Press();

  private:
    bool interactable_ = true;
};

/// Presses the button on the first active object of that name; false when there is none,
/// or it is not interactable.
bool PressButton(Engine& engine, std::string_view objectName);
/// Moves the slider on the first active object of that name, as a player would; false when
/// there is none or it is not interactable.
bool SetSlider(Engine& engine, std::string_view objectName, float value);
/// Types `text` into the input field on the first active object of that name, replacing
/// what it held; false when there is none or it is not interactable.
bool TypeInto(Engine& engine, std::string_view objectName, std::string_view text);

}  // namespace ds
