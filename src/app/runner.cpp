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

#include "app/autopilot.h"
#include "app/game.h"
#include "app/inputs.h"
#include "app/script.h"
#include "app/terminal.h"
#include "app/trace.h"
#include "core/events.h"
#include "core/log.h"
#include "core/prefs.h"
#include "core/statics.h"
#include "garage/garage.h"
#include "level/gamemanager.h"
#include "menus/level.h"
#include "platform/adnet/sim.h"
#include "platform/physics/vehicle.h"
#include "scene/loader.h"
#include "scene/validate.h"

namespace ds::app {

volatile std::sig_atomic_t gStopSignal = 0;

namespace {

constexpr double kSecondsAfterLevelEnd = 2;
constexpr double kDefaultBootSeconds = 10;
constexpr double kDefaultLevelSeconds = 900;

const char* SceneOf(GameMode m) {
    return m == GameMode::Drive ? "GamePlay" : m == GameMode::Park ? "ParkingGamePlay" : "";
}

std::string LastName(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What a player would have noticed, gathered from the event stream for the summary.
struct Observer {
    std::vector<std::string> scenes;
    std::vector<std::string> kept, broken, problems;
    std::map<std::string, std::string> keys;  // every key written, with its last value
    std::optional<double> levelStart, levelEnd;
    std::string outcome;  // "completed", "failed" or ""
    std::size_t events = 0;
    bool muted = false;  // while the run seeds the store
    Subscription sub;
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

void ConfigureAds(Engine& e, const AdsMode& m) {
    auto& ads = adnet::SimAds(e);
    for (std::size_t k = 0; k < adnet::kAdKindCount; ++k) {
        auto& b = ads.behaviour(static_cast<adnet::AdKind>(k));
        b.fill = m.kind == AdsMode::Fill     ? adnet::Fill::Always
                 : m.kind == AdsMode::NoFill ? adnet::Fill::Never
                 : m.kind == AdsMode::Fail   ? adnet::Fill::Fail
                                             : adnet::Fill::Random;
    }
    if (m.kind == AdsMode::Random) ads.Reseed(m.seed);
}

struct RunClock {
    std::uint64_t frames;
    double time;
};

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

void SeedPrefs(Prefs& p, const std::vector<PrefSeed>& seeds) {
    for (const PrefSeed& s : seeds) {
        if (auto* i = std::get_if<int>(&s.value)) p.SetInt(s.key, *i);
        if (auto* f = std::get_if<float>(&s.value)) p.SetFloat(s.key, *f);
        if (auto* t = std::get_if<std::string>(&s.value)) p.SetString(s.key, *t);
    }
}

void ConfigureDevice(Engine& e, const RunOptions& o) {
    e.device().memoryMB = o.ramMB;
    e.device().internetReachable = !o.offline;
    ConfigureAds(e, o.ads);
}

int RunGame(const RunOptions& o, RunOutput io) {
    // Everything that can be wrong with the input is found before anything runs.
    std::optional<Script> script;
    if (!o.scriptPath.empty()) {
        auto parsed = ReadScriptFile(o.scriptPath);
        if (auto* faults = std::get_if<std::vector<std::string>>(&parsed)) {
            for (const auto& f : *faults) std::fprintf(io.err, "%s\n", ForTerminal(f).c_str());
            return 2;
        }
        script = std::move(std::get<Script>(parsed));
    }
    GameOptions g;
    g.contentDir = o.contentDir.empty() ? DefaultContentDir() : std::filesystem::path(o.contentDir);
    g.dataDir = o.dataDir;
    g.inMemoryStore = o.inMemory;
    g.sceneAfterBoot = SceneOf(o.mode);
    if (!o.scenes.empty()) {
        // A scene of one's own is checked now, like a script: a fault found when it loads would
        // leave a run that exits 0 having played something else.
        const auto lines = CheckSceneFiles(o.scenes, g.contentDir, g.sceneReplacements);
        for (const auto& l : lines) std::fprintf(io.err, "%s\n", ForTerminal(l, 1000).c_str());
        if (!lines.empty()) return 2;
    }
    // A script closes full-screen ads as the player it stands for did; with none, nobody is
    // there to close them and the runner does.
    const bool scriptCloses = o.closeAds.kind == AdClosing::Script ||
                              (o.closeAds.kind == AdClosing::Auto && !o.scriptPath.empty());
    g.adAutoCloseAfter = scriptCloses ? -1 : o.closeAds.seconds;
    // The level asked for never loading is the run's failure, not a problem among others.
    std::string levelRefused;
    g.onSceneRefused = [&](const std::string& scene, const std::string& why) {
        if (!g.sceneAfterBoot.empty() && scene == g.sceneAfterBoot) levelRefused = why;
    };

    std::FILE* trace = nullptr;
    if (o.tracePath) {
        trace = *o.tracePath == "-" ? stdout : std::fopen(o.tracePath->c_str(), "w");
        if (!trace) {
            std::fprintf(io.err, "--trace: cannot write %s: %s\n",
                         ForTerminal(*o.tracePath).c_str(), std::strerror(errno));
            return 1;
        }
    }
    std::FILE* summaryOut = trace == stdout ? io.err : io.out;

    Observer ob;
    // Subscribed before the set-up runs, and kept until the engine and its stream are gone:
    // the summary counts the set-up's and the shutdown's events too.
    g.onEngine = [&](Engine& e) {
        ob.Watch(e);
        if (io.onEngine) io.onEngine(e);
    };
    int rc = 0;
    std::string traceError;
    std::unique_ptr<Game> game = std::make_unique<Game>(g);
    Engine& e = game->engine();
    ob.engine = &e;
    // The store has logged its problem once already; a second game on the directory stops.
    if (game->refused()) {
        ob.engine = nullptr;
        game.reset();
        if (trace && trace != stdout) std::fclose(trace);
        return 3;
    }
    // Seeded values are what an earlier run left behind, not writes of this one: the trace
    // and the summary's keys start after them.
    ob.muted = true;
    SeedPrefs(e.prefs(), o.prefs);
    ob.muted = false;
    if (trace) e.AddSystem<TraceWriter>(e, trace, &traceError);
    ScriptPlayer* player = script ? &e.AddSystem<ScriptPlayer>(e, std::move(*script)) : nullptr;
    if (!o.autopilot.empty())
        e.AddSystem<Autopilot>(
            e, o.autopilot == "careful" ? Autopilot::Style::Careful : Autopilot::Style::Reckless);
    ConfigureDevice(e, o);
    // Each run starts as a fresh launch: nothing of an earlier run in this process carries over
    // (the rest of what the game keeps belongs to this run's engine).
    ResetSharedStatics();
    if (o.mode == GameMode::Drive) Level::Levelno = o.level;
    if (o.mode == GameMode::Park) Level1::Levelno = o.level;
    Garage::CarIndex = o.vehicle;
    const int totalBefore = e.prefs().GetInt("TotalScore", 0);

    const double dt = 1.0 / o.fps;
    // Given both, the run ends at whichever of --seconds and --frames comes first.
    auto framesIn = [&](double seconds) { return static_cast<std::int64_t>(seconds / dt + 0.5); };
    std::int64_t maxFrames = o.seconds  ? framesIn(*o.seconds)
                             : o.frames ? *o.frames
                                        : framesIn(o.mode == GameMode::Boot ? kDefaultBootSeconds
                                                                            : kDefaultLevelSeconds);
    if (o.frames) maxFrames = std::min(maxFrames, *o.frames);
    if (!game->Boot()) rc = 1;
    for (std::int64_t f = 0; rc == 0 && f < maxFrames; ++f) {
        if (gStopSignal || e.device().quitRequested() || !levelRefused.empty()) break;
        if (ob.levelEnd && e.time() >= *ob.levelEnd + kSecondsAfterLevelEnd &&
            (!player || player->finished()))
            break;
        e.Step(dt);
    }
    const int totalAfter = e.prefs().GetInt("TotalScore", 0);
    const RunClock clock{e.frameCount(), e.time()};
    ob.engine = nullptr;
    game.reset();  // the observer outlives the game: shutdown's events are counted too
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
