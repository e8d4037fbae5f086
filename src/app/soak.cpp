/*
 * Plays the game at random through many launches and reports whatever broke a rule. RunSoak
 * prepares the store and the log sink, and Soak then runs launch after launch through RunGame
 * until the frame budget is spent. In each one a ChaosPlayer acts through ScriptPlayer::Execute,
 * while every event received goes into a digest and pref events also go to KeyWatch. KeyWatch
 * lasts across launches, so it can compare what the store holds with what was written last. One
 * SeededChoices feeds both the launch options and the player, so one extra draw anywhere shifts
 * all later choices.
 */
#include "app/soak.h"

#include <fmt/format.h>
#include <sys/resource.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "app/game.h"
#include "app/runner.h"
#include "app/script.h"
#include "core/keys.h"
#include "core/log.h"
#include "core/prefs.h"
#include "core/reflect.h"
#include "core/statics.h"
#include "platform/adnet/sim.h"
#include "platform/physics/physics.h"
#include "platform/physics/vehicle.h"
#include "platform/widgets/ui.h"
#include "scene/loader.h"

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with a macro of its own, Clang through __has_feature. The
// macro set here turns off the memory check in Conclude, since the sanitizer's own bookkeeping
// raises the peak.
#define DS_SOAK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DS_SOAK_ASAN 1
#endif
#endif

namespace ds::app {

// ---- choices --------------------------------------------------------------------------------

std::uint32_t SeededChoices::Below(std::uint32_t n) {
    // Returns without touching the state, which also keeps the division by zero away from the last
    // line.
    if (n == 0) return 0;
    // One SplitMix64 step: the state advances by a constant and a mixed copy gives the result. The
    // 64-bit arithmetic is meant to wrap. The sequence follows from the state alone, so equal
    // seeds repeat a run's choices.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<std::uint32_t>(z % n);
}

std::uint32_t ByteChoices::Below(std::uint32_t n) {
    // With nothing to choose, no input byte is used up.
    if (n <= 1) return 0;
    std::uint32_t v = 0;
    // A small range costs few bytes: n up to 256 takes one, n = 1000 takes two. The bytes 0x02
    // 0x10 make 528, which is also the result for n = 1000. Once the input is used up, v stays 0
    // and every choice is the first one.
    for (std::uint32_t span = 1; span < n && pos_ < size_; span <<= 8) v = (v << 8) | data_[pos_++];
    return v % n;
}

// ---- the player -----------------------------------------------------------------------------

namespace {

// Typed into input fields: ordinary, empty, terminal escapes, other scripts, far too long.
const std::string kTexts[] = {
    "Ana", "",  "\x1b[2J\x1b]0;x\x07", "\xe5\x90\x8d\xe5\x89\x8d", std::string(300, 'a'),
    "-1",  "12"};

// Collects the live components of type T, subclasses included because of the dynamic_cast. The
// pointers are good only as long as the components live, so Act gathers them afresh for each
// action.
template <class T>
std::vector<T*> Live(Engine& e) {
    std::vector<T*> out;
    e.ForEachLiveComponent([&](Component& c) {
        if (auto* t = dynamic_cast<T*>(&c)) out.push_back(t);
    });
    return out;
}

// Leaves time, line and text at their defaults, since Execute doesn't look at when a command was
// due. The command skips ParseCommand and its range checks, so callers must set sensible values
// themselves.
ScriptCommand Cmd(ScriptCommand::Kind kind, std::string target = {}) {
    ScriptCommand c;
    c.kind = kind;
    c.target = std::move(target);
    return c;
}

}  // namespace

// An interval below 1 becomes 1; the cast to unsigned in PlatformEvents relies on that.
ChaosPlayer::ChaosPlayer(Engine& engine, Choices& choices, Tally& tally, int actionEvery)
    : engine_(engine), choices_(choices), actionEvery_(std::max(1, actionEvery)), actions_(tally) {}

// One call per frame. onFrame comes first, so frames spent in the background count too.
void ChaosPlayer::PlatformEvents() {
    if (onFrame) onFrame(engine_);
    ++frames_;
    // A negative returnAt_ means the game is in the foreground.
    if (returnAt_ >= 0) {
        // In the background nobody touches the screen; the trip ends when it ends.
        if (frames_ < returnAt_) return;
        returnAt_ = -1;
        // The frame goes on after the return, so the player may act again in this same frame.
        ScriptPlayer::Execute(engine_, Cmd(ScriptCommand::Return));
        ++actions_["return"];
    }
    // A full-screen ad on screen gets the player's attention within a second or so.
    if (auto ad = adnet::SimAds(engine_).OnScreen(); ad && choices_.OneIn(40)) {
        const bool rewarded =
            ad->kind == adnet::AdKind::Rewarded || ad->kind == adnet::AdKind::RewardedInterstitial;
        // A rewarded ad is watched about half the time as long as its reward is open; after that
        // it gets closed. The draw happens only if the first two tests pass, which matters for the
        // order of later draws.
        const bool watch = rewarded && !ad->rewardEarned && choices_.Below(2) == 0;
        ScriptPlayer::Execute(engine_,
                              Cmd(watch ? ScriptCommand::WatchAd : ScriptCommand::CloseAd));
        ++actions_[watch ? "watch-ad on screen" : "close-ad on screen"];
        // At most one ad or Act action in a frame. An ad that didn't get attention this time
        // doesn't hold back the ordinary actions below.
        return;
    }
    if (choices_.OneIn(static_cast<std::uint32_t>(actionEvery_))) Act();
}

void ChaosPlayer::Act() {
    Engine& e = engine_;
    // Weights out of 1000.
    const std::uint32_t roll = choices_.Below(1000);
    // The limits add up, so each branch's share is the distance to the one before: 300 for
    // buttons, 360 for input, 40 for sliders, and so on. With no live button this branch doesn't
    // return, and the roll, being below 660 too, becomes an input action.
    if (roll < 300) {
        auto buttons = Live<Button>(e);
        if (!buttons.empty()) {
            const std::string name = buttons[choices_.Below(buttons.size())]->gameObject().name();
            ScriptPlayer::Execute(e, Cmd(ScriptCommand::Press, name));
            ++actions_["press"];
            return;
        }
    }
    if (roll < 660) {
        static const char* const kAxes[] = {"throttle", "brake", "steer", "handbrake"};
        ScriptCommand c = Cmd(ScriptCommand::Input, kAxes[choices_.Below(4)]);
        // The same ranges that ParseCommand demands of a script: steering from -1 to 1, the rest
        // from 0 to 1, and the handbrake just off or on.
        c.value = c.target == "steer"       ? choices_.Between(-1, 1)
                  : c.target == "handbrake" ? static_cast<float>(choices_.Below(2))
                                            : choices_.Between(0, 1);
        ScriptPlayer::Execute(e, c);
        ++actions_["input"];
        return;
    }
    if (roll < 700) {
        auto sliders = Live<Slider>(e);
        // With no slider on screen the turn passes without an action and nothing is tallied.
        if (!sliders.empty()) {
            ScriptCommand c = Cmd(ScriptCommand::Slider,
                                  sliders[choices_.Below(sliders.size())]->gameObject().name());
            c.value = choices_.Between(0, 1);
            ScriptPlayer::Execute(e, c);
            ++actions_["slider"];
        }
        return;
    }
    if (roll < 720) {
        auto fields = Live<InputField>(e);
        if (!fields.empty()) {
            ScriptCommand c = Cmd(ScriptCommand::Type,
                                  fields[choices_.Below(fields.size())]->gameObject().name());
            // Goes straight into the command, so raw escape bytes reach the field here, which
            // ParseScript would refuse in a script line.
            c.arg = kTexts[choices_.Below(std::size(kTexts))];
            ScriptPlayer::Execute(e, c);
            ++actions_["type"];
        }
        return;
    }
    if (roll < 760) {
        ScriptPlayer::Execute(e, Cmd(ScriptCommand::Background));
        // The trip lasts 1 to 300 frames. At frame 100 a draw of 0 gives 101, so the very next
        // call brings the game back; a draw of 299 gives 400.
        returnAt_ = frames_ + 1 + choices_.Below(300);
        ++actions_["background"];
        return;
    }
    if (roll < 820) {
        // Tried whether or not an ad is up. Without one Execute logs a warning, so such lines in
        // the report's log table are to be expected.
        ScriptPlayer::Execute(e, Cmd(ScriptCommand::CloseAd));
        ++actions_["close-ad"];
        return;
    }
    if (roll < 880) {
        ScriptPlayer::Execute(e, Cmd(ScriptCommand::WatchAd));
        ++actions_["watch-ad"];
        return;
    }
    if (roll < 999) {
        // A jump to one of the running level's rule zones, as a test script's teleport-to-tag.
        std::map<std::string, int> tags;
        // Counts the live trigger boxes for each tag. The map is sorted by tag, so the same draw
        // picks the same tag in a repeated run.
        for (BoxCollider* b : Live<BoxCollider>(e))
            if (b->isTrigger() && !b->gameObject().tag().empty()) ++tags[b->gameObject().tag()];
        // Without a vehicle the teleport could only end in a logged error, and Below(0) would
        // point past the end of an empty map.
        if (tags.empty() || !VehicleController::player(e)) return;
        // Picks evenly among tags, so one with a single zone comes up as often as one with ten.
        auto it = std::next(tags.begin(), choices_.Below(tags.size()));
        ScriptCommand c = Cmd(ScriptCommand::TeleportToTag, it->first);
        // Runs from 0 to the count less one, matching the numbering in ActiveTriggerWithTag: three
        // zones give 0, 1 or 2.
        c.index = static_cast<int>(choices_.Below(static_cast<std::uint32_t>(it->second)));
        ScriptPlayer::Execute(e, c);
        ++actions_["teleport"];
        return;
    }
    // Left for a roll of exactly 999, one action in a thousand.
    ScriptPlayer::Execute(e, Cmd(ScriptCommand::Quit));
    ++actions_["quit"];
}

// ---- saved keys -----------------------------------------------------------------------------

namespace {

std::string Shown(const EventValue& v) {
    return std::visit(
        [](const auto& x) -> std::string {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::string>)
                return "\"" + Printable(x, 40) + "\"";
            else
                return fmt::format("{}", x);
        },
        v);
}

// The key's entry in the game's key list, or nullptr for a key the game does not name.
const keys::KeyInfo* InfoOf(std::string_view key) {
    for (const keys::KeyInfo& k : keys::kAllKeys) {
        if (!k.numbered) {
            if (key == k.key) return &k;
            continue;
        }
        // A numbered key is its prefix and at least one digit, with nothing else. "level12"
        // matches the prefix "level", but "levelad_1" doesn't, since "ad_1" isn't all digits; it
        // goes on to "levelad_".
        if (key.size() <= k.key.size() || key.substr(0, k.key.size()) != k.key) continue;
        const std::string_view n = key.substr(k.key.size());
        if (std::all_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; })) return &k;
    }
    return nullptr;
}

bool IsUnlockKey(const keys::KeyInfo& k) {
    return k.numbered;  // car, levelad_, level, mode: all unlocks
}

}  // namespace

void KeyWatch::Fault(std::string s) {
    // Keeps the first 100 and drops the rest, so that one rule broken in every frame can't flood
    // the report.
    if (faults_.size() < 100) faults_.push_back(std::move(s));
}

// Judges one pref write against the value the key had before. The checks run from general to
// particular: known key, right type, then the rules for that key.
void KeyWatch::See(const Event& e) {
    if (e.type != EventType::Pref) return;
    const std::string key = e.Str("key");
    const EventValue* v = e.Find("value");
    if (!v) {
        Fault(fmt::format("a pref event for '{}' carries no value", Printable(key, 60)));
        return;
    }
    const keys::KeyInfo* info = InfoOf(key);
    const auto old = values_.find(key);
    const bool had = old != values_.end();
    // Copied before the next statement overwrites the entry that old points to. A key not seen yet
    // counts as integer 0, the starting point for scores and unlocks.
    const EventValue before = had ? old->second : EventValue{std::int64_t{0}};
    // Recorded even if a check below finds fault with the write, because CheckStore asks whether
    // the store holds the last value and not whether that value was right.
    values_[key] = *v;
    if (!info) {
        Fault(fmt::format("'{}' is not a key the game names (written {})", Printable(key, 60),
                          Shown(*v)));
        return;
    }
    const bool typeOk = info->type == keys::KeyType::Int ? std::holds_alternative<std::int64_t>(*v)
                        : info->type == keys::KeyType::Float
                            ? std::holds_alternative<double>(*v)
                            : std::holds_alternative<std::string>(*v);
    // Returning here is what lets the TotalScore and volume checks below call std::get without a
    // throw.
    if (!typeOk) {
        Fault(fmt::format("'{}' written as {} under another type than the game keeps it", key,
                          Shown(*v)));
        return;
    }
    if (key == keys::TotalScore) {
        const std::int64_t from =
            std::holds_alternative<std::int64_t>(before) ? std::get<std::int64_t>(before) : 0;
        const std::int64_t to = std::get<std::int64_t>(*v);
        const std::int64_t d = to - from;
        // A level's completion credits its counters: 100 + the reward and fine points.
        const std::int64_t completion = 100 + static_cast<std::int64_t>(GamemanagerStatics::Score) +
                                        GamemanagerStatics::BrakeScore;
        // The fixed amounts are looked up first, so a completion that happens to be worth 50 is
        // tallied as "+50". A write that lands on either end of int is accepted whatever its size,
        // as a clamped move can't match an amount.
        static constexpr std::int64_t kAmounts[] = {50, -20, 10, -3000, -5000, -7000};
        if (std::find(std::begin(kAmounts), std::end(kAmounts), d) != std::end(kAmounts))
            ++moves_[fmt::format("{:+}", d)];
        else if (d == completion)
            ++moves_["completion"];
        else if (to == INT_MAX || to == INT_MIN)
            ++moves_["held at int's end"];
        else
            Fault(fmt::format(
                "TotalScore moved {} -> {} ({:+}), not by an amount the rules give "
                "(Score {}, BrakeScore {})",
                from, to, d, GamemanagerStatics::Score, GamemanagerStatics::BrakeScore));
        return;
    }
    if (IsUnlockKey(*info)) {
        const std::int64_t from =
            std::holds_alternative<std::int64_t>(before) ? std::get<std::int64_t>(before) : 0;
        const std::int64_t to = std::get<std::int64_t>(*v);
        // Writing 1 over 1 is a fault too, so an unlock may be written once in the whole soak.
        if (from != 0 || to != 1)
            Fault(fmt::format("unlock key '{}' went {} -> {}; it only goes from 0 to 1", key, from,
                              to));
        return;
    }
    if (key == keys::Music || key == keys::Sound) {
        const double x = std::get<double>(*v);
        // Written as a negated range so that NaN, which fails both comparisons, is caught as well.
        if (!(x >= 0 && x <= 1)) Fault(fmt::format("volume '{}' set to {}, outside 0..1", key, x));
    }
}

// Compares the store with each key's last written value. Keys the watch has no value for are not
// looked at.
void KeyWatch::CheckStore(Prefs& prefs, std::string_view when) {
    for (const auto& [key, v] : values_) {
        std::string held;
        bool same = false;
        if (auto* i = std::get_if<std::int64_t>(&v)) {
            // The fallback differs from the expected value, so a key missing from the store can't
            // pass for a match: if 5 was written, a missing key reads as 4. The float and string
            // cases do the same with + 1 and "?".
            const int got = prefs.GetInt(key, static_cast<int>(*i) ^ 1);
            same = got == *i;
            held = std::to_string(got);
        } else if (auto* f = std::get_if<double>(&v)) {
            const float got = prefs.GetFloat(key, static_cast<float>(*f) + 1);
            // Compared as doubles without a tolerance, so the event has to carry exactly the value
            // the store keeps as a float.
            same = static_cast<double>(got) == *f;
            held = fmt::format("{}", got);
        } else if (auto* s = std::get_if<std::string>(&v)) {
            const std::string got = prefs.GetString(key, *s + "?");
            same = got == *s;
            held = "\"" + Printable(got, 40) + "\"";
        } else {
            continue;  // a bool is never stored
        }
        if (!same)
            Fault(fmt::format("{}: the store holds {} = {}, but {} was written last", when, key,
                              held, Shown(v)));
    }
}

// ---- launches -------------------------------------------------------------------------------

std::vector<LevelMode> LevelModes(const std::filesystem::path& contentDir) {
    // The runner's --mode scenes; a mode is played when the build list holds its scene.
    static const LevelMode kModes[] = {
        {GameMode::Drive, "GamePlay", &LevelStatics::Levelno},
        {GameMode::Park, "ParkingGamePlay", &Level1Statics::Levelno}};
    // Keeps the order of kModes, which fixes the turns the launches take. With no mode's scene in
    // the list the result is empty, and the soak then plays boot launches only.
    std::vector<LevelMode> out;
    const auto list = ReadBuildList(contentDir / "scenes");
    for (const LevelMode& m : kModes)
        if (std::any_of(list.begin(), list.end(),
                        [&](const BuildListEntry& e) { return e.name == m.scene; }))
            out.push_back(m);
    return out;
}

long PeakRssKiB() {
    // The highest value since the process began. It never falls, so a reading covers all launches
    // so far.
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;  // KiB on Linux
}

namespace {

// A 64-bit FNV-1a hash over everything added, in order. Equal digests stand for equal event
// streams, so two runs with the same options can be compared by one number.
class Digest {
  public:
    void Add(const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) h_ = (h_ ^ b[i]) * 0x100000001B3ull;
    }
    void Add(std::string_view s) {
        Add(s.data(), s.size());
        // The zero byte marks where a string ends; without it "ab" then "c" would hash like "a"
        // then "bc".
        Add("\0", 1);
    }
    template <class T>
    void AddValue(T v) {
        // Hashes the bytes as they lie in memory, so a type's size and byte order are part of the
        // digest. A type with padding must not be passed, as its padding bytes could vary.
        Add(&v, sizeof v);
    }
    std::uint64_t value() const { return h_; }

  private:
    std::uint64_t h_ = 0xCBF29CE484222325ull;
};

std::string FoldDigits(std::string_view s) {
    std::string out;
    for (char c : s.substr(0, 160)) {
        const bool digit = c >= '0' && c <= '9';
        if (digit && !out.empty() && out.back() == '#') continue;
        out += digit ? '#' : c;
    }
    return out;
}

std::map<std::string, EventValue> StoreValues(Prefs& p) {
    std::map<std::string, EventValue> out;
    auto read = [&](const std::string& key, keys::KeyType t) {
        // An absent key is left out and not stored as 0 or an empty text, as the later getters
        // would return a default for it.
        if (!p.HasKey(key)) return;
        if (t == keys::KeyType::Int) out[key] = std::int64_t{p.GetInt(key)};
        // Widened to double, the type that KeyWatch expects for a float key.
        if (t == keys::KeyType::Float) out[key] = static_cast<double>(p.GetFloat(key));
        if (t == keys::KeyType::String) out[key] = p.GetString(key);
    };
    for (const keys::KeyInfo& k : keys::kAllKeys) {
        if (!k.numbered) {
            read(std::string(k.key), k.type);
            continue;
        }
        // The number of a numbered key can't be listed from the store here, so a range is tried,
        // from 0 to twice the level count inclusive.
        for (std::size_t n = 0; n <= 2 * kLevelCount; ++n)
            read(std::string(k.key) + std::to_string(n), k.type);
    }
    return out;
}

}  // namespace

namespace {

// A data directory of the soak's own, or "" when none can be made.
std::filesystem::path MakeTempDataDir() {
    namespace fs = std::filesystem;
    std::string tmpl = (fs::temp_directory_path() / "ds-soak-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so tmpl has to be a writable string
    // and holds the real path afterwards.
    if (!::mkdtemp(tmpl.data())) return {};
    return tmpl;
}

// The store as the first launch finds it: "TotalScore" saved when the options give one, and
// every value it holds, which the watch starts from.
std::map<std::string, EventValue> SeedStore(const std::filesystem::path& dir, int startScore) {
    auto prefs = Prefs::Open(dir);
    // A start score of 0 means none is wanted, and a score already in the store is left alone. The
    // seed is written before the watch exists, so it is never judged as a move.
    if (startScore && !prefs->HasKey(keys::TotalScore)) prefs->SetInt(keys::TotalScore, startScore);
    prefs->Sync();
    return StoreValues(*prefs);
}

// One soak: the launches in turn, each watched, then the proofs over the whole run.
class Soak {
  public:
    Soak(const SoakOptions& o, SoakReport& r, std::filesystem::path dir,
         std::filesystem::path content)
        : o_(o),
          r_(r),
          dir_(std::move(dir)),
          content_(std::move(content)),
          watch_(SeedStore(dir_, o.startScore)),
          modes_(LevelModes(content_)),
          choices_(o.seed),
          levelCursor_(modes_.size(), 0) {
        for (const LevelMode& m : modes_) r_.modes.push_back(m.scene);
    }
    /// Plays launches until the frames are spent, a signal comes or a launch runs no frame;
    /// then checks the store holds what was written last.
    void PlayAll() {
        devnull_ = std::fopen("/dev/null", "w");
        // PlayOne stands last so that no launch starts once the frames are spent or a stop signal
        // has come.
        while (r_.frames < o_.frames && !gStopSignal && PlayOne()) {
        }
        std::fclose(devnull_);
        // Opened anew after the launches are over, so the check reads what they left in the data
        // directory.
        auto prefs = Prefs::Open(dir_);
        watch_.CheckStore(*prefs, "after the last launch");
    }
    /// The proofs over the whole run, into the report.
    void Conclude(std::map<std::string, std::int64_t> logLines);

  private:
    // The label names the launch in messages and, for a level, must read exactly like the key
    // WatchedOutput builds for framesIn, because Conclude compares the two.
    struct Launch {
        RunOptions ro;
        std::string label = "boot";
    };
    Launch Next();
    RunOutput WatchedOutput(ChaosPlayer*& chaos, Subscription& sub, bool& storeChecked,
                            std::int64_t session);
    void See(const Event& ev);
    bool PlayOne();

    // Options and report belong to the caller and must outlive this object.
    const SoakOptions& o_;
    SoakReport& r_;
    // Must stay declared ahead of watch_ and modes_. Members are initialised in this order, and
    // those two are built from dir_ and content_ after the constructor's arguments have been moved
    // away.
    std::filesystem::path dir_, content_;
    KeyWatch watch_;
    std::vector<LevelMode> modes_;
    SeededChoices choices_;
    Digest digest_;
    std::vector<int> levelCursor_;
    std::size_t modeCursor_ = 0;
    std::set<std::string> launched_;
    std::FILE* devnull_ = nullptr;
};

// The next launch's options: a random vehicle, ad network, connection and memory; one in four
// starts at the boot scene, the rest go to the modes' levels in turn.
Soak::Launch Soak::Next() {
    Launch l;
    RunOptions& ro = l.ro;
    ro.dataDir = dir_.string();
    ro.contentDir = content_.string();
    ro.vehicle = static_cast<int>(choices_.Below(4));
    ro.ads.kind = AdsMode::Random;
    // Drawn from the soak's own choices, so the ads of each launch also repeat with the soak's
    // seed.
    ro.ads.seed = choices_.Below(1u << 31);
    ro.offline = choices_.OneIn(8);
    ro.ramMB = choices_.OneIn(6) ? 1024 : 4096;
    const bool boot = modes_.empty() || choices_.OneIn(4);
    if (!boot) {
        // With two modes the level launches alternate: first mode level 1, second mode level 1,
        // first mode level 2. Each mode has its own cursor and starts over after its last level.
        const std::size_t m = modeCursor_++ % modes_.size();
        ro.mode = modes_[m].mode;
        ro.level = levelCursor_[m]++ % static_cast<int>(kLevelCount);
        // Drawn even with the autopilot switched off, so that this option doesn't shift the draws
        // after it. Half the level launches get no autopilot, a quarter each the careful and the
        // reckless one.
        const std::uint32_t pilot = choices_.Below(4);
        if (o_.autopilot) ro.autopilot = pilot == 0 ? "careful" : pilot == 1 ? "reckless" : "";
        l.label = fmt::format("{} level {}", modes_[m].scene, ro.level + 1);
    }
    const std::int64_t left = o_.frames - r_.frames;
    // Between 600 and 5999 frames, cut to what is left of the budget so the total is not overrun.
    ro.frames = std::min<std::int64_t>(left, 600 + choices_.Below(5400));
    // A launch the frame budget cuts shorter than the boot scene's run cannot reach its level.
    constexpr std::int64_t kFramesToReachALevel = 120;
    // Only levels noted here are expected to show frames in Conclude; one left out because of a
    // short launch is listed as not launched.
    if (!boot && ro.frames >= kFramesToReachALevel) launched_.insert(l.label);
    return l;
}

void Soak::See(const Event& ev) {
    ++r_.events;
    // Ties each event to the frame count of the whole soak, so the same events at other times give
    // another digest.
    digest_.AddValue(r_.frames);
    digest_.Add(Name(ev.type));
    for (const auto& [k, v] : ev.fields) {
        digest_.Add(k);
        std::visit(
            [&](const auto& x) {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, std::string>)
                    digest_.Add(x);
                else
                    digest_.AddValue(x);
            },
            v);
    }
    if (ev.type == EventType::Pref) watch_.See(ev);
    if (ev.type == EventType::Scene) ++r_.sceneLoads[ev.Str("name")];
}

// The runner's output to nowhere, with the launch's engine watched: every event digested, the
// player added, and each frame counted where it was played.
RunOutput Soak::WatchedOutput(ChaosPlayer*& chaos, Subscription& sub, bool& storeChecked,
                              std::int64_t session) {
    // The references lead to PlayOne's locals, which are still there when RunGame calls back.
    // session is a parameter of this function and gone by then, so it is captured by value.
    return RunOutput{devnull_, devnull_, [&, session](Engine& e) {
                         // Subscribed before the player is added, so whatever the player causes is
                         // seen from its first action on.
                         sub = e.events().Subscribe([this](const Event& ev) { See(ev); });
                         chaos = &e.AddSystem<ChaosPlayer>(e, choices_, r_.actions, o_.actionEvery);
                         chaos->onFrame = [this, &storeChecked, session](Engine& en) {
                             // Runs in the launch's first frame, before the player has acted, to
                             // prove that the values of earlier launches came through the restart.
                             if (!storeChecked) {
                                 storeChecked = true;
                                 watch_.CheckStore(en.prefs(),
                                                   fmt::format("at launch {}", session + 1));
                             }
                             ++r_.frames;
                             std::string where = en.activeSceneName();
                             // The level is read live from the mode's static and not from the
                             // launch options, so a level the player moved on to is counted under
                             // its own number.
                             for (const LevelMode& m : modes_)
                                 if (where == m.scene)
                                     where += fmt::format(" level {}", *m.level + 1);
                             ++r_.framesIn[where];
                             // The count rises by one a frame, so a mark can't be jumped over, and
                             // the readings come in frame order, which Conclude relies on.
                             for (std::int64_t at : o_.rssAt)
                                 if (at == r_.frames) r_.peakRssKiB.emplace_back(at, PeakRssKiB());
                         };
                     }};
}

// One launch through the runner; false when it made no engine or ran no frame.
bool Soak::PlayOne() {
    const Launch l = Next();
    // Set by the callback inside RunGame. Afterwards it is only compared with nullptr and must not
    // be followed, as the engine it belonged to need not exist any more.
    ChaosPlayer* chaos = nullptr;
    Subscription sub;
    bool storeChecked = false;
    const std::int64_t framesBefore = r_.frames;
    const int rc = RunGame(l.ro, WatchedOutput(chaos, sub, storeChecked, r_.sessions));
    ++r_.sessions;
    if (chaos == nullptr) {
        r_.faults.push_back(
            fmt::format("launch {} ({}): the runner made no engine", r_.sessions, l.label));
        return false;
    }
    ++r_.exitCodes[std::to_string(rc)];
    // 4 is the careful autopilot not finishing cleanly: expected with a player meddling.
    const bool expected = rc == 0 || (rc == 4 && l.ro.autopilot == "careful");
    // Once a stop signal has come, any exit code is accepted.
    if (!expected && !gStopSignal)
        r_.faults.push_back(
            fmt::format("launch {} ({}): the runner exited with {}", r_.sessions, l.label, rc));
    if (o_.progress)
        o_.progress(fmt::format("launch {}: {}{}, vehicle {}, {} frames, exit {}", r_.sessions,
                                l.label,
                                l.ro.autopilot.empty() ? "" : ", autopilot " + l.ro.autopilot,
                                l.ro.vehicle, r_.frames - framesBefore, rc));
    // Has to end the soak: the loop in PlayAll waits for r_.frames to grow, so launches without
    // frames could repeat for ever.
    if (r_.frames == framesBefore) {
        r_.faults.push_back(fmt::format("launch {} ({}) ran no frame", r_.sessions, l.label));
        return false;
    }
    return true;
}

// Call once, after PlayAll. It copies what the watch and the digest gathered into the report, then
// checks what can only be judged over all launches.
void Soak::Conclude(std::map<std::string, std::int64_t> logLines) {
    SoakReport& r = r_;
    r.faults.insert(r.faults.end(), watch_.faults().begin(), watch_.faults().end());
    r.scoreMoves = watch_.moves();
    r.logLines = std::move(logLines);
    r.digest = digest_.value();
    // A level launched whose scene never ran a frame did not load.
    for (const std::string& label : launched_)
        if (!r.framesIn.count(label))
            r.faults.push_back(label + " was launched but its scene never ran a frame");
    // Levels that never had their turn are listed for the reader and are no fault, since a short
    // soak can't visit them all.
    for (const LevelMode& m : modes_)
        for (std::size_t level = 1; level <= kLevelCount; ++level)
            if (!launched_.count(fmt::format("{} level {}", m.scene, level)))
                r.notLaunched.push_back(fmt::format("{} level {}", m.scene, level));
#ifndef DS_SOAK_ASAN
    // Flat memory: the peak at the last mark within a tenth (and 16 MiB) of the first.
    if (r.peakRssKiB.size() >= 2) {
        const long first = r.peakRssKiB.front().second, last = r.peakRssKiB.back().second;
        // The larger allowance counts. From 400000 KiB a tenth is 40000, so the fault starts above
        // 440000; from 100000 KiB the 16 MiB are more, so it starts above 116384.
        if (last > first + std::max(first / 10, 16L * 1024))
            r.faults.push_back(fmt::format("memory grew: peak {} KiB at frame {}, {} KiB at {}",
                                           first, r.peakRssKiB.front().first, last,
                                           r.peakRssKiB.back().first));
    }
#endif
}

}  // namespace

SoakReport RunSoak(const SoakOptions& o) {
    SoakReport r;
    // Only a directory made here is deleted at the end; one named in the options stays, with its
    // store.
    const bool ownDir = o.dataDir.empty();
    const std::filesystem::path dir = ownDir ? MakeTempDataDir() : o.dataDir;
    if (dir.empty()) {
        r.faults.push_back("cannot make a temporary data directory");
        return r;
    }
    std::map<std::string, std::int64_t> logLines;
    // Takes over logging for the launches: warnings and errors are counted by their folded text,
    // and nothing is passed on to the previous sink. The sink refers to logLines, so it must be
    // replaced before that map is moved away.
    Log::Sink previousSink = Log::SetSink([&](LogLevel level, std::string_view line) {
        if (level != LogLevel::Info) ++logLines[FoldDigits(line)];
    });
    {
        Soak soak(o, r, dir, o.contentDir.empty() ? DefaultContentDir() : o.contentDir);
        soak.PlayAll();
        Log::SetSink(std::move(previousSink));
        // Comes after PlayAll, whose last check still opens the store in this directory. The
        // error_code form keeps a failed removal from throwing, and its result is ignored.
        if (ownDir) {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
        soak.Conclude(std::move(logLines));
    }
    return r;
}

std::string FormatReport(const SoakReport& r) {
    std::string s = fmt::format("soak: {} frames in {} launches, {} events, digest {:016x}\n",
                                r.frames, r.sessions, r.events, r.digest);
    // Prints a map in key order, counts lined up on the right, so equal reports give equal text.
    // An empty map still prints its title.
    auto table = [&](const char* title, const std::map<std::string, std::int64_t>& m) {
        s += fmt::format("{}:\n", title);
        // The keys can be log text and the game's own strings, so they go through Printable before
        // they reach a terminal.
        for (const auto& [k, v] : m) s += fmt::format("  {:>9}  {}\n", v, Printable(k, 120));
    };
    std::string modes;
    for (const auto& m : r.modes) modes += (modes.empty() ? "" : ", ") + m;
    s += fmt::format("level scenes in the build list: {}\n", modes.empty() ? "none" : modes);
    table("frames by scene", r.framesIn);
    table("scene loads", r.sceneLoads);
    table("player actions", r.actions);
    table("TotalScore moves", r.scoreMoves);
    table("runner exit codes", r.exitCodes);
    table("warnings and errors logged (digits as #)", r.logLines);
    for (const auto& [frame, kib] : r.peakRssKiB)
        s += fmt::format("peak resident set at frame {}: {} KiB\n", frame, kib);
    if (!r.notLaunched.empty())
        s += fmt::format("not launched in this many frames: {} levels (from {})\n",
                         r.notLaunched.size(), r.notLaunched.front());
    if (r.faults.empty())
        s += "faults: none\n";
    else
        for (const auto& f : r.faults) s += "FAULT " + Printable(f, 300) + "\n";
    return s;
}

}  // namespace ds::app
