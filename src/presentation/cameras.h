// Camera switching: the camera button cycles the player vehicle's view through the chase rig,
// the bonnet camera and the in-cab steering camera (which shows the driver's arms instead of
// the driver). And a plain rotator for a camera (or anything) that turns on the spot.
#pragma once

#include <string_view>

#include "core/component.h"
#include "core/object.h"
#include "core/ref.h"
#include "presentation/helpers.h"

namespace ds {

/// The objects one view switches, already picked for the selected vehicle; any may be null
/// (missing data), which leaves that object alone.
struct CameraRig {
    Ref<GameObject> BonutCam;  ///< bonnet camera
    Ref<GameObject> SteerCam;  ///< steering camera
    Ref<GameObject> rcccam;    ///< the vehicle package's chase-camera rig
    Ref<GameObject> Arms;      ///< the driver's arms
    Ref<GameObject> Driver;    ///< the driver figure
};

/// The views: 0 chase, 1 bonnet, 2 steering.
inline constexpr int kCameraViews = 3;

/// Shows view `angle` on `rig`, switching BonutCam, SteerCam, rcccam, Arms, Driver in that
/// order; any other angle changes nothing.
void ShowCameraView(int angle, const CameraRig& rig);

/// The rig of vehicle `V` from a level manager's designer-set lists `BonutCam`, `SteerCam`,
/// `Arms`, `Driver` (by vehicle) and its `rcccam`; short lists give null entries, logged.
template <class Manager>
CameraRig RigOf(const Manager& m, int V) {
    return {At(m.BonutCam, V), At(m.SteerCam, V), m.rcccam, At(m.Arms, V), At(m.Driver, V)};
}

/// What both camera buttons do; the level manager they read is the subclass's.
class CameraSwitch : public Component {
  public:
    DS_NAME(ChangeCameraBtn);
    DS_NAME(ChangeCamera);

    /// The current view, 0 to 2; the scene's initial objects must already show it. Any other
    /// designer-set value leaves the button without effect.
    int Angle = 0;

    void Fields(FieldVisitor& v) override { Field(v, "Angle", Angle); }
    void Operations(OperationTable& t) override {
        t.Add(kChangeCameraBtn, &CameraSwitch::ChangeCameraBtn);
        t.Add(kChangeCamera, &CameraSwitch::ChangeCamera);
    }

    /// Advances Angle 0 -> 1 -> 2 -> 0 (other values stay) and applies it.
    void ChangeCameraBtn();
    /// Applies the current Angle to the selected vehicle's rig.
    void ChangeCamera();

  protected:
    /// The selected vehicle's rig from the scene's level manager; false when there is none.
    virtual bool Rig(CameraRig& out) const = 0;
};

/// The driving-test scene's camera button: the rig comes from Gamemanager::instance.
class ChangeCamScript final : public CameraSwitch {
  public:
    DS_COMPONENT(ChangeCamScript)

  protected:
    bool Rig(CameraRig& out) const override;
};

/// The parking scene's camera button: the rig comes from UIScript::UIs.
class ChangeCamScript1 final : public CameraSwitch {
  public:
    DS_COMPONENT(ChangeCamScript1)

  protected:
    bool Rig(CameraRig& out) const override;
};

/// Turns its object about its own up axis.
class camerarotator : public Component {
  public:
    DS_COMPONENT(camerarotator)
    float speed = 0;  ///< degrees per second of game time
    void Fields(FieldVisitor& v) override { Field(v, "speed", speed); }
    void Update() override;
};

}  // namespace ds
