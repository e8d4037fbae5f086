// The level's countdown (TimerSeconds, on the level's content object) and the completion
// screen's elapsed time (completetime). Times show as "{0:00}:{1:00}": whole minutes and
// whole seconds, at least two digits each; minutes are not capped.
#pragma once

#include <string>
#include <vector>

#include "core/component.h"
#include "core/ref.h"

namespace ds {

class Text;

/// `seconds` as "mm:ss" (floor of minutes, floor of the remainder, which keeps t's sign).
std::string FormatLevelTime(double seconds);

class TimerSeconds : public Component {
  public:
    DS_COMPONENT(TimerSeconds)

    // ---- designer-set -------------------------------------------------------------------
    float timeRemaining = 10;  ///< seconds left; set per level, then counted down
    bool timerIsRunning = false;
    Ref<Text> timeText;

    /// Stops the count for good: the level has ended, so no expiry can follow.
    void Halt();

    void Start() override;
    void Update() override;
    void Fields(FieldVisitor& v) override;

  private:
    bool halted_ = false;
};

class completetime : public Component {
  public:
    DS_COMPONENT(completetime)

    // ---- designer-set -------------------------------------------------------------------
    Ref<Text> lvltimetxt;
    std::vector<float> lvltimee;  ///< each level's full time, seconds

    void Update() override;
    void Fields(FieldVisitor& v) override;
};

}  // namespace ds
