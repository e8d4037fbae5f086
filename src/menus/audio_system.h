// Saved volumes: AudioSystem writes the live volume slider of a settings panel to the
// preferences store; AudioSystemSet applies the saved volumes to a scene's sources when the
// scene starts (in any scene; with `Gameplay` set, also to the gameplay scene's extra sources).
#pragma once

#include <optional>
#include <vector>

#include "core/component.h"
#include "core/ref.h"

namespace ds {

class AudioSource;
class Slider;

class AudioSystem : public Component {
  public:
    DS_COMPONENT(AudioSystem)

    enum Live { kNone = 0, kMusic = 1, kSound = 2 };

    // ---- designer-set ---------------------------------------------------------------------
    Ref<Slider> Music;
    Ref<Slider> Sound;
    Ref<AudioSource> MusicClip;
    Ref<AudioSource> SoundClip;

    void Start() override;
    void Update() override;
    void Fields(FieldVisitor& v) override;
    void Operations(OperationTable& t) override;

    /// Makes slider i live: 1 the music slider, 2 the sound slider; it is saved every frame.
    void Button(int i);
    int live() const { return S; }

  private:
    void Save(Slider* slider, AudioSource* source, bool music);
    int S = kNone;
    float volumessss = 0;
    // What this component last saved for the music and the sound slider: an unchanged
    // slider then costs no store call at all, not even the store's own check.
    std::optional<float> savedMusic_, savedSound_;
};

class AudioSystemSet : public Component {
  public:
    DS_COMPONENT(AudioSystemSet)

    /// Entries of SoundClipS that follow the music volume in a gameplay scene.
    static constexpr std::size_t kGameplayMusicSources = 3;

    // ---- designer-set ---------------------------------------------------------------------
    Ref<AudioSource> MusicClip;
    Ref<AudioSource> SoundClip;
    bool Gameplay = false;
    std::vector<Ref<AudioSource>> SoundClipS;

    void Start() override;
    void Fields(FieldVisitor& v) override;
    void Validate(ValidationContext& ctx) const override;
};

}  // namespace ds
