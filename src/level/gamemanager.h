// The driving-test level manager: places the chosen vehicle at the chosen level's start, plays
// the level's introduction, leads through engine start and seatbelt to the driving controls,
// serves the in-level buttons and holds the panels, texts, sounds and lists the rule zones use.
// Its statics (core/statics.h) are the level counters shared across scenes.
//
// Routines (names as started): Levelsseencall, Waitforad, EngineCall, SeatCall, Horncall,
// pausebtnaddcall, nextloading, homeloading, instarionaddcall.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/component.h"
#include "core/singleton.h"
#include "core/statics.h"

namespace ds {

class AudioSource;
class Camera;
class Image;
class PlayableDirector;
class Text;
class TimerSeconds;

class Gamemanager : public Component, public GamemanagerStatics {
  public:
    DS_COMPONENT(Gamemanager)

    /// The live manager of the loaded driving-test scene, or nullptr.
    static inline SceneSingleton<Gamemanager> instance;

    /// The last level index; Next leads home after it.
    static constexpr int kLastLevel = 9;
    /// Points banked for each fastened seatbelt.
    static constexpr int kSeatbeltPoints = 50;

    // ---- designer-set: per vehicle (GarageStatics::CarIndex)
    // --------------------------------------
    std::vector<GameObject*> Player;
    std::vector<GameObject*> BonutCam, SteerCam, Arms, Driver;
    std::vector<GameObject*> IndicatorLightsRight, IndicatorLightsLeft;
    // ---- designer-set: per level (LevelStatics::Levelno)
    // ------------------------------------------
    std::vector<GameObject*> levels;
    std::vector<GameObject*> startpositions;
    std::vector<GameObject*> CutScene;
    std::vector<GameObject*> RulePnlCutScene;
    std::vector<PlayableDirector*> Timeline;
    std::vector<float> DurationCutScene;
    std::vector<GameObject*> Target;
    std::vector<float> target;
    // ---- designer-set: single objects ------------------------------------------------------
    GameObject* playerbtn = nullptr;
    GameObject* EngineBtn = nullptr;
    GameObject* SeatbeltBtn = nullptr;
    GameObject* Pnlseat = nullptr;
    GameObject* skipbtn = nullptr;
    GameObject* skipbtn_2gb = nullptr;
    GameObject* SplitOpn = nullptr;
    GameObject* Splitclose = nullptr;
    GameObject* LeftInPnl = nullptr;
    GameObject* rcccam = nullptr;
    GameObject* Break = nullptr;
    GameObject* Breakposition = nullptr;
    GameObject* Breakposition1 = nullptr;
    GameObject* pausepanel = nullptr;
    GameObject* failpanel = nullptr;
    GameObject* completepanel = nullptr;
    GameObject* Loadingpnl = nullptr;
    GameObject* Loadingpnlhome = nullptr;
    GameObject* allsounds = nullptr;
    GameObject* soundclip = nullptr;
    GameObject* btnsound = nullptr;
    GameObject* speedpanel = nullptr;
    GameObject* NoNet = nullptr;
    GameObject* FinePnl = nullptr;
    GameObject* RewardPnl = nullptr;
    GameObject* CoinsAnim = nullptr;
    GameObject* SignalSpriteYellow = nullptr;
    GameObject* SignalSpriteGreen = nullptr;
    GameObject* SignalSpriteRed = nullptr;
    GameObject* LeftBnt = nullptr;
    GameObject* RightBtn = nullptr;
    GameObject* ParkingSprite = nullptr;
    GameObject* enviormnt = nullptr;
    GameObject* trafficspanr = nullptr;
    GameObject* instrationdoblline = nullptr;
    // ---- designer-set: texts, images, messages ---------------------------------------------
    Text* levelno = nullptr;
    Text* GPtext = nullptr;
    Text* RewardText = nullptr;
    Text* FineText = nullptr;
    Image* ProfileImage = nullptr;
    std::vector<SpriteRef> Picture;
    std::vector<std::string> Reward;
    std::vector<std::string> Fine;
    // ---- designer-set: sounds --------------------------------------------------------------
    AudioSource* Hornsound = nullptr;
    AudioSource* Enginstartsound = nullptr;
    AudioSource* Gearchangesound = nullptr;
    AudioSource* ReverseSound = nullptr;
    AudioSource* StopSound = nullptr;
    AudioSource* RoadCrossSound = nullptr;
    AudioSource* SignalVoice = nullptr;
    AudioSource* SpeedVoice = nullptr;
    AudioSource* RightVoice = nullptr;
    AudioSource* LeftVoice = nullptr;
    AudioSource* U_turnVoice = nullptr;
    AudioSource* YieldVoice = nullptr;
    AudioSource* DontU_turnVoice = nullptr;
    AudioSource* trfficchallnsound = nullptr;
    AudioSource* EndSound = nullptr;
    AudioSource* ChkPointsound = nullptr;
    AudioSource* DoubleLineVoice = nullptr;

    // ---- operations (buttons and scene bindings) -------------------------------------------
    void EngineStart();
    void Seatbelt();
    void Horn();
    void Pause();
    void Resume();
    void Restart();
    void Retry();
    void Next();
    void Home();
    void ControlChange();
    void Skip();
    /// Chooses the skip button by the device's memory: at most 2048 MB uses skipbtn_2gb.
    void CheckRam();
    void CheckNET();
    void instarionadd();
    /// The countdown ran out: end-of-level sound and the failure panel.
    void fail();

    /// The level has ended (completed or failed): its countdown stops for good, and Resume
    /// brings back neither the clock nor the controls. The completion and failure sequences
    /// call it; a second call does nothing.
    void EndLevel();
    bool levelEnded() const { return ended_; }
    /// Whether the scene's lists hold the chosen level and vehicle; false: nothing is played.
    bool playable() const { return playable_; }

    /// The countdown on levels[L], or nullptr.
    TimerSeconds* Countdown() const;
    /// The driving camera: the Camera on rcccam's child 0's child 0, or nullptr.
    Camera* DrivingCamera() const;

    void Start() override;
    void Update() override;
    void Fields(FieldVisitor& v) override;
    void Operations(OperationTable& t) override;
    void Validate(ValidationContext& ctx) const override;

  private:
    Routine Levelsseencall();
    Routine Waitforad();
    void skipp();
    /// Levels 4 and 9, and a skipped introduction: the level ready for engine start.
    void DirectSetUp();
    Routine EngineCall();
    Routine SeatCall();
    Routine Horncall();
    Routine pausebtnaddcall();
    Routine nextloading();
    Routine homeloading();
    Routine instarionaddcall();
    /// True the first time the level is left; later presses do nothing.
    bool BeginLeaving();
    bool ListsHoldLevelAndVehicle() const;

    // Entries of the per-level and per-vehicle lists for the chosen level and vehicle.
    GameObject* LevelEntry(const std::vector<GameObject*>& list, std::string_view field) const;
    GameObject* VehicleEntry(const std::vector<GameObject*>& list, std::string_view field) const;
    /// Child of CutScene[L] at an index path.
    GameObject* CutChild(std::initializer_list<int> path) const;

    int c = 0;  // the control scheme the next ControlChange applies
    bool playable_ = false;
    bool leaving_ = false;
    bool ended_ = false;
};

}  // namespace ds
