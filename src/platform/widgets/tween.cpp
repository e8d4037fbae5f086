/*
 * Eases an object's transform from its current value to a target over game time. Start builds a
 * shared TweenState, hands it to the object's TweenRunner (added if absent) and returns a handle
 * that holds it weakly, so the runner's list is what keeps a tween alive. Each Update adds the
 * frame time and has Apply write the eased value, until Finish writes the target, traces it and
 * calls the callback. Completing or killing a tween only sets its over flag; the runner drops such
 * entries after its walk.
 */
#include "platform/widgets/tween.h"

#include <algorithm>
#include <cmath>

#include "core/engine.h"
#include "core/events.h"
#include "core/object.h"

namespace ds {

enum class TweenKind { Move, LocalMove, Rotate, LocalRotate, Scale };

struct TweenState {
    GameObject* object = nullptr;
    TweenKind kind = TweenKind::Move;
    // For rotations `to` may lie outside the usual range so that the turn is short: from 350 to 10
    // degrees gives `to` 370, while `end` stays 10.
    Vec3 from{}, to{};  // interpolated between
    Vec3 end{};         // set in the last frame: the target exactly as asked
    float duration = 0;
    double elapsed = 0;
    Ease ease = kDefaultEase;
    std::function<void()> onComplete;
    std::uint64_t startFrame = 0;
    bool over = false;  // completed or killed
};

namespace {

constexpr float kPi = 3.14159265358979323846f;

const char* KindName(TweenKind k) {
    switch (k) {
        case TweenKind::Move:
            return "move";
        case TweenKind::LocalMove:
            return "localMove";
        case TweenKind::Rotate:
            return "rotate";
        case TweenKind::LocalRotate:
            return "localRotate";
        case TweenKind::Scale:
            return "scale";
    }
    return "?";
}

/// The signed turn in (-180, 180] that takes angle `a` to angle `b`.
float ShortestTurn(float a, float b) {
    // fmod keeps the sign of b - a, so d lies strictly between -360 and 360 and one correction is
    // enough: a = 350, b = 10 gives -340, then 20.
    float d = std::fmod(b - a, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    // The <= turns -180 into 180, so a half turn goes the positive way whichever angle is larger.
    if (d <= -180.0f) d += 360.0f;
    return d;
}

void Apply(TweenState& s, float f) {
    Transform& t = s.object->transform();
    const Vec3 v = f >= 1.0f ? s.end : Lerp(s.from, s.to, f);
    switch (s.kind) {
        case TweenKind::Move:
            t.SetPosition(v);
            break;
        case TweenKind::LocalMove:
            t.SetLocalPosition(v);
            break;
        case TweenKind::Rotate:
            t.SetRotation(Quat::Euler(v));
            break;
        case TweenKind::LocalRotate:
            t.SetLocalRotation(Quat::Euler(v));
            break;
        case TweenKind::Scale:
            t.SetLocalScale(v);
            break;
    }
}

void Finish(TweenState& s) {
    Apply(s, 1.0f);
    // Set before the callback runs, so a Kill from inside it finds the tween over and cannot
    // complete it a second time.
    s.over = true;
    if (EventStream& ev = s.object->engine().events(); ev.Active())
        ev.Emit(EventType::Tween, "object", s.object->Path(), "kind", KindName(s.kind), "state",
                "done");
    // Moved into a local, so the callback and what it captured are released once the call returns.
    if (auto fn = std::move(s.onComplete)) fn();
}

TweenHandle Start(GameObject& obj, TweenKind kind, Vec3 from, Vec3 to, Vec3 end, float duration) {
    TweenRunner* runner = obj.GetComponent<TweenRunner>();
    if (!runner) runner = &obj.AddComponent<TweenRunner>();
    auto s = std::make_shared<TweenState>();
    s->object = &obj;
    s->kind = kind;
    s->from = from;
    s->to = to;
    s->end = end;
    // Negative and NaN durations become 0, which completes in the first Update that advances the
    // tween. The start event below still carries the duration as passed in.
    s->duration = std::isnan(duration) ? 0.0f : std::max(0.0f, duration);
    // Update skips the tween until the frame count has passed this value, which leaves time for
    // SetEase and OnComplete to be chained onto the handle even when the duration is 0.
    s->startFrame = obj.engine().frameCount();
    TweenHandle h{s};
    runner->Add(std::move(s));
    if (EventStream& ev = obj.engine().events(); ev.Active())
        ev.Emit(EventType::Tween, "object", obj.Path(), "kind", KindName(kind), "state", "start",
                "duration", duration);
    return h;
}

/// Per axis, the target written as the start plus the shortest turn.
Vec3 ShortestTarget(const Vec3& fromEuler, const Vec3& toEuler) {
    return {fromEuler.x + ShortestTurn(fromEuler.x, toEuler.x),
            fromEuler.y + ShortestTurn(fromEuler.y, toEuler.y),
            fromEuler.z + ShortestTurn(fromEuler.z, toEuler.z)};
}

}  // namespace

float Evaluate(Ease ease, float t) {
    // Written as a negation so that NaN also gives 0.
    if (!(t > 0)) return 0;
    if (t >= 1) return 1;
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::InSine:
            return 1 - std::cos(t * kPi / 2);
        case Ease::OutSine:
            return std::sin(t * kPi / 2);
        case Ease::InOutSine:
            return -(std::cos(kPi * t) - 1) / 2;
        case Ease::InQuad:
            return t * t;
        case Ease::OutQuad:
            return t * (2 - t);
        case Ease::InOutQuad:
            // Two parabolas that meet at 0.5: t = 0.25 gives 0.125, and t = 0.75 gives 1 - 2 *
            // 0.0625 = 0.875.
            return t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
    }
    return t;
}

// ---- handles --------------------------------------------------------------------------------

bool TweenHandle::IsActive() const {
    auto s = s_.lock();
    return s && !s->over;
}

void TweenHandle::Kill(bool complete) {
    auto s = s_.lock();
    if (!s || s->over) return;
    if (complete)
        Finish(*s);
    else
        s->over = true;
}

TweenHandle& TweenHandle::SetEase(Ease e) {
    if (auto s = s_.lock()) s->ease = e;
    return *this;
}

TweenHandle& TweenHandle::OnComplete(std::function<void()> fn) {
    // There is one callback per tween: a second call replaces the first, and one set on a tween
    // that is already over is not run.
    if (auto s = s_.lock()) s->onComplete = std::move(fn);
    return *this;
}

// ---- starting -------------------------------------------------------------------------------

TweenHandle Tween::Move(GameObject& obj, const Vec3& target, float duration) {
    return Start(obj, TweenKind::Move, obj.transform().position(), target, target, duration);
}
TweenHandle Tween::LocalMove(GameObject& obj, const Vec3& target, float duration) {
    return Start(obj, TweenKind::LocalMove, obj.transform().localPosition(), target, target,
                 duration);
}
TweenHandle Tween::Rotate(GameObject& obj, const Vec3& eulerTarget, float duration) {
    Vec3 from = obj.transform().eulerAngles();
    return Start(obj, TweenKind::Rotate, from, ShortestTarget(from, eulerTarget), eulerTarget,
                 duration);
}
TweenHandle Tween::LocalRotate(GameObject& obj, const Vec3& eulerTarget, float duration) {
    Vec3 from = obj.transform().localEulerAngles();
    return Start(obj, TweenKind::LocalRotate, from, ShortestTarget(from, eulerTarget), eulerTarget,
                 duration);
}
TweenHandle Tween::Scale(GameObject& obj, const Vec3& target, float duration) {
    return Start(obj, TweenKind::Scale, obj.transform().localScale(), target, target, duration);
}

int Tween::Kill(GameObject& obj, bool complete) {
    TweenRunner* r = obj.GetComponent<TweenRunner>();
    if (!r) return 0;
    int n = 0;
    // The size is read afresh on each pass, so with `complete` a tween started by a callback is
    // reached by this same walk, completed and counted as well. Entries stay in the list, marked
    // over, for the next Update to erase; erasing here would shift the indices of a walk already
    // under way.
    for (std::size_t i = 0; i < r->tweens_.size(); ++i) {  // OnComplete may start more
        auto s = r->tweens_[i];
        if (s->over) continue;
        ++n;
        if (complete)
            Finish(*s);
        else
            s->over = true;
    }
    return n;
}

int Tween::Count(const GameObject& obj) {
    TweenRunner* r = obj.GetComponent<TweenRunner>();
    if (!r) return 0;
    // Counts by flag, since killed tweens remain in the list until the runner's next Update.
    return static_cast<int>(std::count_if(r->tweens_.begin(), r->tweens_.end(),
                                          [](const auto& s) { return !s->over; }));
}

// ---- running --------------------------------------------------------------------------------

TweenRunner::~TweenRunner() = default;

void TweenRunner::OnDestroy() {
    // Clearing the list is not enough: a walk in Update or Kill may still hold its own pointer to
    // a state, and the flag tells it and the handles that the tween has ended.
    for (auto& s : tweens_) s->over = true;
    tweens_.clear();
}

void TweenRunner::Update() {
    if (tweens_.empty()) return;
    const double dt = engine().deltaTime();
    const std::uint64_t frame = engine().frameCount();
    // Index walk: an OnComplete may start tweens here, which run from the next frame.
    for (std::size_t i = 0; i < tweens_.size(); ++i) {
        // A copy of the pointer, not a reference into the vector: a callback may grow or clear the
        // list while this state is in use.
        std::shared_ptr<TweenState> s = tweens_[i];
        if (s->over || s->startFrame >= frame) continue;
        // A duration of 0 passes the completion test below at once, so the division by duration is
        // not reached with it.
        s->elapsed += dt;
        // Durations are floats (1.2f is a little over 1.2): allow for their rounding, so 72
        // frames of 1/60 s make 1.2 s as a timed wait of 1.2 s would.
        if (s->elapsed + 1e-9 >= s->duration * (1 - 1e-7))
            Finish(*s);
        else
            Apply(*s, Evaluate(s->ease, static_cast<float>(s->elapsed / s->duration)));
    }
    // Erased only after the walk, so indices stay valid during it; this also removes tweens killed
    // through a handle or by Tween::Kill.
    std::erase_if(tweens_, [](const auto& s) { return s->over; });
}

}  // namespace ds
