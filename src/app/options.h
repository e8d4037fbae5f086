// The command line of `drivingschool`: sub-commands and their options, checked strictly so a
// mistyped value is named with what the option accepts instead of silently running.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ds::app {

/// A saved value set before the game starts: --pref KEY=int:V|float:V|string:V.
struct PrefSeed {
    std::string key;
    std::variant<int, float, std::string> value;
};

/// How the simulated ad network answers loads: --ads fill|nofill|fail|random:SEED.
struct AdsMode {
    enum Kind { Fill, NoFill, Fail, Random } kind = Fill;
    std::uint64_t seed = 0;
};

/// Who closes a full-screen ad in a run: --close-ads auto|script|SECONDS.
struct AdClosing {
    /// Auto: the script when one drives the run (as the player did in a recording), else the
    /// runner after `seconds`. Script: only the script. After: the runner after `seconds`.
    enum Kind { Auto, Script, After } kind = Auto;
    double seconds = 5;
};

enum class GameMode { Boot, Drive, Park };

struct RunOptions {
    GameMode mode = GameMode::Boot;  ///< Boot: start at the boot scene and follow the game
    int level = 0;                   ///< 0..9, with --mode
    int vehicle = 0;                 ///< 0..3
    std::string scriptPath;          ///< "-" for stdin, empty for none
    std::string autopilot;           ///< "", "careful" or "reckless"
    std::optional<double> seconds;   ///< run length in seconds of the frame clock
    std::optional<std::int64_t> frames;
    double fps = 60;
    std::string dataDir;  ///< empty: the platform's user data directory
    bool inMemory = false;
    int ramMB = 4096;
    bool offline = false;
    AdsMode ads;
    AdClosing closeAds;
    std::optional<std::string> tracePath;  ///< "-" for stdout
    std::string contentDir;                ///< empty: the shipped content
    std::vector<PrefSeed> prefs;
    std::vector<std::string> scenes;  ///< scene files that replace the content's of that name
};

struct ValidateOptions {
    std::string contentDir;
    std::vector<std::string> files;
};

struct PlayOptions {
    RunOptions run;                  ///< the game's options, as run reads them
    std::string host = "127.0.0.1";  ///< --host: where the page is served (0.0.0.0: a phone)
    int port = 8080;                 ///< --port; 0: any free port
    std::string recordPath;          ///< --record: the player's inputs as a runner script
    std::string replayPath;          ///< --replay: a recorded run or script to watch
};

struct HelpRequest {
    std::string text;
};

/// A parsed command line, or the message that says what was wrong with it.
struct Command {
    std::variant<HelpRequest, RunOptions, ValidateOptions, PlayOptions> what;
    bool explicitCommand = false;  ///< a sub-command was named (else: chosen by the terminal)
};
struct UsageError {
    std::string message;
};

/// Parses argv[1..]. `stdinIsTerminal` picks the default sub-command when none is named.
std::variant<Command, UsageError> ParseCommandLine(const std::vector<std::string>& args,
                                                   bool stdinIsTerminal);

/// The help text of the play command.
std::string PlayHelp();
/// The help text of the run command, with every default.
std::string RunHelp();
/// The top-level help text.
std::string MainHelp();

}  // namespace ds::app
