// Audio sources and the clip table.
//
//   src.clip = {"horn"};  src.Play();         // restarts the clip from its beginning
//   src.isPlaying();                          // false once a non-looping clip has run its length
//   src.PlayOneShot({"click"});               // overlaps; leaves `clip` alone
//
// Playback runs on game time: a clip of length L started at game time T has ended in the
// first frame whose game time is at least T + L. A source stops when it stops being live
// (its object deactivated, or the source disabled), as a real sound device would be released.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/component.h"

namespace ds {

/// Lengths of the game's audio clips, by clip name, per engine; clips not listed last
/// kDefaultLength.
class AudioClips {
  public:
    static constexpr double kDefaultLength = 2.0;  ///< seconds
    static void SetLength(Engine& engine, std::string name, double seconds);
    static double Length(Engine& engine, std::string_view name);
    static void Clear(Engine& engine);
};

class AudioSource : public Component {
  public:
    DS_COMPONENT(AudioSource)

    AudioClipRef clip;
    bool loop = false;
    bool mute = false;
    /// Start playing each time the source becomes live.
    bool playOnAwake = false;

    void Fields(FieldVisitor& v) override {
        Field(v, "clip", clip);
        Field(v, "volume", volume_);
        Field(v, "loop", loop);
        Field(v, "mute", mute);
        Field(v, "playOnAwake", playOnAwake);
    }
    void Operations(OperationTable& t) override {
        t.Add("Play", [this] { Play(); });
        t.Add("Stop", [this] { Stop(); });
    }

    /// Plays `clip` from its beginning; refused with a warning on a source that is not live.
    void Play();
    /// Stops the clip and every one-shot; traced every time, with whether anything played.
    void Stop();
    /// Plays `c` once on top of whatever plays; `clip` is left as it is.
    void PlayOneShot(const AudioClipRef& c);
    bool isPlaying() const;

    float volume() const { return volume_; }
    /// Clamped to 0..1.
    void SetVolume(float v);
    void SetMute(bool m);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

  private:
    bool Refuse() const;
    void Emit(std::string_view action, std::string_view clipName) const;
    float volume_ = 1;
    bool playing_ = false;
    double endTime_ = 0;               // game time the main clip ends (when not looping)
    std::vector<double> oneShotEnds_;  // game times the one-shots end
};

}  // namespace ds
