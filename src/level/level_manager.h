// What the two level managers have in common: the designer-set fields both gameplay scenes
// hold, the common steps of the scene start, pause and resume, the end of a level, the ways out
// of it (Next, Retry, Home, Restart and their loading routines) and the control-scheme cycle.
// Gamemanager (driving test) and UIScript (parking) each add what their mode does its own way:
// the introduction, what a started engine brings up, the horn, and for the driving test the
// seatbelt, the skip, the countdown and the failure.
//
// A level has one outcome, and the manager publishes it once, as a "level" event (outcome
// "completed" or "failed", and the level number) in the frame its panel opens: observers (the
// runner's summary, the page's report, the benchmarks) read that, not the panels' names.
//
// A manager is made for one level number (LevelStatics::Levelno or Level1Statics::Levelno),
// one engine-started flag and one scene, which Restart loads again.
//
// Routines (names as started): EngineCall, pausebtnaddcall, nextloading, homeloading.
#pragma once

#include <initializer_list>
#include <string_view>
#include <vector>

#include "core/component.h"
#include "core/object.h"
#include "core/ref.h"

namespace ds {

class AudioSource;
class Camera;
class Image;
class TimerSeconds;

class LevelManager : public Component {
  public:
    /// The last level index; Next leads home after it.
    static constexpr int kLastLevel = 9;

    /// How the level ended; None while it is played.
    enum class Outcome { None, Completed, Failed };

    // ---- timed routines, by the names they run under ---------------------------------------
    DS_NAME(EngineCall);
    DS_NAME(pausebtnaddcall);
    DS_NAME(nextloading);
    DS_NAME(homeloading);

    // ---- designer-set: per vehicle (GarageStatics::CarIndex) -------------------------------
    std::vector<Ref<GameObject>> Player;
    std::vector<Ref<GameObject>> BonutCam, SteerCam, Arms, Driver;
    // ---- designer-set: per level -----------------------------------------------------------
    std::vector<Ref<GameObject>> levels, startpositions, CutScene, Target;
    std::vector<float> DurationCutScene;
    // ---- designer-set: single objects, images, sounds --------------------------------------
    std::vector<SpriteRef> Picture;
    Ref<Image> ProfileImage;
    Ref<GameObject> playerbtn, EngineBtn, rcccam;
    Ref<GameObject> pausepanel, completepanel, ParkingSprite;
    Ref<GameObject> allsounds, soundclip, btnsound;
    Ref<GameObject> Loadingpnl, Loadingpnlhome;
    Ref<AudioSource> Hornsound, Enginstartsound, EndSound, Gearchangesound, ReverseSound;

    // ---- operations (buttons and scene bindings) -------------------------------------------
    /// Plays the engine-start sound; 0.05 s later the engine runs (its sounds are let through),
    /// 0.1 s after the press the engine button goes and the mode shows what comes next, and
    /// the start sound stops 1.95 s after that.
    void EngineStart();
    /// Controls away, the countdown (if any) stopped, drag 5; the pause panel 0.1 s later.
    void Pause();
    /// Pause panel away; unless the level has ended, countdown, controls and drag 0.01 back.
    void Resume();
    /// Loads the scene again at once, without a loading panel or an interstitial.
    void Restart();
    /// The same level again through Loadingpnl.
    void Retry();
    /// The next level through Loadingpnl, or home after the last one.
    void Next();
    /// The main menu through Loadingpnlhome.
    void Home();
    void ControlChange();

    /// The level has ended (completed or failed): its countdown, if it has one, stops for
    /// good, and Resume brings back neither the clock nor the controls. The completion and
    /// failure sequences call it; a second call does nothing.
    void EndLevel();
    bool levelEnded() const { return ended_; }
    /// The switch to the end-of-level sound: allsounds' child 1 on, child 0 (the in-level
    /// sounds) off.
    void EndOfLevelSound();
    /// Opens the completion panel and publishes the level as completed.
    void ShowCompletion();
    /// The outcome published for this level, None until one is.
    Outcome outcome() const { return outcome_; }
    /// Whether the scene's lists hold the chosen level and vehicle; false: nothing is played.
    bool playable() const { return playable_; }

    /// The level's countdown, or nullptr (a parking level has none).
    virtual TimerSeconds* Countdown() const { return nullptr; }
    /// The driving camera: the Camera on rcccam's child 0's child 0, or nullptr.
    Camera* DrivingCamera() const;

    void Fields(FieldVisitor& v) override;
    void Operations(OperationTable& t) override;
    void Validate(ValidationContext& ctx) const override;

  protected:
    LevelManager(int& levelNo, bool& engineStarted, std::string_view scene);

    /// The level number this manager plays.
    int levelNo() const { return *levelNo_; }
    // Entries of the per-level and per-vehicle lists for the chosen level and vehicle.
    Ref<GameObject> LevelEntry(const std::vector<Ref<GameObject>>& list) const;
    Ref<GameObject> VehicleEntry(const std::vector<Ref<GameObject>>& list) const;
    virtual bool ListsHoldLevelAndVehicle() const;

    // ---- steps of the scene start, in the order both managers take them ---------------------
    /// Time scale 1, target frame rate 0, the level counters at 0, the engine not started.
    void OpenScene();
    /// The top-right banner hidden and the touch-button control scheme applied.
    void HideBannerAndResetControls();
    /// Whether the level can be played (see playable()); logs when it cannot.
    bool CheckPlayable();
    /// The chosen vehicle at the level's start position and rotation.
    void PlaceVehicle();
    /// The saved profile picture on ProfileImage, when the player has set one.
    void ShowProfilePicture();
    /// The button-sound and music holders, shown unless muted.
    void ShowSoundHolders();

    /// Publishes the level's outcome as a "level" event, the first time only: the panel that
    /// shows it may open twice (two completion zones, a double line crossed again).
    void Announce(Outcome o);

    /// Sets the mode's engine-started flag, which gates the vehicle's engine sounds.
    void SetEngineStarted(bool on);
    /// What the running engine brings up, as the engine button goes.
    virtual void EngineRunning() = 0;
    /// The engine-start sound has played (it is stopped right after).
    virtual void EngineStartPlayed() {}

    /// Visits required designer-set references: Required<GameObject>(v, {{"x", x}, ...}).
    template <class T>
    struct RefField {
        const char* name;
        Ref<T>& ref;
    };
    template <class T>
    static void Required(FieldVisitor& v, std::initializer_list<RefField<T>> fields) {
        for (const RefField<T>& f : fields) Field(v, f.name, f.ref, kRequired);
    }

  private:
    Routine EngineCall();
    Routine pausebtnaddcall();
    Routine nextloading();
    Routine homeloading();
    /// True the first time the level is left; later presses do nothing.
    bool BeginLeaving();

    int* levelNo_;
    bool* engineStarted_;
    std::string_view scene_;
    int c = 0;  // the control scheme the next ControlChange applies
    bool playable_ = false;
    bool leaving_ = false;
    bool ended_ = false;
    Outcome outcome_ = Outcome::None;
};

/// The level manager of the gameplay scene that is loaded (`Gamemanager::instance` or
/// `UIScript::UIs`), or null outside a level.
LevelManager* LoadedLevelManager();

}  // namespace ds
