// Saved volumes: AudioSystem writes the live slider every frame once one is selected;
// AudioSystemSet applies what was saved when its scene starts.
#include "menus_fixture.h"

namespace ds::test {
namespace {

// A store that counts the writes asked of it.
class CountingPrefs final : public Prefs {
  public:
    // Counts calls of the three setters together, including calls that store the value already
    // there. That is what lets a test prove that nothing was asked of the store.
    int writes = 0;
    int GetInt(std::string_view k, int d) const override { return inner_->GetInt(k, d); }
    float GetFloat(std::string_view k, float d) const override { return inner_->GetFloat(k, d); }
    std::string GetString(std::string_view k, std::string_view d) const override {
        return inner_->GetString(k, d);
    }
    bool HasKey(std::string_view k) const override { return inner_->HasKey(k); }
    void SetInt(std::string_view k, int v) override { ++writes, inner_->SetInt(k, v); }
    void SetFloat(std::string_view k, float v) override { ++writes, inner_->SetFloat(k, v); }
    void SetString(std::string_view k, std::string_view v) override {
        ++writes, inner_->SetString(k, v);
    }
    bool persistent() const override { return false; }

  private:
    // A real in-memory store sits behind the counter, so values written through it can be read
    // back and defaults work as usual.
    std::unique_ptr<Prefs> inner_ = Prefs::InMemory();
};

// The sliders and sources are created with the world, before any AudioSystem exists. Tests can
// therefore place the sliders first and see whether the start of the component changes them.
struct AudioWorld : MenuWorld {
    ds::Slider& music = With<ds::Slider>("Music");
    ds::Slider& sound = With<ds::Slider>("Sound");
    AudioSource& musicClip = With<AudioSource>("MusicClip");
    AudioSource& soundClip = With<AudioSource>("SoundClip");
    // Fills in the fields in the same step that adds the component, before a frame runs. The
    // caller must step a frame afterwards for the component to start.
    AudioSystem& Saver() {
        auto& a = With<AudioSystem>("AudioSystem");
        a.Music = &music;
        a.Sound = &sound;
        a.MusicClip = &musicClip;
        a.SoundClip = &soundClip;
        return a;
    }
    int Writes(const Trace& t, std::string_view key) const {
        int n = 0;
        // The comparison gives 0 or 1, so n ends as the number of traced writes to this key.
        for (const Event& e : t.events) n += e.Str("key") == key;
        return n;
    }
};

// Selection decides which slider is live, and a value is written when it differs from the last
// one. The music key therefore goes from no write, to one after the button and 31 frames, to two
// after the move to 0.7.
TEST(AudioSystem, WritesNothingBeforeAButtonThenTheLiveSliderEveryFrameItChanges) {
    AudioWorld w;
    w.music.SetValue(0.4f);
    AudioSystem& a = w.Saver();
    Trace prefs(w.engine, EventType::Pref);
    w.Frames(10);
    EXPECT_TRUE(prefs.events.empty()) << "no slider selected";
    EXPECT_FALSE(w.prefs.HasKey(keys::Music));

    a.Button(AudioSystem::kMusic);
    w.Frames(1);
    EXPECT_FLOAT_EQ(w.prefs.GetFloat(keys::Music), 0.4f);
    EXPECT_FLOAT_EQ(w.prefs.GetFloat(keys::Music00), 1.0f);
    EXPECT_FLOAT_EQ(w.musicClip.volume(), 0.4f);
    w.Frames(30);
    EXPECT_EQ(w.Writes(prefs, keys::Music), 1) << "an unchanged value is not written again";

    w.music.SetValue(0.7f);
    w.Frames(1);
    EXPECT_FLOAT_EQ(w.prefs.GetFloat(keys::Music), 0.7f);
    EXPECT_EQ(w.Writes(prefs, keys::Music), 2);

    w.sound.SetValue(0.2f);
    w.Frames(1);
    EXPECT_FALSE(w.prefs.HasKey(keys::Sound)) << "only the live slider is read";
    a.Button(AudioSystem::kSound);
    // Both sliders now differ from what is saved. The sound slider was moved to 0.2 before it was
    // selected and is picked up now; the music slider moves to 0.1 after losing its turn, so 0.7
    // stays saved.
    w.music.SetValue(0.1f);
    w.Frames(1);
    EXPECT_FLOAT_EQ(w.prefs.GetFloat(keys::Sound), 0.2f);
    EXPECT_FLOAT_EQ(w.prefs.GetFloat(keys::Sound00), 1.0f);
    EXPECT_FLOAT_EQ(w.soundClip.volume(), 0.2f);
    EXPECT_FLOAT_EQ(w.prefs.GetFloat(keys::Music), 0.7f) << "the music slider is no longer live";
}

TEST(AudioSystem, AnUnchangedLiveSliderAsksNothingOfTheStore) {
    AudioWorld w;
    auto counting = std::make_unique<CountingPrefs>();
    // The reference is taken before ownership goes to the engine. The object itself does not move,
    // so the reference stays good while the engine keeps this store.
    CountingPrefs& store = *counting;
    w.engine.SetPrefs(std::move(counting));
    AudioSystem& a = w.Saver();
    w.Frames(1);
    a.Button(AudioSystem::kMusic);
    w.Frames(1);
    // A change costs two writes, the volume and its flag. The 60 idle frames add none and the move
    // to 0.9 adds two more, which makes 4.
    EXPECT_EQ(store.writes, 2) << "the volume and its saved flag";
    w.Frames(60);
    EXPECT_EQ(store.writes, 2);
    w.music.SetValue(0.9f);
    w.Frames(1);
    EXPECT_EQ(store.writes, 4);
    EXPECT_FLOAT_EQ(store.GetFloat(keys::Music, 0), 0.9f);
}

// The flag decides, not the volume key. Music has both and moves its slider from 0.5 to 0.3; sound
// has 0.9 saved without a flag, so its slider stays at 0.5.
TEST(AudioSystem, RestoresOnlySavedVolumesIntoItsSliders) {
    AudioWorld w;
    w.prefs.SetFloat(keys::Music, 0.3f);
    w.prefs.SetFloat(keys::Music00, 1.0f);
    w.prefs.SetFloat(keys::Sound, 0.9f);  // never flagged as saved
    w.music.SetValue(0.5f);
    w.sound.SetValue(0.5f);
    w.Saver();
    w.Frames(1);
    EXPECT_FLOAT_EQ(w.music.value(), 0.3f);
    EXPECT_FLOAT_EQ(w.sound.value(), 0.5f);
}

struct SetCase {
    const char* name;
    bool musicSaved, soundSaved, gameplay;
    float music, sound;        // MusicClip and SoundClip afterwards
    std::vector<float> extra;  // SoundClipS afterwards
    DS_CASE_NAMED(SetCase)
};

class AudioSystemSetStart : public ::testing::TestWithParam<SetCase> {};

TEST_P(AudioSystemSetStart, AppliesSavedVolumesOnceAndLeavesTheRestAsDesigned) {
    AudioWorld w;
    // A saved volume is always written together with its flag here, because a volume alone would
    // not be applied.
    if (GetParam().musicSaved) {
        w.prefs.SetFloat(keys::Music, 0.25f);
        w.prefs.SetFloat(keys::Music00, 1.0f);
    }
    if (GetParam().soundSaved) {
        w.prefs.SetFloat(keys::Sound, 0.75f);
        w.prefs.SetFloat(keys::Sound00, 1.0f);
    }
    auto& set = w.With<AudioSystemSet>("AudioSystemSet");
    set.MusicClip = &w.musicClip;
    set.SoundClip = &w.soundClip;
    set.Gameplay = GetParam().gameplay;
    for (int i = 0; i < 4; ++i) {
        set.SoundClipS.push_back(&w.With<AudioSource>("extra" + std::to_string(i)));
        // 0.5 differs from both saved volumes and from the full volume of 1, so an extra source
        // that was changed by mistake stands out.
        set.SoundClipS.back()->SetVolume(0.5f);
    }
    w.Frames(1);
    EXPECT_FLOAT_EQ(w.musicClip.volume(), GetParam().music);
    EXPECT_FLOAT_EQ(w.soundClip.volume(), GetParam().sound);
    std::vector<float> extra;
    for (const Ref<AudioSource>& s : set.SoundClipS) extra.push_back(s->volume());
    // Exact comparison of floats is fine here, since 0.25 and 0.5 have exact binary forms.
    EXPECT_EQ(extra, GetParam().extra);
}

// The extra sources follow the music volume, and only when Gameplay is set and music was saved.
// Even then the change covers the first three: 0.25, 0.25, 0.25, and the fourth keeps 0.5.
INSTANTIATE_TEST_SUITE_P(
    Cases, AudioSystemSetStart,
    ::testing::Values(
        SetCase{"FreshInstall", false, false, true, 1, 1, {0.5f, 0.5f, 0.5f, 0.5f}},
        SetCase{"MenuBothSaved", true, true, false, 0.25f, 0.75f, {0.5f, 0.5f, 0.5f, 0.5f}},
        SetCase{"GameplayMusicSaved", true, false, true, 0.25f, 1, {0.25f, 0.25f, 0.25f, 0.5f}},
        SetCase{"GameplaySoundOnly", false, true, true, 1, 0.75f, {0.5f, 0.5f, 0.5f, 0.5f}}),
    kCaseName);

}  // namespace
}  // namespace ds::test
