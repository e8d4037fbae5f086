// Saved volumes: AudioSystem writes the live slider every frame once one is selected;
// AudioSystemSet applies what was saved when its scene starts.
#include "menus_fixture.h"

namespace ds::test {
namespace {

struct AudioWorld : MenuWorld {
    ds::Slider& music = With<ds::Slider>("Music");
    ds::Slider& sound = With<ds::Slider>("Sound");
    AudioSource& musicClip = With<AudioSource>("MusicClip");
    AudioSource& soundClip = With<AudioSource>("SoundClip");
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
        for (const Event& e : t.events) n += e.Str("key") == key;
        return n;
    }
};

TEST(AudioSystem, WritesNothingBeforeAButtonThenTheLiveSliderEveryFrameItChanges) {
    AudioWorld w;
    w.music.SetValue(0.4f);
    AudioSystem& a = w.Saver();
    Trace prefs(w.engine, "pref");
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
    w.music.SetValue(0.1f);
    w.Frames(1);
    EXPECT_FLOAT_EQ(w.prefs.GetFloat(keys::Sound), 0.2f);
    EXPECT_FLOAT_EQ(w.prefs.GetFloat(keys::Sound00), 1.0f);
    EXPECT_FLOAT_EQ(w.soundClip.volume(), 0.2f);
    EXPECT_FLOAT_EQ(w.prefs.GetFloat(keys::Music), 0.7f) << "the music slider is no longer live";
}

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
        set.SoundClipS.back()->SetVolume(0.5f);
    }
    w.Frames(1);
    EXPECT_FLOAT_EQ(w.musicClip.volume(), GetParam().music);
    EXPECT_FLOAT_EQ(w.soundClip.volume(), GetParam().sound);
    std::vector<float> extra;
    for (const Ref<AudioSource>& s : set.SoundClipS) extra.push_back(s->volume());
    EXPECT_EQ(extra, GetParam().extra);
}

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
