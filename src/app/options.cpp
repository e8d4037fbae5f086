/*
 * Turns the command line into one Command or one UsageError. ReadArguments walks the arguments
 * once, looks each option up in the kOptions table and lets the row's reader store the value in
 * Parsed, while Given remembers what was named. Checks that need the whole line, such as an
 * option's owner when no sub-command was named, run after that walk. They share one Parser, which
 * keeps the first error, and MakeCommand moves the values into the result only when there is none.
 */
#include "app/options.h"

#include <arpa/inet.h>
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "app/terminal.h"

namespace ds::app {
namespace {

// A value as the user typed it, quoted and safe for the terminal.
std::string Shown(std::string_view v) {
    return "'" + ForTerminal(v, 60) + "'";
}

// Accepts the text only when all of it is a number in the range lo to hi, both included.
// from_chars takes no leading space or plus sign, and an unsigned type takes no minus sign, so
// "-1" fails as a seed instead of wrapping round.
template <class Int>
std::optional<Int> ParseWhole(std::string_view s, Int lo, Int hi) {
    Int v{};
    if (s.empty()) return std::nullopt;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The end test refuses trailing text: "12x" parses as 12 but stops one character short of the
    // end.
    if (ec != std::errc{} || end != s.data() + s.size() || v < lo || v > hi) return std::nullopt;
    return v;
}

std::optional<double> ParseNumber(std::string_view s, double lo, double hi) {
    double v = 0;
    if (s.empty()) return std::nullopt;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars also reads "inf" and "nan". A NaN would pass both range tests, since each
    // comparison with it is false, so the finite test is what stops it.
    if (ec != std::errc{} || end != s.data() + s.size() || !std::isfinite(v) || v < lo || v > hi)
        return std::nullopt;
    return v;
}

// The position in the arguments and the first error, shared by the option readers. It refers to
// the caller's argument list and so must not outlive it.
struct Parser {
    const std::vector<std::string>& args;
    std::size_t i = 0;
    std::optional<UsageError> error;

    // Keeps the first error and drops later ones, so the user sees the earliest mistake. The
    // result is false in each case, which lets a reader write "return Fail(...)".
    bool Fail(std::string m) {
        if (!error) error = UsageError{std::move(m)};
        return false;
    }
    // The value of `--name V` or `--name=V`; `inlineValue` holds the part after '='.
    std::optional<std::string> Value(std::string_view name, const std::optional<std::string>& iv,
                                     std::string_view accepts) {
        // An empty inline value still counts as given: "--port=" yields an empty text, which the
        // number parser then refuses.
        if (iv) return *iv;
        if (i + 1 >= args.size()) {
            Fail(fmt::format("{} needs a value: {}", name, accepts));
            return std::nullopt;
        }
        // Moving the shared index consumes the value, so the loop in ReadArguments does not read
        // it again as an argument. The next argument is taken whatever it looks like, which lets
        // "--seconds -1" reach the range check.
        return args[++i];
    }
    // Reads a whole number and writes `out` only on success. The bounds serve both the check and
    // the message, so they cannot disagree: "--port 70000" gives "--port accepts a port number
    // from 0 to 65535, not '70000'".
    template <class Int>
    bool Whole(std::string_view name, const std::optional<std::string>& iv, Int lo, Int hi,
               std::string_view what, Int& out) {
        const std::string accepts = fmt::format("{} from {} to {}", what, lo, hi);
        auto v = Value(name, iv, accepts);
        if (!v) return false;
        auto n = ParseWhole<Int>(*v, lo, hi);
        if (!n) return Fail(fmt::format("{} accepts {}, not {}", name, accepts, Shown(*v)));
        out = *n;
        return true;
    }
    // The counterpart of Whole for fractions, with the same messages and the same rule that `out`
    // stays as it was on failure.
    bool Number(std::string_view name, const std::optional<std::string>& iv, double lo, double hi,
                std::string_view what, double& out) {
        const std::string accepts = fmt::format("{} from {} to {}", what, lo, hi);
        auto v = Value(name, iv, accepts);
        if (!v) return false;
        auto n = ParseNumber(*v, lo, hi);
        if (!n) return Fail(fmt::format("{} accepts {}, not {}", name, accepts, Shown(*v)));
        out = *n;
        return true;
    }
    bool Path(std::string_view name, const std::optional<std::string>& iv, std::string_view accepts,
              std::string& out) {
        auto v = Value(name, iv, accepts);
        if (!v) return false;
        // An empty path is refused here because elsewhere an empty string means the option was not
        // given, as for the content folder in GameOptionsFor.
        if (v->empty()) return Fail(fmt::format("{} accepts {}, not an empty name", name, accepts));
        out = *v;
        return true;
    }
};

// Splits at the first '=' and then at the first ':' after it, so a value may contain both signs.
// "name=string:a=b:c" gives the key "name", the type "string" and the value "a=b:c". A key can
// hold a ':' but no '='. On failure `why` says what is accepted and `out` may be partly filled, so
// the caller must drop it.
bool ParsePref(std::string_view text, PrefSeed& out, std::string& why) {
    const auto eq = text.find('=');
    const auto colon = eq == std::string_view::npos ? eq : text.find(':', eq);
    // A '=' in first place would mean an empty key.
    if (eq == 0 || eq == std::string_view::npos || colon == std::string_view::npos) {
        why = "KEY=int:V, KEY=float:V or KEY=string:V";
        return false;
    }
    out.key = std::string(text.substr(0, eq));
    const std::string_view type = text.substr(eq + 1, colon - eq - 1);
    const std::string_view value = text.substr(colon + 1);
    if (type == "int") {
        auto v = ParseWhole<int>(value, std::numeric_limits<int>::min(),
                                 std::numeric_limits<int>::max());
        if (!v) {
            why = "an int value that fits 32 bits after int:";
            return false;
        }
        out.value = *v;
    } else if (type == "float") {
        float v = 0;
        // Parsed straight into a float, so a number beyond a float's range, such as 1e40, is
        // reported as out of range instead of becoming infinite.
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
        if (value.empty() || ec != std::errc{} || end != value.data() + value.size() ||
            !std::isfinite(v)) {
            why = "a finite number after float:";
            return false;
        }
        out.value = v;
    } else if (type == "string") {
        // A string is kept as it stands, and an empty one is allowed.
        out.value = std::string(value);
    } else {
        why = "the types int, float or string";
        return false;
    }
    return true;
}

// Returns false for an unknown mode and leaves `out` unchanged. The comma in the short returns
// assigns the kind first and then yields true.
bool ParseAds(std::string_view v, AdsMode& out) {
    if (v == "fill") return out.kind = AdsMode::Fill, true;
    if (v == "nofill") return out.kind = AdsMode::NoFill, true;
    if (v == "fail") return out.kind = AdsMode::Fail, true;
    // The colon is part of the test, so a bare "random" without a seed is refused. In "random:42"
    // the seed text starts at position 7.
    if (v.substr(0, 7) == "random:") {
        auto seed =
            ParseWhole<std::uint64_t>(v.substr(7), 0, std::numeric_limits<std::uint64_t>::max());
        if (!seed) return false;
        out.kind = AdsMode::Random;
        out.seed = *seed;
        return true;
    }
    return false;
}

// What the listening socket can bind: an IPv4 or IPv6 address, or the loopback's name.
bool IsListenAddress(const std::string& h) {
    // 16 bytes hold an IPv6 address, the larger of the two forms; an IPv4 address fills 4 of them.
    unsigned char buf[16];
    return h == "localhost" || inet_pton(AF_INET, h.c_str(), buf) == 1 ||
           inet_pton(AF_INET6, h.c_str(), buf) == 1;
}

// These count up from 0 while the kFor values below are bits that combine. kValidate is 3, which
// as a mask would mean play and run together, so convert with Bit before testing owners.
enum SubCommand { kNone, kPlay, kRun, kValidate };
constexpr unsigned kForPlay = 1, kForRun = 2, kForValidate = 4;

// What the options given set, for whichever sub-command ends up running.
struct Parsed {
    // Options shared by play and run are stored here even when play is the one running;
    // MakeCommand moves them into the play options.
    RunOptions run;
    PlayOptions play;
    bool help = false;
};

// Reads one option's value (`iv`: the part after '=', if any) into `out`; a bad value fails
// the parser with what the option accepts.
using ReadOption = void (*)(Parser& p, std::string_view name, const std::optional<std::string>& iv,
                            Parsed& out);

// One line of the option table. The reader is a plain function pointer, which a lambda without
// captures converts to, so the table can be constexpr.
struct OptionRow {
    std::string_view name;
    unsigned owners;  // the sub-commands that take it
    ReadOption read;
};

void ReadCloseAds(Parser& p, std::string_view name, const std::optional<std::string>& iv,
                  Parsed& o) {
    constexpr const char* kAccepts = "auto, script or seconds from 0 to 10000000";
    auto v = p.Value(name, iv, kAccepts);
    if (v && *v == "auto") {
        // Assigning the default also clears the seconds left by an earlier --close-ads, as the
        // last one given wins.
        o.run.closeAds = {};
    } else if (v && *v == "script") {
        o.run.closeAds.kind = AdClosing::Script;
    } else if (auto n = v ? ParseNumber(*v, 0, 1e7) : std::nullopt) {
        o.run.closeAds.kind = AdClosing::After;
        o.run.closeAds.seconds = *n;
    } else if (v) {
        // Reached only with a value that fits none of the forms; when the value is absent, Value
        // has already recorded the error.
        p.Fail(fmt::format("--close-ads accepts {}, not {}", kAccepts, Shown(*v)));
    }
}

// Every option: its name, the sub-commands that take it, and how its value is read.
constexpr OptionRow kOptions[] = {
    {"--help", kForPlay | kForRun | kForValidate,
     [](Parser&, std::string_view, const std::optional<std::string>&, Parsed& o) {
         // Only notes the request. The rest of the line is still read and checked, and an error
         // there takes precedence over the help text.
         o.help = true;
     }},
    {"--data-dir", kForPlay | kForRun,
     [](Parser& p, std::string_view n, const std::optional<std::string>& iv, Parsed& o) {
         p.Path(n, iv, "a folder", o.run.dataDir);
     }},
    {"--content", kForPlay | kForRun | kForValidate,
     [](Parser& p, std::string_view n, const std::optional<std::string>& iv, Parsed& o) {
         p.Path(n, iv, "a folder holding scenes/ and prefabs/", o.run.contentDir);
     }},
    {"--port", kForPlay,
     [](Parser& p, std::string_view n, const std::optional<std::string>& iv, Parsed& o) {
         p.Whole<int>(n, iv, 0, 65535, "a port number", o.play.port);
     }},
    {"--host", kForPlay,
     [](Parser& p, std::string_view n, const std::optional<std::string>& iv, Parsed& o) {
         constexpr const char* kAccepts = "an IP address to listen on (127.0.0.1, 0.0.0.0, ::1)";
         // The address check runs only after Path has succeeded. A host name other than localhost
         // is refused, as nothing here looks names up.
         if (p.Path(n, iv, kAccepts, o.play.host) && !IsListenAddress(o.play.host))
             p.Fail(fmt::format("--host accepts {}, not {}", kAccepts, Shown(o.play.host)));
     }},
    {"--record", kForPlay,
     [](Parser& p, std::string_view n, const std::optional<std::string>& iv, Parsed& o) {
         p.Path(n, iv, "a script file to write", o.play.recordPath);
     }},
    {"--replay", kForPlay,
     [](Parser& p, std::string_view n, const std::optional<std::string>& iv, Parsed& o) {
         p.Path(n, iv, "a --record file or a runner script to watch", o.play.replayPath);
     }},
    {"--mode", kForPlay | kForRun,
     [](Parser& p, std::string_view n, const std::optional<std::string>& iv, Parsed& o) {
         auto v = p.Value(n, iv, "drive or park");
         if (v && *v == "drive")
             o.run.mode = GameMode::Drive;
         else if (v && *v == "park")
             o.run.mode = GameMode::Park;
         else if (v)
             p.Fail(fmt::format("--mode accepts drive or park, not {}", Shown(*v)));
     }},
    {"--level", kForPlay | kForRun,
     [](Parser& p, std::string_view n, const std::optional<std::string>& iv, Parsed& o) {
         p.Whole<int>(n, iv, 0, 9, "a level number", o.run.level);
     }},
    {"--vehicle", kForPlay | kForRun,
     [](Parser& p, std::string_view n, const std::optional<std::string>& iv, Parsed& o) {
         p.Whole<int>(n, iv, 0, 3, "a garage vehicle number", o.run.vehicle);
     }},
    {"--fps", kForPlay | kForRun,
     [](Parser& p, std::string_view n, const std::optional<std::string>& iv, Parsed& o) {
         p.Number(n, iv, 1, 1000, "frames per second", o.run.fps);
     }},
    {"--in-memory", kForPlay | kForRun,
     [](Parser& p, std::string_view, const std::optional<std::string>& iv, Parsed& o) {
         // A switch never calls Value, so the next argument is not consumed: "--in-memory 1"
         // leaves "1" behind as an unexpected argument.
         if (iv) p.Fail("--in-memory takes no value");
         o.run.inMemory = true;
     }},
    {"--ram", kForPlay | kForRun,
     [](Parser& p, std::string_view n, const std::optional<std::string>& iv, Parsed& o) {
         // The upper bound is 1048576, which RunHelp repeats as text; change both together.
         p.Whole<int>(n, iv, 1, 1 << 20, "megabytes", o.run.ramMB);
     }},
    {"--offline", kForPlay | kForRun,
     [](Parser& p, std::string_view, const std::optional<std::string>& iv, Parsed& o) {
         if (iv) p.Fail("--offline takes no value");
         o.run.offline = true;
     }},
    {"--ads", kForPlay | kForRun,
     [](Parser& p, std::string_view n, const std::optional<std::string>& iv, Parsed& o) {
         auto v = p.Value(n, iv, "fill, nofill, fail or random:SEED");
         if (v && !ParseAds(*v, o.run.ads))
             p.Fail(
                 fmt::format("--ads accepts fill, nofill, fail or random:SEED (SEED a whole "
                             "number), not {}",
                             Shown(*v)));
     }},
    {"--trace", kForPlay | kForRun,
     [](Parser& p, std::string_view n, const std::optional<std::string>& iv, Parsed& o) {
         std::string t;
         if (p.Path(n, iv, "a file to write, or - for standard output", t)) o.run.tracePath = t;
     }},
    {"--pref", kForPlay | kForRun,
     [](Parser& p, std::string_view n, const std::optional<std::string>& iv, Parsed& o) {
         auto v = p.Value(n, iv, "KEY=int:V, KEY=float:V or KEY=string:V");
         PrefSeed seed;
         std::string why;
         // The seed joins the list only when it parsed whole. Repeated options add up in the order
         // given, and SeedPrefs writes them in that order.
         if (v && !ParsePref(*v, seed, why))
             p.Fail(fmt::format("--pref accepts {}, not {}", why, Shown(*v)));
         else if (v)
             o.run.prefs.push_back(std::move(seed));
     }},
    {"--scene", kForPlay | kForRun,
     [](Parser& p, std::string_view n, const std::optional<std::string>& iv, Parsed& o) {
         std::string f;
         // Repeats are collected here, unlike most options, where a later value replaces the
         // earlier one.
         if (p.Path(n, iv, "a scene file", f)) o.run.scenes.push_back(f);
     }},
    // The player drives and closes ads, and the game runs until they stop it.
    {"--script", kForRun,
     [](Parser& p, std::string_view n, const std::optional<std::string>& iv, Parsed& o) {
         p.Path(n, iv, "a script file, or - for standard input", o.run.scriptPath);
     }},
    {"--autopilot", kForRun,
     [](Parser& p, std::string_view, const std::optional<std::string>& iv, Parsed& o) {
         // The style can come only after '='. In "--autopilot reckless" the second word is read as
         // an argument of its own and refused.
         const std::string v = iv.value_or("careful");
         // A new style needs a change in PrepareLaunch too, which treats each name but "careful"
         // as reckless.
         if (v == "careful" || v == "reckless")
             o.run.autopilot = v;
         else
             p.Fail(
                 fmt::format("--autopilot accepts careful or reckless (--autopilot alone is "
                             "careful), not {}",
                             Shown(v)));
     }},
    {"--seconds", kForRun,
     [](Parser& p, std::string_view n, const std::optional<std::string>& iv, Parsed& o) {
         double s = 0;
         if (p.Number(n, iv, 0, 1e7, "seconds", s)) o.run.seconds = s;
     }},
    {"--frames", kForRun,
     [](Parser& p, std::string_view n, const std::optional<std::string>& iv, Parsed& o) {
         std::int64_t f = 0;
         // The type is spelled out because the two bounds are literals of different types, from
         // which the template could not deduce one.
         if (p.Whole<std::int64_t>(n, iv, 0, 1'000'000'000'000, "a whole number of frames", f))
             o.run.frames = f;
     }},
    {"--close-ads", kForRun, ReadCloseAds},
};

// The option's row; nullptr for a name no sub-command knows.
const OptionRow* OptionNamed(std::string_view name) {
    // Names must match exactly, so abbreviations are unknown options. The pointer returned refers
    // to the static table and stays valid, which lets Given store it and compare rows by address.
    for (const OptionRow& r : kOptions)
        if (r.name == name) return &r;
    return nullptr;
}

// kNone maps to no bit at all, so a test against it would refuse every option; ReadArguments
// checks for a named sub-command first.
unsigned Bit(SubCommand s) {
    return s == kPlay ? kForPlay : s == kRun ? kForRun : s == kValidate ? kForValidate : 0;
}

// Words the refusal of an option by a sub-command that does not take it. For --fps under validate
// it reads "--fps is an option of run and play, not of validate". `chosen` says the sub-command
// came from the terminal test, and adds that explanation; only play and run can be picked that
// way.
std::string NotOf(std::string_view name, unsigned owners, SubCommand sub, bool chosen) {
    std::string of;
    for (const auto& [bit, word] : {std::pair{kForRun, "run"}, std::pair{kForPlay, "play"},
                                    std::pair{kForValidate, "validate"}})
        if (owners & bit) of += (of.empty() ? "" : " and ") + std::string(word);
    const char* subName = sub == kPlay ? "play" : sub == kRun ? "run" : "validate";
    std::string m = fmt::format("{} is an option of {}, not of {}", name, of, subName);
    if (chosen)
        m += fmt::format(
            " (with no sub-command, {} runs because standard input {} a terminal: name one)",
            subName, sub == kPlay ? "is" : "is not");
    return m;
}

}  // namespace

// Also the answer to "validate --help", since validate has no help text of its own.
std::string MainHelp() {
    return "Driving School: a driving-test and car-parking game\n"
           "\n"
           "usage: drivingschool [play|run|validate] [options]\n"
           "  play       play the game in a browser: serves its page (play --help)\n"
           "  run        play headless and deterministic at a fixed frame rate (run --help)\n"
           "  validate   check scene files and print every fault: validate [FILES...]\n"
           "With no sub-command: play when standard input is a terminal, else run.\n"
           "\n"
           "Options for every sub-command:\n"
           "  --content DIR    the game's content folder (default: the shipped content)\n"
           "  -h, --help       this text\n"
           "and for play and run:\n"
           "  --data-dir DIR   where progress is saved (default: $XDG_DATA_HOME/drivingschool,\n"
           "                   else ~/.local/share/drivingschool)\n";
}

// The defaults and the lists of accepted and refused options are plain text, so a change to an
// option's owners in kOptions has to be carried over here by hand.
std::string PlayHelp() {
    return "usage: drivingschool play [options]\n"
           "\n"
           "Serves the game's page and prints its address (with this run's token); the game\n"
           "runs while a page is connected. docs/web.md describes the page and its connection.\n"
           "\n"
           "  --port P              port to serve on (default 8080; 0: any free port)\n"
           "  --host H              address to listen on (default 127.0.0.1; 0.0.0.0 to play\n"
           "                        from a phone on the same network)\n"
           "  --record FILE         write the player's inputs as a script for run --script\n"
           "  --replay FILE         watch a --record file or runner script played again, with\n"
           "                        pause and restart (the page's driving is off)\n"
           "\n"
           "and the options of run that set the game up: --mode, --level, --vehicle, --fps,\n"
           "--data-dir, --in-memory, --ram, --offline, --ads, --trace, --content, --pref,\n"
           "--scene (drivingschool run --help). The player drives, closes ads and ends the\n"
           "game: run's --script, --autopilot, --seconds, --frames and --close-ads are\n"
           "refused.\n"
           "\n"
           "Exit status: 0 done, 1 the game or its page could not start or the trace could\n"
           "not be opened or written, 2 bad usage or input (a --record file that cannot be\n"
           "written too), 3 another game is running on the data directory.\n";
}

// The ranges are written out a second time here: level 0 to 9, vehicle 0 to 3 and rate 1 to 1000
// must stay in step with the bounds in kOptions.
std::string RunHelp() {
    return "usage: drivingschool run [options]\n"
           "\n"
           "  --mode drive|park     start in that mode's gameplay scene (default: the boot\n"
           "                        scene, following the game)\n"
           "  --level N             level 0..9 of the mode (default 0)\n"
           "  --vehicle V           garage vehicle 0..3 (default 0)\n"
           "  --script FILE|-       timed commands, one per line: at <seconds> <command>\n"
           "                        (docs/script.md; - reads standard input)\n"
           "  --autopilot[=STYLE]   drive the level's route: careful (the default) keeps every\n"
           "                        rule, reckless breaks them; with --mode\n"
           "  --seconds S           stop after S seconds of the frame clock\n"
           "  --frames N            stop after N frames (default: 10 s from the boot scene; with\n"
           "                        --mode, 900 s or when the level has ended)\n"
           "  --fps F               fixed frame rate, 1 to 1000 (default 60)\n"
           "  --data-dir DIR        where progress is saved (default: $XDG_DATA_HOME/\n"
           "                        drivingschool, else ~/.local/share/drivingschool)\n"
           "  --in-memory           keep no progress between runs\n"
           "  --ram MB              the device's memory, 1 to 1048576 MB (default 4096)\n"
           "  --offline             no internet reachable\n"
           "  --ads MODE            fill, nofill, fail or random:SEED (default fill)\n"
           "  --close-ads WHO       who closes a full-screen ad: auto (the default): the\n"
           "                        script when one is given, as the player did in a\n"
           "                        recording, else the runner after 5 s; script: only the\n"
           "                        script; S: the runner after S seconds\n"
           "  --trace FILE|-        write every event as JSON lines (docs/trace.md); without\n"
           "                        it a readable summary is printed\n"
           "  --content DIR         the game's content folder (default: the shipped content)\n"
           "  --pref KEY=TYPE:V     a saved value before the game starts; TYPE int, float or\n"
           "                        string; repeatable\n"
           "  --scene FILE          a scene file that replaces the content's scene of the same\n"
           "                        name; repeatable\n"
           "\n"
           "Exit status: 0 done, 1 the game could not start, the level asked for did not\n"
           "load or the trace could not be opened or written, 2 bad usage or input, 3 another\n"
           "game is running on the data directory, 4 the careful autopilot did not complete\n"
           "the level without a fine, 130 / 143 stopped by SIGINT / SIGTERM (after the\n"
           "summary; a frame that does not end within 2 s ends the process by the signal).\n";
}

namespace {

// The command line as given: the sub-command named (kNone when none), the validate files, and
// every option read in the order given, each refused by name when the sub-command named does
// not take it.
struct Given {
    SubCommand sub = kNone;
    // Used by RefuseOthers to check the owners again once the sub-command is settled.
    std::vector<const OptionRow*> options;  // each once, in the order first given
    std::vector<std::string> files;
};

void ReadArguments(Parser& p, Given& g, Parsed& out) {
    const std::vector<std::string>& args = p.args;
    // The index is the parser's own, because Value moves it past an option's separate value. The
    // loop ends at the first error, so the `continue` after a failure below stops the reading.
    for (p.i = 0; p.i < args.size() && !p.error; ++p.i) {
        const std::string& a = args[p.i];
        if (a.size() < 2 || a.substr(0, 2) != "--") {
            // Tested before the file case, so "-h" after validate asks for help and is not taken
            // as a file name.
            if (a == "-h") {
                out.help = true;
            } else if (g.sub == kNone && (a == "play" || a == "run" || a == "validate")) {
                // Only the first such word names the sub-command. In "validate run" the second
                // word is a file to check, while in "run play" it is an unexpected argument.
                g.sub = a == "play" ? kPlay : a == "run" ? kRun : kValidate;
            } else if (g.sub == kValidate) {
                g.files.push_back(a);
            } else {
                p.Fail(
                    fmt::format("unexpected argument {}: the sub-commands are play, run "
                                "and validate (drivingschool --help)",
                                Shown(a)));
            }
            continue;
        }
        std::string name = a;
        std::optional<std::string> iv;
        // Only the first '=' splits, so "--pref=KEY=int:5" gives the name "--pref" and the value
        // "KEY=int:5".
        if (auto eq = a.find('='); eq != std::string::npos) {
            name = a.substr(0, eq);
            iv = a.substr(eq + 1);
        }
        const OptionRow* row = OptionNamed(name);
        if (!row) {
            p.Fail(fmt::format("unknown option {} (drivingschool {}--help lists them)", Shown(name),
                               g.sub == kRun    ? "run "
                               : g.sub == kPlay ? "play "
                                                : ""));
            continue;
        }
        // Refused by name before its value is read; one given before the sub-command is
        // checked once the sub-command is known.
        if (g.sub != kNone && !(row->owners & Bit(g.sub))) {
            p.Fail(NotOf(name, row->owners, g.sub, false));
            continue;
        }
        // A repeated option is listed once but still read each time, so "--level 2 --level 5" ends
        // with level 5.
        if (std::find(g.options.begin(), g.options.end(), row) == g.options.end())
            g.options.push_back(row);
        row->read(p, name, iv, out);
    }
}

// An option given before the sub-command, or with none named, that the one running does not
// take.
void RefuseOthers(Parser& p, const Given& g, SubCommand resolved) {
    // Catches a case like "--port 80 run": the port was read while no sub-command was known, and
    // only now turns out to belong to play alone. Options that followed the sub-command's name
    // pass a second time without effect.
    for (const OptionRow* row : g.options) {
        if (p.error) break;
        if (!(row->owners & Bit(resolved)))
            p.Fail(NotOf(row->name, row->owners, resolved, g.sub == kNone));
    }
}

// A level number means nothing without the mode it belongs to, nor the autopilot without a
// level to drive.
void CheckModeGiven(Parser& p, const Given& g, const Parsed& o) {
    // Only a line that leaves the mode at Boot needs these checks, and validate takes neither
    // option.
    if (p.error || o.run.mode != GameMode::Boot || g.sub == kValidate) return;
    // The arguments themselves are searched because the stored number cannot tell an explicit
    // "--level 0" from the default.
    bool levelGiven = false;
    for (const std::string& a : p.args)
        if (a == "--level" || a.rfind("--level=", 0) == 0) levelGiven = true;
    // The level is refused without a mode even when no sub-command is named. The autopilot is
    // refused only after a named one, since main turns a bare command without a script into a
    // driving run, where the autopilot has a level.
    if (levelGiven)
        p.Fail("--level needs --mode drive or --mode park");
    else if (!o.run.autopilot.empty() && g.sub != kNone)
        p.Fail("--autopilot drives a level: give --mode drive or --mode park");
}

// Moves the values out of `g` and `o`, so neither may be read afterwards.
Command MakeCommand(Given& g, Parsed& o, SubCommand resolved) {
    Command c;
    // Lets main tell a typed "run" from one picked by the terminal test, which may become the
    // demo.
    c.explicitCommand = g.sub != kNone;
    if (resolved == kValidate) {
        c.what = ValidateOptions{o.run.contentDir, std::move(g.files)};
    } else if (resolved == kPlay) {
        // The shared options have to go in before the play options are themselves moved on the
        // next line.
        o.play.run = std::move(o.run);
        c.what = std::move(o.play);
    } else {
        c.what = std::move(o.run);
    }
    return c;
}

}  // namespace

// Reads first, then settles the sub-command, then runs the checks that depend on it. The arguments
// must stay alive for the whole call, as the parser only refers to them.
std::variant<Command, UsageError> ParseCommandLine(const std::vector<std::string>& args,
                                                   bool stdinIsTerminal) {
    Parser p{args};
    Given g;
    Parsed o;
    ReadArguments(p, g, o);
    // A named sub-command wins; the terminal decides only when there is none. The checks below
    // need both values: `resolved` for what will run, and g.sub for whether the user chose it.
    const SubCommand resolved = g.sub != kNone ? g.sub : stdinIsTerminal ? kPlay : kRun;
    RefuseOthers(p, g, resolved);
    CheckModeGiven(p, g, o);
    if (!p.error && !o.play.replayPath.empty() && !o.play.recordPath.empty())
        p.Fail("--record and --replay do not go together: a replay takes no input to record");
    // Errors come before help, so "run --help --fps 0" reports the bad rate and prints no help.
    if (p.error) return *p.error;
    // The text follows the sub-command as named, not as resolved: a bare --help gives the main
    // text on a terminal and off it.
    if (o.help)
        return Command{HelpRequest{g.sub == kPlay  ? PlayHelp()
                                   : g.sub == kRun ? RunHelp()
                                                   : MainHelp()}};
    return MakeCommand(g, o, resolved);
}

}  // namespace ds::app
