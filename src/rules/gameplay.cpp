#include "rules/gameplay.h"

namespace ds {

void Gameplay::Start() {
    instance.Claim(this);
}

}  // namespace ds
