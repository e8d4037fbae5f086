#include "menus/level.h"

namespace ds {

void Level::Start() {
    instance = this;
}

void Level::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void Level1::Start() {
    instance = this;
}

void Level1::OnDestroy() {
    if (instance == this) instance = nullptr;
}

}  // namespace ds
