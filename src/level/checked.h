// Checked reads of designer data for the level managers: a list entry by level or vehicle
// number, a child by index path, and null-tolerant show/hide. A bad index logs one line
// naming the owner and the field, and the caller's action is skipped.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "core/component.h"
#include "core/log.h"
#include "core/object.h"

namespace ds::level {

/// Whether `i` indexes `list`.
template <class T>
bool Has(const std::vector<T>& list, int i) {
    return i >= 0 && static_cast<std::size_t>(i) < list.size();
}

/// Entry `i` of `owner`'s list `field`, or `fallback` (and a log line) when it has none.
template <class T>
T Entry(const std::vector<T>& list, int i, const Component& owner, std::string_view field,
        T fallback = {}) {
    if (Has(list, i)) return list[static_cast<std::size_t>(i)];
    Log::Error("{} on '{}': {}[{}] does not exist ({} entries)", owner.TypeName(),
               owner.gameObject().Path(), field, i, list.size());
    return fallback;
}

/// The child of `o` at the index path, or nullptr (and a log line) when a step is missing.
GameObject* ChildAt(GameObject* o, std::initializer_list<int> path);

/// One step of the control-scheme cycle both level managers share: logs "c0", "c1" or "c2",
/// saves the brake layout under "control" (1, 0, 1), applies touch buttons, tilt or steering
/// wheel, and moves `c` on.
void ControlChangeStep(Engine& engine, int& c);

/// Sets an object's own active flag; a missing object is skipped.
inline void SetActive(GameObject* o, bool on) {
    if (o) o->SetActive(on);
}
inline void Show(GameObject* o) {
    SetActive(o, true);
}
inline void Hide(GameObject* o) {
    SetActive(o, false);
}
/// Enables or disables a component; a missing one is skipped.
inline void Enable(Component* c, bool on) {
    if (c) c->SetEnabled(on);
}

}  // namespace ds::level

#include "platform/widgets/audio.h"

namespace ds::level {

/// Plays or stops a designer-set sound; a missing one is skipped.
inline void Play(AudioSource* s) {
    if (s) s->Play();
}
inline void Stop(AudioSource* s) {
    if (s) s->Stop();
}

}  // namespace ds::level
