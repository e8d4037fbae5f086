/*
 * Runs the game and its command logic in-process, without a screen, and checks what comes back:
 * the event trace, the exit code, the summary and the error text. Most tests fill in run options,
 * let the game step at a fixed 60 frames a second, and search the captured streams once the run is
 * over. The engine lives only as long as its run, so a test that needs something from it
 * subscribes or reads while it is there. The trace is also compared with its document, and content
 * validation is tried on faulty and shipped files. Scripts, scenes and build lists are written to
 * temporary paths that are removed again.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "../support/fresh_launch.h"
#include "app/game.h"
#include "app/runner.h"
#include "app/trace.h"
#include "app/web_input.h"
#include "core/log.h"
#include "core/prefs.h"
#include "platform/adnet/sim.h"

namespace ds::app {
namespace {

// Runs the shipped game headless from the boot scene and returns its trace.
std::string RunHeadless(int frames) {
    LogCapture quiet;
    char* buf = nullptr;
    std::size_t len = 0;
    // The stream grows a heap buffer that the caller owns. buf and len can be relied on only after
    // a flush or close, and the buffer has to be released with free.
    std::FILE* out = open_memstream(&buf, &len);
    {
        // This block ends the game before the stream is closed, so whatever the trace writer still
        // has to say at shutdown has somewhere to go.
        GameOptions opts;
        opts.contentDir = DefaultContentDir();
        opts.inMemoryStore = true;
        Game game(opts);
        Engine& e = game.engine();
        // Added before Boot, so that the boot scene's own events are in the trace.
        e.AddSystem<TraceWriter>(e, out);
        EXPECT_TRUE(game.Boot());
        // Every step is the same 1/60 s whatever the machine's speed: 600 frames are 10 s of game
        // time.
        for (int i = 0; i < frames; ++i) e.Step(1.0 / 60);
    }
    std::fclose(out);
    // Copied out by length before the buffer is freed, since trace outlives it.
    std::string trace(buf, len);
    std::free(buf);
    return trace;
}

TEST(HeadlessRun, IsReproducibleBitForBitAndReachesTheMenu) {
    // Both runs share one process, so static state that the first leaves behind and the second
    // picks up would show as a difference too.
    const std::string first = RunHeadless(600);
    const std::string second = RunHeadless(600);
    // Two empty traces would compare equal, so an empty one has to fail by itself.
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, second);

    std::istringstream lines(first);
    std::string line;
    std::vector<std::string> scenes;
    std::uint64_t lastFrame = 0;
    while (std::getline(lines, line)) {
        auto j = nlohmann::json::parse(line);  // every line is one JSON object
        ASSERT_TRUE(j.contains("frame") && j.contains("time") && j.contains("type")) << line;
        // Equal frame numbers are allowed because one frame can emit several events; only a step
        // back is an error.
        EXPECT_GE(j["frame"].get<std::uint64_t>(), lastFrame) << "in frame order";
        lastFrame = j["frame"].get<std::uint64_t>();
        if (j["type"] == "scene") scenes.push_back(j["name"]);
    }
    // The whole list is compared, so a scene loaded twice or an extra one fails as well as a
    // missing one.
    EXPECT_EQ(scenes, (std::vector<std::string>{"boot", "Mainmenu"}));
}

TEST(Game, ASecondGameOnTheSameDataDirectoryIsRefusedAndSaysSoOnce) {
    namespace fs = std::filesystem;
    // mkdtemp writes the chosen name over the X's in place, so it needs a string it may change.
    std::string tmpl = (fs::temp_directory_path() / "ds-app-XXXXXX").string();
    const fs::path dir = ::mkdtemp(tmpl.data());
    GameOptions opts;
    opts.contentDir = DefaultContentDir();
    // A directory on disk, not the in-memory store used elsewhere here: the two games can only
    // meet over shared data.
    opts.dataDir = dir;
    {
        LogCapture log;
        Game first(opts);
        EXPECT_FALSE(first.refused());
        EXPECT_TRUE(first.engine().prefs().persistent());
        // Drops what the first game logged, so that the single line counted below is the second
        // game's.
        log.Clear();
        Game second(opts);
        EXPECT_TRUE(second.refused());
        EXPECT_FALSE(second.engine().prefs().persistent());
        ASSERT_EQ(log.Lines().size(), 1u) << "one problem, one line";
        EXPECT_NE(log.Lines()[0].find(dir.string()), std::string::npos) << log.Lines()[0];
        EXPECT_EQ(second.storeWarning(), log.Lines()[0]) << "the player's text is the same";
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace ds::app

namespace ds::app {
namespace {

// Every (type, field) the trace document lists: rows "| `type` | `field`, ... |".
std::map<std::string, std::set<std::string>> DocumentedFields() {
    // An unreadable document yields no lines and so an empty map. The tests below then fail on the
    // absent types.
    std::ifstream in(std::string(DS_SOURCE_DIR) + "/docs/trace.md");
    std::map<std::string, std::set<std::string>> out;
    // The first cell must hold one lower-case name and the second runs to the next bar. A row with
    // ad in its first cell and a and b in its second gives m[1] as ad, and name then finds a and b
    // one after the other.
    const std::regex row(R"(^\| `([a-z]+)` \|([^|]*)\|)"), name("`([A-Za-z]+)`");
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, row) || m[1] == "type") continue;
        // Indexing creates the entry even when the cell names no field, so an event type without
        // fields still counts as documented. Several rows for one type add to the same set.
        auto& fields = out[m[1]];
        // The iterator below keeps pointing into this string, so it must be a named copy that
        // lasts for the whole loop.
        const std::string cell = m[2];
        for (std::sregex_iterator it(cell.begin(), cell.end(), name), end; it != end; ++it)
            fields.insert((*it)[1]);
    }
    return out;
}

TEST(TraceDocument, ListsEveryEventType) {
    const auto documented = DocumentedFields();
    for (const auto& [type, name] : kEventTypes)
        EXPECT_TRUE(documented.count(std::string(name))) << "'" << name << "' has no row";
}

TEST(TraceDocument, ListsEveryTypeAndFieldTheGameEmits) {
    const auto documented = DocumentedFields();
    // Stops with one clear message if the table was not parsed, where otherwise each type emitted
    // would be listed as missing.
    ASSERT_TRUE(documented.count("log") && documented.count("ad")) << "the tables were not read";
    // A set, so a gap that thousands of events run into is named once.
    std::set<std::string> missing;
    std::size_t seen = 0;
    {
        LogCapture quiet;
        Subscription sub;
        auto listen = [&](const Event& e) {
            ++seen;
            const std::string type(Name(e.type));
            auto it = documented.find(type);
            if (it == documented.end()) {
                missing.insert(type);
                // A type without a row is reported alone; listing its fields as well would add
                // nothing.
                return;
            }
            for (const auto& [k, v] : e.fields)
                if (!it->second.count(k)) missing.insert(type + "." + k);
        };
        char name[] = "/tmp/ds-trace-doc-XXXXXX";
        // The file is made here and filled through the descriptor, but RunGame opens it by name,
        // so it is written and closed before the first run.
        const int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        // The menus from the boot scene, then both levels driven by hand: the gameplay
        // scenes' own parts (vehicle, lines, traffic, waypoints, tweens) emit too.
        const std::string script =
            "at 3 background\nat 4 return\nat 5 input throttle 1\nat 6 close-ad\n"
            "at 16 press EngineBtn\nat 17 press SeatbeltBtn\nat 20 press ReverseBtn\n"
            "at 22 press DriveBtn\nat 23 input steer 0.5\nat 24 press LeftBnt\n"
            "at 26 input handbrake 1\nat 27 input brake 1\n";
        ASSERT_EQ(write(fd, script.data(), script.size()), static_cast<ssize_t>(script.size()));
        close(fd);
        // One script serves all three modes. The boot run lasts 12 s and so ends before the
        // driving lines that start at 16 s; the two level runs are given 60 s.
        for (const GameMode mode : {GameMode::Boot, GameMode::Drive, GameMode::Park}) {
            RunOptions o;
            o.inMemory = true;
            o.mode = mode;
            o.seconds = mode == GameMode::Boot ? 12 : 60;
            o.ads.kind = AdsMode::Random;
            // A fixed seed keeps the random ads the same each time the test is run.
            o.ads.seed = 7;
            o.scriptPath = name;
            std::FILE* devnull = std::fopen("/dev/null", "w");
            // RunGame makes the engine itself, so the only way to listen is this callback, which
            // is handed the engine. Each mode's run assigns a new subscription to sub.
            RunOutput io{devnull, devnull, [&](Engine& e) { sub = e.events().Subscribe(listen); }};
            EXPECT_EQ(RunGame(o, io), 0);
            std::fclose(devnull);
        }
        std::remove(name);
    }
    // With no events heard, missing would be empty and the next check would pass for nothing.
    EXPECT_GT(seen, 20u);
    EXPECT_TRUE(missing.empty()) << "not in docs/trace.md: " << ::testing::PrintToString(missing);
}

// One run of the executable's logic with its output captured.
struct Ran {
    // What RunGame returned: the tests below expect 0 for a good run, 1 for a trace that cannot be
    // written and 2 for a script or scene file that is refused.
    int rc;
    std::string out, err;
};
// Both streams go to memory, so a test can tell the summary on out from the complaints on err.
// onEngine is passed through for tests that must listen while the engine exists.
Ran RunCaptured(RunOptions o, std::function<void(Engine&)> onEngine = {}) {
    char* ob = nullptr;
    char* eb = nullptr;
    std::size_t ol = 0, el = 0;
    std::FILE* out = open_memstream(&ob, &ol);
    std::FILE* err = open_memstream(&eb, &el);
    int rc;
    {
        LogCapture quiet;
        rc = RunGame(o, {out, err, std::move(onEngine)});
    }
    std::fclose(out);
    std::fclose(err);
    // Built only after both streams are closed, when the pointers and lengths are final, and
    // before the buffers are freed.
    Ran r{rc, std::string(ob, ol), std::string(eb, el)};
    std::free(ob);
    std::free(eb);
    return r;
}

TEST(RunCommand, AnUnwritableTraceIsAnErrorWithItsReason) {
    RunOptions o;
    o.inMemory = true;
    o.frames = 30;
    // This device opens normally and then fails each write as if the disk were full, so the error
    // comes from writing and not from opening.
    o.tracePath = "/dev/full";
    const Ran r = RunCaptured(o);
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.err.find("--trace: writing /dev/full failed: No space left on device"),
              std::string::npos)
        << r.err;
    // A trace that cannot even be opened is the same fault, said before the game starts.
    o.tracePath = "/nonexistent-dir/trace.jsonl";
    const Ran unopened = RunCaptured(o);
    EXPECT_EQ(unopened.rc, 1);
    EXPECT_NE(unopened.err.find(
                  "--trace: cannot write /nonexistent-dir/trace.jsonl: No such file or directory"),
              std::string::npos)
        << unopened.err;
    // The same exit code as the failed write above, but here the absent summary shows that the
    // game never started.
    EXPECT_TRUE(unopened.out.empty()) << "nothing ran: " << unopened.out;
}

// The trace's lines without the replay's own (its script lines and driving inputs).
std::vector<std::string> GameLines(const std::string& trace) {
    // A replay adds lines for the script that drives it which the live game has no match for. Both
    // traces go through this filter, so what is left can be compared line by line.
    std::vector<std::string> out;
    std::istringstream in(trace);
    for (std::string l; std::getline(in, l);)
        if (l.find(R"("type":"script")") == std::string::npos &&
            l.find(R"("type":"input")") == std::string::npos)
            out.push_back(l);
    return out;
}

TEST(RunCommand, ARecordingReplaysWithTheSameAdEventsHoweverLongThePlayerLeftTheAdUp) {
    test::FreshLaunch fresh;
    // 960 frames, 16 s of game time. The replay has to run for the same number or the longer trace
    // would have lines left over.
    constexpr int kFrames = 16 * 60;
    std::string played, script;
    {
        LogCapture quiet;
        char* buf = nullptr;
        std::size_t len = 0;
        std::FILE* out = open_memstream(&buf, &len);
        {
            // As play runs it: a full-screen ad stays up until the player closes it. The app-open
            // ad that the return brings up is closed 8 s later.
            GameOptions opts;
            opts.contentDir = DefaultContentDir();
            opts.inMemoryStore = true;
            // Negative means the ad network never closes an ad itself, so the close has to come
            // from the input queued below.
            opts.adAutoCloseAfter = -1;
            Game game(opts);
            Engine& e = game.engine();
            e.AddSystem<TraceWriter>(e, out);
            PageInputs& inputs = e.AddSystem<PageInputs>(e);
            ASSERT_TRUE(game.Boot());
            // At 60 frames a second the app goes to the background at 3 s (frame 180), returns at
            // 4 s (240), and the ad is closed at 12 s (720), which leaves 4 s of play after it.
            // Each input is queued ahead of its frame's step.
            for (int f = 0; f < kFrames; ++f) {
                if (f == 180) inputs.Queue(AppInput{true});
                if (f == 240) inputs.Queue(AppInput{false});
                if (f == 240 + 8 * 60) inputs.Queue(AdInput{false});
                e.Step(1.0 / 60);
            }
            // Read inside the block, because inputs refers to a system of this game's engine and
            // is gone when the game is.
            script = inputs.script();
        }
        std::fclose(out);
        played.assign(buf, len);
        std::free(buf);
    }
    ASSERT_NE(script.find(" close-ad\n"), std::string::npos)
        << "the ad was up to close: " << script;

    char name[] = "/tmp/ds-record-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, script.data(), script.size()), static_cast<ssize_t>(script.size()));
    close(fd);
    RunOptions o;
    o.inMemory = true;
    o.frames = kFrames;
    o.scriptPath = name;
    // The trace goes beside the script, under the unique name mkstemp gave, and both are removed
    // once read.
    o.tracePath = std::string(name) + ".trace";
    const Ran r = RunCaptured(o);
    std::ifstream t(*o.tracePath);
    const std::string replayed((std::istreambuf_iterator<char>(t)), {});
    std::remove(name);
    std::remove(o.tracePath->c_str());
    EXPECT_EQ(r.rc, 0) << r.err;
    const auto replay = GameLines(replayed), game = GameLines(played);
    std::size_t same = 0;
    while (same < replay.size() && same < game.size() && replay[same] == game[same]) ++same;
    // Compared as a plain truth value, so a failure prints the one differing pair and not both
    // traces in full.
    EXPECT_TRUE(replay == game) << "first difference, line " << same + 1 << ":\n  replayed: "
                                << (same < replay.size() ? replay[same] : "(end)")
                                << "\n  played:   " << (same < game.size() ? game[same] : "(end)");
}

TEST(RunCommand, CloseAdsDecidesWhetherTheRunnerClosesFullScreenAds) {
    struct Case {
        AdClosing closing;
        bool script;
        double after;  // the ad network's own closing, < 0: never
    };
    char name[] = "/tmp/ds-closing-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);  // an empty script
    // Auto closes after its 5 s only when no script is given; with a script it leaves closing to
    // the script (-1). Script never closes, even with no script file, and After keeps its 2.5 s
    // although there is a script.
    for (const Case& c :
         {Case{{AdClosing::Auto, 5}, false, 5}, Case{{AdClosing::Auto, 5}, true, -1},
          Case{{AdClosing::Script, 5}, false, -1}, Case{{AdClosing::After, 2.5}, true, 2.5}}) {
        RunOptions o;
        o.inMemory = true;
        o.frames = 1;
        o.closeAds = c.closing;
        if (c.script) o.scriptPath = name;
        // A value that no case expects, so a run in which the listener never fired fails instead
        // of passing by chance.
        double seen = -99;
        Subscription sub;
        std::FILE* devnull = std::fopen("/dev/null", "w");
        RunOutput io{devnull, devnull, [&](Engine& e) {
                         // The setting is read during an event because the engine is out of reach
                         // once RunGame returns. The inner e is bound to the engine itself, since
                         // the outer lambda's parameter ends with its call.
                         sub = e.events().Subscribe([&seen, &e](const Event&) {
                             seen = adnet::SimAds(e).def().autoCloseAfter;
                         });
                     }};
        {
            LogCapture quiet;
            EXPECT_EQ(RunGame(o, io), 0);
        }
        std::fclose(devnull);
        EXPECT_EQ(seen, c.after) << c.closing.kind << " script " << c.script;
    }
    std::remove(name);
}

TEST(RunCommand, ABadScriptOrSceneFileRunsNothing) {
    RunOptions o;
    o.inMemory = true;
    o.scriptPath = "/nonexistent-script.txt";
    Ran r = RunCaptured(o);
    EXPECT_EQ(r.rc, 2);
    EXPECT_NE(r.err.find("--script: cannot read /nonexistent-script.txt"), std::string::npos);
    EXPECT_TRUE(r.out.empty()) << "nothing ran, nothing summarised";
    // Cleared so that the second run has only the scene file to object to.
    o.scriptPath.clear();
    // The build list is a readable file of the right kind, JSON, but not a scene, so it gets as
    // far as the check for a scene name.
    o.scenes = {std::string(DS_SOURCE_DIR) + "/content/scenes/build.json"};
    r = RunCaptured(o);
    EXPECT_EQ(r.rc, 2);
    EXPECT_NE(r.err.find("does not name its scene"), std::string::npos) << r.err;
}

TEST(RunCommand, SummaryNamesScenesKeysAndCountsShutdownEvents) {
    RunOptions o;
    o.inMemory = true;
    o.seconds = 3;
    // If seeding counted as writing, TotalScore would join the list of keys. The text searched for
    // below ends in a newline, so any key after tym would break the match.
    o.prefs = {{"TotalScore", 120}};
    const Ran r = RunCaptured(o);
    EXPECT_EQ(r.rc, 0) << r.err;
    // A seeded value is what an earlier run left: not a key this run wrote. The menu's first
    // showing writes its flag.
    EXPECT_NE(r.out.find("Keys written: tym=1\n"), std::string::npos) << r.out;
    // 3 s at 60 frames a second make the 180 frames.
    EXPECT_NE(r.out.find("Ran 180 frames (3.0 s of game time)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("scenes: boot -> Mainmenu"), std::string::npos) << r.out;
}

// The level's own published outcome, not a panel's name: a driving-test level left alone fails
// when its countdown runs out, and the run ends two seconds later.
TEST(RunCommand, TheSummaryTellsTheOutcomeTheLevelPublished) {
    RunOptions o;
    o.inMemory = true;
    o.mode = GameMode::Drive;
    Subscription sub;
    double started = -1, ended = -1, last = -1;  // last: the time of the run's last frame
    std::string outcome;
    const Ran r = RunCaptured(o, [&](Engine& e) {
        sub = e.events().Subscribe([&, &e = e](const Event& ev) {
            // The clock for the summary's figure starts at the level's scene event, not at the
            // start of the run, so time spent booting is left out.
            if (ev.type == EventType::Scene && ev.Str("name") == "GamePlay") started = e.time();
            if (ev.type == EventType::Level) {
                outcome = ev.Str("outcome");
                ended = e.time();
            }
            // Moved on by each event, so after the run it holds the time of the last one heard.
            last = e.time();
        });
    });
    EXPECT_EQ(r.rc, 0) << r.err;
    ASSERT_EQ(outcome, "failed");
    ASSERT_GE(started, 0);
    EXPECT_NE(r.out.find(fmt::format("Driving test level 1 with vehicle 0: failed after {:.1f} s\n",
                                     ended - started)),
              std::string::npos)
        << r.out;
    // The small allowance absorbs rounding in the summed frame times. With the next check it pins
    // the end to the first frame at or just past two seconds.
    EXPECT_GE(last, ended + 2 - 1e-9);
    EXPECT_LT(last, ended + 2 + 1.0 / 60) << "the run ends 2 s after the outcome";
}

TEST(RunCommand, ASceneFileOfOnesOwnReplacesTheContentsSceneOfThatName) {
    char name[] = "/tmp/ds-scene-XXXXXX.json";
    // The 5 is the length of the .json ending, which mkstemps leaves alone while it replaces the
    // X's before it.
    const int fd = mkstemps(name, 5);
    ASSERT_GE(fd, 0);
    const std::string scene = R"({"scene": "Mainmenu", "objects": [{"name": "MyOwnMenuObject"}]})";
    ASSERT_EQ(write(fd, scene.data(), scene.size()), static_cast<ssize_t>(scene.size()));
    close(fd);
    RunOptions o;
    o.inMemory = true;
    o.seconds = 3;
    o.tracePath = std::string(name) + ".trace";
    o.scenes = {name};
    const Ran r = RunCaptured(o);
    EXPECT_EQ(r.rc, 0) << r.err;
    std::ifstream t(*o.tracePath);
    const std::string trace((std::istreambuf_iterator<char>(t)), {});
    // Shows that the scene of that name was loaded at all; without this, the missing shipped panel
    // below would prove nothing.
    EXPECT_NE(trace.find(R"("name":"Mainmenu")"), std::string::npos);
    std::remove(name);
    std::remove(o.tracePath->c_str());
    // The replaced scene's own objects are the ones that exist: the shipped menu's are not.
    EXPECT_EQ(trace.find("Mode_Panel"), std::string::npos);
}

}  // namespace
}  // namespace ds::app

namespace ds::app {
namespace {

struct BuildListCase {
    const char* name;
    const char* buildJson;  // nullptr: no build list at all
    const char* says;
};
class ValidateBuildList : public ::testing::TestWithParam<BuildListCase> {};

TEST_P(ValidateBuildList, AFaultyBuildListIsAFaultNotZeroFilesChecked) {
    // Each case has a directory of its own name, so cases run side by side do not disturb each
    // other.
    const auto dir =
        std::filesystem::temp_directory_path() / ("ds-validate-" + std::string(GetParam().name));
    std::filesystem::remove_all(dir);
    // The scenes directory is made for the Missing case too, so that the build list is the one
    // thing lacking there.
    std::filesystem::create_directories(dir / "scenes");
    // The stream is a temporary that closes at the end of the statement, so the text is in the
    // file before RunValidate reads it.
    if (GetParam().buildJson) std::ofstream(dir / "scenes" / "build.json") << GetParam().buildJson;
    std::ostringstream out;
    EXPECT_EQ(RunValidate({dir.string(), {}}, out), 1);
    EXPECT_NE(out.str().find(GetParam().says), std::string::npos) << out.str();
    std::filesystem::remove_all(dir);
}

// In the last case entry A gives no file, which is a fault of build.json, and B names b.json,
// which the test never writes. That makes two files with one fault each.
INSTANTIATE_TEST_SUITE_P(
    Lists, ValidateBuildList,
    ::testing::Values(BuildListCase{"Missing", nullptr, "cannot read the build list"},
                      BuildListCase{"Empty", R"({"scenes": []})", "names no scenes"},
                      BuildListCase{"Malformed", "not json", "a build list is"},
                      BuildListCase{"EntryRejected", R"({"scenes": [{"name": "A"}]})",
                                    "the build list has faults"},
                      // The rejected entry counts in the summary, as a fault of build.json.
                      BuildListCase{
                          "EntryRejectedCounted",
                          R"({"scenes": [{"name": "A"}, {"name": "B", "file": "b.json"}]})",
                          "2 files checked, 2 with faults, 2 faults"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Validate, TheShippedContentIsSoundAndANulByteIsAFault) {
    std::ostringstream out;
    // Default options check the shipped content. Warnings do not change the exit code tested here,
    // so the next line looks for them in the text.
    EXPECT_EQ(RunValidate({}, out), 0) << out.str();
    EXPECT_EQ(out.str().find("warning"), std::string::npos) << out.str();
    const auto file = std::filesystem::temp_directory_path() / "ds-nul-scene.json";
    // The length is given because a string built from the bare literal would stop at the NUL. The
    // JSON takes 26 bytes, offsets 0 to 25, so the NUL is byte 27 at offset 26.
    std::ofstream(file, std::ios::binary) << std::string("{\"scene\":\"X\",\"objects\":[]}\0", 27);
    std::ostringstream bad;
    EXPECT_EQ(RunValidate({"", {file.string()}}, bad), 1);
    EXPECT_NE(bad.str().find("holds a NUL byte at offset 26"), std::string::npos) << bad.str();
    std::filesystem::remove(file);
}

}  // namespace
}  // namespace ds::app
