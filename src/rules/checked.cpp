/*
 * Finds components on an object that may be unset and passes the result, possibly null, on to the
 * caller or to Enable.
 */
#include "rules/checked.h"

#include "platform/physics/physics.h"
#include "platform/widgets/animator.h"
#include "scene/validate.h"

namespace ds::rules {

BoxCollider* ColliderOf(const Ref<GameObject>& o) {
    return o ? o->GetComponent<BoxCollider>() : nullptr;
}

void SetColliderEnabled(const Ref<GameObject>& o, bool on) {
    Enable(ColliderOf(o), on);
}

void SetAnimatorEnabled(const Ref<GameObject>& o, bool on) {
    Enable(o ? o->GetComponent<Animator>() : nullptr, on);
}

bool FirstOfItsKind(const ValidationContext& ctx) {
    const ObjectView self = ctx.self();
    for (ObjectView o : ctx.Tagged(self.tag()))
        if (o.HasComponent(ctx.componentType())) return o.data() == self.data();
    // Reached only when no tagged object has the component; the caller then counts as first.
    return true;
}

}  // namespace ds::rules
