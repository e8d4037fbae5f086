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
#include "core/ref.h"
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

    // ---- timed routines, by the names they run under ---------------------------------------
    DS_NAME(Levelsseencall);
    DS_NAME(Waitforad);
    DS_NAME(EngineCall);
    DS_NAME(SeatCall);
    DS_NAME(Horncall);
    DS_NAME(pausebtnaddcall);
    DS_NAME(nextloading);
    DS_NAME(homeloading);
    DS_NAME(instarionaddcall);

    // ---- designer-set: per vehicle (GarageStatics::CarIndex)
    // --------------------------------------
    std::vector<Ref<GameObject>> Player;
    std::vector<Ref<GameObject>> BonutCam, SteerCam, Arms, Driver;
    std::vector<Ref<GameObject>> IndicatorLightsRight, IndicatorLightsLeft;
    // ---- designer-set: per level (LevelStatics::Levelno)
    // ------------------------------------------
    std::vector<Ref<GameObject>> levels;
    std::vector<Ref<GameObject>> startpositions;
    std::vector<Ref<GameObject>> CutScene;
    std::vector<Ref<GameObject>> RulePnlCutScene;
    std::vector<Ref<PlayableDirector>> Timeline;
    std::vector<float> DurationCutScene;
    std::vector<Ref<GameObject>> Target;
    std::vector<float> target;
    // ---- designer-set: single objects ------------------------------------------------------
    Ref<GameObject> playerbtn;
    Ref<GameObject> EngineBtn;
    Ref<GameObject> SeatbeltBtn;
    Ref<GameObject> Pnlseat;
    Ref<GameObject> skipbtn;
    Ref<GameObject> skipbtn_2gb;
    Ref<GameObject> SplitOpn;
    Ref<GameObject> Splitclose;
    Ref<GameObject> LeftInPnl;
    Ref<GameObject> rcccam;
    Ref<GameObject> Break;
    Ref<GameObject> Breakposition;
    Ref<GameObject> Breakposition1;
    Ref<GameObject> pausepanel;
    Ref<GameObject> failpanel;
    Ref<GameObject> completepanel;
    Ref<GameObject> Loadingpnl;
    Ref<GameObject> Loadingpnlhome;
    Ref<GameObject> allsounds;
    Ref<GameObject> soundclip;
    Ref<GameObject> btnsound;
    Ref<GameObject> speedpanel;
    Ref<GameObject> NoNet;
    Ref<GameObject> FinePnl;
    Ref<GameObject> RewardPnl;
    Ref<GameObject> CoinsAnim;
    Ref<GameObject> SignalSpriteYellow;
    Ref<GameObject> SignalSpriteGreen;
    Ref<GameObject> SignalSpriteRed;
    Ref<GameObject> LeftBnt;
    Ref<GameObject> RightBtn;
    Ref<GameObject> ParkingSprite;
    Ref<GameObject> enviormnt;
    Ref<GameObject> trafficspanr;
    Ref<GameObject> instrationdoblline;
    // ---- designer-set: texts, images, messages ---------------------------------------------
    Ref<Text> levelno;
    Ref<Text> GPtext;
    Ref<Text> RewardText;
    Ref<Text> FineText;
    Ref<Image> ProfileImage;
    std::vector<SpriteRef> Picture;
    std::vector<std::string> Reward;
    std::vector<std::string> Fine;
    // ---- designer-set: sounds --------------------------------------------------------------
    Ref<AudioSource> Hornsound;
    Ref<AudioSource> Enginstartsound;
    Ref<AudioSource> Gearchangesound;
    Ref<AudioSource> ReverseSound;
    Ref<AudioSource> StopSound;
    Ref<AudioSource> RoadCrossSound;
    Ref<AudioSource> SignalVoice;
    Ref<AudioSource> SpeedVoice;
    Ref<AudioSource> RightVoice;
    Ref<AudioSource> LeftVoice;
    Ref<AudioSource> U_turnVoice;
    Ref<AudioSource> YieldVoice;
    Ref<AudioSource> DontU_turnVoice;
    Ref<AudioSource> trfficchallnsound;
    Ref<AudioSource> EndSound;
    Ref<AudioSource> ChkPointsound;
    Ref<AudioSource> DoubleLineVoice;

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
    Ref<GameObject> LevelEntry(const std::vector<Ref<GameObject>>& list) const;
    Ref<GameObject> VehicleEntry(const std::vector<Ref<GameObject>>& list) const;
    /// Child of CutScene[L] at an index path.
    GameObject* CutChild(std::initializer_list<int> path) const;

    int c = 0;  // the control scheme the next ControlChange applies
    bool playable_ = false;
    bool leaving_ = false;
    bool ended_ = false;
};

}  // namespace ds
