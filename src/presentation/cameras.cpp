/*
 * Applies a camera view to the selected vehicle's objects. The button advances Angle, a subclass's
 * Rig() picks the objects through RigFrom, and ShowCameraView switches them; camerarotator works
 * apart from this.
 */
#include "presentation/cameras.h"

#include "core/engine.h"
#include "core/object.h"
#include "core/statics.h"
#include "level/gamemanager.h"
#include "level/uiscript.h"

namespace ds {

void ShowCameraView(int angle, const CameraRig& rig) {
    if (angle < 0 || angle >= kCameraViews) return;
    SetActive(rig.BonutCam, angle == 1);
    SetActive(rig.SteerCam, angle == 2);
    SetActive(rig.rcccam, angle == 0);
    SetActive(rig.Arms, angle == 2);
    SetActive(rig.Driver, angle != 2);
}

void CameraSwitch::ChangeCameraBtn() {
    if (Angle == 0 || Angle == 1)
        ++Angle;
    else if (Angle == 2)
        Angle = 0;
    // Angle stays advanced even when Rig() then finds no manager and nothing is switched.
    ChangeCamera();
}

void CameraSwitch::ChangeCamera() {
    if (Angle < 0 || Angle >= kCameraViews) return;
    CameraRig rig;
    if (Rig(rig)) ShowCameraView(Angle, rig);
}

namespace {
/// The rig of the selected vehicle from `manager`; false, logged, outside its scene.
template <class Manager>
bool RigFrom(const Manager* manager, const Component& button, CameraRig& out) {
    if (!manager) {
        Log::Warn("{} on '{}': no {} in this scene", button.TypeName(), button.gameObject().Path(),
                  Manager::kTypeName);
        return false;
    }
    // CarIndex is read at each call, so a newly selected vehicle is used from the next switch on.
    out = RigOf(*manager, GarageStatics::CarIndex);
    return true;
}
}  // namespace

bool ChangeCamScript::Rig(CameraRig& out) const {
    return RigFrom(Gamemanager::instance.get(), *this, out);
}

bool ChangeCamScript1::Rig(CameraRig& out) const {
    return RigFrom(UIScript::UIs.get(), *this, out);
}

void camerarotator::Update() {
    // Scaled by the frame's time: speed 90 turns 45 degrees in half a second at any frame rate.
    TurnAboutOwnAxis(transform(), Vec3::Up(), speed * static_cast<float>(engine().deltaTime()));
}

}  // namespace ds
