#include "garage/garage.h"

namespace ds {

void Garage::Start() {
    instance = this;
}

void Garage::OnDestroy() {
    if (instance == this) instance = nullptr;
}

}  // namespace ds
