#include "level/uiscript.h"

namespace ds {

void UIScript::Start() {
    UIs = this;
    enginsound = false;
}

void UIScript::OnDestroy() {
    if (UIs == this) UIs = nullptr;
}

}  // namespace ds
