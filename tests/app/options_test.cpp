/*
 * Hands argument lists to ParseCommandLine and checks the variant that comes back: a UsageError
 * carrying a message, or a Command whose `what` holds PlayOptions, RunOptions or a HelpRequest.
 * The second argument says whether standard input is a terminal, and it decides between play and
 * run when the list names no sub-command. Refused lists sit in one table that a parameterized test
 * runs row by row, while accepted lists are read back field by field. std::get throws on the wrong
 * alternative, which is why an ASSERT on the alternative usually comes before it.
 */
#include <gtest/gtest.h>

#include "app/options.h"

namespace ds::app {
namespace {

// One command line that must be refused. `name` becomes the last part of the test's name, so it
// has to be unique in the table and hold only letters, digits and underscores.
struct BadArgs {
    const char* name;
    std::vector<std::string> args;
    const char* says;  // a fragment the message must hold: the option and what it accepts
};

// Needs no set-up of its own; it ties the row type to the TEST_P and to the table below.
class RefusedCommandLine : public ::testing::TestWithParam<BadArgs> {};

// Every row names its sub-command, so the terminal flag passed here picks nothing. Only a fragment
// of the message is compared, which leaves the wording around it free to change.
TEST_P(RefusedCommandLine, NamesTheOptionAndWhatItAccepts) {
    auto r = ParseCommandLine(GetParam().args, false);
    ASSERT_TRUE(std::holds_alternative<UsageError>(r));
    // Reading the UsageError cannot throw here, because the ASSERT above has already left the test
    // for any other alternative.
    EXPECT_NE(std::get<UsageError>(r).message.find(GetParam().says), std::string::npos)
        << std::get<UsageError>(r).message;
}

// Some rows pin down which complaint wins or where a limit lies. PlayScriptNoValue lacks a value
// as well, yet the message must be that --script belongs to run, so the sub-command check comes
// before the value check. FramesExponent shows that 1e3 does not pass as 1000, and PrefBadInt is
// above 2147483647, the largest 32-bit int. The BeforePlay and BeforeValidate rows put the option
// first, so it can only be judged once the sub-command after it is known.
INSTANTIATE_TEST_SUITE_P(
    Run, RefusedCommandLine,
    ::testing::Values(
        BadArgs{"FramesWord", {"run", "--frames", "abc"}, "--frames accepts a whole number"},
        BadArgs{"FramesExponent", {"run", "--frames", "1e3"}, "not '1e3'"},
        BadArgs{"FramesNegative", {"run", "--frames=-1"}, "from 0"},
        BadArgs{"FpsNan", {"run", "--fps", "nan"}, "--fps accepts frames per second"},
        BadArgs{"FpsZero", {"run", "--fps", "0"}, "from 1 to 1000"},
        BadArgs{"FpsMissing", {"run", "--fps"}, "--fps needs a value"},
        BadArgs{"TraceEmpty", {"run", "--trace", ""}, "--trace accepts a file"},
        BadArgs{"LevelTen", {"run", "--level", "10"}, "--level accepts a level number from 0 to 9"},
        BadArgs{"VehicleFour", {"run", "--vehicle", "4"}, "from 0 to 3"},
        BadArgs{"ModeFly", {"run", "--mode", "fly"}, "--mode accepts drive or park"},
        BadArgs{"AdsSeedWord", {"run", "--ads", "random:x"}, "random:SEED"},
        BadArgs{"PrefNoType", {"run", "--pref", "TotalScore=5"}, "KEY=int:V"},
        BadArgs{"PrefBadInt", {"run", "--pref", "TotalScore=int:9999999999"}, "fits 32 bits"},
        BadArgs{"PrefBadType", {"run", "--pref", "a=double:1"}, "int, float or string"},
        BadArgs{"Unknown", {"run", "--speed", "3"}, "unknown option '--speed'"},
        BadArgs{"FlagWithValue", {"run", "--offline=yes"}, "takes no value"},
        BadArgs{"RunOptionOnValidate", {"validate", "--frames", "3"}, "not of validate"},
        // validate saves nothing, so a data directory would be ignored there.
        BadArgs{"DataDirOnValidate",
                {"validate", "--data-dir", "/tmp/x"},
                "--data-dir is an option of run and play, not of validate"},
        BadArgs{"LevelWithoutMode", {"run", "--level", "3"}, "--level needs --mode"},
        BadArgs{"AutopilotWithoutMode", {"run", "--autopilot"}, "give --mode drive"},
        BadArgs{"AutopilotStyle",
                {"run", "--mode", "drive", "--autopilot=fast"},
                "careful or reckless"},
        BadArgs{"ControlCharsShownSafely", {"run", "--mode", "\x1b[2J"}, "'\\x1b[2J'"},
        BadArgs{"CloseAdsWord", {"run", "--close-ads", "soon"}, "auto, script or seconds"},
        // Options are known per sub-command: one the sub-command would ignore is refused.
        BadArgs{"PlayAutopilot",
                {"play", "--autopilot"},
                "--autopilot is an option of run, not of play"},
        BadArgs{"PlayScript",
                {"play", "--script", "s.txt"},
                "--script is an option of run, not of play"},
        BadArgs{"PlayScriptNoValue", {"play", "--script"}, "--script is an option of run"},
        BadArgs{
            "PlaySeconds", {"play", "--seconds=3"}, "--seconds is an option of run, not of play"},
        BadArgs{"PlayFrames", {"play", "--frames", "9"}, "--frames is an option of run"},
        BadArgs{
            "PlayCloseAds", {"play", "--close-ads", "script"}, "--close-ads is an option of run"},
        BadArgs{
            "BeforePlay", {"--autopilot", "play"}, "--autopilot is an option of run, not of play"},
        BadArgs{"PortOnRun", {"run", "--port", "80"}, "--port is an option of play, not of run"},
        BadArgs{"BeforeValidate", {"--frames", "3", "validate"}, "not of validate"},
        BadArgs{"HostName", {"play", "--host", "my.box"}, "--host accepts an IP address"},
        BadArgs{"HostEmpty", {"play", "--host="}, "--host accepts an IP address"},
        BadArgs{"HostPort", {"play", "--host", "127.0.0.1:80"}, "not '127.0.0.1:80'"}),
    [](const auto& info) { return std::string(info.param.name); });

// The message must also explain how the sub-command was chosen, since the user never typed the one
// that it names.
TEST(CommandLine, WithNoSubCommandOptionsAreThoseOfTheOneTheTerminalPicks) {
    struct Case {
        std::vector<std::string> args;
        bool terminal;
        const char* says;
    };
    // With a terminal the list is read as play, so --autopilot is refused even though --mode drive
    // is there. Without one it is read as run, which refuses --port.
    for (const Case& c : {Case{{"--mode", "drive", "--autopilot"},
                               true,
                               "--autopilot is an option of run, not of play (with no "
                               "sub-command, play runs because standard input is a terminal"},
                          Case{{"--port", "9000"},
                               false,
                               "--port is an option of play, not of run (with no sub-command, "
                               "run runs because standard input is not a terminal"}}) {
        auto r = ParseCommandLine(c.args, c.terminal);
        ASSERT_TRUE(std::holds_alternative<UsageError>(r)) << c.says;
        EXPECT_NE(std::get<UsageError>(r).message.find(c.says), std::string::npos)
            << std::get<UsageError>(r).message;
    }
    // The demo without a terminal: the careful autopilot, no mode needed.
    EXPECT_TRUE(std::holds_alternative<Command>(ParseCommandLine({"--autopilot"}, false)));
}

// PlayOptions holds a RunOptions in `run` for the set-up shared by both sub-commands, and adds
// fields of its own such as `host`.
TEST(CommandLine, PlayTakesTheOptionsThatSetTheGameUp) {
    auto r = ParseCommandLine({"play", "--pref", "TotalScore=int:5", "--ads", "nofill", "--offline",
                               "--ram", "1024", "--scene", "mine.json", "--host", "::1"},
                              false);
    // The streamed text is evaluated only when the assertion fails, so getting the UsageError does
    // not throw on a good parse.
    ASSERT_TRUE(std::holds_alternative<Command>(r)) << std::get<UsageError>(r).message;
    const auto& p = std::get<PlayOptions>(std::get<Command>(r).what);
    // An ASSERT, because the next line indexes the first element and must not run on an empty
    // list.
    ASSERT_EQ(p.run.prefs.size(), 1u);
    EXPECT_EQ(std::get<int>(p.run.prefs[0].value), 5);
    EXPECT_EQ(p.run.ads.kind, AdsMode::NoFill);
    EXPECT_TRUE(p.run.offline);
    EXPECT_EQ(p.run.ramMB, 1024);
    EXPECT_EQ(p.run.scenes, std::vector<std::string>{"mine.json"});
    EXPECT_EQ(p.host, "::1");
    // A host may be a numeric address of either family or the word localhost; the table above has
    // another name being refused.
    for (const char* host : {"0.0.0.0", "localhost", "192.168.1.20", "::"}) {
        auto h = ParseCommandLine({"play", "--host", host}, false);
        EXPECT_TRUE(std::holds_alternative<Command>(h)) << host;
    }
}

TEST(CommandLine, CloseAdsSaysWhoClosesAFullScreenAd) {
    struct Case {
        const char* value;
        AdClosing::Kind kind;
        // The expected value for the two words as well: they give no number, so the field must
        // still read 5.
        double seconds;
    };
    for (const Case& c : {Case{"auto", AdClosing::Auto, 5}, Case{"script", AdClosing::Script, 5},
                          Case{"7.5", AdClosing::After, 7.5}, Case{"0", AdClosing::After, 0}}) {
        // The std::string is needed on the left, since two character pointers cannot be added. The
        // joined form --close-ads=VALUE is the one under test.
        auto r = ParseCommandLine({"run", std::string("--close-ads=") + c.value}, false);
        ASSERT_TRUE(std::holds_alternative<Command>(r)) << c.value;
        const auto& o = std::get<RunOptions>(std::get<Command>(r).what);
        EXPECT_EQ(o.closeAds.kind, c.kind) << c.value;
        // Exact comparison is fine, as 5, 7.5 and 0 all have exact binary forms.
        EXPECT_EQ(o.closeAds.seconds, c.seconds) << c.value;
    }
    // With the option left out, the result must be the same kind as for the word auto.
    EXPECT_EQ(std::get<RunOptions>(std::get<Command>(ParseCommandLine({"run"}, false)).what)
                  .closeAds.kind,
              AdClosing::Auto);
}

// The terminal flag is true, which would pick play, so getting RunOptions also shows that a named
// sub-command wins over the terminal.
TEST(CommandLine, TakesOptionsBeforeAndAfterTheSubCommand) {
    // The two lists differ in the place of --data-dir and in how --frames gets its value, as a
    // separate argument or after an equals sign.
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"--data-dir", "D", "run", "--frames", "5"},
                                               {"run", "--data-dir", "D", "--frames=5"}}) {
        auto r = ParseCommandLine(args, true);
        ASSERT_TRUE(std::holds_alternative<Command>(r));
        const auto& run = std::get<RunOptions>(std::get<Command>(r).what);
        EXPECT_EQ(run.dataDir, "D");
        EXPECT_EQ(run.frames, 5);
    }
}

// Each value differs from what a skipped option would be likely to leave, and the options come in
// one list, so a value taken by the wrong option shows up too.
TEST(CommandLine, ReadsEveryRunOption) {
    auto r = ParseCommandLine({"run",
                               "--mode",
                               "park",
                               "--level",
                               "9",
                               "--vehicle",
                               "3",
                               "--seconds",
                               "2.5",
                               "--fps",
                               "30",
                               "--in-memory",
                               "--ram",
                               "2048",
                               "--offline",
                               "--ads",
                               "random:42",
                               "--trace",
                               "-",
                               "--pref",
                               "TotalScore=int:-40",
                               "--pref",
                               "Music=float:0.5",
                               "--pref",
                               "Name=string:A=B:C",
                               "--scene",
                               "mine.json"},
                              false);
    ASSERT_TRUE(std::holds_alternative<Command>(r));
    const auto& o = std::get<RunOptions>(std::get<Command>(r).what);
    EXPECT_EQ(o.mode, GameMode::Park);
    EXPECT_EQ(o.level, 9);
    EXPECT_EQ(o.vehicle, 3);
    EXPECT_EQ(o.seconds, 2.5);
    EXPECT_EQ(o.fps, 30);
    EXPECT_TRUE(o.inMemory && o.offline);
    EXPECT_EQ(o.ramMB, 2048);
    EXPECT_EQ(o.ads.kind, AdsMode::Random);
    EXPECT_EQ(o.ads.seed, 42u);
    // A lone dash has to be taken as the value of --trace and not as the start of another option.
    EXPECT_EQ(o.tracePath, "-");
    // --pref may be repeated; the entries add up and keep the order of the command line.
    ASSERT_EQ(o.prefs.size(), 3u);
    // The variant's type follows the word before the colon: int, float or string. A minus sign is
    // allowed here, unlike for --frames.
    EXPECT_EQ(std::get<int>(o.prefs[0].value), -40);
    EXPECT_EQ(std::get<float>(o.prefs[1].value), 0.5f);
    EXPECT_EQ(o.prefs[2].key, "Name");
    // Only the first equals sign and the first colon after it separate the parts.
    // Name=string:A=B:C splits into the key Name, the type string and the value A=B:C.
    EXPECT_EQ(std::get<std::string>(o.prefs[2].value), "A=B:C");
    EXPECT_EQ(o.scenes, std::vector<std::string>{"mine.json"});
}

TEST(CommandLine, PicksTheSubCommandByTheTerminalWhenNoneIsNamed) {
    auto tty = ParseCommandLine({}, true), pipe = ParseCommandLine({}, false);
    EXPECT_TRUE(std::holds_alternative<PlayOptions>(std::get<Command>(tty).what));
    EXPECT_TRUE(std::holds_alternative<RunOptions>(std::get<Command>(pipe).what));
    // Asking for help is a successful parse, so the text arrives inside a Command and not as a
    // UsageError.
    auto help = ParseCommandLine({"run", "--help"}, false);
    // The reference points into `help`, which therefore has to stay a named variable while the
    // text is searched.
    const auto& text = std::get<HelpRequest>(std::get<Command>(help).what).text;
    EXPECT_NE(text.find("default 60"), std::string::npos);
    EXPECT_NE(text.find("default 4096"), std::string::npos);
}

}  // namespace
}  // namespace ds::app
