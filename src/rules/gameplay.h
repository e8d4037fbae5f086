// The rule-zone dispatcher of the driving-test vehicle. It hears the vehicle's trigger zones,
// looks each one up in a fixed table (by tag, or for a few by the zone object's name) and
// carries out that rule on the level manager's panels, texts and sounds (Gamemanager::
// instance): prompts, signal lamps, rewards and fines, the pending stop-line, crossing and
// yield checks, and the completion and failure sequences. Every frame it shows the banked
// points and, once after a finish, judges the finishing speed.
//
// Rows are tested in table order and independently: a zone that matches several rows (a tag
// and a name) fires them all. `Colliders` is the zone of the latest enter or leave event; it
// is overwritten before any row is tested, and a routine step that uses it reads it when it
// runs. The pending checks (stop line, crossing, yield), the rewards they give, the U-turn
// prompts and the parking spot's sequence act on the zone that started them instead: each
// decides on its own zone only.
// A closing fine notice stops nothing: other zones' checks, rewards and prompts run on.
//
// A level has one outcome: whichever of completion and failure starts first decides it (the
// level manager's EndLevel marks it), and the other is refused with a log line. A second
// failure trigger during a failure starts nothing, and neither does a second completion zone
// during a completion (a bay just past a finish line ends the level once).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/component.h"
#include "core/ref.h"
#include "core/singleton.h"
#include "core/statics.h"

namespace ds {

class AudioSource;
class Gamemanager;

class Gameplay : public Component, public GameplayStatics {
  public:
    DS_COMPONENT(Gameplay)

    /// The live dispatcher of the loaded driving-test scene, or nullptr.
    static inline SceneSingleton<Gameplay> instance;

    // stop, stay, YieldIndic and SpeedCal: GameplayStatics (core/statics.h).

    static constexpr int kRewardPoints = 50;
    static constexpr int kFinePoints = 20;
    static constexpr float kSpeedLimitKmh = 80;
    static constexpr float kSpeedPromptLowKmh = 60, kSpeedPromptHighKmh = 70;
    /// Rule timings, game seconds after entering the zone: the stop-line and yield checks
    /// reward a vehicle still inside; the crossing checks it is still inside after the first
    /// span and rewards it after the second.
    static constexpr double kStopCheckSeconds = 4;
    static constexpr double kYieldCheckSeconds = 4;
    static constexpr double kCrossingFirstCheckSeconds = 4, kCrossingSecondCheckSeconds = 4;

    // Routine names.
    DS_NAME(CompCall);
    DS_NAME(Finishcall);
    DS_NAME(Failsencall);
    DS_NAME(RewardCall);
    DS_NAME(Finecall);
    DS_NAME(Stoplzcall);
    DS_NAME(Roadwalkcall);
    DS_NAME(Yieldcall);
    DS_NAME(StopBarCall);
    DS_NAME(RoadCrossBarCall);
    DS_NAME(IndLeftBarCall);
    DS_NAME(IndRightBarCall);
    DS_NAME(SignalBarCall);
    DS_NAME(UturnBarCall);
    DS_NAME(DontUturnBarCall);

    /// The zone of the latest enter or leave event.
    Ref<GameObject> Colliders;

    /// Scene-bound: starts the failure sequence.
    void failcal();
    /// Scene-bound; does nothing.
    void EventCall(std::string eventToCall);

    /// Starts the failure sequence as this component's own routine, unless the level's
    /// outcome is already decided (then it logs, naming `cause`). True when it started. The
    /// failure panel tells the player `why`.
    bool StartFailure(std::string_view cause, std::string_view why = kStoppedByExaminer);
    static constexpr std::string_view kStoppedByExaminer = "The examiner stopped the test";
    /// Claims the level's outcome for a failure that another component runs (the double
    /// line's own sequence). False, with a log line, when the outcome is already decided.
    bool BeginFailure(std::string_view cause);
    /// Whether a completion or failure sequence has decided the level.
    bool completing() const { return outcome_ == Outcome::Completing; }
    bool failing() const { return outcome_ == Outcome::Failing; }

    void Start() override;
    void Update() override;
    void OnTriggerEnter(const TriggerInfo& info) override;
    void OnTriggerExit(const TriggerInfo& info) override;
    void Operations(OperationTable& t) override;
    void Validate(ValidationContext& ctx) const override;

    /// The keys of the enter and leave tables, in order, for tools and tests.
    struct RowKey {
        std::string_view key;
        bool byName;
    };
    static std::vector<RowKey> EnterKeys();
    static std::vector<RowKey> LeaveKeys();

  private:
    enum class Outcome { None, Completing, Failing };
    struct Row;
    static const Row kEnter[];
    static const Row kLeave[];

    // ---- enter rows -------------------------------------------------------------------
    void EnterComplete();
    void EnterArrowcollid();
    void EnterStoplz();
    void EnterRoadwalk();
    void EnterIndicatorSign();
    void EnterIndicatorRight();
    void EnterUseRightInd();
    void EnterUseLeftInd();
    void EnterPlzStopPanel();
    void EnterStopPeople();
    void EnterSignalsInstration();
    void EnterFineSignal();
    void EnterRewardSignal();
    void EnterYellowSignal();
    void EnterUturn();
    void EnterUturnReward();
    void EnterUturnFine();
    void EnterYieldInd();
    void EnterNotUTurn();
    void EnterFinish();
    void EnterGateOpen();
    // ---- leave rows -------------------------------------------------------------------
    void LeaveGateOpen();
    void LeaveStoplz();
    void LeaveRoadwalk();
    void LeaveFineSignal();
    void LeaveRewardSignal();
    void LeaveYellowSignal();
    void LeaveIndicatorSign();
    void LeaveIndicatorRight();
    void LeaveYieldInd();
    /// The gate zone: the open gate shown and swinging, or the closed one.
    void SwingGate(bool open);

    // ---- routines -----------------------------------------------------------------------
    Routine StopBarCall();
    Routine RoadCrossBarCall();
    Routine IndLeftBarCall();
    Routine IndRightBarCall();
    Routine SignalBarCall();
    Routine UturnBarCall();
    Routine DontUturnBarCall();
    using VoiceField = Ref<AudioSource> Gamemanager::*;
    /// The prompt routines above, one per shape: settle the zone, stop the voice 2.5 s later.
    Routine VoicePromptCall(VoiceField voice);
    Routine IndicatorPromptCall(Ref<GameObject> Gamemanager::*button, VoiceField voice);
    Routine UturnPromptCall(VoiceField voice);
    Routine Stoplzcall();
    Routine Yieldcall();
    Routine Roadwalkcall();
    /// Settles `zone` at once; 2 s later closes the reward panel and pays.
    Routine RewardCall(Ref<GameObject> zone);
    Routine Finecall();
    Routine CompCall();
    Routine Finishcall();
    Routine Failsencall();

    // ---- composite steps ----------------------------------------------------------------
    void RewardNotice(int k);
    void StartReward(const Ref<GameObject>& zone);
    void FineNotice(int k);
    void TotalScorePenalty();
    void SetRewardText(int k);
    void SetFineText(int k);
    void Signals(bool green, bool red, bool yellow);
    /// Settles the zone in Colliders: its box collider reports nothing more.
    void DisableZone();
    static void ZoneMarkerOff(const Ref<GameObject>& zone);
    /// Whether `zone` still waits for its verdict (its collider has not been disabled).
    static bool Undecided(const Ref<GameObject>& zone);
    void EaseIntoPlace();
    /// The level's completion: "levelad_" + n, then the completion panel.
    void SaveAndShowCompletion();
    bool BeginCompletion(std::string_view cause);
    bool IndicatorOn(bool left) const;
    void IndicatorLeave(bool left);
    void IndicatorEnter(bool left);

    /// The live level manager, or nullptr (logged once per component).
    Gamemanager* GM() const;
    GameObject* Vehicle() const;
    GameObject* LevelRoot() const;
    float SpeedKmh() const;

    Outcome outcome_ = Outcome::None;
    std::string_view failWhy_ = kStoppedByExaminer;  // what the failure panel will say
    mutable bool warnedNoManager_ = false;
    mutable bool warnedNoVehicle_ = false;
};

}  // namespace ds
