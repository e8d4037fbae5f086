// Timeline directors: a timeline of `duration` game seconds that plays while its director is
// live. With `playOnAwake` it starts from the beginning each time it becomes live; disabling
// it stops it. At its end it holds the last frame, or starts over when `loop` is set.
#pragma once

#include <string>

#include "core/component.h"

namespace ds {

class PlayableDirector : public Component {
  public:
    DS_COMPONENT(PlayableDirector)

    enum class State { Stopped, Playing, Held };

    /// The timeline asset's name, for the trace.
    std::string timeline;
    float duration = 1;  ///< seconds
    bool playOnAwake = true;
    bool loop = false;

    void Fields(FieldVisitor& v) override {
        Field(v, "timeline", timeline);
        Field(v, "duration", duration);
        Field(v, "playOnAwake", playOnAwake);
        Field(v, "loop", loop);
    }
    void Operations(OperationTable& t) override {
        t.Add("Play", [this] { Play(); });
        t.Add("Stop", [this] { Stop(); });
    }

    /// From the beginning; a director that is not live does not play.
    void Play();
    void Stop();
    State state() const { return state_; }
    bool playing() const { return state_ == State::Playing; }
    /// Seconds into the timeline.
    double time() const { return time_; }

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

  private:
    void Emit(std::string_view what) const;
    State state_ = State::Stopped;
    double time_ = 0;
};

}  // namespace ds
