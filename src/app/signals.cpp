#include "app/signals.h"

#include <unistd.h>

#include <csignal>

#include "app/runner.h"

namespace ds::app {

namespace {

void OnStopSignal(int sig) {
    if (gStopSignal) return;  // the first one counts, and its grace time runs already
    gStopSignal = sig;
    ::alarm(kStopGraceSeconds);
}

// The frame did not end in time: the stop signal is delivered again, with its default action.
void OnGraceOver(int) {
    const int sig = gStopSignal;
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);
}

void Handle(int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sa.sa_flags = SA_RESTART;  // reads and writes under way go on; the loop checks the flag
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
}

}  // namespace

void InstallStopSignals() {
    Handle(SIGINT, OnStopSignal);
    Handle(SIGTERM, OnStopSignal);
    Handle(SIGALRM, OnGraceOver);
}

}  // namespace ds::app
