// Checked reads and null-tolerant switches for the rule zones. List entries by level or vehicle
// number go through At (core/ref.h), children by index path through ChildAt, show and hide
// through the null-tolerant SetActive/Show/Hide of core/object.h; these add the few switches
// the rules make on a zone, a vehicle or a sound. Anything unset or gone is skipped.
#pragma once

#include "core/ref.h"
#include "level/checked.h"
#include "platform/widgets/audio.h"

namespace ds {
class BoxCollider;
class ValidationContext;
}  // namespace ds

namespace ds::rules {

using level::ChildAt;
using level::Enable;
using level::Has;
using level::SetDrag;

/// Plays or stops a designer-set sound; an unset one is skipped.
inline void Play(const Ref<AudioSource>& s) {
    if (AudioSource* p = s.get()) p->Play();
}
inline void Stop(const Ref<AudioSource>& s) {
    if (AudioSource* p = s.get()) p->Stop();
}
/// The box collider on the object, or nullptr.
BoxCollider* ColliderOf(const Ref<GameObject>& o);
/// Enables or disables the object's box collider (a disabled one reports nothing more).
void SetColliderEnabled(const Ref<GameObject>& o, bool on);
/// Enables or disables the object's animator.
void SetAnimatorEnabled(const Ref<GameObject>& o, bool on);

/// Whether the component being checked is the first of its type among the objects that share
/// its object's tag: scene-wide zone checks run once, not once per vehicle carrying the rule.
bool FirstOfItsKind(const ValidationContext& ctx);

}  // namespace ds::rules
