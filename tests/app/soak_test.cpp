// The soak (src/app/soak.h): the key rules it checks, its reproducibility, and its short form.
// DS_LONG=1 runs the long form, 10^6 frames with the peak resident set at 10^5 and 10^6
// (scripts/proofs, docs/reliability.md); DS_SEED=<n> replays a seed.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../support/fresh_launch.h"
#include "app/soak.h"
#include "core/events.h"
#include "core/statics.h"

namespace ds::app {
namespace {

// A fixed seed unless DS_SEED names one, so a run of the suite is reproducible.
std::uint64_t Seed() {
    // stoull throws when the text does not start with a number, an empty value included, so a
    // mistyped seed fails the test instead of quietly playing another game.
    if (const char* s = std::getenv("DS_SEED")) return std::stoull(s);
    return 7;
}

// Unset, empty and "0" mean the short form; any other text, even "no", means the long one.
bool Long() {
    const char* v = std::getenv("DS_LONG");
    return v && *v && std::string(v) != "0";
}

// Builds a preference write as an event, so the rules can be tried without a store or a running
// game.
Event Pref(const std::string& key, EventValue v) {
    return Event{EventType::Pref, {{"key", key}, {"value", std::move(v)}}};
}

// One write to one key, with what was held before it and whether the watch should accept it.
struct KeyMove {
    const char* name;
    std::string key;
    std::optional<EventValue> before;  // held before the write; none: never written
    EventValue after;
    int score = 0, brakeScore = 0;  // the level counters at the write
    bool allowed;
};

class KeyRules : public ::testing::TestWithParam<KeyMove> {};

// Both directions count: a fault on an allowed write fails the test, and so does silence on a
// forbidden one.
TEST_P(KeyRules, AWriteIsAFaultExactlyWhenTheGameCannotMakeIt) {
    const KeyMove& m = GetParam();
    test::FreshLaunch fresh;
    std::map<std::string, EventValue> known;
    // A key that was never written stays out of the map, which is a different case from one
    // holding 0.
    if (m.before) known[m.key] = *m.before;
    KeyWatch watch(known);
    // The counters are shared statics, so each case sets both, zeros included, and does so before
    // See judges the write.
    GamemanagerStatics::Score = m.score;
    GamemanagerStatics::BrakeScore = m.brakeScore;
    watch.See(Pref(m.key, m.after));
    EXPECT_EQ(watch.faults().empty(), m.allowed) << ::testing::PrintToString(watch.faults());
    // The value is taken over even when the write was a fault, so later writes are judged against
    // what is really held.
    EXPECT_EQ(watch.values().at(m.key), m.after) << "the watch follows every write";
}

using I = std::int64_t;
// Completion pays 100 plus both counters: 1000 + 100 + 150 - 40 = 1210. The same 1210 with the
// counters at 0 is a fault. Near INT_MAX a gain of only 5 passes because the total is held at the
// end of the range, while a gain of 1 at 1000 does not.
INSTANTIATE_TEST_SUITE_P(
    Soak, KeyRules,
    ::testing::Values(
        KeyMove{"SeatbeltOnAFreshStore", "TotalScore", std::nullopt, I{50}, 0, 0, true},
        KeyMove{"Fine", "TotalScore", I{1000}, I{980}, 0, 0, true},
        KeyMove{"Coin", "TotalScore", I{1000}, I{1010}, 0, 0, true},
        KeyMove{"Completion", "TotalScore", I{1000}, I{1000 + 100 + 150 - 40}, 150, -40, true},
        KeyMove{"CompletionWithOtherCounters", "TotalScore", I{1000}, I{1210}, 0, 0, false},
        KeyMove{"CheapestVehicle", "TotalScore", I{9000}, I{6000}, 0, 0, true},
        KeyMove{"DearestVehicle", "TotalScore", I{9000}, I{2000}, 0, 0, true},
        KeyMove{"HeldAtIntsEnd", "TotalScore", I{INT_MAX - 5}, I{INT_MAX}, 0, 0, true},
        KeyMove{"OddAmount", "TotalScore", I{1000}, I{1001}, 0, 0, false},
        KeyMove{"ResetToZero", "TotalScore", I{1000}, I{0}, 0, 0, false},
        KeyMove{"ScoreAsFloat", "TotalScore", I{1000}, 1050.0, 0, 0, false},
        KeyMove{"LevelUnlocked", "levelad_3", std::nullopt, I{1}, 0, 0, true},
        KeyMove{"ParkingLevelUnlocked", "level7", I{0}, I{1}, 0, 0, true},
        KeyMove{"VehicleUnlocked", "car2", std::nullopt, I{1}, 0, 0, true},
        KeyMove{"ModeLockedAgain", "mode1", I{1}, I{0}, 0, 0, false},
        KeyMove{"UnlockToTwo", "car3", std::nullopt, I{2}, 0, 0, false},
        KeyMove{"UnknownKey", "levelad_x", std::nullopt, I{1}, 0, 0, false},
        KeyMove{"NameAsText", "Name", std::nullopt, std::string("Ana"), 0, 0, true},
        KeyMove{"NameAsNumber", "Name", std::nullopt, I{7}, 0, 0, false},
        KeyMove{"VolumeInRange", "Music", std::nullopt, 0.25, 0, 0, true},
        KeyMove{"VolumeAboveOne", "Sound", std::nullopt, 1.5, 0, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SoakProof, EqualSeedsPlayEqualGamesAndOtherSeedsOthers) {
    SoakOptions o;
    o.seed = Seed();
    o.autopilot = true;
    // The text is made here, before the seed is raised below, so a failure names the seed of the
    // two equal runs; the third used one more.
    SCOPED_TRACE("DS_SEED=" + std::to_string(o.seed));
    o.frames = 4000;
    const SoakReport a = RunSoak(o), b = RunSoak(o);
    ++o.seed;
    const SoakReport c = RunSoak(o);
    // Two runs in which nothing happened would also be equal, so the game must have produced a
    // fair number of events first.
    EXPECT_GT(a.events, 100u);
    EXPECT_EQ(a.events, b.events);
    EXPECT_EQ(a.digest, b.digest) << FormatReport(a) << FormatReport(b);
    EXPECT_EQ(a.actions, b.actions);
    EXPECT_NE(a.digest, c.digest);
}

TEST(SoakProof, TheWholeGameHoldsUpUnderRandomInput) {
    SoakOptions o;
    o.seed = Seed();
    SCOPED_TRACE("DS_SEED=" + std::to_string(o.seed));
    o.autopilot = true;
    o.frames = Long() ? 1'000'000 : 10'000;
    // The last measuring point equals the frame count; a point beyond it would not be reached, and
    // the size check below expects one reading per point.
    o.rssAt = Long() ? std::vector<std::int64_t>{100'000, 1'000'000}
                     : std::vector<std::int64_t>{5'000, 10'000};
    const SoakReport r = RunSoak(o);
    // Printed on success too, so a run can be repeated from its output by setting DS_SEED.
    std::printf("DS_SEED=%llu\n%s", static_cast<unsigned long long>(o.seed),
                FormatReport(r).c_str());
    EXPECT_TRUE(r.faults.empty()) << FormatReport(r);
    // A run that stopped early could show no faults simply for having played less.
    EXPECT_EQ(r.frames, o.frames);
    EXPECT_GT(r.sessions, 1);
    EXPECT_GT(r.actions.count("press") + r.actions.count("input"), 0u);
    EXPECT_EQ(r.peakRssKiB.size(), o.rssAt.size());
    EXPECT_FALSE(r.modes.empty()) << "the build list holds no level scene to soak";
    // Only the long form is held to launching every level; the short one's 10,000 frames are not
    // expected to reach them all.
    if (Long()) {
        EXPECT_TRUE(r.notLaunched.empty()) << "every level of every mode is played";
    }
}

}  // namespace
}  // namespace ds::app
