// The vehicle's engine sound waits for the level's engine start: each gameplay scene's
// level manager owns the flag that opens it.
#pragma once

namespace ds {

/// Tells the vehicle which flag gates its engine sound in "GamePlay" and "ParkingGamePlay".
void InstallEngineSoundGates();

}  // namespace ds
