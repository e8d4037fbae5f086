#include "app/runner.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/game.h"
#include "app/inputs.h"
#include "app/launch.h"
#include "app/script.h"
#include "app/terminal.h"
#include "core/events.h"
#include "core/log.h"
#include "core/prefs.h"
#include "level/gamemanager.h"
#include "scene/loader.h"
#include "scene/validate.h"

namespace ds::app {

// Holds the signal's number rather than a flag, since RunGame adds it to 128 for the exit status:
// SIGINT, 2, gives 130. This type is one a handler may write while the loop reads it.
volatile std::sig_atomic_t gStopSignal = 0;

namespace {

// Game seconds the loop goes on after the end panel shows, so events that follow it are still
// counted and traced.
constexpr double kSecondsAfterLevelEnd = 2;
// These two defaults apply when neither --seconds nor --frames is given; at 60 fps they come to
// 600 and 54000 frames.
constexpr double kDefaultBootSeconds = 10;
constexpr double kDefaultLevelSeconds = 900;

// "Canvas/Panel/FineText" gives "FineText"; a path without a slash comes back whole.
std::string LastName(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What a player would have noticed, gathered from the event stream for the summary.
struct Observer {
    std::vector<std::string> scenes;
    // These lists cover the whole run: a new level scene clears the outcome and the end time but
    // not them, so a fine from an earlier attempt still counts.
    std::vector<std::string> kept, broken, problems;
    std::map<std::string, std::string> keys;  // every key written, with its last value
    // The loop in RunGame reads levelEnd to decide when to stop; both are in engine time.
    std::optional<double> levelStart, levelEnd;
    std::string outcome;  // "completed", "failed" or ""
    std::size_t events = 0;
    bool muted = false;  // while the run seeds the store
    Subscription sub;
    // Null while the Game is being built and again before it is destroyed. Now() then gives 0
    // instead of reading an engine that is half made or going away.
    const Engine* engine = nullptr;

    void Watch(Engine& e) {
        sub = e.events().Subscribe([this](const Event& ev) { See(ev); });
    }
    double Now() const { return engine ? engine->time() : 0; }
    void See(const Event& e) {
        if (muted) return;
        ++events;
        if (e.type == EventType::Scene) {
            scenes.push_back(e.Str("name"));
            if (e.Str("name") == "GamePlay" || e.Str("name") == "ParkingGamePlay") {
                levelStart = Now();
                levelEnd.reset();
                outcome.clear();
            }
        } else if (e.type == EventType::Text) {
            const std::string who = LastName(e.Str("object"));
            const std::string text = e.Str("text");
            if (!text.empty() && who == "RewardText") kept.push_back(text);
            if (!text.empty() && who == "FineText") broken.push_back(text);
        } else if (e.type == EventType::Level && outcome.empty()) {
            outcome = e.Str("outcome");
            levelEnd = Now();
        } else if (e.type == EventType::Pref) {
            const EventValue* v = e.Find("value");
            std::string shown;
            if (v)
                std::visit(
                    [&](const auto& x) {
                        using T = std::decay_t<decltype(x)>;
                        if constexpr (std::is_same_v<T, std::string>)
                            shown = "\"" + x + "\"";
                        else
                            shown = fmt::format("{}", x);
                    },
                    *v);
            keys[e.Str("key")] = shown;
        } else if (e.type == EventType::Log && e.Str("level") != "info") {
            problems.push_back(e.Str("text"));
        }
    }
};

// Copied from the engine before the game is destroyed, because the summary is printed after that.
struct RunClock {
    std::uint64_t frames;
    double time;
};

// Needs only copied values and the observer, not a living engine. Boot runs have no level, so
// their head line, rules and points are left out.
void PrintSummary(std::FILE* out, const RunOptions& o, const Observer& ob, const RunClock& e,
                  int totalBefore, int totalAfter) {
    auto line = [&](const std::string& s) { std::fprintf(out, "%s\n", ForTerminal(s).c_str()); };
    if (o.mode != GameMode::Boot) {
        std::string head = fmt::format(
            "{} level {} with vehicle {}: ", o.mode == GameMode::Drive ? "Driving test" : "Parking",
            o.level + 1, o.vehicle);
        if (ob.outcome.empty())
            head += "not finished";
        else if (ob.levelStart && ob.levelEnd)
            head += fmt::format("{} after {:.1f} s", ob.outcome, *ob.levelEnd - *ob.levelStart);
        line(head);
    }
    auto list = [&](const char* title, const std::vector<std::string>& items, char mark) {
        line(fmt::format("{} ({}):", title, items.size()));
        for (const auto& s : items) line(fmt::format("  {} {}", mark, s));
    };
    if (o.mode != GameMode::Boot) {
        list("Rules kept", ob.kept, '+');
        list("Rules broken", ob.broken, '-');
        // The {:+} shows the sign of the change: 100 to 150 prints "100 -> 150 (+50)".
        line(fmt::format("Points: TotalScore {} -> {} ({:+}); level score {}, brake score {}",
                         totalBefore, totalAfter, totalAfter - totalBefore, Gamemanager::Score,
                         Gamemanager::BrakeScore));
    }
    std::string keys;
    for (const auto& [k, v] : ob.keys) keys += (keys.empty() ? "" : ", ") + k + "=" + v;
    line("Keys written: " + (keys.empty() ? std::string("none") : keys));
    std::string path;
    for (const auto& s : ob.scenes) path += (path.empty() ? "" : " -> ") + s;
    line(fmt::format("Ran {} frames ({:.1f} s of game time), {} events; scenes: {}", e.frames,
                     e.time, ob.events, path.empty() ? "(none)" : path));
    // Each problem went to the log as it happened: counted here, not repeated.
    if (!ob.problems.empty()) line(fmt::format("Problems: {} (logged above)", ob.problems.size()));
}

}  // namespace

namespace {

// What a run reads and checks before anything runs: its script and the game's options.
struct RunInputs {
    std::optional<Script> script;
    GameOptions game;
};

// Everything that can be wrong with the input is found before anything runs: 0, else the
// exit status, with the faults written.
int ReadInputs(const RunOptions& o, std::FILE* err, RunInputs& in) {
    if (!o.scriptPath.empty()) {
        auto parsed = ReadScriptFile(o.scriptPath);
        if (auto* faults = std::get_if<std::vector<std::string>>(&parsed)) {
            for (const auto& f : *faults) std::fprintf(err, "%s\n", ForTerminal(f).c_str());
            return 2;
        }
        in.script = std::move(std::get<Script>(parsed));
    }
    GameOptions& g = in.game;
    g = GameOptionsFor(o);
    if (!o.scenes.empty()) {
        // A scene of one's own is checked now, like a script: a fault found when it loads would
        // leave a run that exits 0 having played something else.
        const auto lines = CheckSceneFiles(o.scenes, g.contentDir, g.sceneReplacements);
        for (const auto& l : lines) std::fprintf(err, "%s\n", ForTerminal(l, 1000).c_str());
        if (!lines.empty()) return 2;
    }
    // A script closes full-screen ads as the player it stands for did; with none, nobody is
    // there to close them and the runner does.
    const bool scriptCloses = o.closeAds.kind == AdClosing::Script ||
                              (o.closeAds.kind == AdClosing::Auto && !o.scriptPath.empty());
    g.adAutoCloseAfter = scriptCloses ? -1 : o.closeAds.seconds;
    return 0;
}

// The trace's file (stdout for "-"), or null for none; false, with the reason written, when
// it cannot be opened.
bool OpenTrace(const RunOptions& o, std::FILE* err, std::FILE*& trace) {
    trace = nullptr;
    if (!o.tracePath) return true;
    trace = *o.tracePath == "-" ? stdout : std::fopen(o.tracePath->c_str(), "w");
    if (trace) return true;
    std::fprintf(err, "--trace: cannot write %s: %s\n", ForTerminal(*o.tracePath).c_str(),
                 std::strerror(errno));
    return false;
}

// How many frames the run may take: given both, whichever of --seconds and --frames comes
// first.
std::int64_t FrameBudget(const RunOptions& o, double dt) {
    auto framesIn = [&](double seconds) { return static_cast<std::int64_t>(seconds / dt + 0.5); };
    std::int64_t maxFrames = o.seconds  ? framesIn(*o.seconds)
                             : o.frames ? *o.frames
                                        : framesIn(o.mode == GameMode::Boot ? kDefaultBootSeconds
                                                                            : kDefaultLevelSeconds);
    if (o.frames) maxFrames = std::min(maxFrames, *o.frames);
    return maxFrames;
}

// Steps the game until the budget is spent, a signal or the game's quit stops it, the level
// asked for is refused, or the level has ended (and the script has nothing left to do).
void PlayFrames(Engine& e, const RunOptions& o, const Observer& ob, const ScriptPlayer* player,
                const std::string& levelRefused) {
    const double dt = 1.0 / o.fps;
    const std::int64_t maxFrames = FrameBudget(o, dt);
    for (std::int64_t f = 0; f < maxFrames; ++f) {
        if (gStopSignal || e.device().quitRequested() || !levelRefused.empty()) break;
        if (ob.levelEnd && e.time() >= *ob.levelEnd + kSecondsAfterLevelEnd &&
            (!player || player->finished()))
            break;
        e.Step(dt);
    }
}

// After the game has gone: the summary or the trace's line, then what went wrong, as the exit
// status says.
int Report(const RunOptions& o, const RunOutput& io, const Observer& ob, std::FILE* trace,
           std::string traceError, const std::string& levelRefused, const RunClock& clock,
           int totalBefore, int totalAfter, int rc) {
    std::FILE* summaryOut = trace == stdout ? io.err : io.out;
    if (trace && trace != stdout && std::fclose(trace) != 0 && traceError.empty())
        traceError = std::strerror(errno);
    if (!trace)
        PrintSummary(summaryOut, o, ob, clock, totalBefore, totalAfter);
    else if (trace != stdout && traceError.empty())
        std::fprintf(summaryOut, "Ran %llu frames (%.1f s of game time); trace in %s\n",
                     static_cast<unsigned long long>(clock.frames), clock.time,
                     ForTerminal(*o.tracePath).c_str());
    if (!traceError.empty()) {
        std::fprintf(io.err, "--trace: writing %s failed: %s\n", ForTerminal(*o.tracePath).c_str(),
                     traceError.c_str());
        if (rc == 0) rc = 1;
    }
    if (!levelRefused.empty()) {
        std::fprintf(io.err, "%s level %d did not load: %s\n",
                     o.mode == GameMode::Drive ? "Driving-test" : "Parking", o.level + 1,
                     ForTerminal(levelRefused, 1000).c_str());
        if (rc == 0) rc = 1;
    }
    if (rc == 0 && o.autopilot == "careful" && (ob.outcome != "completed" || !ob.broken.empty())) {
        std::fprintf(io.err, "the careful autopilot %s\n",
                     ob.outcome == "completed" ? "was fined"
                     : ob.outcome.empty()      ? "did not finish the level"
                                               : "failed the level");
        rc = 4;
    }
    if (gStopSignal) rc = 128 + gStopSignal;
    return rc;
}

}  // namespace

int RunGame(const RunOptions& o, RunOutput io) {
    RunInputs in;
    if (const int rc = ReadInputs(o, io.err, in); rc != 0) return rc;
    LaunchSetup setup{std::move(in.game)};
    setup.script = std::move(in.script);
    // The level asked for never loading is the run's failure, not a problem among others.
    std::string levelRefused;
    setup.game.onSceneRefused = [&levelRefused, level = setup.game.sceneAfterBoot](
                                    const std::string& scene, const std::string& why) {
        if (!level.empty() && scene == level) levelRefused = why;
    };
    if (!OpenTrace(o, io.err, setup.trace)) return 1;
    std::FILE* trace = setup.trace;
    std::string traceError;
    setup.traceError = &traceError;

    Observer ob;
    // Subscribed before the set-up runs, and kept until the engine and its stream are gone:
    // the summary counts the set-up's and the shutdown's events too.
    setup.game.onEngine = [&](Engine& e) {
        ob.Watch(e);
        if (io.onEngine) io.onEngine(e);
    };
    // Seeded values are what an earlier run left behind, not writes of this one: the trace
    // and the summary's keys start after them.
    setup.onSeeding = [&](bool seeding) { ob.muted = seeding; };
    Launch launch = PrepareLaunch(o, std::move(setup));
    std::unique_ptr<Game>& game = launch.game;
    Engine& e = game->engine();
    // The store has logged its problem once already; a second game on the directory stops.
    if (game->refused()) {
        game.reset();
        if (trace && trace != stdout) std::fclose(trace);
        return 3;
    }
    ob.engine = &e;
    const int totalBefore = e.prefs().GetInt("TotalScore", 0);
    const int rc = game->Boot() ? 0 : 1;
    if (rc == 0) PlayFrames(e, o, ob, launch.script, levelRefused);
    const int totalAfter = e.prefs().GetInt("TotalScore", 0);
    const RunClock clock{e.frameCount(), e.time()};
    ob.engine = nullptr;
    game.reset();  // the observer outlives the game: shutdown's events are counted too
    return Report(o, io, ob, trace, std::move(traceError), levelRefused, clock, totalBefore,
                  totalAfter, rc);
}

// Given files, it checks those alone and leaves the build list out.
int RunValidate(const ValidateOptions& v, std::ostream& out) {
    ComponentRegistry registry;
    RegisterAllComponents(registry);
    const std::filesystem::path content =
        v.contentDir.empty() ? DefaultContentDir() : std::filesystem::path(v.contentDir);
    if (!v.files.empty()) return ValidateFiles(v.files, out, registry);
    // The build list is checked too: a missing, empty or malformed one, or a rejected entry, is
    // a fault, counted in the summary as build.json's.
    const std::filesystem::path scenes = content / "scenes";
    std::vector<Fault> faults;
    // An empty list without a recorded fault would otherwise pass with nothing checked, so it is
    // reported here and returns 1.
    if (ReadBuildList(scenes, &faults).empty() && faults.empty()) {
        out << ForTerminal((scenes / "build.json").string())
            << ": the build list names no scenes\nthe build list has faults\n";
        return 1;
    }
    const int rc = ValidateBuildList(scenes, out, registry);
    if (!faults.empty()) out << "the build list has faults\n";
    return rc;
}

}  // namespace ds::app
