// Helpers of the level managers, also used by the rule zones: the control-scheme cycle, a child
// by index path of a designer-set object, range and enable helpers for the checked reads of
// their lists, and the vehicle's drag.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <vector>

#include "core/component.h"
#include "core/object.h"
#include "core/ref.h"

namespace ds {
class Engine;
}

namespace ds::level {

/// Whether `i` indexes `list`.
template <class T>
bool Has(const std::vector<T>& list, int i) {
    return i >= 0 && static_cast<std::size_t>(i) < list.size();
}

/// The child of `o` at the index path, or nullptr: unset, destroyed, or a step missing (then
/// logged once by the object).
inline GameObject* ChildAt(const Ref<GameObject>& o, std::initializer_list<int> path) {
    GameObject* p = o.get();
    return p ? p->ChildAt(path) : nullptr;
}

/// Enables or disables a component; a missing one is skipped.
inline void Enable(Component* c, bool on) {
    if (c) c->SetEnabled(on);
}

/// Sets the linear drag of the object's rigid body; an unset object or one without a body is
/// skipped.
void SetDrag(const Ref<GameObject>& o, float drag);

/// One step of the control-scheme cycle both level managers share: logs "c0", "c1" or "c2",
/// saves the brake layout under "control" (1, 0, 1), applies touch buttons, tilt or steering
/// wheel, and moves `c` on.
void ControlChangeStep(Engine& engine, int& c);

}  // namespace ds::level
