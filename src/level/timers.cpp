/*
 * Runs a level's countdown and shows the time used, both through FormatLevelTime. TimerSeconds
 * counts down by frame time and, on the Update after reaching zero, tells the driving-test manager
 * to fail the level. completetime keeps no clock: it subtracts what that same countdown has left
 * from the level's full time.
 */
#include "level/timers.h"

#include <cmath>

#include <fmt/format.h>

#include "core/engine.h"
#include "core/statics.h"
#include "level/checked.h"
#include "level/gamemanager.h"
#include "platform/widgets/ui.h"

namespace ds {

namespace {
// At least two digits after any sign: -1 shows as "-01", as the "00" pattern does.
std::string TwoDigits(long long n) {
    return fmt::format("{}{:02}", n < 0 ? "-" : "", n < 0 ? -n : n);
}
}  // namespace

// Both parts are floored separately: 65.9 gives "01:05", and -5 gives "-01:-05".
std::string FormatLevelTime(double t) {
    const double minutes = std::floor(t / 60);
    const double seconds = std::floor(std::fmod(t, 60));  // fmod keeps t's sign
    return TwoDigits(static_cast<long long>(minutes)) + ":" +
           TwoDigits(static_cast<long long>(seconds));
}

// ---- TimerSeconds -----------------------------------------------------------------------------

void TimerSeconds::Start() {
    // A Halt that came before Start must hold, so Start does not simply set this to true.
    timerIsRunning = !halted_;
}

void TimerSeconds::Halt() {
    halted_ = true;
    timerIsRunning = false;
    SetEnabled(false);
}

void TimerSeconds::Update() {
    if (!timerIsRunning) return;
    if (timeRemaining > 0) {
        timeRemaining -= static_cast<float>(engine().deltaTime());
        // The added second makes the floored display round up: 59.5 left shows "01:00", 0.2 shows
        // "00:01", and a frame ending at -0.01 shows "00:00".
        if (timeText) timeText->SetText(FormatLevelTime(timeRemaining + 1.0));
        return;
    }
    // Stop counting before the manager hears of it, so its EndLevel cannot meet a running clock.
    timeRemaining = 0;
    timerIsRunning = false;
    if (Gamemanager::instance)
        Gamemanager::instance->fail();
    else
        Log::Error("TimerSeconds on '{}': no level manager to fail", gameObject().Path());
    Log::Info("Time has run out!");
}

void TimerSeconds::Fields(FieldVisitor& v) {
    Field(v, "timeRemaining", timeRemaining);
    Field(v, "timerIsRunning", timerIsRunning);
    Field(v, "timeText", timeText, kRequired);
}

// ---- completetime -----------------------------------------------------------------------------

void completetime::Update() {
    Gamemanager* gm = Gamemanager::instance.get();
    TimerSeconds* countdown = gm ? gm->Countdown() : nullptr;
    if (!countdown || !lvltimetxt) return;
    // The entry must equal the countdown's starting value or the result is off: 120 with 45.5 left
    // gives 74.5, shown as "01:14".
    const float full = At(lvltimee, LevelStatics::Levelno);
    lvltimetxt->SetText(FormatLevelTime(static_cast<double>(full) - countdown->timeRemaining));
}

void completetime::Fields(FieldVisitor& v) {
    Field(v, "lvltimetxt", lvltimetxt, kRequired);
    Field(v, "lvltimee", lvltimee, kPerLevel);
}

}  // namespace ds
