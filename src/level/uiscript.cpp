#include "level/uiscript.h"

#include "platform/physics/vehicle.h"

namespace ds {

void UIScript::Start() {
    UIs = this;
    enginsound = false;
    VehicleController::SetEngineSoundGates(engine(), enginsound);
}

void UIScript::OnDestroy() {
    if (UIs == this) UIs = nullptr;
}

}  // namespace ds
