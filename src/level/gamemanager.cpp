#include "level/gamemanager.h"

#include "platform/physics/vehicle.h"

namespace ds {

void Gamemanager::Start() {
    instance.Claim(this);
    enginsound = false;
    VehicleController::SetEngineSoundGates(engine(), enginsound);
}

}  // namespace ds
