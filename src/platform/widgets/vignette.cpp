/*
 * Traces each change of a vignette's on flag and keeps the first one awake reachable through a
 * static pointer.
 */
#include "platform/widgets/vignette.h"

#include "core/engine.h"
#include "core/events.h"
#include "core/object.h"

namespace ds {

void Vignette::SetOn(bool on) {
    if (on == on_) return;
    on_ = on;
    engine().events().Emit("vignette", "object", gameObject().Path(), "on", on_, "intensity",
                           intensity);
}

bool Vignette::SetGlobal(bool on) {
    if (!global_) return false;
    global_->SetOn(on);
    return true;
}

void Vignette::Awake() {
    if (!global_) global_ = this;
}

void Vignette::OnDestroy() {
    // Another vignette already awake does not take over; the next one to wake does.
    if (global_ == this) global_ = nullptr;
}

}  // namespace ds
