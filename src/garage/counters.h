// The completion screens' score counters: a number label that runs to its value over a fixed
// time. NumberCountingAnimation fetches its own result one second after it is shown (and the
// totalScore kind credits the level to "TotalScore"); Reward counts by what AddValue gives it.
//
// A count (routine "CountTo") moves the value on show at one fixed rate, |target - start| /
// countDuration units per game second, one step a frame, the first step at once; the label
// shows the value truncated toward zero. Starting a count stops the running one, and the new
// rate is measured from wherever the old one had got to.
#pragma once

#include <string_view>

#include "core/component.h"
#include "core/ref.h"
#include "core/singleton.h"

namespace ds {

class ComponentRegistry;
class Text;

/// Adds the counters to a component registry, so scene files can place them.
void RegisterCounterComponents(ComponentRegistry& r);

/// What a counter label counts: its value at the moment the reward step asks for it, plus
/// the shared steps (the label, the sound, the count routine).
class ScoreCounter : public Component {
  public:
    DS_NAME(CountTo);

    // ---- designer-set -----------------------------------------------------------------
    float countDuration = 1;  ///< game seconds a count takes, however far it goes
    float valueNumber = 0;
    AudioClipRef sound;  ///< played once on the object's AudioSource for each AddValue

    /// Raises the value to head for by `value`, plays `sound` and counts there.
    void AddValue(float value);

    float currentValue() const { return currentValue_; }
    float targetValue() const { return targetValue_; }
    bool counting() const;

    void Awake() override;
    void Start() override;
    /// A counter's object carries its label and the source its sound plays on.
    void Validate(ValidationContext& ctx) const override;

  protected:
    /// Counts from the value on show to `target`, stopping the running count.
    void CountToward(float target);
    void CounterFields(FieldVisitor& v);
    float targetValue_ = 0;

  private:
    Routine CountTo(float target);
    Ref<Text> numberText_;  // the label on the same object
    float currentValue_ = 0;
    RoutineHandle C2T_;  // the running count, if any
};

class NumberCountingAnimation : public ScoreCounter {
  public:
    DS_COMPONENT(NumberCountingAnimation)
    DS_NAME(LevelRewardScore);

    enum class ScoreType : int { BreakRule = 0, followRule = 1, levelReward = 2, totalScore = 3 };
    /// The level bonus, shown by levelReward labels and credited by totalScore ones.
    static constexpr int kLevelReward = 100;

    // ---- designer-set -----------------------------------------------------------------
    ScoreType scoreType = ScoreType::BreakRule;
    float targetNumber = 0;  ///< kept for the scene data; nothing reads it

    /// Sets the value to head for and counts there.
    void SetTarget(float target);
    /// The reward step, 1 s after the counter starts: AddValue(valueNumber), then a count
    /// to this label's result; the totalScore kind saves the credited total first.
    void LevelRewardScore();

    void Start() override;
    void Fields(FieldVisitor& v) override;
    void Operations(OperationTable& t) override;
};

class Reward : public ScoreCounter {
  public:
    DS_COMPONENT(Reward)

    enum class ScoreTypes : int { followRule = 0 };

    /// The Reward counter that woke up last, while its scene is loaded.
    static inline SceneSingleton<Reward> count;

    // ---- designer-set -----------------------------------------------------------------
    ScoreTypes scoreType = ScoreTypes::followRule;  ///< kept for the scene data; not acted on

    void Awake() override;
    void Fields(FieldVisitor& v) override;
    void Operations(OperationTable& t) override;
};

}  // namespace ds
