// Checked reads and null-tolerant switches for the rule zones: the level managers' helpers
// (a list entry by level or vehicle number, a child by index path, show/hide, play/stop),
// plus the few switches the rules make on a zone or a vehicle. Anything missing is skipped;
// a bad index or a missing child logs one line naming the owner and the place.
#pragma once

#include <string_view>

#include "level/checked.h"

namespace ds {
class Animator;
class BoxCollider;
}  // namespace ds

namespace ds::rules {

using level::ChildAt;
using level::Enable;
using level::Entry;
using level::Has;
using level::Hide;
using level::Play;
using level::SetActive;
using level::Show;
using level::Stop;

/// The live engine's "TotalScore" moved by `delta`, held inside int's range.
void AddToTotalScore(Engine& engine, int delta);
/// Sets the linear drag of the object's rigid body.
void SetDrag(GameObject* o, float drag);
/// The box collider on the object, or nullptr.
BoxCollider* ColliderOf(GameObject* o);
/// Enables or disables the object's box collider (a disabled one reports nothing more).
void SetColliderEnabled(GameObject* o, bool on);
/// Enables or disables the object's animator.
void SetAnimatorEnabled(GameObject* o, bool on);

}  // namespace ds::rules
