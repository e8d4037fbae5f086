#include "presentation/cameras.h"

#include "core/engine.h"
#include "core/object.h"

namespace ds {

namespace {
void Show(GameObject* o, bool on) {
    if (o) o->SetActive(on);
}
}  // namespace

void ShowCameraView(int angle, const CameraRig& rig) {
    if (angle < 0 || angle >= kCameraViews) return;
    Show(rig.BonutCam, angle == 1);
    Show(rig.SteerCam, angle == 2);
    Show(rig.rcccam, angle == 0);
    Show(rig.Arms, angle == 2);
    Show(rig.Driver, angle != 2);
}

void CameraSwitch::ChangeCameraBtn() {
    if (Angle == 0 || Angle == 1)
        ++Angle;
    else if (Angle == 2)
        Angle = 0;
    ChangeCamera();
}

void CameraSwitch::ChangeCamera() {
    if (Angle < 0 || Angle >= kCameraViews) return;
    CameraRig rig;
    if (Rig(rig)) ShowCameraView(Angle, rig);
}

void camerarotator::Update() {
    TurnAboutOwnAxis(transform(), Vec3::Up(), speed * static_cast<float>(engine().deltaTime()));
}

}  // namespace ds
