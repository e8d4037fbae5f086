#include "presentation/ui_anim.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/engine.h"
#include "core/keys.h"
#include "core/object.h"
#include "core/prefs.h"
#include "presentation/helpers.h"
#include "scene/validate.h"

namespace ds {

namespace {

/// The T components on `o` and on its descendants that are active now, in hierarchy order.
template <class T>
void CollectUnder(const GameObject& o, std::vector<Ref<T>>& out) {
    for (T* t : o.GetComponents<T>()) out.emplace_back(t);
    for (const GameObject* c : o.children())
        if (c->activeInHierarchy()) CollectUnder(*c, out);
}

/// Length of the UTF-8 sequence starting with `lead`, or 1 for a byte that starts none.
std::size_t SequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC2) return 2;
    return 1;
}

}  // namespace

// ---- fillimage -----------------------------------------------------------------------------

void fillimage::Start() {
    _animators.clear();
    CollectUnder(gameObject(), _animators);
}

void fillimage::Full() {
    StartRoutine(kFillUp, &fillimage::Step, 0.1f);
}

void fillimage::Empty() {
    StartRoutine(kFillDown, &fillimage::Step, -0.1f);
}

Routine fillimage::Step(float by) {
    for (std::size_t i = 0; i < _animators.size(); ++i) {
        co_await Wait(0.001);                            // in effect, the next frame
        if (Image* img = _animators[i].get())            // an image destroyed since is skipped
            img->SetFillAmount(img->fillAmount() + by);  // the image clamps to 0..1
    }
}

// ---- textshow ------------------------------------------------------------------------------

void textshow::Start() {
    _animators.clear();
    CollectUnder(gameObject(), _animators);
    StartRoutine(kWave, &textshow::Wave);
}

Routine textshow::Wave() {
    for (;;) {
        for (std::size_t i = 0; i < _animators.size(); ++i) {
            if (Animator* a = _animators[i].get()) a->SetTrigger(kTrigger);
            co_await Wait(DesignerSeconds(WaitBetween));
        }
        co_await Wait(
            DesignerSeconds(Waitend));  // also keeps an empty list from spinning within a frame
    }
}

// ---- AutoTypeText --------------------------------------------------------------------------

void AutoTypeText::Validate(ValidationContext& ctx) const {
    ctx.RequireComponent(ctx.self(), Text::kTypeName, "the label it types into");
    ctx.RequireComponent(ctx.self(), AudioSource::kTypeName, "the source that plays the click");
}

void AutoTypeText::Awake() {
    label_ = gameObject().GetComponent<Text>();
    source_ = gameObject().GetComponent<AudioSource>();
    if (!label_) Log::Warn("AutoTypeText on '{}' has no Text to type into", gameObject().Path());
}

void AutoTypeText::OnEnable() {
    if (!label_) return;
    word_ = label_->text();
    label_->SetText("");
    StartRoutine(kTypeText, &AutoTypeText::TypeText);
}

void AutoTypeText::OnDisable() {
    if (label_) label_->SetText("");
}

Routine AutoTypeText::TypeText() {
    if (!music) co_return;
    // One step per UTF-16 code unit, as the label counts letters: a character outside the
    // basic plane takes two steps and appears whole at the second.
    std::size_t i = 0;
    while (i < word_.size()) {
        const std::size_t n =
            std::min(SequenceLength(static_cast<unsigned char>(word_[i])), word_.size() - i);
        const int units = n == 4 ? 2 : 1;
        for (int u = 0; u < units; ++u) {
            if (u == units - 1) label_->SetText(label_->text() + word_.substr(i, n));
            // "Music" holds a float (the music volume); an integer read of it answers the
            // read's default, 0, so the click plays whenever there is one.
            if (engine().prefs().GetInt(keys::Music, 0) == 0 && !sound.Empty() && source_)
                source_->PlayOneShot(sound);
            co_await Wait(DesignerSeconds(letterPause));
        }
        i += n;
    }
}

// ---- buttonAlpha ---------------------------------------------------------------------------

void buttonAlpha::Update() {
    const Slider* slider = volume.get();
    if (!slider) return;
    alpha_ = slider->value();
    for (const Ref<GameObject>& ref : buttons)
        if (GameObject* b = ref.get())
            if (Image* img = b->GetComponent<Image>()) img->SetColor({kGrey, kGrey, kGrey, alpha_});
}

// ---- RadialProgress ------------------------------------------------------------------------

std::string PercentText(float percent) {
    // Truncated towards zero, like an integer cast, without overflowing on wild values.
    const double t = std::trunc(static_cast<double>(percent));
    if (std::isnan(t)) return "0%";
    if (std::fabs(t) < 1e15) return fmt::format("{}%", static_cast<long long>(t));
    return fmt::format("{:.0f}%", t);
}

void RadialProgress::Update() {
    if (currentValue_ < 100) {
        currentValue_ += speed * static_cast<float>(engine().deltaTime());
        if (Text* t = ProgressIndicator.get()) t->SetText(PercentText(currentValue_));
    } else {
        if (Text* t = ProgressIndicator.get()) t->SetText("Done");
        engine().LoadScene(scenename);
    }
    if (Image* i = LoadingBar.get()) i->SetFillAmount(currentValue_ / 100);
    if (Image* i = Image_amount.get()) i->SetFillAmount(currentValue_ / 100);
}

}  // namespace ds
