/*
 * Moves two volumes between sliders, audio sources and the preferences store. Each volume takes
 * two keys, its value and a flag, and both components read the value only behind the flag.
 * AudioSystem puts the saved values on its sliders in Start, then on each Update writes back the
 * slider that Button made live. AudioSystemSet never writes; it applies the stored values once, in
 * its own Start.
 */
#include "menus/audio_system.h"

#include <fmt/format.h>

#include "core/engine.h"
#include "core/keys.h"
#include "core/prefs.h"
#include "platform/widgets/audio.h"
#include "platform/widgets/ui.h"
#include "scene/validate.h"

namespace ds {

namespace {
// A volume counts as saved once its flag key holds the float 1.
bool Saved(const Prefs& p, std::string_view flag) {
    // An exact float compare works here because Save writes the literal 1.0f. A missing key reads
    // 0 and so counts as unsaved.
    return p.GetFloat(flag, 0.0f) == 1.0f;
}
}  // namespace

// ---- AudioSystem ---------------------------------------------------------------------------

void AudioSystem::Start() {
    const Prefs& p = engine().prefs();
    // With no saved volume the slider keeps the position it already has; the 0 fallback never
    // reaches it.
    if (Saved(p, keys::Music00) && Music) Music->SetValue(p.GetFloat(keys::Music, 0.0f));
    if (Saved(p, keys::Sound00) && Sound) Sound->SetValue(p.GetFloat(keys::Sound, 0.0f));
}

void AudioSystem::Update() {
    // S starts at kNone, so nothing is stored until Button has run, and a number other than 1 or 2
    // stops the saving again.
    if (S == kMusic)
        Save(Music.get(), MusicClip.get(), true);
    else if (S == kSound)
        Save(Sound.get(), SoundClip.get(), false);
}

// Runs every frame for the live slider. Nothing else writes the volume keys, so a value
// this component saved already is still the stored one and is not written again.
void AudioSystem::Save(Slider* slider, AudioSource* source, bool music) {
    if (!slider) return;
    volumessss = slider->value();
    std::optional<float>& saved = music ? savedMusic_ : savedSound_;
    // An empty optional differs from every float, so the first live frame writes even a 0. With
    // the slider at 0.5, frame one stores 0.5 and the flag, and frame two finds 0.5 equal and
    // skips the store.
    if (saved != volumessss) {
        Prefs& p = engine().prefs();
        p.SetFloat(music ? keys::Music : keys::Sound, volumessss);
        p.SetFloat(music ? keys::Music00 : keys::Sound00, 1.0f);
        saved = volumessss;
    }
    if (source) source->SetVolume(volumessss);
}

void AudioSystem::Button(int i) {
    S = i;
}

void AudioSystem::Fields(FieldVisitor& v) {
    Field(v, "Music", Music, kRequired);
    Field(v, "Sound", Sound, kRequired);
    Field(v, "MusicClip", MusicClip, kRequired);
    Field(v, "SoundClip", SoundClip, kRequired);
}

void AudioSystem::Operations(OperationTable& t) {
    t.Add("Button", &AudioSystem::Button);
}

// ---- AudioSystemSet ------------------------------------------------------------------------

void AudioSystemSet::Start() {
    const Prefs& p = engine().prefs();
    const bool music = Saved(p, keys::Music00);
    if (Gameplay && music) {
        // The gameplay scene's first three extra sources are music, not effects.
        const float v = p.GetFloat(keys::Music, 0.0f);
        // Both bounds are needed, as the list may be shorter than three. Of five entries, 0 to 2
        // get the music volume and 3 and 4 keep their own.
        for (std::size_t i = 0; i < kGameplayMusicSources && i < SoundClipS.size(); ++i)
            if (SoundClipS[i]) SoundClipS[i]->SetVolume(v);
    }
    if (music && MusicClip) MusicClip->SetVolume(p.GetFloat(keys::Music, 0.0f));
    if (Saved(p, keys::Sound00) && SoundClip) SoundClip->SetVolume(p.GetFloat(keys::Sound, 0.0f));
}

void AudioSystemSet::Fields(FieldVisitor& v) {
    Field(v, "MusicClip", MusicClip, kRequired);
    Field(v, "SoundClip", SoundClip, kRequired);
    Field(v, "Gameplay", Gameplay);
    Field(v, "SoundClipS", SoundClipS);
}

void AudioSystemSet::Validate(ValidationContext& ctx) const {
    if (!Gameplay) return;
    const std::vector<ObjectView> extra = ctx.Refs("SoundClipS");
    std::size_t set = 0;
    for (const ObjectView& o : extra) set += o ? 1 : 0;
    // Unset entries do not count: three entries with one left empty give set = 2 and a fault.
    if (SoundClipS.size() < kGameplayMusicSources || set < kGameplayMusicSources)
        ctx.FieldFault("SoundClipS",
                       fmt::format("a gameplay scene needs {} music sources here; {} are set",
                                   kGameplayMusicSources, set));
}

}  // namespace ds
