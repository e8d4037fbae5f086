#include "rules/gameplay.h"

namespace ds {

void Gameplay::Start() {
    instance = this;
}

void Gameplay::OnDestroy() {
    if (instance == this) instance = nullptr;
}

}  // namespace ds
