// The parking-mode level manager: places the chosen vehicle at the chosen parking level's
// start, plays the level's introduction, and on engine start shows the controls and the
// level's guide line. There is no seatbelt, skip, countdown or failure here; a parking level
// ends at its parking spot. It reaches the guide lines through PlayerParking::Parking, as
// the ParkingGuideLines interface in core/statics.h.
//
// Routines (names as started): LevelsseencallM2, EngineCall, Horncall, pausebtnaddcall,
// nextloading, homeloading.
#pragma once

#include <string_view>
#include <vector>

#include "core/component.h"
#include "core/object.h"
#include "core/ref.h"
#include "core/singleton.h"
#include "core/statics.h"

namespace ds {

class AudioSource;
class Camera;
class Image;

class UIScript : public Component, public UIScriptStatics {
  public:
    DS_COMPONENT(UIScript)

    /// The live manager of the loaded parking scene, or nullptr.
    static inline SceneSingleton<UIScript> UIs;

    static constexpr int kLastLevel = 9;
    /// The child of each player vehicle shown at engine start.
    static constexpr int kEngineOnChild = 8;

    // ---- timed routines, by the names they run under ---------------------------------------
    DS_NAME(LevelsseencallM2);
    DS_NAME(EngineCall);
    DS_NAME(Horncall);
    DS_NAME(pausebtnaddcall);
    DS_NAME(nextloading);
    DS_NAME(homeloading);

    // ---- designer-set: per vehicle (GarageStatics::CarIndex)
    // --------------------------------------
    std::vector<Ref<GameObject>> Player;
    std::vector<Ref<GameObject>> BonutCam, SteerCam, Arms, Driver;
    // ---- designer-set: per level (Level1Statics::Levelno)
    // -----------------------------------------
    std::vector<Ref<GameObject>> levels;
    std::vector<Ref<GameObject>> startpositions;
    std::vector<Ref<GameObject>> CutScene;
    std::vector<float> DurationCutScene;
    std::vector<Ref<GameObject>> Target;
    std::vector<float> targetAngle;
    // ---- designer-set: single objects, images, sounds --------------------------------------
    std::vector<SpriteRef> Picture;
    Ref<Image> ProfileImage;
    Ref<GameObject> playerbtn;
    Ref<GameObject> EngineBtn;
    Ref<GameObject> rcccam;
    Ref<GameObject> pausepanel;
    Ref<GameObject> completepanel;
    Ref<GameObject> ParkingSprite;
    Ref<GameObject> allsounds;
    Ref<GameObject> Loadingpnl;
    Ref<GameObject> Loadingpnlhome;
    Ref<GameObject> soundclip;
    Ref<GameObject> btnsound;
    Ref<AudioSource> Hornsound;
    Ref<AudioSource> Enginstartsound;
    Ref<AudioSource> EndSound;
    Ref<AudioSource> Gearchangesound;
    Ref<AudioSource> ReverseSound;

    // ---- operations -------------------------------------------------------------------------
    void EngineStart();
    void Horn();
    void Pause();
    void Resume();
    void Restart();
    void Retry();
    void Next();
    void Home();
    void ControlChange();

    /// The level has ended at its parking spot: Resume no longer brings back the controls.
    /// The parking-completion sequence calls it; a second call does nothing.
    void EndLevel() { ended_ = true; }
    bool levelEnded() const { return ended_; }
    /// Whether the scene's lists hold the chosen level and vehicle; false: nothing is played.
    bool playable() const { return playable_; }
    /// The driving camera: the Camera on rcccam's child 0's child 0, or nullptr.
    Camera* DrivingCamera() const;

    void Start() override;
    void Fields(FieldVisitor& v) override;
    void Operations(OperationTable& t) override;
    void Validate(ValidationContext& ctx) const override;

  private:
    Routine LevelsseencallM2();
    Routine EngineCall();
    Routine Horncall();
    Routine pausebtnaddcall();
    Routine nextloading();
    Routine homeloading();
    bool BeginLeaving();
    bool ListsHoldLevelAndVehicle() const;
    Ref<GameObject> LevelEntry(const std::vector<Ref<GameObject>>& list) const;
    Ref<GameObject> VehicleEntry(const std::vector<Ref<GameObject>>& list) const;

    int c = 0;  // the control scheme the next ControlChange applies
    bool playable_ = false;
    bool leaving_ = false;
    bool ended_ = false;
};

}  // namespace ds
