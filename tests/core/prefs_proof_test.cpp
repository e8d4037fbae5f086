// Durability proofs of the preferences store: killed processes, power cuts, I/O errors and two
// games started at once. Short forms run in the test suite; DS_LONG=1 runs the long forms
// (scripts/proofs, docs/reliability.md). A failing round prints its seed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/log.h"
#include "core/prefs.h"
#include "fault_vfs.h"
#include "prefs_support.h"

namespace ds::test {
namespace {

using Model = std::map<std::string, int>;

unsigned Seed() {
    if (const char* s = std::getenv("DS_SEED")) return static_cast<unsigned>(std::stoul(s));
    return std::random_device{}();
}

// Write number i of a writing session: keys come back often, so later writes overwrite earlier
// ones, and the values never repeat, so each one tells which write put it there.
std::string KeyOf(int session, int i) {
    return "k" + std::to_string((i * 7919 + session * 13) % 150);
}
int ValueOf(int session, int i) {
    return session * 1'000'000 + i;
}

// What the store holds of the keys in `keys`, read through a fresh store.
Model Read(const fs::path& dir, const std::vector<std::string>& keys) {
    Model m;
    auto p = Prefs::Open(dir);
    for (const auto& k : keys)
        if (p->HasKey(k)) m[k] = p->GetInt(k);
    return m;
}

std::vector<std::string> AllKeys() {
    std::vector<std::string> keys;
    for (int i = 0; i < 150; ++i) keys.push_back(KeyOf(0, i));
    return keys;
}

void WriteAll(int fd, const void* data, std::size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w <= 0) ::_exit(4);
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

TEST(PrefsProof, EveryAcknowledgedWriteSurvivesAKillAtARandomMoment) {
    const unsigned seed = Seed();
    SCOPED_TRACE("DS_SEED=" + std::to_string(seed));
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> killAfterUs(0, 25'000);  // open included
    TempDir dir;
    Model held;  // what the store must hold: every acknowledged write
    const int runs = Rounds(25, 1000);
    for (int run = 1; run <= runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        int acks[2];
        ASSERT_EQ(::pipe(acks), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(acks[0]);
            Log::SetSink([](LogLevel, std::string_view) {});
            auto p = Prefs::Open(dir.path);
            if (!p->persistent()) ::_exit(3);
            for (int i = 0;; ++i) {
                p->SetInt(KeyOf(run, i), ValueOf(run, i));
                if (i % 97 == 96)
                    p->SetString("text", std::string(static_cast<std::size_t>(i), 'x'));
                if (i % 50 == 49) p->Sync();
                WriteAll(acks[1], &i, sizeof i);  // returned: acknowledged
            }
        }
        ::close(acks[1]);
        std::this_thread::sleep_for(std::chrono::microseconds(killAfterUs(rng)));
        ::kill(pid, SIGKILL);
        int last = -1, i = 0;
        while (::read(acks[0], &i, sizeof i) == static_cast<ssize_t>(sizeof i)) last = i;
        ::close(acks[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;

        for (int w = 0; w <= last; ++w) held[KeyOf(run, w)] = ValueOf(run, w);
        // The write in flight at the kill may or may not have committed.
        const std::string inflightKey = KeyOf(run, last + 1);
        const Model found = Read(dir.path, AllKeys());
        for (const auto& [key, value] : held) {
            auto it = found.find(key);
            ASSERT_NE(it, found.end()) << key << " acknowledged, then lost";
            if (key == inflightKey && it->second == ValueOf(run, last + 1)) continue;
            ASSERT_EQ(it->second, value) << key;
        }
        for (const auto& [key, value] : found)
            ASSERT_TRUE(held.count(key) || (key == inflightKey && value == ValueOf(run, last + 1)))
                << key << " = " << value << " was never written";
        held = found;
        ASSERT_EQ(IntegrityOf(dir.store()), "ok");
        ASSERT_TRUE(AsideEntries(dir.path).empty());
    }
}

// A session of play through the fault-injecting VFS: `writes` values, a Sync() after every
// `syncEvery`. `covered` gets the values the last completed Sync() made durable (power could
// not have been cut before it ended), `later` every value written after it.
struct Session {
    Model covered;
    std::map<std::string, std::vector<int>> later;
    bool savingAtEnd = false;
};

void Play(const fs::path& dir, int session, int writes, int syncEvery, Model model, Session* out) {
    FaultVfs& vfs = FaultVfs::Get();
    out->covered = model;
    out->later.clear();
    auto p = Prefs::Open(dir, {.vfs = FaultVfs::kName});
    for (int i = 0; i < writes; ++i) {
        p->SetInt(KeyOf(session, i), ValueOf(session, i));
        model[KeyOf(session, i)] = ValueOf(session, i);
        out->later[KeyOf(session, i)].push_back(ValueOf(session, i));
        if (i % syncEvery == syncEvery - 1) {
            p->Sync();
            if (!vfs.powerCut() && p->persistent()) {
                out->covered = model;
                out->later.clear();
            }
        }
    }
    out->savingAtEnd = p->persistent() && !vfs.powerCut();
}

// Checks that each key holds its covered value or one written after it, and nothing else.
void ExpectCoveredOrLater(const Model& found, const Session& s) {
    for (const auto& [key, value] : s.covered) {
        auto it = found.find(key);
        ASSERT_NE(it, found.end()) << key << " was covered by a sync, then lost";
        if (it->second == value) continue;
        auto l = s.later.find(key);
        ASSERT_TRUE(l != s.later.end() &&
                    std::find(l->second.begin(), l->second.end(), it->second) != l->second.end())
            << key << " = " << it->second << ", neither synced (" << value << ") nor later";
    }
    for (const auto& [key, value] : found) {
        if (s.covered.count(key)) continue;
        auto l = s.later.find(key);
        ASSERT_TRUE(l != s.later.end() &&
                    std::find(l->second.begin(), l->second.end(), value) != l->second.end())
            << key << " = " << value << " was never written";
    }
}

TEST(PrefsProof, APowerCutLosesNothingThatASyncCovered) {
    const unsigned seed = Seed();
    SCOPED_TRACE("DS_SEED=" + std::to_string(seed));
    std::mt19937 rng(seed);
    LogCapture quiet;
    FaultVfs& vfs = FaultVfs::Get();
    constexpr int kWrites = 60, kSyncEvery = 15;

    // How many writes and syncs a session from an empty directory does: cuts land within it.
    int total = 0;
    {
        TempDir probe;
        vfs.Reset();
        Session s;
        Play(probe.path, 1, kWrites, kSyncEvery, {}, &s);
        total = vfs.ops();
        ASSERT_GT(total, 10);
    }
    std::uniform_int_distribution<int> cutAt(0, total);
    TempDir dir;  // one directory: each session starts from what the last cut left
    Model model;
    const int cuts = Rounds(40, 500);
    for (int cut = 1; cut <= cuts; ++cut) {
        SCOPED_TRACE("cut " + std::to_string(cut));
        vfs.Reset();
        vfs.CutAfter(cutAt(rng));
        Session s;
        Play(dir.path, cut, kWrites, kSyncEvery, model, &s);
        vfs.PowerOn(rng);
        model = Read(dir.path, AllKeys());
        ExpectCoveredOrLater(model, s);
        ASSERT_EQ(IntegrityOf(dir.store()), "ok");
        ASSERT_TRUE(AsideEntries(dir.path).empty()) << "never damaged";
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// Fails the nth write or sync of a session, for every n the session has: each failure is met
// cleanly (no crash, no damage) and the store reopens with the values from before the
// session, or the session's own; all of the session's when the store said it was saving.
enum class Start { EmptyDirectory, SavedStore };

void PrintTo(Start s, std::ostream* os) {
    *os << (s == Start::SavedStore ? "SavedStore" : "EmptyDirectory");
}

class IoErrorSweep : public ::testing::TestWithParam<Start> {};

INSTANTIATE_TEST_SUITE_P(PrefsProof, IoErrorSweep,
                         ::testing::Values(Start::EmptyDirectory, Start::SavedStore),
                         [](const auto& info) {
                             return info.param == Start::SavedStore ? "OnASavedStore"
                                                                    : "OnAnEmptyDirectory";
                         });

TEST_P(IoErrorSweep, EachFailsCleanlyAndTheStoreReopensWithEarlierValues) {
    LogCapture quiet;
    FaultVfs& vfs = FaultVfs::Get();
    const bool saved = GetParam() == Start::SavedStore;
    const int kWrites = Rounds(30, 200), kSyncEvery = 10;
    auto start = [&](const TempDir& d) {
        Model before;
        if (!saved) return before;
        auto p = Prefs::Open(d.path);
        for (int i = 0; i < 40; ++i) {
            p->SetInt(KeyOf(7, i), ValueOf(7, i));
            before[KeyOf(7, i)] = ValueOf(7, i);
        }
        return before;
    };
    int total = 0;
    {
        TempDir probe;
        const Model before = start(probe);
        vfs.Reset();
        Session s;
        Play(probe.path, 1, kWrites, kSyncEvery, before, &s);
        total = vfs.ops();
    }
    for (int n = 1; n <= total + 1; ++n) {
        SCOPED_TRACE("failing write or sync " + std::to_string(n) + " of " + std::to_string(total));
        TempDir dir;
        const Model before = start(dir);
        vfs.Reset();
        vfs.FailOnly(n);
        Session s;
        Play(dir.path, 1, kWrites, kSyncEvery, before, &s);
        const Model found = Read(dir.path, AllKeys());
        Model after = before;
        for (int i = 0; i < kWrites; ++i) after[KeyOf(1, i)] = ValueOf(1, i);
        if (s.savingAtEnd) {
            EXPECT_EQ(found, after) << "said it was saving";
        } else {
            for (const auto& [key, value] : found)
                EXPECT_TRUE((before.count(key) && before.at(key) == value) ||
                            after.at(key) == value)
                    << key << " = " << value;
            for (const auto& [key, value] : before) EXPECT_TRUE(found.count(key)) << key;
        }
        EXPECT_EQ(IntegrityOf(dir.store()), "ok");
        EXPECT_TRUE(AsideEntries(dir.path).empty());
        if (::testing::Test::HasFailure()) return;
    }
}

TEST(PrefsProof, OfTwoGamesStartedTogetherOneSavesAndOneIsRefused) {
    const int rounds = Rounds(10, 200);
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TempDir dir;
        const fs::path data = dir.path / "data";  // not there yet: both create it
        int go[2], result[2], done[2];
        ASSERT_EQ(::pipe(go), 0);
        ASSERT_EQ(::pipe(result), 0);
        ASSERT_EQ(::pipe(done), 0);
        pid_t pids[2];
        for (pid_t& pid : pids) {
            pid = ::fork();
            if (pid != 0) continue;
            ::close(go[1]);
            ::close(result[0]);
            ::close(done[1]);
            Log::SetSink([](LogLevel, std::string_view) {});
            char c;
            (void)::read(go[0], &c, 1);  // both wait here until the parent lets them go
            auto p = Prefs::Open(data);
            const char outcome = p->persistent() ? 's' : p->inUse() ? 'r' : 'x';
            if (outcome == 's') {
                p->SetInt("winner", ::getpid());
                for (int i = 0; i < 20; ++i) p->SetInt(KeyOf(1, i), ValueOf(1, i));
            }
            WriteAll(result[1], &outcome, 1);
            (void)::read(done[0], &c, 1);  // holds the store until both have opened
            p.reset();
            ::_exit(0);
        }
        ::close(go[0]);
        ::close(result[1]);
        ::close(done[0]);
        ::close(go[1]);
        std::string outcomes;
        char c;
        while (outcomes.size() < 2 && ::read(result[0], &c, 1) == 1) outcomes += c;
        ::close(done[1]);
        ::close(result[0]);
        for (pid_t pid : pids) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        std::sort(outcomes.begin(), outcomes.end());
        ASSERT_EQ(outcomes, "rs") << "s: saving, r: refused, x: neither";
        auto p = Prefs::Open(data);
        const int winner = p->GetInt("winner");
        EXPECT_TRUE(winner == pids[0] || winner == pids[1]);
        for (int i = 0; i < 20; ++i) EXPECT_EQ(p->GetInt(KeyOf(1, i)), ValueOf(1, i));
        p.reset();
        EXPECT_TRUE(AsideEntries(data).empty()) << "nothing moved aside";
        EXPECT_EQ(IntegrityOf(data / Prefs::kFileName), "ok");
        if (::testing::Test::HasFailure()) return;
    }
}

}  // namespace
}  // namespace ds::test
