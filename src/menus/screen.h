// Small null-tolerant steps the menu screens take on their designer-set objects. The scene
// validator makes sure the references are set; these keep a bare component (a test double,
// a scene built by hand) from failing on one that is not.
#pragma once

#include "core/object.h"

namespace ds::screen {

inline void SetActive(GameObject* o, bool on) {
    if (o) o->SetActive(on);
}

}  // namespace ds::screen
