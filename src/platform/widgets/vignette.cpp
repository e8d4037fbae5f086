/*
 * Switches a vignette and emits an event only on a real change; the static functions and the
 * lifecycle hooks share one pointer per engine, which picks the vignette that SetGlobal acts on.
 */
#include "platform/widgets/vignette.h"

#include "core/engine.h"
#include "core/events.h"
#include "core/object.h"

namespace ds {

void Vignette::SetOn(bool on) {
    if (on == on_) return;
    on_ = on;
    engine().events().Emit(EventType::Vignette, "object", gameObject().Path(), "on", on_,
                           "intensity", intensity);
}

namespace {
struct GlobalVignette {
    Vignette* vignette = nullptr;
};
}  // namespace

Vignette*& Vignette::GlobalOf(Engine& engine) {
    return engine.Local<GlobalVignette>().vignette;
}

Vignette* Vignette::global(Engine& engine) {
    return GlobalOf(engine);
}

bool Vignette::SetGlobal(Engine& engine, bool on) {
    Vignette* v = GlobalOf(engine);
    if (!v) return false;
    v->SetOn(on);
    return true;
}

void Vignette::Awake() {
    if (Vignette*& g = GlobalOf(engine()); !g) g = this;
}

void Vignette::OnDestroy() {
    // Only the registered vignette clears the pointer, so destroying another leaves it intact.
    if (Vignette*& g = GlobalOf(engine()); g == this) g = nullptr;
}

}  // namespace ds
