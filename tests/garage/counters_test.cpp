// Score counters: the count's pace and end, the reward step of each result kind, and a count
// restarted mid-way.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "../support/fresh_launch.h"
#include "core/engine.h"
#include "core/events.h"
#include "core/keys.h"
#include "core/prefs.h"
#include "garage/counters.h"
#include "level/gamemanager.h"
#include "platform/widgets/audio.h"
#include "platform/widgets/ui.h"
#include "scene/registry.h"
#include "scene/scene_data.h"
#include "scene/validate.h"

namespace ds {
namespace {

// Drives the two score counters, NumberCountingAnimation and Reward, through an engine stepped one
// frame at a time, and checks the number shown, the moment of the sound and the saved total. A
// test builds its label through Make and steps once so that the counter starts; it then waits for
// the timed reward step or calls AddValue itself. The last test runs no frames: it parses small
// scene texts and checks which ones validation refuses.
constexpr double kFrame = 1.0 / 60.0;

struct CounterWorld : ::testing::Test {
    test::FreshLaunch fresh;
    Engine engine;
    std::vector<double> sounds;  // game times of the label's one-shots
    // Declared after engine and sounds, so it is destroyed before them: the callback reads the one
    // and writes to the other.
    Subscription sub = engine.events().Subscribe([this](const Event& e) {
        if (e.type == EventType::Audio && e.Str("action") == "oneshot")
            sounds.push_back(engine.time());
    });
    Text* label = nullptr;

    /// A label showing `text` with an audio source and a counter of type T.
    template <class T>
    T& Make(const std::string& text) {
        // The label and the audio source go on before the counter, and the text is set before the
        // first Step, in which the counter reads its starting value.
        GameObject& o = engine.CreateObject("Label");
        label = &o.AddComponent<Text>();
        label->SetText(text);
        o.AddComponent<AudioSource>();
        T& c = o.AddComponent<T>();
        c.sound = {"coin"};
        return c;
    }
    // Stops on the first frame at or past t, and runs none if t is already reached. The 1e-9
    // absorbs the rounding of added sixtieths, which could otherwise cost an extra frame.
    void RunUntil(double t) {
        while (engine.time() < t - 1e-9) engine.Step(kFrame);
    }
    int Shown() const { return std::stoi(label->text()); }
};

using Kind = NumberCountingAnimation::ScoreType;

struct KindCase {
    const char* name;
    Kind kind;
    int score, brake, saved;
    const char* start;
    int shown;       // the label at the end
    int savedAfter;  // "TotalScore" at the end
};

class RewardStep : public CounterWorld, public ::testing::WithParamInterface<KindCase> {};

// The reward step 1 s after the start: sound, then a count to the kind's result ending
// countDuration later, whole numbers moving one way in between.
TEST_P(RewardStep, CountsToTheKindsResult) {
    // Scores and saved total are in place before the counter starts. Nothing may be heard or
    // change up to 0.95 s; sampling then runs to 2.1 s, enough for the step at 1 s, the one-second
    // count and a little to spare.
    const KindCase& k = GetParam();
    Gamemanager::Score = k.score;
    Gamemanager::BrakeScore = k.brake;
    engine.prefs().SetInt(keys::TotalScore, k.saved);
    auto& c = Make<NumberCountingAnimation>(k.start);
    c.scoreType = k.kind;
    engine.Step(kFrame);  // Start
    const double started = engine.time();
    RunUntil(started + 0.95);
    EXPECT_TRUE(sounds.empty());
    EXPECT_EQ(label->text(), k.start);

    std::vector<int> seen;
    while (engine.time() < started + 2.1) {
        engine.Step(kFrame);
        seen.push_back(Shown());
    }
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_NEAR(sounds[0], started + 1, kFrame + 1e-9);
    EXPECT_EQ(Shown(), k.shown);
    EXPECT_FALSE(c.counting());
    EXPECT_EQ(engine.prefs().GetInt(keys::TotalScore), k.savedAfter);
    const int first = std::stoi(k.start);
    // From 0 to -40 the values may fall but not rise, from 0 to 150 the reverse. Equal neighbours
    // pass, because 40 in a second is less than one per frame.
    for (std::size_t i = 1; i < seen.size(); ++i)
        EXPECT_TRUE(k.shown >= first ? seen[i] >= seen[i - 1] : seen[i] <= seen[i - 1])
            << "frame " << i;
    // Counts the frames that do not show the result yet. A label that jumped straight to it would
    // leave just the few sampled before the step.
    EXPECT_GT(seen.size() - static_cast<std::size_t>(std::count(seen.begin(), seen.end(), k.shown)),
              30u)
        << "the count takes about a second";
}

// TotalScoreCredits adds up 1000 saved + 150 - 40 + a further 100 = 1210. In the last row the sum
// passes int's end, so the saved total is held at 2147483647. A float cannot hold that number:
// 2147483520 is the largest float below 2 to the power 31.
INSTANTIATE_TEST_SUITE_P(
    Kinds, RewardStep,
    ::testing::Values(KindCase{"LevelReward", Kind::levelReward, 0, 0, 5, "0", 100, 5},
                      KindCase{"BreakRuleDown", Kind::BreakRule, 0, -40, 5, "0", -40, 5},
                      KindCase{"FollowRule", Kind::followRule, 150, -40, 5, "0", 150, 5},
                      KindCase{"TotalScoreCredits", Kind::totalScore, 150, -40, 1000, "0", 1210,
                               1210},
                      // The credit is held at int's end; the label shows the float's whole part.
                      KindCase{"TotalScoreHeldAtIntsEnd", Kind::totalScore, 150, 0,
                               std::numeric_limits<int>::max() - 50, "0", 2147483520,
                               std::numeric_limits<int>::max()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CounterWorld, TheLevelRewardReadsAHundredAboutOneSecondAfterItsSound) {
    auto& c = Make<NumberCountingAnimation>("0");
    c.scoreType = Kind::levelReward;
    engine.Step(kFrame);
    const double started = engine.time();
    RunUntil(started + 1.5);
    EXPECT_GT(Shown(), 30);
    EXPECT_LT(Shown(), 70);
    RunUntil(started + 2 + kFrame);
    EXPECT_EQ(Shown(), 100);
}

TEST_F(CounterWorld, AnUnknownKindPlaysItsSoundAndCountsOnlyItsValueNumber) {
    Gamemanager::Score = 500;
    auto& c = Make<NumberCountingAnimation>("10");
    // A kind given by a bare number must not bring in the score of 500: the label goes from 10 to
    // 10 + 5 = 15.
    c.scoreType = static_cast<Kind>(7);
    c.valueNumber = 5;
    engine.Step(kFrame);
    RunUntil(engine.time() + 3);
    EXPECT_EQ(sounds.size(), 1u);
    EXPECT_EQ(Shown(), 15);
}

TEST_F(CounterWorld, ACountToTheValueOnShowEndsAtOnceAndLeavesTheLabel) {
    auto& r = Make<Reward>("7");
    engine.Step(kFrame);
    std::vector<std::string> texts;
    Subscription s = engine.events().Subscribe([&](const Event& e) {
        if (e.type == EventType::Text) texts.push_back(e.Str("text"));
    });
    label->SetText("7.0");  // what is on show is the parsed value: the label stays as it is
    r.AddValue(0);
    EXPECT_FALSE(r.counting());
    EXPECT_EQ(label->text(), "7.0");
    EXPECT_EQ(sounds.size(), 1u) << "the sound plays for every AddValue";
    // The one text event is the test's own SetText above; a second entry would mean that the
    // counter had rewritten the label.
    EXPECT_EQ(texts, std::vector<std::string>{"7.0"});
}

// A second AddValue restarts from the value reached, towards the raised target, in a full
// countDuration at the new rate.
TEST_F(CounterWorld, ASecondAddValueMidCountRestartsFromWhereTheCountIs) {
    auto& r = Make<Reward>("0");
    engine.Step(kFrame);
    r.AddValue(100);
    const double first = engine.time();
    RunUntil(first + 0.5);
    const float reached = r.currentValue();
    EXPECT_NEAR(reached, 50, 2.5);
    ASSERT_TRUE(r.CallOperation("AddValue", 100.0f));  // as a bound button would
    EXPECT_EQ(r.targetValue(), 200);
    const double second = engine.time();
    RunUntil(second + 0.5);
    // With about 50 reached, 150 remain for one second, so half a second later the value is near
    // 50 + 75 = 125. At the first rate it would be near 100.
    EXPECT_NEAR(r.currentValue(), reached + (200 - reached) / 2, 3);
    RunUntil(second + 0.9);
    EXPECT_TRUE(r.counting());
    EXPECT_LT(Shown(), 200);
    RunUntil(second + 1 + kFrame);
    EXPECT_EQ(Shown(), 200);
    EXPECT_FALSE(r.counting());
    EXPECT_EQ(Reward::count.get(), &r);
}

TEST_F(CounterWorld, TimeScaleZeroHaltsTheCount) {
    auto& r = Make<Reward>("0");
    engine.Step(kFrame);
    r.AddValue(60);
    engine.Step(kFrame);
    const float before = r.currentValue();
    engine.SetTimeScale(0);
    // Two seconds of frames, twice the count's length. A fixed number of steps ends whatever the
    // game clock does at scale zero, while RunUntil waits for that clock to move.
    for (int i = 0; i < 120; ++i) engine.Step(kFrame);
    EXPECT_EQ(r.currentValue(), before);
    engine.SetTimeScale(1);
    RunUntil(engine.time() + 1.1);
    EXPECT_EQ(Shown(), 60);
}

TEST_F(CounterWorld, ALabelThatIsNotANumberCountsFromZero) {
    LogCapture log;
    auto& r = Make<Reward>("Score");
    engine.Step(kFrame);
    EXPECT_TRUE(log.Contains("is not a number"));
    r.AddValue(20);
    RunUntil(engine.time() + 1.1);
    EXPECT_EQ(Shown(), 20);
}

}  // namespace
}  // namespace ds

namespace ds {
namespace {

// A counter's object must carry its label and its sound's source.
TEST(CounterScene, ACounterWithoutItsLabelOrSourceIsRefused) {
    // The registry outlives one run of the test, so the size check keeps the components from being
    // registered twice when tests are repeated in one process.
    static ComponentRegistry registry;
    if (registry.size() == 0) {
        RegisterPlatformComponents(registry);
        RegisterCounterComponents(registry);
    }
    struct Case {
        const char* components;
        const char* fault;  // "" for a sound scene
    };
    for (const Case& c : {
             Case{R"({"type": "Text", "fields": {"text": "0"}}, {"type": "AudioSource"})", ""},
             Case{R"({"type": "AudioSource"})", "(a score counter) needs a Text component"},
             Case{R"({"type": "Text"})", "(a score counter) needs a AudioSource component"},
         }) {
        for (const char* kind : {"NumberCountingAnimation", "Reward"}) {
            const std::string text =
                std::string(R"({"objects": [{"name": "Label", "components": [)") + c.components +
                R"(, {"type": ")" + kind + "\"}]}]}";
            auto data = ParseScene(text, "counters.json");
            ValidateScene(*data, registry);
            std::string faults;
            for (const Fault& f : data->faults) faults += FormatFault(f) + "\n";
            if (*c.fault == 0)
                EXPECT_TRUE(faults.empty()) << kind << ": " << faults;
            else
                EXPECT_NE(faults.find(c.fault), std::string::npos) << kind << ": " << faults;
        }
    }
}

}  // namespace
}  // namespace ds
