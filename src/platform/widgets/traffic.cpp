/*
 * Stops and restarts traffic cars and decides, frame by frame, whether a car moves. Update asks
 * driving(), which weighs the car's own flag and level against the level in play, a reference that
 * the cars of one engine share. A car that has to stand does not reach Advance.
 */
#include "platform/widgets/traffic.h"

#include "core/engine.h"
#include "core/events.h"

namespace ds {

void TrafficCar::Stop() {
    if (stopped) return;
    stopped = true;
    engine().events().Emit(EventType::Traffic, "object", gameObject().Path(), "stopped", true);
}

void TrafficCar::Go() {
    if (!stopped) return;
    stopped = false;
    engine().events().Emit(EventType::Traffic, "object", gameObject().Path(), "stopped", false);
}

namespace {
struct InPlay {
    Ref<GameObject> level;
};
}  // namespace

Ref<GameObject>& TrafficCar::levelInPlay(Engine& engine) {
    return engine.Local<InPlay>().level;
}

bool TrafficCar::driving() const {
    // Expired is tested before empty, because the empty test on the next line lets the car drive.
    if (stopped || level.expired()) return false;
    if (!level) return true;
    // Caches the address of the shared reference, not the level in it, so a later change of level
    // is still seen.
    if (!inPlay_) inPlay_ = &levelInPlay(engine());
    const GameObject* inPlay = inPlay_->get();
    return !inPlay || inPlay == level.get();
}

void TrafficCar::Update() {
    if (driving()) Advance(static_cast<double>(speed) * engine().deltaTime());
}

GameObject* FindTrafficContainer(Engine& engine) {
    return engine.Find(kTrafficCarsContainer);
}

namespace {
void Collect(const GameObject& o, std::vector<TrafficCar*>& out) {
    for (TrafficCar* c : o.GetComponents<TrafficCar>()) out.push_back(c);
    for (GameObject* child : o.children()) Collect(*child, out);
}
}  // namespace

std::vector<TrafficCar*> TrafficCarsIn(const GameObject& container) {
    std::vector<TrafficCar*> out;
    // Starts at the children: a car on the container object itself is not listed.
    for (GameObject* child : container.children()) Collect(*child, out);
    return out;
}

}  // namespace ds
