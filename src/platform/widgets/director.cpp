/*
 * Advances a clock by each frame's game time while playing, and traces every start, loop, end and
 * stop.
 */
#include "platform/widgets/director.h"

#include <cmath>

#include "core/engine.h"
#include "core/events.h"

namespace ds {

void PlayableDirector::Emit(std::string_view what) const {
    if (engine().events().Active())
        engine().events().Emit(EventType::Timeline, "object", gameObject().Path(), "state", what,
                               "timeline", timeline);
}

void PlayableDirector::Play() {
    if (!isActiveAndEnabled()) return;
    state_ = State::Playing;
    time_ = 0;
    Emit("play");
}

void PlayableDirector::Stop() {
    if (state_ == State::Stopped) return;
    state_ = State::Stopped;
    time_ = 0;
    Emit("stop");
}

void PlayableDirector::OnEnable() {
    if (playOnAwake) Play();
}

void PlayableDirector::OnDisable() {
    Stop();
}

void PlayableDirector::Update() {
    if (state_ != State::Playing) return;
    time_ += engine().deltaTime();
    const double length = duration > 0 ? duration : 0;
    // The 1e-9 lets frame times whose sum falls a hair short of the length still count as the end.
    if (time_ + 1e-9 < length) return;
    if (loop && length > 0) {
        // Keeps the overshoot: with length 1, a time of 1.25 goes on from 0.25. A frame spanning
        // several lengths traces one loop.
        time_ = std::fmod(time_, length);
        Emit("loop");
    } else {
        time_ = length;
        state_ = State::Held;
        Emit("end");
    }
}

}  // namespace ds
