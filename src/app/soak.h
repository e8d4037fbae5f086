// The soak: the whole game played for a long time by a restless, seeded player, through the
// runner (RunGame) and the script's input paths, with its saved keys, memory and event stream
// watched.
//
//   SoakOptions o;  o.seed = 7;  o.frames = 1'000'000;  o.rssAt = {100'000, 1'000'000};
//   SoakReport r = RunSoak(o);   // r.faults empty: every proof held
//   std::puts(FormatReport(r).c_str());
//
// The run is a chain of runner sessions on one data directory, each a launch of the game: from
// the boot scene (menus), or straight into a level of each mode the build list holds, every
// level of every mode in turn; some with the autopilot at the wheel. In every frame the
// ChaosPlayer may press a live button of the running scene, move the driving input, a slider
// or an input field, send the app to the background (and back), close or watch an ad, jump to
// a rule zone, or quit. Equal seeds give equal runs: the report's digest covers every event.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/options.h"
#include "core/engine.h"
#include "core/events.h"

namespace ds::app {

/// Where the player's decisions come from: a seeded generator, or a fuzzer's bytes.
class Choices {
  public:
    virtual ~Choices() = default;
    /// A number in [0, n); 0 when n is 0.
    virtual std::uint32_t Below(std::uint32_t n) = 0;
    bool OneIn(std::uint32_t n) { return Below(n) == 0; }
    /// A value from lo to hi in steps of a thousandth.
    float Between(float lo, float hi) {
        return lo + (hi - lo) * static_cast<float>(Below(1001)) / 1000.0f;
    }
};

/// splitmix64: the same numbers on every platform for a seed.
class SeededChoices final : public Choices {
  public:
    explicit SeededChoices(std::uint64_t seed) : state_(seed) {}
    std::uint32_t Below(std::uint32_t n) override;

  private:
    std::uint64_t state_;
};

/// Reads decisions from bytes, one or two at a time; 0 once they run out.
class ByteChoices final : public Choices {
  public:
    ByteChoices(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint32_t Below(std::uint32_t n) override;

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

/// A player pressing, steering, switching apps and closing ads at random, through the same
/// paths as the runner's script (ScriptPlayer::Execute): it finds its buttons, sliders, input
/// fields and rule zones in the running scene.
class ChaosPlayer final : public EngineSystem {
  public:
    using Tally = std::map<std::string, std::int64_t>;
    /// `actionEvery`: frames between actions on average; `tally` counts the actions taken by
    /// kind ("press", "input", "background", ...) and outlives the engine.
    ChaosPlayer(Engine& engine, Choices& choices, Tally& tally, int actionEvery = 20);
    void PlatformEvents() override;
    std::int64_t frames() const { return frames_; }
    /// Called at the start of every frame, before any action (the soak counts frames here).
    std::function<void(Engine&)> onFrame;

  private:
    void Act();
    Engine& engine_;
    Choices& choices_;
    int actionEvery_;
    std::int64_t frames_ = 0;
    std::int64_t returnAt_ = -1;  // frame at which a trip to the background ends
    Tally& actions_;
};

/// Checks that saved keys move only the ways the game moves them, from "pref" events:
/// every key is one the game names, with its type; "TotalScore" moves only by the rules'
/// amounts (+50 seatbelt or reward, -20 fine, +10 coin, 100 + Score + BrakeScore at a level's
/// completion, -3000/-5000/-7000 for a vehicle), or stops at int's end; unlock keys ("car",
/// "levelad_", "level", "mode" + n) only go from 0 to 1; volumes stay within 0..1.
class KeyWatch {
  public:
    /// `known`: the values the store holds before the watch starts.
    explicit KeyWatch(std::map<std::string, EventValue> known = {}) : values_(std::move(known)) {}
    void See(const Event& e);
    /// Whether `prefs` holds every value this watch last saw written (after a relaunch).
    void CheckStore(class Prefs& prefs, std::string_view when);
    const std::vector<std::string>& faults() const { return faults_; }
    const std::map<std::string, EventValue>& values() const { return values_; }
    /// How often "TotalScore" moved by each kind of amount ("+50", "completion", ...).
    const std::map<std::string, std::int64_t>& moves() const { return moves_; }

  private:
    void Fault(std::string s);
    std::map<std::string, EventValue> values_;
    std::vector<std::string> faults_;
    std::map<std::string, std::int64_t> moves_;
};

/// A level mode of the runner (--mode) whose scene the build list holds.
struct LevelMode {
    GameMode mode;
    const char* scene;  ///< "GamePlay", "ParkingGamePlay"
    int* level;         ///< the shared static the selected level lives in
};
/// The level modes of the content's build list, in the runner's order.
std::vector<LevelMode> LevelModes(const std::filesystem::path& contentDir);

/// Peak resident set size of this process so far, in KiB (getrusage).
long PeakRssKiB();

struct SoakOptions {
    std::uint64_t seed = 1;
    std::int64_t frames = 10'000;
    std::vector<std::int64_t> rssAt;   ///< frame counts at which the peak resident set is noted
    std::filesystem::path dataDir;     ///< empty: a fresh temporary directory, removed after
    std::filesystem::path contentDir;  ///< empty: the shipped content
    int actionEvery = 20;              ///< frames between the player's actions on average
    int startScore = 20'000;           ///< "TotalScore" saved before the first launch
    bool autopilot = true;             ///< let the autopilot drive some of the launches
    /// Told about each session as it ends ("session 12: GamePlay level 3, 4000 frames").
    std::function<void(const std::string&)> progress;
};

struct SoakReport {
    std::int64_t frames = 0, sessions = 0;
    std::map<std::string, std::int64_t> framesIn;    ///< "Mainmenu", "GamePlay level 3", ...
    std::map<std::string, std::int64_t> actions;     ///< the player's actions by kind
    std::map<std::string, std::int64_t> scoreMoves;  ///< "TotalScore" moves by kind
    std::map<std::string, std::int64_t> sceneLoads;  ///< scene events by name
    std::map<std::string, std::int64_t> exitCodes;   ///< runner exit status -> sessions
    /// Warnings and errors the game logged, digits folded to '#', with how often.
    std::map<std::string, std::int64_t> logLines;
    std::vector<std::string> faults;  ///< every proof that failed; empty when all held
    std::vector<std::pair<std::int64_t, long>> peakRssKiB;  ///< (frame, peak RSS) as asked
    std::uint64_t events = 0;
    std::uint64_t digest = 0;        ///< of every event and its frame: equal seeds, equal digests
    std::vector<std::string> modes;  ///< the level scenes the build list holds
    std::vector<std::string> notLaunched;  ///< levels the run was too short to reach
};

/// Plays the soak; never throws for what the game does (a crash is a crash).
SoakReport RunSoak(const SoakOptions& o);
std::string FormatReport(const SoakReport& r);

}  // namespace ds::app
