// Tweens: a transform eased to a target position, rotation or scale over game seconds.
//
//   Tween::Move(car, target, 1.2f).SetEase(Ease::InOutSine);
//   Tween::Rotate(car, {0, 90, 0}, 1.2f).SetEase(Ease::OutQuad);   // the shortest way round
//   Tween::Scale(flag, Vec3{0.8f, 0.8f, 0.8f}, 0.5f).OnComplete([] { ... });
//
// A tween belongs to its object (a TweenRunner added to it on first use): it advances in the
// Update phase of the frames after the one it was started in, while its object is active,
// by the frame's game time; it sets the exact target value in its last frame, then runs its
// OnComplete. Several tweens of one property run side by side, applied in the order they were
// started, so the latest one decides. A tween of a destroyed object ends quietly: no
// completion, its handle turns inactive.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/component.h"
#include "core/math.h"

namespace ds {

class GameObject;

enum class Ease { Linear, InSine, OutSine, InOutSine, InQuad, OutQuad, InOutQuad };
/// The easing a tween gets when none is set.
inline constexpr Ease kDefaultEase = Ease::OutQuad;
/// The eased fraction for `t` in [0, 1]; 0 and 1 map to exactly 0 and 1.
float Evaluate(Ease ease, float t);

struct TweenState;

/// A weak handle: safe to keep after the tween or its object is gone.
class TweenHandle {
  public:
    TweenHandle() = default;
    explicit TweenHandle(std::weak_ptr<TweenState> s) : s_(std::move(s)) {}
    /// Still running.
    bool IsActive() const;
    /// Ends the tween where it is; with `complete`, jumps to the target and runs OnComplete.
    void Kill(bool complete = false);
    TweenHandle& SetEase(Ease e);
    TweenHandle& OnComplete(std::function<void()> fn);

  private:
    std::weak_ptr<TweenState> s_;
};

class Tween {
  public:
    /// World position.
    static TweenHandle Move(GameObject& obj, const Vec3& target, float duration);
    static TweenHandle LocalMove(GameObject& obj, const Vec3& target, float duration);
    /// World rotation to Euler angles (degrees), each axis turning the shortest way.
    static TweenHandle Rotate(GameObject& obj, const Vec3& eulerTarget, float duration);
    static TweenHandle LocalRotate(GameObject& obj, const Vec3& eulerTarget, float duration);
    /// Local scale.
    static TweenHandle Scale(GameObject& obj, const Vec3& target, float duration);
    /// Kills every tween of the object; returns how many.
    static int Kill(GameObject& obj, bool complete = false);
    /// Tweens of the object still running.
    static int Count(const GameObject& obj);
};

/// Runs the tweens of its object. Added by Tween on first use; not placed in scenes.
class TweenRunner : public Component {
  public:
    DS_COMPONENT(TweenRunner)
    ~TweenRunner() override;
    void Update() override;
    void OnDestroy() override;
    void Add(std::shared_ptr<TweenState> s) { tweens_.push_back(std::move(s)); }

  private:
    friend class Tween;
    std::vector<std::shared_ptr<TweenState>> tweens_;
};

}  // namespace ds
