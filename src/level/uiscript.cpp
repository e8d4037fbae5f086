#include "level/uiscript.h"

namespace ds {

void UIScript::Start() {
    UIs.Claim(this);
    enginsound = false;
}

}  // namespace ds
