#include "rules/checked.h"

#include <limits>

#include "core/engine.h"
#include "core/keys.h"
#include "core/prefs.h"
#include "platform/physics/physics.h"
#include "platform/widgets/animator.h"

namespace ds::rules {

void AddToTotalScore(Engine& engine, int delta) {
    Prefs& prefs = engine.prefs();
    const long long sum = static_cast<long long>(prefs.GetInt(keys::TotalScore)) + delta;
    constexpr long long lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    prefs.SetInt(keys::TotalScore, static_cast<int>(sum < lo ? lo : sum > hi ? hi : sum));
}

void SetDrag(GameObject* o, float drag) {
    if (Rigidbody* rb = o ? o->GetComponent<Rigidbody>() : nullptr) rb->drag = drag;
}

BoxCollider* ColliderOf(GameObject* o) {
    return o ? o->GetComponent<BoxCollider>() : nullptr;
}

void SetColliderEnabled(GameObject* o, bool on) {
    Enable(ColliderOf(o), on);
}

void SetAnimatorEnabled(GameObject* o, bool on) {
    Enable(o ? o->GetComponent<Animator>() : nullptr, on);
}

}  // namespace ds::rules
