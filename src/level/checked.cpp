/*
 * Sets a body's drag and steps through a table of control schemes, the caller keeping the position
 * in c.
 */
#include "level/checked.h"

#include <iterator>
#include <string>

#include "core/engine.h"
#include "core/keys.h"
#include "core/log.h"
#include "core/prefs.h"
#include "platform/physics/physics.h"
#include "platform/physics/vehicle.h"

namespace ds::level {

namespace {
struct ControlStep {
    const char* tag;
    int control;  // the brake layout saved under "control"
    int scheme;
};
constexpr ControlStep kControlCycle[] = {
    {"c0", 1, MobileControls::kTouchButtons},
    {"c1", 0, MobileControls::kTilt},
    {"c2", 1, MobileControls::kSteeringWheel},
};
// Taken from the table, so an added row joins the cycle by itself.
constexpr int kSteps = static_cast<int>(std::size(kControlCycle));
}  // namespace

void SetDrag(const Ref<GameObject>& o, float drag) {
    if (Rigidbody* rb = o ? o->GetComponent<Rigidbody>() : nullptr) rb->drag = drag;
}

void ControlChangeStep(Engine& engine, int& c) {
    // Any out-of-range position restarts at row 0.
    if (c < 0 || c >= kSteps) c = 0;
    const ControlStep& step = kControlCycle[c];
    Log::Info("{}", step.tag);
    engine.prefs().SetInt(keys::Control, step.control);
    MobileControls::SetScheme(engine, step.scheme);
    // Leaves c on the next row, not the one just applied: after row 2 it is 0.
    c = (c + 1) % kSteps;
}

}  // namespace ds::level
