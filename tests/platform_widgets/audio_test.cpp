/*
 * Steps a small world at 60 frames a second and checks what sound sources, animators and timeline
 * directors do as game time passes. The audio tests share a fixture with one source on one object,
 * while the other tests build their own world. Most follow one pattern: set the component up, run
 * a number of frames that ends just before or on a deadline, then read its state or the events a
 * Trace has collected. A Trace is created before the actions whose events it has to count.
 */
#include "platform/widgets/audio.h"

#include <gtest/gtest.h>

#include "core/log.h"
#include "fixture.h"
#include "platform/widgets/animator.h"
#include "platform/widgets/director.h"

namespace ds::test {
namespace {

// Members are built in declaration order: the world first, then the object made in it, then the
// source added to that object. Moving src above holder would make its initializer use a reference
// that is not yet bound.
class Audio : public ::testing::Test {
  protected:
    // Runs after the members are built but before the test body, so the half-second length is in
    // place before a test calls Play.
    void SetUp() override { AudioClips::SetLength(w.engine, "voice", 0.5); }
    World w;
    GameObject& holder = w.Make("allsounds");
    // The lambda is called on the spot, which lets the reference be bound to a source whose clip
    // is already set.
    AudioSource& src = [this]() -> AudioSource& {
        auto& s = holder.AddComponent<AudioSource>();
        s.clip = {"voice"};
        return s;
    }();
};

TEST_F(Audio, ClipEndsAfterItsLengthInGameTime) {
    Trace trace(w.engine, EventType::Audio);
    w.Frames(1);
    src.Play();
    EXPECT_TRUE(src.isPlaying());
    // Together with the frame run before Play, the engine has now stepped 30 frames, yet the clip
    // still plays: its length counts from Play. It has had 29/60 = 0.483 s.
    w.Frames(29);
    EXPECT_TRUE(src.isPlaying());
    w.Frames(1);  // 30 frames of 1/60 s: the clip's 0.5 s are up
    EXPECT_FALSE(src.isPlaying());
    ASSERT_EQ(trace.events.size(), 2u);
    EXPECT_EQ(trace.events[0].Str("action"), "play");
    EXPECT_EQ(trace.events[1].Str("action"), "end");
}

TEST_F(Audio, TimeScaleZeroHoldsTheClip) {
    src.Play();
    w.engine.SetTimeScale(0);
    // 120 frames are 2 s of unscaled time, four times the clip's length, so a clip that ignored
    // the time scale would have ended.
    w.Frames(120);
    EXPECT_TRUE(src.isPlaying());
}

TEST_F(Audio, LoopKeepsPlayingUntilStopped) {
    src.loop = true;
    src.Play();
    // Six times the clip's length. No frame runs between Stop and the check after it, so stopping
    // has to take effect at once.
    w.RunUntil(3);
    EXPECT_TRUE(src.isPlaying());
    src.Stop();
    EXPECT_FALSE(src.isPlaying());
}

TEST_F(Audio, PlayAgainRestartsTheClip) {
    src.Play();
    // RunUntil takes a point on the world's clock, not a span. The second Play at 0.4 s moves the
    // end from 0.5 s to about 0.9 s, so the clip still plays at 0.8 s and is over at 0.95 s.
    w.RunUntil(0.4);
    src.Play();
    w.RunUntil(0.8);
    EXPECT_TRUE(src.isPlaying());
    w.RunUntil(0.95);
    EXPECT_FALSE(src.isPlaying());
}

TEST_F(Audio, OneShotPlaysAlongsideAndLeavesTheClip) {
    AudioClips::SetLength(w.engine, "click", 0.2);
    // The one-shot alone makes isPlaying true, as the source's own clip was never started. At 0.25
    // s the 0.2 s click is over, whereas the 0.5 s voice would still be heard had it been played
    // instead.
    src.PlayOneShot({"click"});
    EXPECT_TRUE(src.isPlaying());
    EXPECT_EQ(src.clip.name, "voice");
    w.RunUntil(0.25);
    EXPECT_FALSE(src.isPlaying());
}

TEST_F(Audio, DeactivatingTheHolderStopsItsSounds) {
    // Looping rules out the clip ending by itself, so only the deactivation can silence the
    // source.
    src.loop = true;
    src.Play();
    holder.SetActive(false);
    EXPECT_FALSE(src.isPlaying());
    LogCapture log;
    src.Play();  // an inactive source does not play
    EXPECT_FALSE(src.isPlaying());
    EXPECT_TRUE(log.Contains("disabled audio source"));
}

TEST_F(Audio, EveryStopIsTracedWithWhetherAnythingPlayed) {
    Trace trace(w.engine, EventType::Audio);
    // Lists the stop events in order and skips play and end events. A stop whose flag is absent or
    // not a bool reads as "unsaid", so it fails the comparison instead of passing for a silent
    // stop.
    auto stops = [&] {
        std::vector<std::string> out;
        for (const Event& e : trace.events) {
            if (e.Str("action") != "stop") continue;
            const EventValue* p = e.Find("playing");
            const bool* b = p ? std::get_if<bool>(p) : nullptr;
            out.push_back(!b ? "unsaid" : *b ? "playing" : "silent");
        }
        return out;
    };
    src.Stop();  // never played
    src.Play();
    w.Frames(1);
    src.Stop();
    src.Play();
    w.RunUntil(1);  // the clip has ended by itself
    src.Stop();
    EXPECT_EQ(stops(), (std::vector<std::string>{"silent", "playing", "silent"}));
    holder.SetActive(false);  // a silent source let go is not a stop the game asked for
    EXPECT_EQ(stops().size(), 3u);
}

TEST_F(Audio, PlayOnAwakeStartsWhenShown) {
    GameObject& music = w.Make("soundclip");
    // While the object is inactive the new source does not wake, which leaves time to set the clip
    // and flags before SetActive(true) starts it.
    music.SetActive(false);
    auto& m = music.AddComponent<AudioSource>();
    m.clip = {"theme"};
    m.loop = true;
    m.playOnAwake = true;
    EXPECT_FALSE(m.isPlaying());
    music.SetActive(true);
    EXPECT_TRUE(m.isPlaying());
}

TEST_F(Audio, VolumeIsClampedAndMuteStillPlays) {
    struct {
        float in, out;
    } cases[] = {{0.5f, 0.5f}, {-1, 0}, {3, 1}};
    // Values inside 0..1 pass unchanged, and those outside land on the nearer limit: -1 gives 0
    // and 3 gives 1.
    for (auto c : cases) {
        src.SetVolume(c.in);
        EXPECT_FLOAT_EQ(src.volume(), c.out);
    }
    src.SetMute(true);
    src.Play();
    EXPECT_TRUE(src.isPlaying());
}

TEST_F(Audio, UnlistedClipsHaveTheDefaultLength) {
    EXPECT_DOUBLE_EQ(AudioClips::Length(w.engine, "never-listed"), AudioClips::kDefaultLength);
    EXPECT_DOUBLE_EQ(AudioClips::Length(w.engine, "voice"), 0.5);
    // A second world has its own engine, in which voice was never given a length.
    World other;
    EXPECT_DOUBLE_EQ(AudioClips::Length(other.engine, "voice"), AudioClips::kDefaultLength)
        << "each engine has its own clip table";
}

// ---- animator -------------------------------------------------------------------------------

TEST(Animator, TriggerIsConsumedByTheNextUpdate) {
    World w;
    GameObject& o = w.Make("Lvl1Text");
    auto& a = o.AddComponent<Animator>();
    Trace trace(w.engine, EventType::Anim);
    a.SetTrigger("DoAnimation");
    a.SetTrigger("DoAnimation");  // one pending trigger, not two
    EXPECT_TRUE(a.IsTriggerPending("DoAnimation"));
    // One update uses up the pending trigger, so the two calls above give one firing and one trace
    // event.
    w.Frames(1);
    EXPECT_FALSE(a.IsTriggerPending("DoAnimation"));
    EXPECT_EQ(a.firedTriggers(), 1);
    ASSERT_EQ(trace.events.size(), 1u);
    EXPECT_EQ(trace.events[0].Str("trigger"), "DoAnimation");
}

TEST(Animator, DisabledAnimatorKeepsItsTriggerAndReset) {
    World w;
    auto& a = w.Make("Barrier").AddComponent<Animator>();
    w.Frames(1);
    a.SetEnabled(false);
    a.SetTrigger("Go");
    w.Frames(3);
    EXPECT_TRUE(a.IsTriggerPending("Go"));
    // The trigger survived three frames because a disabled animator does not consume it. Clearing
    // it before enabling leaves nothing to fire.
    a.ResetTrigger("Go");
    a.SetEnabled(true);
    w.Frames(1);
    EXPECT_EQ(a.firedTriggers(), 0);
}

TEST(Animator, BoolParameters) {
    World w;
    auto& a = w.Make("Barrier").AddComponent<Animator>();
    Trace trace(w.engine, EventType::Anim);
    EXPECT_FALSE(a.GetBool("AnimOn"));
    a.SetBool("AnimOn", true);
    // The first write of a parameter is traced even when it equals the false that an unset one
    // reads as. The three writes therefore give two events, one for each name.
    a.SetBool("AnimOff", false);
    a.SetBool("AnimOn", true);
    EXPECT_TRUE(a.GetBool("AnimOn"));
    EXPECT_FALSE(a.GetBool("AnimOff"));
    EXPECT_EQ(trace.events.size(), 2u);  // a repeat of the same value shows nothing new
}

TEST(Animator, EventsRunOncePerEnablingAtTheirTime) {
    World w;
    auto& target = w.Make("Gamemanager").AddComponent<Target>();
    GameObject& panel = w.Make("speedpanel");
    auto& a = panel.AddComponent<Animator>();
    AnimationEvent late;
    late.time = 0.5f;
    late.call.target = &target;
    late.call.op = "Ping";
    // The copy keeps the target, and only time, operation and argument are replaced.
    AnimationEvent first = late;
    first.time = 0;
    first.call.op = "Add";
    first.call.arg = 7;
    // Listed latest first, so the calls must follow the events' times and not their order in the
    // list.
    a.events = {late, first};
    w.Frames(1);
    EXPECT_EQ(target.calls, std::vector<std::string>{"Add 7"});
    w.Frames(28);  // 29 frames: 0.483 s
    EXPECT_EQ(target.calls.size(), 1u);
    w.Frames(1);
    EXPECT_EQ(target.calls, (std::vector<std::string>{"Add 7", "Ping"}));
    // A further second passes without new calls, as each event has already run in this enabling.
    w.Frames(60);
    EXPECT_EQ(target.calls.size(), 2u);

    panel.SetActive(false);  // shown again: the animation plays again from its start
    // Hidden frames do not count. The 30 frames after showing the panel reach 0.5 s again and add
    // both calls once more, which makes four.
    w.Frames(60);
    EXPECT_EQ(target.calls.size(), 2u);
    panel.SetActive(true);
    w.Frames(30);
    EXPECT_EQ(target.calls.size(), 4u);
}

// ---- timeline director ----------------------------------------------------------------------

TEST(PlayableDirector, PlaysWhileEnabled) {
    World w;
    GameObject& o = w.Make("Timeline");
    auto& d = o.AddComponent<PlayableDirector>();
    d.SetEnabled(false);
    d.duration = 2;
    w.Frames(30);
    EXPECT_FALSE(d.playing());
    d.SetEnabled(true);  // the introduction enables it and expects it to play from then on
    EXPECT_TRUE(d.playing());
    // 60 frames are 1 s, half the duration, so the director is still playing when it is disabled.
    // Disabling then puts the time back to 0.
    w.Frames(60);
    EXPECT_NEAR(d.time(), 1.0, 1e-9);
    d.SetEnabled(false);
    EXPECT_EQ(d.state(), PlayableDirector::State::Stopped);
    w.Frames(10);
    EXPECT_EQ(d.time(), 0);
}

TEST(PlayableDirector, HoldsOrLoopsAtTheEnd) {
    struct {
        bool loop;
        PlayableDirector::State state;
        double time;
    } cases[] = {{false, PlayableDirector::State::Held, 1.0},
                 {true, PlayableDirector::State::Playing, 0.5}};
    for (auto c : cases) {
        World w;
        GameObject& o = w.Make("Timeline");
        // Kept inactive until duration and loop are set, so that playing starts with them.
        o.SetActive(false);
        auto& d = o.AddComponent<PlayableDirector>();
        d.duration = 1;
        d.loop = c.loop;
        o.SetActive(true);
        // 90 frames are 1.5 s against a duration of 1 s. Without loop the time holds at 1.0; with
        // loop it wraps to 1.5 - 1 = 0.5.
        w.Frames(90);
        EXPECT_EQ(d.state(), c.state);
        EXPECT_NEAR(d.time(), c.time, 1e-6);
    }
}

}  // namespace
}  // namespace ds::test
