// SIGINT and SIGTERM end a run: the frame loop reads gStopSignal (runner.h) and stops after
// the current frame, with its summary. Should that frame never end (game code caught in a
// loop), the process ends by the same signal kStopGraceSeconds later: a signal always ends
// the game, and everything the store acknowledged is on disk already.
#pragma once

namespace ds::app {

/// Seconds the frame under way, and the shutdown after it, may take once a stop signal came.
inline constexpr unsigned kStopGraceSeconds = 2;

/// Installs the handlers of SIGINT and SIGTERM (and of SIGALRM, which keeps the grace time).
void InstallStopSignals();

}  // namespace ds::app
