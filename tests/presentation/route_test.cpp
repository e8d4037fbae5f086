// The guide line along the navigation mesh, the blinking arrows and the turning obstacle.
#include "presentation/route.h"

#include <gtest/gtest.h>

#include "core/log.h"
#include "fixture.h"
#include "platform/physics/physics.h"

namespace ds::test {
namespace {

// The layer's index, not a mask: SetLayer takes the 8 itself, while groundLayers takes a bit mask,
// so the drop test passes 1 << 8, which is 256.
constexpr int kGroundLayer = 8;

/// A 40 x 20 m yard of walkable, solid ground on layer 8, a guide line at its west end and
/// its destination at the east end.
struct Yard : World {
    // Members are initialised from top to bottom, so both systems are in the engine before any
    // object is made, and `line` exists before its renderer is added.
    PhysicsWorld& physics = engine.AddSystem<PhysicsWorld>();
    NavMesh& nav = engine.AddSystem<NavMesh>();
    GameObject& ground = Make("Ground");
    GameObject& target = Make("Target");
    GameObject& line = Make("GuideLine");
    LineRenderer& lr = line.AddComponent<LineRenderer>();

    explicit Yard(float height = 0) {
        ground.SetLayer(kGroundLayer);
        ground.AddComponent<NavMeshSurface>().size = {40, 0.2f, 20};
        ground.AddComponent<BoxCollider>().size = {40, 0.2f, 20};
        line.transform().SetPosition({-15, height, 0});
        target.transform().SetPosition({15, height, 0});
        // The line waits inactive so that a test can still set the destination, layers and
        // material before SetActive(true) activates the component for the first time.
        line.SetActive(false);
    }
    // Adds the component under test and returns it for further changes. The default mask of 0
    // selects no layer, so the ends are then not dropped onto the ground.
    NavmeshPathDraw& Guide(int layers = 0) {
        auto& g = line.AddComponent<NavmeshPathDraw>();
        g.destination = &target;
        g.groundLayers = layers;
        return g;
    }
    // Needs a line with at least one position, because back() on an empty container is undefined.
    Vec3 End() const { return lr.positions().back(); }
};

TEST(NavmeshPathDraw, DrawsTheRouteWhenFirstActivatedWithTheShippedMaterial) {
    Yard y;
    auto& g = y.Guide();
    y.line.SetActive(true);
    // ASSERT ends the test here, so front() and End() below are not reached with an empty line.
    ASSERT_GE(y.lr.positionCount(), 2);
    EXPECT_NEAR(y.lr.positions().front().x, -15, 0.3f);
    EXPECT_NEAR(y.End().x, 15, 0.3f);
    EXPECT_EQ(y.lr.positions(), g.path().corners);
    EXPECT_TRUE(y.lr.useWorldSpace);
    ASSERT_NE(y.lr.material(), nullptr);
    EXPECT_EQ(y.lr.material()->name(), "path_mat");
}

TEST(NavmeshPathDraw, KeepsADesignerSetMaterial) {
    Yard y;
    // Set before the component is added and activated, so the line already has a material when the
    // first draw happens.
    y.lr.materialNames = {{"route_blue"}};
    y.Guide();
    y.line.SetActive(true);
    ASSERT_NE(y.lr.material(), nullptr);
    EXPECT_EQ(y.lr.material()->name(), "route_blue");
}

// Ends 10 m above the mesh are off it; dropped onto the ground below they find the route.
TEST(NavmeshPathDraw, EndsAreDroppedOntoTheGroundLayers) {
    // The masks are the ground's own layer, no layer at all, and a layer the ground is not on. 1
    // << 3 equals 8, the ground's layer index, so code that took the mask for an index would draw
    // a line in the last case and fail.
    struct Case {
        int layers;
        bool drawn;
    } cases[] = {{1 << kGroundLayer, true}, {0, false}, {1 << 3, false}};
    for (const Case& c : cases) {
        Yard y(10);
        y.Guide(c.layers);
        y.line.SetActive(true);
        EXPECT_EQ(y.lr.positionCount() >= 2, c.drawn) << "layers " << c.layers;
        if (c.drawn) {
            // Checked only for a drawn line, since End() needs a position. The ends started at y =
            // 10, so a y near 0 shows that they were dropped.
            EXPECT_NEAR(y.End().y, 0, 0.5f);
        }
    }
}

TEST(NavmeshPathDraw, FollowsAMovedDestinationEveryTenthOfASecondButNotWhileTimeIsFrozen) {
    Yard y;
    y.Guide();
    y.line.SetActive(true);  // draws now; the period starts
    y.target.transform().SetPosition({15, 0, 6});
    y.engine.SetTimeScale(0);
    // A full second of frames, many times the redraw period, so a timer that ran on unscaled time
    // would have redrawn by now.
    y.Frames(60);
    EXPECT_NEAR(y.End().z, 0, 0.3f) << "no redraw while the time scale is 0";
    y.engine.SetTimeScale(1);
    // Five frames are 5/60 = 0.083 s. The frozen frames before them must not have counted towards
    // the period, or the line would move here.
    y.Frames(5);  // under 0.1 s of game time
    EXPECT_NEAR(y.End().z, 0, 0.3f);
    // Seven frames in all are 7/60 = 0.117 s, just past the 0.1 s period.
    y.Frames(2);
    EXPECT_NEAR(y.End().z, 6, 0.3f);
}

TEST(NavmeshPathDraw, StopEmptiesTheLineForGoodUntilDrawResumesIt) {
    Yard y;
    auto& g = y.Guide();
    y.line.SetActive(true);
    g.Stop();
    EXPECT_TRUE(g.stopped());
    EXPECT_EQ(y.lr.positionCount(), 0);
    // Moving the target while stopped gives the later Draw() a different route to find, so an old
    // line cannot pass for a new one.
    y.target.transform().SetPosition({15, 0, 6});
    // Two seconds, about twenty periods, in which a timer still running would have refilled the
    // line.
    y.Frames(120);
    EXPECT_EQ(y.lr.positionCount(), 0);

    // No frame runs between this call and the checks, so Draw() has to fill the line itself and
    // not leave it to the next period.
    g.Draw();
    EXPECT_FALSE(g.stopped());
    ASSERT_GE(y.lr.positionCount(), 2);
    EXPECT_NEAR(y.End().z, 6, 0.3f);
    y.target.transform().SetPosition({15, 0, -6});
    // 7/60 = 0.117 s is enough for one periodic redraw to pick up the second move.
    y.Frames(7);
    EXPECT_NEAR(y.End().z, -6, 0.3f) << "the period runs again";
}

TEST(NavmeshPathDraw, WithoutDestinationOrRouteTheLineStaysEmpty) {
    {
        Yard y;
        auto& g = y.Guide();
        g.destination = nullptr;
        y.line.SetActive(true);
        y.Frames(30);
        EXPECT_EQ(y.lr.positionCount(), 0);
        // A missing destination leaves the line empty but does not count as a stop; `stopped()`
        // turns true only after the explicit Stop() below.
        EXPECT_FALSE(g.stopped());
        g.Stop();
        g.Draw();  // no destination: stays stopped
        EXPECT_TRUE(g.stopped());
    }
    {
        Yard y;
        y.Guide();
        y.target.transform().SetPosition({200, 0, 0});  // off the mesh
        y.line.SetActive(true);
        EXPECT_EQ(y.lr.positionCount(), 0);
    }
}

// ---- MovingArrows --------------------------------------------------------------------------

struct Arrows : World {
    GameObject& root = Make("Arrows");
    GameObject& a = Make("One", &root);
    GameObject& b = Make("Two", &root);
    GameObject& c = Make("Three", &root);
    MovingArrows& arrows = root.AddComponent<MovingArrows>();
    explicit Arrows(float speed) {
        arrows.one = &a;
        arrows.two = &b;
        arrows.three = &c;
        arrows.speed = speed;
    }
    // One digit per arrow in the order One, Two, Three, so "010" means only Two is lit. It reads
    // each arrow's own flag, so the answer does not depend on whether the root is active.
    std::string Lit() const {
        std::string s;
        for (const GameObject* o : {&a, &b, &c}) s += o->activeSelf() ? '1' : '0';
        return s;
    }
};

TEST(MovingArrows, EachArrowStaysLitForSpeedSecondsInAnEndlessCycle) {
    Arrows w(2);
    w.Frames(1);  // starts
    // Times are counted from the end of the starting frame, when the cycle has begun.
    const double t0 = w.engine.time();
    // At speed 2 the arrows own 0-2, 2-4 and 4-6 s of a 6 s cycle, and each sample falls
    // mid-window so that a frame more or less does not matter. 61 s is ten cycles plus 1 s, hence
    // One again; a drift of a second or more by then would show.
    struct {
        double at;
        const char* lit;
    } expected[] = {{1, "100"},  {3, "010"},  {5, "001"},  {7, "100"}, {9, "010"},
                    {11, "001"}, {13, "100"}, {61, "100"}, {63, "010"}};
    for (const auto& e : expected) {
        w.RunUntil(t0 + e.at);
        EXPECT_EQ(w.Lit(), e.lit) << "at " << e.at << " s";
    }
}

TEST(MovingArrows, AtSpeedZeroEachArrowIsLitForOneFrame) {
    Arrows w(0);
    std::string seen;
    for (int i = 0; i < 7; ++i) {
        w.Frames(1);
        seen += w.Lit() + " ";
    }
    // The starting frame already lights One. Seven frames cover two whole cycles and the first
    // step of a third.
    EXPECT_EQ(seen, "100 010 001 100 010 001 100 ");
}

TEST(MovingArrows, DeactivationEndsTheLoopForGood) {
    Arrows w(1);
    w.Frames(1);
    // With 1 s per arrow, 1.5 s lies in the middle of Two's turn.
    w.RunUntil(w.engine.time() + 1.5);
    EXPECT_EQ(w.Lit(), "010");
    w.root.SetActive(false);
    w.root.SetActive(true);
    // Ten seconds, more than three cycles, so a loop restarted by the reactivation would be seen
    // to move on from Two.
    w.Frames(600);
    EXPECT_EQ(w.Lit(), "010");
}

// ---- moveObstacle --------------------------------------------------------------------------

TEST(moveObstacle, TurnsFiveDegreesASecondAboutItsOwnUpAxis) {
    World w;
    GameObject& o = w.Make("Barrier");
    // The tilt makes the object's own up axis differ from the world's, so a turn about the wrong
    // one gives another rotation.
    const Quat tilt = Quat::Euler({30, 0, 0});
    o.transform().SetLocalRotation(tilt);
    o.AddComponent<moveObstacle>();
    w.Frames(1);  // starts; its first update turns it one frame's worth
    const Quat before = o.transform().localRotation();
    w.Frames(60);
    // The turn is multiplied on the right, which applies it in the object's own frame; on the left
    // it would be about the world's up axis. Sixty frames are 1 s, hence 5 degrees.
    ExpectSameRotation(o.transform().localRotation(), before * Quat::AngleAxis(5, Vec3::Up()));
    // Together with the 60 frames above this makes 4320 frames, or 72 s, and 72 x 5 = 360 degrees.
    // The wider tolerance absorbs the rounding of that many small turns.
    w.Frames(72 * 60 - 60);
    ExpectSameRotation(o.transform().localRotation(), before, 1e-3f);  // a full turn in 72 s
}

}  // namespace
}  // namespace ds::test
