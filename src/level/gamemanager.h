// The driving-test level manager: places the chosen vehicle at the chosen level's start, plays
// the level's introduction, leads through engine start and seatbelt to the driving controls,
// serves the in-level buttons and holds the panels, texts, sounds and lists the rule zones use.
// What it shares with the parking manager (fields, pause, leaving) is LevelManager's; its
// statics (core/statics.h) are the level counters shared across scenes.
//
// Routines (names as started): Levelsseencall, Waitforad, SeatCall, Horncall,
// instarionaddcall, and LevelManager's EngineCall, pausebtnaddcall, nextloading, homeloading.
#pragma once

#include <string>
#include <vector>

#include "core/ref.h"
#include "core/singleton.h"
#include "core/statics.h"
#include "level/level_manager.h"

namespace ds {

class PlayableDirector;
class Text;

class Gamemanager : public LevelManager, public GamemanagerStatics {
  public:
    DS_COMPONENT(Gamemanager)

    Gamemanager();

    /// The live manager of the loaded driving-test scene, or nullptr.
    static inline SceneSingleton<Gamemanager> instance;

    /// Points banked for each fastened seatbelt.
    static constexpr int kSeatbeltPoints = 50;

    // ---- timed routines, by the names they run under ---------------------------------------
    DS_NAME(Levelsseencall);
    DS_NAME(Waitforad);
    DS_NAME(SeatCall);
    DS_NAME(Horncall);
    DS_NAME(instarionaddcall);

    // ---- designer-set, beside LevelManager's: per vehicle (GarageStatics::CarIndex) --------
    std::vector<Ref<GameObject>> IndicatorLightsRight, IndicatorLightsLeft;
    // ---- per level (LevelStatics::Levelno) --------------------------------------------------
    std::vector<Ref<GameObject>> RulePnlCutScene;
    std::vector<Ref<PlayableDirector>> Timeline;
    std::vector<float> target;
    // ---- single objects ---------------------------------------------------------------------
    Ref<GameObject> SeatbeltBtn, Pnlseat;
    Ref<GameObject> skipbtn, skipbtn_2gb;
    Ref<GameObject> SplitOpn, Splitclose, LeftInPnl;
    Ref<GameObject> Break, Breakposition, Breakposition1;  // the brake pedal and its two places
    Ref<GameObject> failpanel, speedpanel, NoNet, FinePnl, RewardPnl, CoinsAnim;
    Ref<GameObject> SignalSpriteYellow, SignalSpriteGreen, SignalSpriteRed;
    Ref<GameObject> LeftBnt, RightBtn;  // the indicator buttons
    Ref<GameObject> enviormnt, trafficspanr, instrationdoblline;
    // ---- texts, messages --------------------------------------------------------------------
    Ref<Text> levelno, GPtext, RewardText, FineText;
    /// Optional: the failure panel's line that says why the level was failed.
    Ref<Text> FailReason;
    std::vector<std::string> Reward;
    std::vector<std::string> Fine;
    // ---- sounds: the rule zones' voices -----------------------------------------------------
    Ref<AudioSource> StopSound, RoadCrossSound, SignalVoice, SpeedVoice, RightVoice, LeftVoice;
    Ref<AudioSource> U_turnVoice, YieldVoice, DontU_turnVoice, trfficchallnsound, ChkPointsound;
    Ref<AudioSource> DoubleLineVoice;

    // ---- operations (buttons and scene bindings), beside LevelManager's ----------------------
    void Seatbelt();
    void Horn();
    void Skip();
    /// Chooses the skip button by the device's memory: at most 2048 MB uses skipbtn_2gb.
    void CheckRam();
    void CheckNET();
    void instarionadd();
    /// The countdown ran out: end-of-level sound and the failure panel.
    void fail();
    /// Opens the failure panel, saying `why` on FailReason, and publishes the level as failed.
    void ShowFailure(std::string_view why);

    // Why a level was failed, in the player's words.
    static constexpr std::string_view kTimeRanOut = "Time ran out";
    static constexpr std::string_view kPedestrianHit = "You hit a pedestrian";
    static constexpr std::string_view kDoubleLineCrossed = "You crossed the double line";

    /// The countdown on levels[L], or nullptr.
    TimerSeconds* Countdown() const override;

    void Start() override;
    void Update() override;
    void Fields(FieldVisitor& v) override;
    void Operations(OperationTable& t) override;
    void Validate(ValidationContext& ctx) const override;

  private:
    bool ListsHoldLevelAndVehicle() const override;
    Routine Levelsseencall();
    Routine Waitforad();
    void skipp();
    /// Levels 4 and 9, and a skipped introduction: the level ready for engine start.
    void DirectSetUp();
    /// Engine start leads to the seatbelt; the transition overlay goes once the sound has played.
    void EngineRunning() override;
    void EngineStartPlayed() override;
    Routine SeatCall();
    Routine Horncall();
    Routine instarionaddcall();
    /// Child of CutScene[L] at an index path.
    GameObject* CutChild(std::initializer_list<int> path) const;
};

}  // namespace ds
