#include "level/gamemanager.h"

namespace ds {

void Gamemanager::Start() {
    instance = this;
    enginsound = false;
}

void Gamemanager::OnDestroy() {
    if (instance == this) instance = nullptr;
}

}  // namespace ds
