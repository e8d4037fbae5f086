/*
 * Models audio playback against the engine clock, without producing sound. Starting a clip looks
 * up its length in a per-engine table and stores an end time, which isPlaying compares with the
 * current time. Update later retires what has run out. The main clip and the one-shots are tracked
 * separately, but Stop ends both.
 */
#include "platform/widgets/audio.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "core/engine.h"
#include "core/events.h"
#include "core/log.h"

namespace ds {

namespace {
// The same tolerance as timed waits: 30 frames of 1/60 s play a clip of 0.5 s to its end.
constexpr double kEps = 1e-9;
// The transparent comparator lets Length search by string_view without building a string.
struct Clips {
    std::map<std::string, double, std::less<>> lengths;
};
std::map<std::string, double, std::less<>>& ClipTable(Engine& e) {
    return e.Local<Clips>().lengths;
}
float Clamp01(float v) {
    // NaN needs its own test because std::clamp would pass it through.
    return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
}
}  // namespace

void AudioClips::SetLength(Engine& engine, std::string name, double seconds) {
    // Negative lengths become 0, so such a clip counts as finished at once. A clip already playing
    // keeps the end time it started with.
    ClipTable(engine)[std::move(name)] = std::max(0.0, seconds);
}
double AudioClips::Length(Engine& engine, std::string_view name) {
    auto& t = ClipTable(engine);
    auto it = t.find(name);
    return it == t.end() ? kDefaultLength : it->second;
}
void AudioClips::Clear(Engine& engine) {
    ClipTable(engine).clear();
}

void AudioSource::Awake() {
    volume_ = Clamp01(volume_);
}

void AudioSource::OnEnable() {
    if (playOnAwake) Play();
}

void AudioSource::OnDisable() {
    // Released, not an action of the game: traced only when something was heard.
    if (isPlaying()) {
        Stop();
    } else {
        // playing_ can still be set here when the clip ran out after the last Update; it is
        // cleared without an "end" event.
        playing_ = false;
        oneShotEnds_.clear();
    }
}

// Returns true, after a warning, when the caller must give up.
bool AudioSource::Refuse() const {
    if (isActiveAndEnabled()) return false;
    Log::Warn("Can not play a disabled audio source ('{}')", gameObject().Path());
    return true;
}

void AudioSource::Emit(std::string_view action, std::string_view clipName) const {
    if (!engine().events().Active()) return;
    engine().events().Emit(EventType::Audio, "object", gameObject().Path(), "action", action,
                           "clip", clipName, "volume", volume_, "mute", mute);
}

void AudioSource::Play() {
    if (Refuse()) return;
    if (clip.Empty()) {
        Log::Warn("audio source '{}' has no clip to play", gameObject().Path());
        return;
    }
    playing_ = true;
    // Playing again restarts the clip: 0.5 s long, started at 2.0 and again at 2.3, it ends at
    // 2.8. Running one-shots are untouched.
    endTime_ = engine().time() + AudioClips::Length(engine(), clip.name);
    Emit("play", clip.name);
}

void AudioSource::Stop() {
    // Read before the state is cleared, so the event tells whether anything was cut off; a stop
    // with nothing playing is still traced.
    const bool was = isPlaying();
    playing_ = false;
    oneShotEnds_.clear();
    if (engine().events().Active())
        engine().events().Emit(EventType::Audio, "object", gameObject().Path(), "action", "stop",
                               "clip", clip.name, "volume", volume_, "mute", mute, "playing", was);
}

void AudioSource::PlayOneShot(const AudioClipRef& c) {
    if (Refuse() || c.Empty()) return;
    // Each one-shot has its own end time, so they overlap freely and leave the main clip alone.
    oneShotEnds_.push_back(engine().time() + AudioClips::Length(engine(), c.name));
    Emit("oneshot", c.name);
}

bool AudioSource::isPlaying() const {
    const double now = engine().time();
    // A looping clip ignores endTime_ and plays until stopped.
    if (playing_ && (loop || now + kEps < endTime_)) return true;
    return std::any_of(oneShotEnds_.begin(), oneShotEnds_.end(),
                       [now](double end) { return now + kEps < end; });
}

void AudioSource::SetVolume(float v) {
    // Clamping before the comparison means that setting 1.5 at full volume changes nothing and
    // emits nothing.
    v = Clamp01(v);
    if (v == volume_) return;
    volume_ = v;
    if (engine().events().Active())
        engine().events().Emit(EventType::Audio, "object", gameObject().Path(), "action", "volume",
                               "volume", volume_);
}

void AudioSource::SetMute(bool m) {
    if (m == mute) return;
    mute = m;
    if (engine().events().Active())
        engine().events().Emit(EventType::Audio, "object", gameObject().Path(), "action", "mute",
                               "mute", mute);
}

void AudioSource::Update() {
    if (!playing_ && oneShotEnds_.empty()) return;
    const double now = engine().time();
    // One-shots expire silently; only the main clip emits "end". The test is the exact opposite of
    // the one in isPlaying, so both agree at the boundary.
    if (!oneShotEnds_.empty())
        std::erase_if(oneShotEnds_, [now](double end) { return now + kEps >= end; });
    if (playing_ && !loop && now + kEps >= endTime_) {
        playing_ = false;
        Emit("end", clip.name);
    }
}

}  // namespace ds
