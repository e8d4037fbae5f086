#include "menus/mainmanu.h"

namespace ds {

void Mainmanu::Start() {
    instance = this;
}

void Mainmanu::OnDestroy() {
    if (instance == this) instance = nullptr;
}

}  // namespace ds
