// Colours as the editor stores them: four floats where 1 is full intensity. Values above 1
// are kept (scene code sometimes writes 255 for "full"), so nothing here clamps.
#pragma once

#include "core/reflect.h"

namespace ds {

struct Color {
    float r = 1, g = 1, b = 1, a = 1;

    constexpr bool operator==(const Color&) const = default;
    static constexpr Color White() { return {1, 1, 1, 1}; }

    void Fields(FieldVisitor& v) {
        Field(v, "r", r);
        Field(v, "g", g);
        Field(v, "b", b);
        Field(v, "a", a);
    }
};

}  // namespace ds
