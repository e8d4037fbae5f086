// drivingschool: play, run (headless, deterministic), validate (scene data).
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/runner.h"
#include "app/signals.h"
#include "app/terminal.h"
#include "app/web_play.h"

int main(int argc, char** argv) {
    ds::app::InstallStopSignals();

    const std::vector<std::string> args(argv + 1, argv + argc);
    // The terminal test decides between play and run when no sub-command is named.
    auto parsed = ds::app::ParseCommandLine(args, isatty(STDIN_FILENO) != 0);
    if (auto* err = std::get_if<ds::app::UsageError>(&parsed)) {
        std::fprintf(stderr, "drivingschool: %s\n", err->message.c_str());
        return 2;
    }
    auto& cmd = std::get<ds::app::Command>(parsed);
    if (auto* help = std::get_if<ds::app::HelpRequest>(&cmd.what)) {
        std::fputs(help->text.c_str(), stdout);
        return 0;
    }
    if (auto* v = std::get_if<ds::app::ValidateOptions>(&cmd.what))
        return ds::app::RunValidate(*v, std::cout);
    if (auto* play = std::get_if<ds::app::PlayOptions>(&cmd.what)) {
        ds::app::PlayHooks hooks;
        hooks.stopRequested = [] { return ds::app::gStopSignal != 0; };
        hooks.onListening = [](const std::string& url) {
            std::printf("Driving School is on %s\nOpen it in a browser; Ctrl-C ends the game.\n",
                        url.c_str());
            // Standard output is fully buffered when it goes to a pipe, so without the flush the
            // address could stay unseen while the game runs.
            std::fflush(stdout);
        };
        return ds::app::RunPlay(*play, hooks);
    }
    // The last kind is taken without a test: a new kind of command needs its own branch above, or
    // this get throws.
    auto& run = std::get<ds::app::RunOptions>(cmd.what);
    // An explicit "run" keeps the boot scene, as does a script given without a mode; only the bare
    // command becomes the demo.
    if (!cmd.explicitCommand && run.mode == ds::app::GameMode::Boot && run.scriptPath.empty()) {
        // Nobody at a terminal: a short demo of the game as it is meant to be played, on a
        // profile of its own so the player's points and unlocked levels stay theirs.
        run.mode = ds::app::GameMode::Drive;
        if (run.autopilot.empty()) run.autopilot = "careful";
        // A data directory named by the user is kept, and progress goes there.
        if (run.dataDir.empty()) run.inMemory = true;
        // Levels count from 0 inside and from 1 for the reader, so level 0 prints as 1.
        std::printf("Not a terminal: the careful autopilot drives driving-test level %d %s.\n\n",
                    run.level + 1,
                    run.inMemory
                        ? "on a fresh profile that is not saved"
                        : ("with the progress in " + ds::app::ForTerminal(run.dataDir)).c_str());
    }
    return ds::app::RunGame(run);
}
