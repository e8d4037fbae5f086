#include "level/gamemanager.h"

#include "platform/physics/vehicle.h"

namespace ds {

void Gamemanager::Start() {
    instance = this;
    enginsound = false;
    VehicleController::SetEngineSoundGates(engine(), enginsound);
}

void Gamemanager::OnDestroy() {
    if (instance == this) instance = nullptr;
}

}  // namespace ds
