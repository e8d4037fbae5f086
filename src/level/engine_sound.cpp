/*
 * Registers one engine-started flag per gameplay scene name, handing over a pointer to the flag,
 * not its current value.
 */
#include "level/engine_sound.h"

#include "level/gamemanager.h"
#include "level/uiscript.h"
#include "platform/physics/vehicle.h"

namespace ds {

void InstallEngineSoundGates() {
    VehicleController::SetEngineStartedFlag("GamePlay", &Gamemanager::enginsound);
    VehicleController::SetEngineStartedFlag("ParkingGamePlay", &UIScript::enginsound);
}

}  // namespace ds
