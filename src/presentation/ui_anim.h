// UI animations: stepped fill bars, a trigger wave over animators, typed text, shaded
// buttons and the progress bar that loads a scene when full.
//
// "Under a component" means on its own object and on every descendant that is active when the
// component starts, in hierarchy order (an object, then its children in order).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/component.h"
#include "core/ref.h"
#include "platform/widgets/animator.h"
#include "platform/widgets/audio.h"
#include "platform/widgets/ui.h"

namespace ds {

class ValidationContext;

/// Steps the fill of every image under it by a tenth, one image per frame.
class fillimage : public Component {
  public:
    DS_COMPONENT(fillimage)
    DS_NAME(Full);
    DS_NAME(Empty);
    static constexpr std::string_view kFillUp = "DoAnimatotion";
    static constexpr std::string_view kFillDown = "DoNotAnimatotion";

    float WaitBetween = 0;  ///< kept for the scene data; the steps are a frame apart

    void Fields(FieldVisitor& v) override { Field(v, "WaitBetween", WaitBetween); }
    void Operations(OperationTable& t) override {
        t.Add(kFull, &fillimage::Full);
        t.Add(kEmpty, &fillimage::Empty);
    }
    void Start() override;

    /// One pass that raises each image by 0.1 (clamped at 1); passes may overlap.
    void Full();
    /// One pass that lowers each image by 0.1 (clamped at 0).
    void Empty();

    const std::vector<Ref<Image>>& images() const { return _animators; }

  private:
    Routine Step(float by);
    std::vector<Ref<Image>> _animators;
};

/// Fires the trigger "DoAnimation" on every animator under it in turn, `WaitBetween` apart,
/// then rests `Waitend` and starts over; started once, when the component starts.
class textshow : public Component {
  public:
    DS_COMPONENT(textshow)
    static constexpr std::string_view kWave = "DoAnimatotion";
    static constexpr std::string_view kTrigger = "DoAnimation";

    float WaitBetween = 0.15f;  ///< seconds between two animators
    float Waitend = 0.5f;       ///< seconds after the last one

    void Fields(FieldVisitor& v) override {
        Field(v, "WaitBetween", WaitBetween);
        Field(v, "Waitend", Waitend);
    }
    void Start() override;

    const std::vector<Ref<Animator>>& animators() const { return _animators; }

  private:
    Routine Wave();
    std::vector<Ref<Animator>> _animators;
};

/// Types its label's text letter by letter (one UTF-16 code unit a step, `letterPause` apart)
/// each time it is enabled, with a click per letter; empties the label when disabled.
class AutoTypeText : public Component {
  public:
    DS_COMPONENT(AutoTypeText)
    static constexpr std::string_view kTypeText = "TypeText";

    float letterPause = 0.2f;  ///< seconds of game time between letters
    AudioClipRef sound;        ///< the click; empty: silent
    bool music = true;         ///< false: nothing is typed

    void Fields(FieldVisitor& v) override {
        Field(v, "letterPause", letterPause);
        Field(v, "sound", sound);
        Field(v, "music", music);
    }
    void Validate(ValidationContext& ctx) const override;
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

    const std::string& word() const { return word_; }

  private:
    Routine TypeText();
    Text* label_ = nullptr;
    AudioSource* source_ = nullptr;
    std::string word_;
};

/// Keeps `buttons`' images dark grey, as opaque as the `volume` slider is high.
class buttonAlpha : public Component {
  public:
    DS_COMPONENT(buttonAlpha)
    static constexpr float kGrey = 0.4f;

    // Designer-set references.
    Ref<Slider> volume;
    std::vector<Ref<GameObject>> buttons;

    int j = 0;  ///< kept for the scene data; not read

    void Fields(FieldVisitor& v) override {
        Field(v, "volume", volume, kRequired);
        Field(v, "buttons", buttons, kRequired);
        Field(v, "j", j);
    }
    void Update() override;

  private:
    float alpha_ = 0;
};

/// Fills a bar and a percentage label from 0 to 100 % at `speed` percent per second, then
/// shows "Done" and loads `scenename`.
class RadialProgress : public Component {
  public:
    DS_COMPONENT(RadialProgress)

    // Designer-set references.
    Ref<Text> ProgressIndicator;
    Ref<Image> LoadingBar;
    Ref<Image> Image_amount;

    float speed = 0;        ///< percent per second of game time
    std::string scenename;  ///< loaded once full

    void Fields(FieldVisitor& v) override {
        Field(v, "ProgressIndicator", ProgressIndicator, kRequired);
        Field(v, "LoadingBar", LoadingBar, kRequired);
        Field(v, "Image_amount", Image_amount, kRequired);
        Field(v, "speed", speed);
        Field(v, "scenename", scenename);
    }
    void Update() override;

    float currentValue() const { return currentValue_; }

  private:
    float currentValue_ = 0;  // percent
};

/// "42%": a percentage truncated towards zero.
std::string PercentText(float percent);

}  // namespace ds
