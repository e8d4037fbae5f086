// `drivingschool run` as a user meets it: bad values, files that are not what they should be,
// seeded preferences, replaced scenes, signals and the summary's counts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/options.h"
#include "app/runner.h"
#include "core/log.h"

namespace ds::app {
namespace {

namespace fs = std::filesystem;

// What a run printed and returned.
struct Ran {
    int rc = 0;
    std::string out, err;
};

// The caller has just written through this handle, so the position is rewound before reading.
// Bytes are appended by count, which keeps embedded zero bytes, and the loop ends at the first
// read that returns nothing. The handle stays open and the caller closes it.
std::string ReadFile(std::FILE* f) {
    std::rewind(f);
    std::string s;
    std::array<char, 4096> buf{};
    for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), f)) > 0;)
        s.append(buf.data(), n);
    return s;
}

// Runs the game inside the test process. The options are taken by value, so forcing inMemory here
// does not change the caller's copy, which several tests pass again. The output must be read
// before fclose, because a tmpfile is deleted when it is closed.
Ran Play(RunOptions o) {
    o.inMemory = true;
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    LogCapture quiet;
    Ran r;
    r.rc = RunGame(o, RunOutput{out, err, {}});
    r.out = ReadFile(out);
    r.err = ReadFile(err);
    std::fclose(out);
    std::fclose(err);
    return r;
}

// Unwraps two layers: the parse result holds a Command or a UsageError, and the Command holds
// RunOptions or some other kind of command. The check is an EXPECT because ASSERT cannot be used
// in a function that returns a value. After a failure the caller gets default options, and its own
// expectations then fail too.
RunOptions Parsed(const std::vector<std::string>& args) {
    auto p = ParseCommandLine(args, false);
    const auto* c = std::get_if<Command>(&p);
    EXPECT_NE(c, nullptr) << (c ? "" : std::get<UsageError>(p).message);
    const auto* r = c ? std::get_if<RunOptions>(&c->what) : nullptr;
    return r ? *r : RunOptions{};
}

// A folder for one test, deleted with everything in it when the object goes out of scope. The
// process id keeps test processes running side by side apart, and the counter does the same within
// one process: process 412 gets ds_accept_412_0, then ds_accept_412_1.
struct TempDir {
    fs::path path;
    TempDir() {
        path = fs::temp_directory_path() /
               ("ds_accept_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        fs::create_directories(path);
    }
    ~TempDir() {
        // The error_code overload reports a failed removal without throwing. An exception leaving
        // a destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path Write(const std::string& name, const std::string& text) const {
        // The temporary stream is destroyed at the end of this statement, so the text is flushed
        // and the file closed before the path is returned.
        std::ofstream(path / name, std::ios::binary) << text;
        return path / name;
    }
    static inline int counter = 0;
};

// ---- bad values --------------------------------------------------------------------------

struct BadValue {
    // Becomes the last part of the test's name through the lambda given to the instantiation
    // below, so it must be unique in the list and hold only letters, digits and underscores.
    const char* name;
    std::vector<std::string> args;
    const char* option;   // the message names it
    const char* accepts;  // and says what it takes
};

class AcceptanceBadValues : public ::testing::TestWithParam<BadValue> {};

TEST_P(AcceptanceBadValues, AreRefusedNamingTheOptionAndWhatItAccepts) {
    auto p = ParseCommandLine(GetParam().args, false);
    const auto* e = std::get_if<UsageError>(&p);
    ASSERT_NE(e, nullptr);
    EXPECT_NE(e->message.find(GetParam().option), std::string::npos) << e->message;
    EXPECT_NE(e->message.find(GetParam().accepts), std::string::npos) << e->message;
    // Neither the parser's own words nor a bound nobody typed.
    EXPECT_EQ(e->message.find("could not convert"), std::string::npos) << e->message;
    EXPECT_EQ(e->message.find("not in range"), std::string::npos) << e->message;
    // None of the rows types a number this long, so a run of twenty digits can only come from
    // inside the parser. The largest unsigned 64-bit value, 18446744073709551615, has exactly
    // twenty.
    EXPECT_FALSE(std::regex_search(e->message, std::regex("[0-9]{20}"))) << e->message;
}

// The rows vary where and how the value is given: before the command, after it, inline with an
// equals sign, inline but empty, and left out altogether. The last two strings of a row are
// fragments searched for in the message, not the whole message.
INSTANTIATE_TEST_SUITE_P(
    Run, AcceptanceBadValues,
    ::testing::Values(
        BadValue{"FramesBeforeCommand", {"--frames", "abc", "run"}, "--frames", "whole number"},
        BadValue{"FpsInfinite", {"run", "--fps=inf"}, "--fps", "1 to 1000"},
        BadValue{"SecondsNegative", {"run", "--seconds", "-1"}, "--seconds", "seconds"},
        BadValue{"TraceEmptyInline", {"run", "--trace="}, "--trace", "file"},
        BadValue{"ScriptMissingValue", {"run", "--script"}, "--script", "file"},
        BadValue{"RamZero", {"run", "--ram", "0"}, "--ram", "megabytes"},
        BadValue{"AdsSeedless", {"run", "--ads", "random:"}, "--ads", "random:SEED"},
        BadValue{"AdsUnknown", {"run", "--ads", "always"}, "--ads", "nofill"},
        BadValue{"PrefNanFloat", {"run", "--pref", "Vol=float:nan"}, "--pref", "finite"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- options before and after the sub-command --------------------------------------------

TEST(AcceptanceOptions, MeanTheSameBeforeAndAfterRun) {
    const std::vector<std::string> opts = {
        "--mode",    "park",       "--level", "3",      "--vehicle", "2",         "--fps",
        "30",        "--frames",   "90",      "--ram",  "1024",      "--offline", "--ads",
        "random:42", "--data-dir", "/d",      "--pref", "A=int:7"};
    // Both lists are built from the same options, so the place of "run" is the only difference
    // between them: first in one, last in the other.
    std::vector<std::string> after = {"run"}, before = opts;
    after.insert(after.end(), opts.begin(), opts.end());
    before.push_back("run");
    for (const auto& args : {after, before}) {
        const RunOptions r = Parsed(args);
        EXPECT_EQ(r.mode, GameMode::Park);
        EXPECT_EQ(r.level, 3);
        EXPECT_EQ(r.vehicle, 2);
        EXPECT_EQ(r.fps, 30);
        EXPECT_EQ(r.frames, 90);
        EXPECT_EQ(r.ramMB, 1024);
        EXPECT_TRUE(r.offline);
        EXPECT_EQ(r.ads.kind, AdsMode::Random);
        EXPECT_EQ(r.ads.seed, 42u);
        EXPECT_EQ(r.dataDir, "/d");
        // This stops the test on a wrong count, since the next line indexes the first element.
        // There std::get<int> also checks the type, as it throws if "A=int:7" was stored as
        // anything but an int.
        ASSERT_EQ(r.prefs.size(), 1u);
        EXPECT_EQ(std::get<int>(r.prefs[0].value), 7);
    }
}

TEST(AcceptanceOptions, RunHelpShowsTheDefaults) {
    const std::string h = RunHelp();
    for (const char* fragment :
         {"default fill", "default 0", "XDG_DATA_HOME", "shipped content", "careful (the default)"})
        EXPECT_NE(h.find(fragment), std::string::npos) << fragment;
}

// ---- input that is not what it should be -------------------------------------------------

TEST(AcceptanceRun, AFolderGivenAsAFileIsBadInputNotACrash) {
    // On Linux a folder can be opened for reading and fails only at the first read, so checking
    // that the open worked is not enough to catch it. Both ways of naming an input file are tried,
    // and the message must name the path.
    TempDir d;
    RunOptions script;
    script.scriptPath = d.path.string();
    RunOptions scene;
    scene.scenes = {d.path.string()};
    for (const RunOptions& o : {script, scene}) {
        const Ran r = Play(o);
        EXPECT_EQ(r.rc, 2);
        EXPECT_NE(r.err.find(d.path.string()), std::string::npos) << r.err;
    }
}

// Files that fail as they are read, that never end, or that are too large: once an uncaught
// std::ios_failure, a read until memory ran out, and a 100 MB scene parsed before its size
// was looked at.
TEST(AcceptanceRun, InputThatCannotBeReadWholeIsBadInputWithTheReason) {
    TempDir d;
    // Created empty and then stretched to 104857600 bytes, which is above the 64 MiB (67108864
    // bytes) that the last case gives as the limit for a scene.
    const fs::path huge = d.Write("huge.json", "");
    fs::resize_file(huge, std::uintmax_t{100} << 20);  // sparse: reading it would take a while
    struct Case {
        std::string script, scene, says;
    };
    // Each row fills in either the script or the scene. /proc/self/mem opens, but reading it from
    // the start fails because nothing is mapped at address zero. /dev/zero gives a different
    // reason for each option: a script is stopped by its size limit, a scene by not being a
    // regular file.
    const Case cases[] = {
        {"/proc/self/mem", "", "--script: cannot read /proc/self/mem: Input/output error"},
        {"", "/proc/self/mem", "--scene: /proc/self/mem cannot be read: Input/output error"},
        {"/dev/zero", "", "--script: cannot read /dev/zero: it is larger than 16 MiB"},
        {"", "/dev/zero", "--scene: /dev/zero cannot be read: it is not a regular file"},
        {"", huge.string(),
         "--scene: " + huge.string() + " cannot be read: it is larger than 64 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        RunOptions o;
        o.scriptPath = c.script;
        if (!c.scene.empty()) o.scenes = {c.scene};
        const Ran r = Play(o);
        EXPECT_EQ(r.rc, 2);
        // The added newline makes the reason end its line, so extra words after it would fail the
        // test.
        EXPECT_NE(r.err.find(c.says + "\n"), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << "nothing ran: " << r.out;
    }
}

TEST(AcceptanceRun, ABadScriptLineRunsNothing) {
    TempDir d;
    // The first line is valid and the second is not. That shows the whole script is checked before
    // any of it runs, and that the reported line number, 2, counts from one.
    const fs::path f = d.Write("s.txt", "at 0 quit\nat 1 fly away\n");
    RunOptions o;
    o.scriptPath = f.string();
    bool engineMade = false;
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    o.inMemory = true;
    // Play passes no engine callback, so this test calls RunGame itself. The flag stays false only
    // if the script is refused before the callback would be given an engine.
    const int rc = RunGame(o, RunOutput{out, err, [&](Engine&) { engineMade = true; }});
    EXPECT_EQ(rc, 2);
    EXPECT_FALSE(engineMade);
    EXPECT_NE(ReadFile(err).find(f.string() + ":2: "), std::string::npos);
    std::fclose(out);
    std::fclose(err);
}

// ---- --scene -----------------------------------------------------------------------------

TEST(AcceptanceRun, ASceneOfOnesOwnThatTheGameLacksOrThatHasFaultsIsRefused) {
    TempDir d;
    // Two different faults: this file is well formed but names a scene the game does not have,
    // while the next names a real scene and gives an object a number for its name.
    const fs::path unknown = d.Write("x.json", R"({"scene": "NoSuchScene", "objects": []})");
    const fs::path faulty =
        d.Write("bad.json", R"({"scene": "Mainmenu", "objects": [{"name": 3}]})");
    for (const fs::path& f : {unknown, faulty}) {
        RunOptions o;
        o.frames = 120;  // long enough for the boot scene to hand over to the menu
        o.scenes = {f.string()};
        const Ran r = Play(o);
        EXPECT_EQ(r.rc, 2) << f;
        EXPECT_NE(r.err.find("--scene"), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << "nothing ran: " << r.out;
    }
}

// ---- a level that does not load ----------------------------------------------------------

// The level asked for is refused as it loads: once a summary with "Problems: 1" and exit 0.
TEST(AcceptanceRun, ALevelThatDoesNotLoadEndsTheRunWithOneAndTheReason) {
    struct Case {
        const char* name;
        GameMode mode;
        const char* file;  // the scene file spoilt
        const char* says;
    };
    const Case cases[] = {
        {"missing prefab", GameMode::Drive, "gameplay.json", "no prefab 'no_such_prefab'"},
        {"pipe", GameMode::Drive, "gameplay.json", "cannot read the file"},
        {"folder", GameMode::Park, "parkinggameplay.json", "cannot read the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        // Each case spoils a file, so each works on its own copy of the content and leaves the
        // source tree untouched.
        fs::copy(fs::path(DS_SOURCE_DIR) / "content", d.path, fs::copy_options::recursive);
        const fs::path spoilt = d.path / "scenes" / c.file;
        if (std::string(c.name) == "missing prefab") {
            std::ifstream in(spoilt);
            auto scene = nlohmann::json::parse(in);
            // The inner braces make an object with the single key "prefab". The scene stays valid
            // JSON, so the failure comes from looking up the prefab and not from parsing.
            scene["objects"].push_back({{"prefab", "no_such_prefab"}});
            std::ofstream(spoilt) << scene.dump();
        } else {
            fs::remove(spoilt);
            // Opening a pipe that has no writer blocks the reader, so a loader that simply opened
            // this path would hang here instead of reporting an error.
            if (std::string(c.name) == "pipe")
                ASSERT_EQ(::mkfifo(spoilt.c_str(), 0600), 0);
            else
                fs::create_directory(spoilt);
        }
        RunOptions o;
        o.contentDir = d.path.string();
        o.mode = c.mode;
        const Ran r = Play(o);
        EXPECT_EQ(r.rc, 1);
        // No level is set, so the run takes the default one, which the message calls level 1. The
        // error text writes "Driving-test" with a hyphen, unlike the "Driving test level 1" that
        // other tests look for in the summary.
        const std::string level =
            c.mode == GameMode::Drive ? "Driving-test level 1" : "Parking level 1";
        EXPECT_NE(r.err.find(level + " did not load: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

// ---- seeded preferences and the summary --------------------------------------------------

TEST(AcceptanceRun, SeededPrefsAreReadByTheGameButAreNotWritesOfThisRun) {
    TempDir d;
    RunOptions o;
    o.frames = 10;
    o.prefs = {PrefSeed{"SeededMarker", std::string("x")}};
    o.tracePath = (d.path / "t.jsonl").string();
    EXPECT_EQ(Play(o).rc, 0);
    std::ifstream t(*o.tracePath);
    const std::string trace((std::istreambuf_iterator<char>(t)), {});
    EXPECT_EQ(trace.find("SeededMarker"), std::string::npos);

    // The second half looks at the printed summary, so it needs no trace. There the seeded 1234
    // must appear as the value before the arrow, which shows that the seed was in place as the
    // score's starting value.
    o.tracePath.reset();
    o.mode = GameMode::Drive;
    o.prefs = {PrefSeed{"TotalScore", 1234}};
    EXPECT_NE(Play(o).out.find("TotalScore 1234 ->"), std::string::npos);
}

// Takes the number in front of the first "events" in the text, so "812 events" gives 812. Without
// a match the result is 0, which cannot equal the line count of a trace that holds anything.
std::size_t SummaryEvents(const std::string& out) {
    std::smatch m;
    return std::regex_search(out, m, std::regex("([0-9]+) events")) ? std::stoul(m[1]) : 0;
}

TEST(AcceptanceRun, TheSummaryCountsEveryEventTheTraceHoldsShutdownIncluded) {
    TempDir d;
    RunOptions o;
    o.mode = GameMode::Drive;
    o.seconds = 20;
    const Ran summary = Play(o);
    ASSERT_EQ(summary.rc, 0) << summary.err;
    // The same options run a second time, now with a trace. Comparing this trace with the first
    // run's summary relies on equal inputs giving equal runs.
    o.tracePath = (d.path / "t.jsonl").string();
    ASSERT_EQ(Play(o).rc, 0);
    std::ifstream t(*o.tracePath);
    std::size_t lines = 0;
    std::string last;
    for (std::string l; std::getline(t, l);) {
        ++lines;
        last = l;
    }
    // The level's sounds stop when the scene goes at shutdown, after the last frame.
    EXPECT_NE(last.find("\"action\":\"stop\""), std::string::npos) << last;
    EXPECT_EQ(SummaryEvents(summary.out), lines);
    EXPECT_NE(summary.out.find("Driving test level 1"), std::string::npos) << summary.out;
    EXPECT_NE(summary.out.find("Keys written:"), std::string::npos);
    // 20 seconds at the default rate make 1200 frames, so this also holds the default at 60 frames
    // per second.
    EXPECT_NE(summary.out.find("Ran 1200 frames"), std::string::npos) << summary.out;
}

TEST(AcceptanceRun, TwoLevelRunsWithTheSameInputsGiveByteIdenticalTraces) {
    TempDir d;
    // The last command comes at 30 seconds and the run lasts 45, so the traces also cover what
    // follows the braking.
    const fs::path script = d.Write("s.txt",
                                    "at 16 press EngineBtn\nat 17 press SeatbeltBtn\n"
                                    "at 18 input throttle 0.8\nat 21 input steer -0.4\n"
                                    "at 24 teleport-to-tag stoplz 0\nat 25 input throttle 1\n"
                                    "at 30 input brake 1\n");
    for (const GameMode mode : {GameMode::Drive, GameMode::Park}) {
        std::string traces[2];
        for (std::string& trace : traces) {
            RunOptions o;
            o.mode = mode;
            o.seconds = 45;
            // Random ads are chosen on purpose: with the seed held at 3, their choices have to
            // repeat as well.
            o.ads.kind = AdsMode::Random;
            o.ads.seed = 3;
            o.scriptPath = script.string();
            o.tracePath = (d.path / "t.jsonl").string();
            ASSERT_EQ(Play(o).rc, 0);
            std::ifstream t(*o.tracePath, std::ios::binary);
            trace.assign(std::istreambuf_iterator<char>(t), {});
        }
        // Two empty or nearly empty traces would also compare equal, so a minimum size is checked
        // first.
        EXPECT_GT(traces[0].size(), 1000u);
        EXPECT_EQ(traces[0], traces[1]) << (mode == GameMode::Drive ? "drive" : "park");
    }
}

TEST(AcceptanceRun, EndsAtWhicheverOfSecondsAndFramesComesFirst) {
    struct Case {
        std::optional<double> seconds;
        std::optional<std::int64_t> frames;
        double fps;
        const char* ran;
    };
    // Seconds become frames through the rate. 1 s at 60 is 60 frames, fewer than 1000, while 100 s
    // would be 6000, so the limit of 12 wins. 2 s at 30 is 60 again. An absent value sets no
    // limit.
    for (const Case& c :
         {Case{1, 1000, 60, "Ran 60 frames"}, Case{100, 12, 60, "Ran 12 frames"},
          Case{2, std::nullopt, 30, "Ran 60 frames"}, Case{std::nullopt, 7, 60, "Ran 7 frames"}}) {
        RunOptions o;
        o.seconds = c.seconds;
        o.frames = c.frames;
        o.fps = c.fps;
        const Ran r = Play(o);
        EXPECT_NE(r.out.find(c.ran), std::string::npos) << c.ran << " in " << r.out;
    }
}

// ---- signals, after the summary ----------------------------------------------------------

TEST(AcceptanceRun, ASignalEndsTheRunAfterTheSummaryWithItsCode) {
    for (const int sig : {SIGINT, SIGTERM}) {
        RunOptions o;
        o.seconds = 1000;
        // The flag is set directly and no signal is raised. As it is already set when the run
        // starts, the run must stop before its first frame yet still print the summary. The exit
        // codes are 130 for SIGINT and 143 for SIGTERM.
        gStopSignal = sig;
        const Ran r = Play(o);
        // The flag is global to the process, so leaving it set would stop the runs of later tests
        // as well.
        gStopSignal = 0;
        EXPECT_EQ(r.rc, 128 + sig);
        EXPECT_NE(r.out.find("Ran 0 frames"), std::string::npos) << r.out;
    }
}

// ---- the executable ----------------------------------------------------------------------

Ran Exec(const std::string& args, const std::string& env = "") {
    TempDir d;
    // Bounded: a game that should have refused to start must not hang the suite instead.
    const std::string cmd = env + " timeout 600 " + std::string(DS_GAME_BINARY) + " " + args +
                            " </dev/null >" + (d.path / "o").string() + " 2>" +
                            (d.path / "e").string();
    Ran r;
    const int st = std::system(cmd.c_str());
    // A normal exit gives its own code. Death by a signal is mapped to 128 plus the signal number,
    // as shells do.
    r.rc = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    std::ifstream o(d.path / "o"), e(d.path / "e");
    r.out.assign(std::istreambuf_iterator<char>(o), {});
    r.err.assign(std::istreambuf_iterator<char>(e), {});
    return r;
}

TEST(AcceptanceExecutable, ExitsTwoForBadUsageNamingTheOption) {
    const std::pair<const char*, const char*> cases[] = {{"run --frames abc", "--frames"},
                                                         {"--frames 1e3 run", "--frames"},
                                                         {"run --fps nan", "--fps"}};
    for (const auto& [args, option] : cases) {
        const Ran r = Exec(std::string(args) + " --in-memory");
        EXPECT_EQ(r.rc, 2) << args;
        EXPECT_NE(r.err.find(option), std::string::npos) << r.err;
    }
}

TEST(AcceptanceExecutable, PlayRefusesABadHostAndRunsOptionsByNameBeforeOpeningAnything) {
    TempDir d;
    // Only named here, not created: TempDir makes the parent folder alone. If the path exists
    // after a run, the game made it.
    const std::string data = (d.path / "data").string();
    const std::pair<const char*, const char*> cases[] = {
        {"play --host not-an-ip", "--host accepts an IP address"},
        {"play --autopilot --mode drive", "--autopilot is an option of run, not of play"},
        {"play --seconds 3", "--seconds is an option of run, not of play"}};
    for (const auto& [args, says] : cases) {
        const Ran r = Exec(std::string(args) + " --port 0 --data-dir " + data);
        EXPECT_EQ(r.rc, 2) << args;
        EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(data)) << args << ": the store was opened";
    }
}

TEST(AcceptanceExecutable, ASigintEndsARunWith130AfterTheSummary) {
    TempDir d;
    const std::string out = (d.path / "o").string();
    // The half second gives the game time to start before the signal, and wait passes on its exit
    // code. A shell without job control starts background commands with SIGINT ignored, so the 130
    // depends on the game installing its own handler. The huge number of seconds keeps the run
    // from ending by itself.
    const std::string cmd = std::string(DS_GAME_BINARY) +
                            " run --in-memory --seconds 10000000 </dev/null >" + out +
                            " 2>/dev/null & p=$!; sleep 0.5; kill -INT $p; wait $p";
    // The single quotes leave $! and $p to the inner shell, so the command must not contain a
    // single quote itself.
    const int st = std::system(("sh -c '" + cmd + "'").c_str());
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 130);
    std::ifstream o(out);
    const std::string text((std::istreambuf_iterator<char>(o)), {});
    EXPECT_NE(text.find("Keys written:"), std::string::npos) << text;
}

TEST(AcceptanceExecutable, WithNoTerminalTheCarefulAutopilotDrivesALevelOnAFreshProfile) {
    TempDir home;
    // Both variables point to the same empty folder, so a save through either would show up in the
    // emptiness check below. The captured output goes to Exec's own folder and does not disturb
    // it.
    const Ran r = Exec("", "XDG_DATA_HOME=" + home.path.string() + " HOME=" + home.path.string());
    // Whether it completes depends on the level's route: the level tests prove that.
    EXPECT_NE(r.out.find("careful autopilot drives driving-test level 1 on a fresh profile that "
                         "is not saved"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(fs::is_empty(home.path)) << "the demo saved into the player's profile";
    EXPECT_NE(r.out.find("Driving test level 1 with vehicle 0: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Rules broken"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace ds::app
