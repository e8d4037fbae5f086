#include "garage/garage.h"

#include "core/log.h"

namespace ds {

void Garage::Start() {
    instance = this;
}

void Garage::OnDestroy() {
    if (instance == this) instance = nullptr;
}

// The unlock itself comes with the garage; until then the grant is only seen.
void Garage::BUY_ADD() {
    Log::Info("Garage.BUY_ADD: vehicle {}", CarIndex);
}

}  // namespace ds
