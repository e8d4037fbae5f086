#include "level/gamemanager.h"

namespace ds {

void Gamemanager::Start() {
    instance.Claim(this);
    enginsound = false;
}

}  // namespace ds
