#include "rules/playerparking.h"

namespace ds {

void PlayerParking::Start() {
    ParkingRoute::Start();
    Parking = this;
}

void PlayerParking::OnDestroy() {
    ParkingRoute::OnDestroy();
    if (Parking == this) Parking = nullptr;
}

}  // namespace ds
