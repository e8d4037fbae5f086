#include "level/uiscript.h"

#include "platform/physics/vehicle.h"

namespace ds {

void UIScript::Start() {
    UIs.Claim(this);
    enginsound = false;
    VehicleController::SetEngineSoundGates(engine(), enginsound);
}

}  // namespace ds
