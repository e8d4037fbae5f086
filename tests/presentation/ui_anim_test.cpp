// Fill steps, the trigger wave, typed text, shaded buttons and the progress loader.
#include "presentation/ui_anim.h"

#include <gtest/gtest.h>

#include "core/keys.h"
#include "core/log.h"
#include "core/prefs.h"
#include "fixture.h"

namespace ds::test {
namespace {

// ---- fillimage -----------------------------------------------------------------------------

struct Bars : World {
    GameObject& panel = Make("Panel");
    std::vector<Image*> bars;
    fillimage* fill = nullptr;
    Bars() {
        // Three bars starting empty. They are kept in creation order, which is also the order in
        // which the passes are expected to step them.
        for (int i = 0; i < 3; ++i) {
            auto& img = Make("Bar" + std::to_string(i), &panel).AddComponent<Image>();
            img.SetFillAmount(0);
            bars.push_back(&img);
        }
        GameObject& hidden = Make("Hidden", &panel);
        hidden.AddComponent<Image>().SetFillAmount(0);
        hidden.SetActive(false);
        fill = &panel.AddComponent<fillimage>();
        // Children are collected once, at the start, so the hidden image has to be inactive during
        // this frame and may only be shown after it.
        Frames(1);               // starts and collects
        hidden.SetActive(true);  // too late to be collected
    }
    // One decimal per bar with a space after each, so the expected strings end in a space too. The
    // hidden image is not part of the string.
    std::string Fills() const {
        std::string s;
        for (const Image* i : bars) s += fmt::format("{:.1f} ", i->fillAmount());
        return s;
    }
};

TEST(fillimage, EachCallStepsOneImagePerFrameByATenth) {
    Bars b;
    ASSERT_EQ(b.fill->images().size(), 3u) << "inactive children are not collected";
    // The call only starts a pass. Nothing changes until the next frame, then one bar gains 0.1
    // per frame, and the fourth frame finds nothing left to do.
    b.fill->Full();
    EXPECT_EQ(b.Fills(), "0.0 0.0 0.0 ");
    const char* frames[] = {"0.1 0.0 0.0 ", "0.1 0.1 0.0 ", "0.1 0.1 0.1 ", "0.1 0.1 0.1 "};
    for (const char* f : frames) {
        b.Frames(1);
        EXPECT_EQ(b.Fills(), f);
    }
    b.fill->Empty();
    b.Frames(3);
    EXPECT_EQ(b.Fills(), "0.0 0.0 0.0 ");
    // The bars are at 0 again, so another step down would give -0.1 if the fill were not held at
    // the empty end.
    b.fill->Empty();
    b.Frames(3);
    EXPECT_EQ(b.Fills(), "0.0 0.0 0.0 ") << "clamped at empty";
}

TEST(fillimage, OverlappingCallsEachRunTheirOwnPassAndTenFillAnImage) {
    Bars b;
    // The twelve calls neither queue nor cancel each other. Their passes move in step, so the
    // first frame adds 12 x 0.1 to bar 0, held at 1, and bars 1 and 2 follow a frame apart.
    for (int i = 0; i < 12; ++i) b.fill->Full();
    b.Frames(1);
    EXPECT_FLOAT_EQ(b.bars[0]->fillAmount(), 1);
    EXPECT_FLOAT_EQ(b.bars[1]->fillAmount(), 0);
    b.Frames(2);
    EXPECT_EQ(b.Fills(), "1.0 1.0 1.0 ");
}

// ---- textshow ------------------------------------------------------------------------------

TEST(textshow, TriggersEachAnimatorInTurnThenRestsAndStartsOver) {
    World w;
    GameObject& title = w.Make("Title");
    std::vector<Animator*> anims{&w.Make("Word0", &title).AddComponent<Animator>(),
                                 &w.Make("Word1", &title).AddComponent<Animator>()};
    // Disabled animators keep their triggers pending; the test takes each one as it is set.
    for (Animator* a : anims) a->SetEnabled(false);
    title.AddComponent<textshow>();
    std::vector<std::pair<int, double>> fired;
    for (int f = 0; f < 150; ++f) {
        w.Frames(1);
        for (int i = 0; i < 2; ++i) {
            if (!anims[i]->IsTriggerPending("DoAnimation")) continue;
            fired.emplace_back(i, w.engine.time());
            // Cleared as soon as it is seen, or the same trigger would be recorded again on the
            // next frame.
            anims[i]->ResetTrigger("DoAnimation");
        }
    }
    // The second word follows 0.15 s after the first, and the next round starts 0.65 s later,
    // giving a period of 0.8 s. At 60 frames a second these are 9, 39 and 48 whole frames, which
    // is why the tolerance can be so tight.
    const std::pair<int, double> expected[] = {{0, 0},    {1, 0.15}, {0, 0.8},
                                               {1, 0.95}, {0, 1.6},  {1, 1.75}};
    // Guards the indexing below. The 2.5 s run reaches past the sixth trigger, so more than six
    // may be recorded.
    ASSERT_GE(fired.size(), std::size(expected));
    const double t0 = fired[0].second;
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(fired[i].first, expected[i].first);
        EXPECT_NEAR(fired[i].second - t0, expected[i].second, 1e-6) << "trigger " << i;
    }
}

TEST(textshow, ADeactivatedWaveStaysStill) {
    World w;
    GameObject& title = w.Make("Title");
    auto& a = w.Make("Word", &title).AddComponent<Animator>();
    title.AddComponent<textshow>();
    w.Frames(2);
    const int fired = a.firedTriggers();
    title.SetActive(false);
    title.SetActive(true);
    // Two seconds would hold two full rounds of 0.8 s, so a wave that resumed on reactivation
    // would show in the count.
    w.Frames(120);
    EXPECT_EQ(a.firedTriggers(), fired);
}

// ---- AutoTypeText --------------------------------------------------------------------------

struct Typist : World {
    // The members are built in this order, and the others need the label and the engine to exist
    // already.
    GameObject& label = Make("Hint");
    Text& text = label.AddComponent<Text>();
    AudioSource& source = label.AddComponent<AudioSource>();
    AutoTypeText& typer = label.AddComponent<AutoTypeText>();
    Trace audio{engine, EventType::Audio};
    explicit Typist(std::string word, bool withSound = true) {
        // Hidden before it gets its text and sound, so typing begins when the test activates the
        // label, with everything in place.
        label.SetActive(false);
        text.SetText(std::move(word));
        if (withSound) typer.sound = {"click"};
    }
    // Each click is a one-shot audio event, so the count is the number of typing steps that made a
    // sound.
    int Clicks() const { return audio.Count("action", "oneshot"); }
};

TEST(AutoTypeText, TypesAFourLetterTextALetterEveryPauseWithAClickEach) {
    Typist t("GEAR");
    t.label.SetActive(true);
    EXPECT_EQ(t.text.text(), "G") << "the first letter shows at once";
    const double t0 = t.engine.time();
    // After 0.2 s the second letter is in and the third is not, which puts the pause above 0.1 s
    // and at most about 0.2 s. The whole word is there by 0.6 s.
    t.RunUntil(t0 + 0.2);
    EXPECT_EQ(t.text.text(), "GE");
    t.RunUntil(t0 + 0.6);
    EXPECT_EQ(t.text.text(), "GEAR");
    t.Frames(60);
    EXPECT_EQ(t.text.text(), "GEAR");
    EXPECT_EQ(t.Clicks(), 4);
}

// "Music" holds the music volume as a float; the integer read answers its default, 0.
TEST(AutoTypeText, TheClickPlaysWhateverMusicVolumeIsSaved) {
    for (float volume : {0.0f, 0.7f, 1.0f}) {
        Typist t("OK");
        t.engine.prefs().SetFloat(keys::Music, volume);
        t.label.SetActive(true);
        t.Frames(30);
        EXPECT_EQ(t.Clicks(), 2) << volume;
    }
    // With no sound assigned the text is still typed in full; the clicks are simply left out.
    Typist silent("OK", false);
    silent.label.SetActive(true);
    silent.Frames(30);
    EXPECT_EQ(silent.text.text(), "OK");
    EXPECT_EQ(silent.Clicks(), 0);
}

TEST(AutoTypeText, StepsAreUtf16CodeUnits) {
    struct {
        const char* word;
        // The accented letter is two bytes in UTF-8 but one UTF-16 unit, so that word takes four
        // steps. The car sign is a surrogate pair: two steps, plus one for the exclamation mark.
        // The finished text must still be the whole word.
        int steps;
    } cases[] = {{"Stop", 4}, {"Café", 4}, {"\xF0\x9F\x9A\x97!", 3}};  // U+1F697 needs two
    for (const auto& c : cases) {
        Typist t(c.word);
        t.label.SetActive(true);
        t.Frames(120);
        EXPECT_EQ(t.text.text(), c.word);
        EXPECT_EQ(t.Clicks(), c.steps) << c.word;
    }
}

TEST(AutoTypeText, WithMusicOffTheLabelIsEmptiedAndStaysEmpty) {
    Typist t("GEAR");
    // Set before the label is shown, since activation is what starts the typing. Switched off, it
    // still clears the label but types nothing back.
    t.typer.music = false;
    t.label.SetActive(true);
    t.Frames(120);
    EXPECT_EQ(t.text.text(), "");
    EXPECT_EQ(t.Clicks(), 0);
}

TEST(AutoTypeText, HidingEmptiesTheLabelAndShowingAgainWithoutNewTextTypesNothing) {
    Typist t("GEAR");
    t.label.SetActive(true);
    t.Frames(15);
    // Hiding drops what has been typed so far, and the text to type is taken from the label when
    // it is shown. An emptied label therefore leaves nothing to type until new text is set.
    t.label.SetActive(false);
    EXPECT_EQ(t.text.text(), "");
    t.label.SetActive(true);
    t.Frames(120);
    EXPECT_EQ(t.text.text(), "");
    t.label.SetActive(false);
    t.text.SetText("PARK");
    t.label.SetActive(true);
    t.Frames(120);
    EXPECT_EQ(t.text.text(), "PARK");
}

TEST(AutoTypeText, ATextSetWhileTypingIsAppendedToByTheRestOfTheOldOne) {
    Typist t("GEAR");
    t.label.SetActive(true);
    // The first letter is already out and "EAR" is still to come. Each step adds its letter to
    // whatever the label holds at that moment, so the rest lands after the new text.
    t.text.SetText("Go ");
    t.Frames(120);
    EXPECT_EQ(t.text.text(), "Go EAR");
}

// ---- buttonAlpha ---------------------------------------------------------------------------

TEST(buttonAlpha, ButtonsAreDarkGreyAsOpaqueAsTheSliderIsHigh) {
    for (float value : {0.0f, 0.25f, 1.0f}) {
        World w;
        auto& slider = w.Make("Volume").AddComponent<Slider>();
        auto& shade = w.Make("Shade").AddComponent<buttonAlpha>();
        shade.volume = &slider;
        std::vector<Image*> imgs;
        for (int i = 0; i < 2; ++i) {
            GameObject& b = w.Make("Btn" + std::to_string(i));
            imgs.push_back(&b.AddComponent<Image>());
            shade.buttons.push_back(&b);
        }
        slider.SetValue(value);
        w.Frames(1);
        // The three colour channels stay at 0.4 whatever the slider says; only the alpha follows
        // its value, so 0 makes the buttons fully transparent.
        for (Image* img : imgs) EXPECT_EQ(img->color(), (Color{0.4f, 0.4f, 0.4f, value}));
    }
}

// ---- RadialProgress ------------------------------------------------------------------------

TEST(RadialProgress, AtSpeedFiftyFillsInTwoSecondsThenShowsDoneAndLoadsItsScene) {
    World w;
    int loads = 0;
    // A build list of two scenes whose builder functions stand in for real content; the second one
    // counts how often it is loaded.
    w.engine.SetBuildList({{"Progress", [](Engine&) {}, {}}, {"Mainmenu", [&loads](Engine& e) {
                                                                  ++loads;
                                                                  e.CreateObject("Menu");
                                                              }}});
    GameObject& bar = w.Make("Bar");
    auto& p = bar.AddComponent<RadialProgress>();
    p.ProgressIndicator = &w.Make("Percent", &bar).AddComponent<Text>();
    p.LoadingBar = &w.Make("Ring", &bar).AddComponent<Image>();
    p.Image_amount = &w.Make("Fill", &bar).AddComponent<Image>();
    p.speed = 50;
    p.scenename = "Mainmenu";

    // At 50 units a second the value is 50 of 100 after one second, so both images are half
    // filled. The frame count below carries on from these 60 frames.
    w.RunUntil(1);
    EXPECT_NEAR(p.LoadingBar->fillAmount(), 0.5f, 0.01f);
    EXPECT_NEAR(p.Image_amount->fillAmount(), 0.5f, 0.01f);
    int frames = 60;
    // The limit of 200 frames makes a loader that never fills fail the check below instead of
    // looping for ever.
    while (p.currentValue() < 100 && frames < 200) {
        w.Frames(1);
        ++frames;
    }
    EXPECT_NEAR(frames, 120, 1) << "2 s at 60 frames a second";
    EXPECT_EQ(p.ProgressIndicator->text(), PercentText(p.currentValue()));
    EXPECT_EQ(p.ProgressIndicator->text().substr(0, 3), "100");
    EXPECT_FLOAT_EQ(p.LoadingBar->fillAmount(), 1);
    EXPECT_EQ(loads, 0) << "\"Done\" and the load follow in the next frame";
    // Attached only now, so it sees just the next frame. "Done" is caught as an event because the
    // load comes in that same frame, and by the time it returns another scene is active.
    Trace text(w.engine, EventType::Text);
    w.Frames(1);
    EXPECT_EQ(text.Count("text", "Done"), 1);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(w.engine.activeSceneName(), "Mainmenu");
}

TEST(RadialProgress, PercentIsTruncatedTowardsZero) {
    struct {
        float value;
        const char* text;
    } cases[] = {{0, "0%"},     {49.99f, "49%"}, {100.8f, "100%"},
                 {-0.5f, "0%"}, {-3.2f, "-3%"},  {1e30f, "1000000015047466219876688855040%"}};
    for (const auto& c : cases) EXPECT_EQ(PercentText(c.value), c.text) << c.value;
}

}  // namespace
}  // namespace ds::test
