// UI fixtures: an object laid out over the whole of its parent, as a canvas or a panel is.
#pragma once

#include "core/object.h"
#include "platform/widgets/rect.h"

namespace ds::test {

inline RectTransform& FillParent(GameObject& o) {
    auto& r = o.AddComponent<RectTransform>();
    r.anchorMin = {0, 0};
    r.anchorMax = {1, 1};
    r.size = {0, 0};
    return r;
}

}  // namespace ds::test
