/*
 * Keeps an animator's bool parameters and pending triggers, and reports changes to them as Anim
 * events. Update first fires the waiting triggers, then runs the timed calls that have come due.
 * OnEnable restarts the clock and the done flags behind those calls, while bools and pending
 * triggers survive a disable.
 */
#include "platform/widgets/animator.h"

#include <algorithm>

#include "core/engine.h"
#include "core/events.h"
#include "core/object.h"

namespace ds {

bool Animator::GetBool(std::string_view name) const {
    for (const Param& p : bools_)
        if (p.name == name) return p.value;
    return false;
}

void Animator::SetBool(std::string_view name, bool value) {
    auto it =
        std::find_if(bools_.begin(), bools_.end(), [&](const Param& p) { return p.name == name; });
    if (it == bools_.end()) {
        // The first set emits even for false, although GetBool already read false.
        bools_.push_back({std::string(name), value});
    } else {
        if (it->value == value) return;
        it->value = value;
    }
    engine().events().Emit(EventType::Anim, "object", gameObject().Path(), "bool", name, "value",
                           value);
}

void Animator::SetTrigger(std::string_view name) {
    // Setting a trigger twice before the next update fires it once.
    if (!IsTriggerPending(name)) pending_.emplace_back(name);
}

void Animator::ResetTrigger(std::string_view name) {
    std::erase(pending_, name);
}

bool Animator::IsTriggerPending(std::string_view name) const {
    return std::find(pending_.begin(), pending_.end(), name) != pending_.end();
}

void Animator::OnEnable() {
    playTime_ = 0;
    eventsDone_.assign(events.size(), false);
    engine().events().Emit(EventType::Anim, "object", gameObject().Path(), "enabled", true);
}

void Animator::OnDisable() {
    engine().events().Emit(EventType::Anim, "object", gameObject().Path(), "enabled", false);
}

void Animator::Update() {
    if (!pending_.empty()) {
        std::vector<std::string> now;
        // Taking the list first means a trigger set during the emits waits for the next update and
        // cannot disturb this loop.
        now.swap(pending_);
        for (const std::string& t : now) {
            ++fired_;
            engine().events().Emit(EventType::Anim, "object", gameObject().Path(), "trigger", t);
        }
    }
    if (events.empty()) return;
    playTime_ += engine().deltaTime();
    // Entries added since OnEnable start as not done; existing flags keep their index.
    eventsDone_.resize(events.size(), false);
    // Index walk over a list a call may not change (it is designer data); a call that
    // disables this animator ends the pass.
    for (std::size_t i = 0; i < events.size() && isActiveAndEnabled(); ++i) {
        // The tolerance absorbs rounding: 0.1f is slightly above 0.1, so without it six frames of
        // 1/60 s could miss that event.
        if (eventsDone_[i] || events[i].time > playTime_ + 1e-6) continue;
        // Marked before the call, so that if the call re-enables the animator, the flags OnEnable
        // reset are not overwritten.
        eventsDone_[i] = true;
        events[i].call.Call();
    }
}

}  // namespace ds
