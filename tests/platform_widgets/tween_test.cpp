/*
 * Checks easing curves as plain functions first, then tweens that move, turn and scale objects as
 * frames are stepped. A Tween call returns a handle that sets the ease and the completion
 * callback, and can end the tween early. Nothing moves at the call itself: progress comes with
 * later frames, in game time. Expected values are worked out from the frame count, with 60 frames
 * to the second, and end positions are often compared exactly because a finished tween must land
 * on its target.
 */
#include "platform/widgets/tween.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "fixture.h"
#include "platform/physics/physics.h"

namespace ds::test {
namespace {

// One curve and its midpoint. For the sine curves this is 1 - cos(45°) = 0.293 going in and
// sin(45°) = 0.707 going out.
struct EaseCase {
    Ease ease;
    float half;  // value at t = 0.5
};

TEST(Ease, EndsAndMiddles) {
    const EaseCase cases[] = {{Ease::Linear, 0.5f},
                              {Ease::InSine, 1 - std::cos(3.14159265f / 4)},
                              {Ease::OutSine, std::sin(3.14159265f / 4)},
                              {Ease::InOutSine, 0.5f},
                              {Ease::InQuad, 0.25f},
                              {Ease::OutQuad, 0.75f},
                              {Ease::InOutQuad, 0.5f}};
    for (auto c : cases) {
        // The ends are compared exactly, since an error there would leave a finished tween beside
        // its target. The middle gets a tolerance for rounding.
        EXPECT_EQ(Evaluate(c.ease, 0), 0.0f) << static_cast<int>(c.ease);
        EXPECT_EQ(Evaluate(c.ease, 1), 1.0f) << static_cast<int>(c.ease);
        EXPECT_NEAR(Evaluate(c.ease, 0.5f), c.half, 1e-6) << static_cast<int>(c.ease);
        // Times outside 0 to 1 are held at the nearer end, so overshooting the duration cannot
        // overshoot the target.
        EXPECT_EQ(Evaluate(c.ease, -1), 0.0f);
        EXPECT_EQ(Evaluate(c.ease, 2), 1.0f);
    }
    EXPECT_EQ(kDefaultEase, Ease::OutQuad);
}

TEST(Ease, SineInOutIsSymmetricAndQuadOutFrontLoaded) {
    for (float t : {0.1f, 0.25f, 0.4f}) {
        EXPECT_NEAR(Evaluate(Ease::InOutSine, t) + Evaluate(Ease::InOutSine, 1 - t), 1, 1e-6);
        // For example, at t = 0.25 quadratic out has reached 1 - 0.75 * 0.75 = 0.4375.
        EXPECT_GT(Evaluate(Ease::OutQuad, t), t);
    }
}

// A move eased over 1.2 s: on its way during, and exactly at the target, completed once, in
// the frame its time is up.
TEST(Tween, MoveEndsExactlyAtTheTarget) {
    World w;
    GameObject& car = w.Make("Car");
    car.transform().SetPosition({1, 0, 1});
    const Vec3 target{10.3f, 0.25f, -7.7f};
    int completed = 0;
    auto h = Tween::Move(car, target, 1.2f).SetEase(Ease::InOutSine);
    h.OnComplete([&] { ++completed; });
    EXPECT_EQ(car.transform().position(), (Vec3{1, 0, 1}));
    w.Frames(36);  // 0.6 s in: half way under sine in-out
    EXPECT_NEAR(car.transform().position().x, 1 + (target.x - 1) * 0.5f, 1e-3);
    EXPECT_TRUE(h.IsActive());
    // 36 + 35 = 71 frames are 1.183 s, one frame short of the end at 72.
    w.Frames(35);
    EXPECT_NE(car.transform().position(), target);
    w.Frames(1);
    EXPECT_EQ(car.transform().position(), target);
    EXPECT_EQ(completed, 1);
    EXPECT_FALSE(h.IsActive());
    w.Frames(10);
    EXPECT_EQ(completed, 1);
}

struct TurnCase {
    float fromYaw, toYaw;
    float quarterYaw;  // yaw after a quarter of a linear tween, in [0, 360)
};

class ShortestTurn : public ::testing::TestWithParam<TurnCase> {};

TEST_P(ShortestTurn, RotatesTheShortWayAndEndsOnTheTarget) {
    const TurnCase& c = GetParam();
    World w;
    GameObject& car = w.Make("Car");
    car.transform().SetEulerAngles({0, c.fromYaw, 0});
    Tween::Rotate(car, {0, c.toYaw, 0}, 1.0f).SetEase(Ease::Linear);
    w.Frames(15);
    EXPECT_NEAR(car.transform().eulerAngles().y, c.quarterYaw, 0.05);
    // 15 + 45 = 60 frames complete the one-second turn.
    w.Frames(45);
    const Quat end = car.transform().rotation();
    const Quat want = Quat::Euler({0, c.toYaw, 0});
    // A quaternion and its negative are the same rotation, so the dot product may be 1 or -1; its
    // absolute value accepts both.
    EXPECT_NEAR(std::fabs(Dot(end, want)), 1.0, 1e-6);
}

// The quarter yaw is the start plus a quarter of the shorter turn. From 350 to 10 that turn is
// +20, giving 355; from 10 to 350 it is -20, giving 5. From -90 to 720, which is the same heading
// as 0, it is +90: -90 + 22.5 = -67.5, read as 292.5.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShortestTurn,
    ::testing::Values(TurnCase{350, 10, 355}, TurnCase{10, 350, 5}, TurnCase{170, -170, 175},
                      TurnCase{0, 90, 22.5f}, TurnCase{-90, 720, 292.5f}),
    [](const auto& info) {  // from350_to10, fromMinus90_to720
        // Test names may hold only letters, digits and underscores, so a minus sign is spelled
        // out.
        auto num = [](float v) {
            return (v < 0 ? "Minus" : "") + std::to_string(std::lround(std::fabs(v)));
        };
        return "from" + num(info.param.fromYaw) + "_to" + num(info.param.toYaw);
    });

TEST(Tween, DefaultEasingIsQuadraticOut) {
    World w;
    GameObject& flag = w.Make("Flag");
    Tween::Scale(flag, {0.8f, 0.8f, 0.8f}, 0.5f);
    w.Frames(15);  // half of 0.5 s
    // Quadratic out has covered 0.75 of the way at half time: from 1 towards 0.8 that is 0.85. A
    // linear tween would be at 0.9.
    EXPECT_NEAR(flag.transform().localScale().x, 1 - 0.2f * 0.75f, 1e-5);
}

TEST(Tween, LaterTweenOfTheSamePropertyDecides) {
    World w;
    GameObject& flag = w.Make("Flag");
    Tween::Scale(flag, {0.8f, 0.8f, 0.8f}, 0.5f);
    Tween::Scale(flag, Vec3::One(), 0.5f);
    // A second tween of the same property does not replace the first; both run, and the later
    // one's value is what remains.
    EXPECT_EQ(Tween::Count(flag), 2);
    w.Frames(40);
    EXPECT_EQ(flag.transform().localScale(), Vec3::One());
    EXPECT_EQ(Tween::Count(flag), 0);
}

TEST(Tween, KillStopsWhereItIsOrCompletes) {
    World w;
    GameObject& a = w.Make("A");
    GameObject& b = w.Make("B");
    int done = 0;
    auto ha = Tween::LocalMove(a, {10, 0, 0}, 1.0f).OnComplete([&] { ++done; });
    auto hb = Tween::LocalMove(b, {10, 0, 0}, 1.0f).OnComplete([&] { ++done; });
    w.Frames(10);
    // Taken before the kill. The 60 frames that follow would have carried a live tween to its end,
    // so an unchanged position shows that it stopped. Kill(true) instead jumps to the target and
    // runs the callback, which accounts for the single completion.
    const Vec3 at = a.transform().localPosition();
    ha.Kill();
    hb.Kill(true);
    w.Frames(60);
    EXPECT_EQ(a.transform().localPosition(), at);
    EXPECT_EQ(b.transform().localPosition(), (Vec3{10, 0, 0}));
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(ha.IsActive());
    // The return value counts the tweens ended, and this object has none left.
    EXPECT_EQ(Tween::Kill(a), 0);
}

TEST(Tween, DestroyedObjectEndsQuietly) {
    World w;
    GameObject& o = w.Make("Vehicle");
    int done = 0;
    auto h = Tween::Move(o, {5, 0, 0}, 0.5f).OnComplete([&] { ++done; });
    w.Frames(5);
    w.engine.Destroy(&o);
    w.Frames(60);
    EXPECT_FALSE(h.IsActive());
    h.Kill(true);  // a handle outliving its object is harmless
    h.SetEase(Ease::Linear);
    // Neither the destruction nor the later Kill(true) runs the callback, which might otherwise
    // touch the object that is gone.
    EXPECT_EQ(done, 0);
}

TEST(Tween, RunsOnGameTime) {
    World w;
    GameObject& o = w.Make("Vehicle");
    auto h = Tween::Move(o, {5, 0, 0}, 0.5f);
    w.engine.SetTimeScale(0);
    w.Frames(120);
    EXPECT_EQ(o.transform().position(), Vec3{});
    EXPECT_TRUE(h.IsActive());
    w.engine.SetTimeScale(1);
    // The 0.5 s take 30 frames; the frozen 120 before them count for nothing.
    w.Frames(31);
    EXPECT_EQ(o.transform().position(), (Vec3{5, 0, 0}));
}

// A tween started inside a frame's updates first moves in the next frame.
class StartsTween : public Component {
  public:
    DS_COMPONENT(StartsTween)
    void Update() override {
        // Without this guard each update would start another tween from wherever the object had
        // got to.
        if (!started)
            handle = Tween::LocalMove(gameObject(), {6, 0, 0}, 1.0f).SetEase(Ease::Linear);
        started = true;
    }
    bool started = false;
    TweenHandle handle;
};

TEST(Tween, FirstMovesInTheFrameAfterItStarts) {
    World w;
    GameObject& o = w.Make("Arrow");
    // Added ahead of StartsTween, so the runner is already on the object when the tween starts and
    // the one-frame delay is not a matter of its late arrival.
    o.AddComponent<TweenRunner>();
    o.AddComponent<StartsTween>();
    w.Frames(1);  // Start, then the update that starts the tween
    EXPECT_EQ(o.transform().localPosition(), Vec3{});
    w.Frames(1);
    // One frame of a linear tween over 1 s: 6 / 60 = 0.1.
    EXPECT_NEAR(o.transform().localPosition().x, 0.1f, 1e-5);
}

TEST(Tween, CompletionMayStartTheNextTween) {
    World w;
    GameObject& o = w.Make("Arrow");
    // The callback adds a tween while the first is being completed, so the runner has to cope with
    // additions during its own pass. The new tween starts from (1, 0, 0), and just y changes.
    Tween::LocalMove(o, {1, 0, 0}, 0.1f).OnComplete([&] {
        Tween::LocalMove(o, {1, 2, 0}, 0.1f).SetEase(Ease::Linear);
    });
    w.Frames(30);
    EXPECT_EQ(o.transform().localPosition(), (Vec3{1, 2, 0}));
}

// The ease into a parking spot: a rolling car under drag 5.5 is tweened onto the spot and
// turned a quarter; its physics body goes with the transform, into the spot's zone.
TEST(Tween, MovesAndTurnsTheRigidBodyOfItsObject) {
    World w;
    PhysicsWorld& physics = w.engine.AddSystem<PhysicsWorld>();
    GameObject& spot = w.Make("Complete");
    spot.transform().SetPosition({20, 0, 0});
    auto& zone = spot.AddComponent<BoxCollider>();
    zone.size = {1, 2, 1};
    zone.SetTrigger(true);
    GameObject& car = w.Make("Car");
    auto& rb = car.AddComponent<Rigidbody>();
    // Gravity would pull the car down and drag the body away from the height of the spot.
    rb.useGravity = false;
    rb.drag = 5.5f;
    car.AddComponent<BoxCollider>().size = {1, 1, 4};
    rb.SetVelocity({0, 0, 5});
    w.Frames(6);
    Tween::Move(car, {20, 0, 0}, 1.2f).SetEase(Ease::InOutSine);
    Tween::Rotate(car, {0, 90, 0}, 1.2f).SetEase(Ease::OutQuad);
    w.Frames(80);
    EXPECT_NEAR(car.transform().position().x, 20, 1e-3);
    // The car was set rolling along z, so this axis gets a wider tolerance than x.
    EXPECT_NEAR(car.transform().position().z, 0, 0.01f);
    EXPECT_EQ(physics.overlapCount(), 1);
    // Turned a quarter, the 4 m car lies across x: a ray 1.5 m beside the spot meets it.
    auto hit = physics.Raycast({21.5f, 10, 0}, {0, -1, 0});
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->object, &car);
    // Across x the car covers z from -0.5 to 0.5, so this ray misses. Had it not been turned, it
    // would reach from -2 to 2 and be hit here, while the ray at x = 21.5 would miss.
    EXPECT_FALSE(physics.Raycast({20, 10, 1.5f}, {0, -1, 0}).has_value());
}

}  // namespace
}  // namespace ds::test
