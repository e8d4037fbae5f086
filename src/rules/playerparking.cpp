#include "rules/playerparking.h"

namespace ds {

void PlayerParking::Start() {
    Parking = this;
}

void PlayerParking::OnDestroy() {
    if (Parking == this) Parking = nullptr;
}

}  // namespace ds
