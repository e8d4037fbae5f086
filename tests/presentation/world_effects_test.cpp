// Billboards, scrolling textures, spinners, the waving grid, the follow point and drifters.
#include "presentation/world_effects.h"

#include <gtest/gtest.h>

#include "../support/fresh_launch.h"
#include "core/log.h"
#include "core/statics.h"
#include "fixture.h"
#include "presentation/cameras.h"
#include "presentation/route.h"

namespace ds::test {
namespace {

// The tag is what marks this camera as the main one, so it is set before a test adds the effects
// that look for it.
GameObject& MainCamera(World& w, Vec3 at) {
    GameObject& c = w.Make("Main Camera");
    c.SetTag("MainCamera");
    c.transform().SetPosition(at);
    c.AddComponent<Camera>();
    return c;
}

// ---- Billboard -----------------------------------------------------------------------------

TEST(Billboard, FacesAwayFromTheCameraUprightAndKeepsItsRotationWithTheCameraOverhead) {
    World w;
    GameObject& cam = MainCamera(w, {0, 5, -10});
    GameObject& sign = w.Make("Sign");
    sign.transform().SetPosition({10, 0, 0});
    sign.transform().SetRotation(Quat::Euler({40, 10, 25}));
    sign.AddComponent<Billboard>();
    w.Frames(1);
    // The direction runs from the camera to the sign, (10, -5, 10), with its height dropped, so
    // the sign turns only about the vertical and loses the tilt it was given.
    ExpectNear(sign.transform().forward(), Vec3{10, 0, 10}.Normalized());
    ExpectNear(sign.transform().up(), Vec3::Up());

    cam.transform().SetPosition({10, 30, 0});  // straight above
    // Straight above or below, nothing is left of the direction once the height is dropped. There
    // is no heading to turn to, and the last rotation is kept exactly.
    const Quat before = sign.transform().rotation();
    w.Frames(1);
    EXPECT_EQ(sign.transform().rotation(), before);
    cam.transform().SetPosition({10, -30, 0});  // straight below
    w.Frames(1);
    EXPECT_EQ(sign.transform().rotation(), before);
    cam.transform().SetPosition({20, 0, 0});
    w.Frames(1);
    ExpectNear(sign.transform().forward(), Vec3{-1, 0, 0});
}

TEST(Billboard, WithoutAMainCameraAtItsStartItStaysAsItIs) {
    World w;
    GameObject& sign = w.Make("Sign");
    const Quat tilt = Quat::Euler({40, 10, 25});
    sign.transform().SetRotation(tilt);
    sign.AddComponent<Billboard>();
    // The camera is looked up in this first frame. One that appears afterwards is not picked up,
    // so the tilt must survive the later frames.
    w.Frames(1);
    MainCamera(w, {0, 0, -10});
    w.Frames(3);
    EXPECT_EQ(sign.transform().rotation(), tilt);
}

// ---- Scrollwater, Animationtexture ---------------------------------------------------------

TEST(Scrollwater, OffsetIsGameTimeTimesSpeedOnItsOwnMaterial) {
    World w;
    GameObject& pond = w.Make("Pond");
    auto& r = pond.AddComponent<Renderer>();
    r.materialNames = {{"water"}};
    auto& other = w.Make("Lake").AddComponent<Renderer>();
    // The same material name as the pond's. The offset must go to the pond renderer's own
    // instance, or both waters would scroll together.
    other.materialNames = {{"water"}};
    pond.AddComponent<Scrollwater>().scrollSpeed = 0.25f;
    // Two seconds at 0.25 a second give an offset of about 0.5 along x, while y stays at 0.
    w.Frames(120);
    EXPECT_NEAR(r.material()->GetTextureOffset("_MainTex").x, 0.25 * w.engine.time(), 1e-5);
    EXPECT_EQ(r.material()->GetTextureOffset("_MainTex").y, 0);
    EXPECT_EQ(other.material()->GetTextureOffset("_MainTex"), TexOffset{});
}

TEST(Animationtexture, OffsetKeepsGrowingWhileTheRendererIsDisabledAndShowsWhenEnabled) {
    World w;
    GameObject& belt = w.Make("Belt");
    auto& r = belt.AddComponent<Renderer>();
    r.materialNames = {{"belt"}};
    auto& a = belt.AddComponent<Animationtexture>();
    w.Frames(60);
    // The default rate is -0.5 a second along x, so a full second gives -0.5.
    EXPECT_NEAR(a.uvOffset.x, -0.5f, 1e-4f);
    EXPECT_NEAR(r.material()->GetTextureOffset("_MainTex").x, -0.5f, 1e-4f);
    r.SetEnabled(false);
    w.Frames(60);
    EXPECT_NEAR(a.uvOffset.x, -1.0f, 1e-4f);
    // The running offset went on to -1 but was not written to the material while the renderer was
    // off. The first enabled frame then jumps straight to the current value instead of resuming at
    // -0.5.
    EXPECT_NEAR(r.material()->GetTextureOffset("_MainTex").x, -0.5f, 1e-4f);
    r.SetEnabled(true);
    w.Frames(1);
    EXPECT_NEAR(r.material()->GetTextureOffset("_MainTex").x, a.uvOffset.x, 1e-6f);
}

// ---- spinners ------------------------------------------------------------------------------

TEST(ObjectRotation, EachFlaggedAxisIsASeparateRotationXFirst) {
    World w;
    GameObject& fan = w.Make("Fan");
    auto& spin = fan.AddComponent<ObjectRotation>();
    spin.speed = 60;
    spin.x = spin.y = spin.z = true;
    GameObject& wheel = w.Make("Wheel");
    auto& roll = wheel.AddComponent<wheelrotator>();
    roll.speed = 60;
    roll.x = true;
    w.Frames(1);
    // 60 degrees a second over one frame of 1/60 s is a turn of 1 degree about each flagged axis.
    const float d = 60 * static_cast<float>(kFrame);
    ExpectSameRotation(fan.transform().localRotation(), Quat::AngleAxis(d, Vec3::Right()) *
                                                            Quat::AngleAxis(d, Vec3::Up()) *
                                                            Quat::AngleAxis(d, Vec3::Forward()));
    ExpectSameRotation(wheel.transform().localRotation(), Quat::AngleAxis(d, Vec3::Right()));
}

// With the time scale at 0 every effect that counts game time stands still; the waving grid
// advances its phase per frame and keeps waving.
TEST(WorldEffects, TimeScaleZeroFreezesAllButTheWavingGrid) {
    World w;
    GameObject& spinner = w.Make("Spinner");
    auto& s = spinner.AddComponent<ObjectRotation>();
    s.speed = 90;
    s.y = true;
    spinner.AddComponent<moveObstacle>();
    spinner.AddComponent<camerarotator>().speed = 45;
    GameObject& drifter = w.Make("Cloud");
    drifter.AddComponent<Movement>().movementVector = {1, 0, 2};
    GameObject& water = w.Make("Water");
    auto& r = water.AddComponent<Renderer>();
    r.materialNames = {{"water"}};
    water.AddComponent<Scrollwater>();
    water.AddComponent<Animationtexture>();
    GameObject& flag = w.Make("Flag");
    flag.SetActive(false);  // the mesh builds its grid when it wakes
    auto& mesh = flag.AddComponent<MeshFilter>();
    mesh.gridSize = 11;
    flag.AddComponent<WC15PRO>();
    flag.SetActive(true);
    w.Frames(10);

    w.engine.SetTimeScale(0);
    // The values are recorded after this frame, so a step still taken at the old scale would not
    // be mistaken for movement.
    w.Frames(1);  // the frame that starts at scale 0
    const Quat spun = spinner.transform().rotation();
    const Vec3 at = drifter.transform().position();
    const TexOffset offsets = r.material()->GetTextureOffset("_MainTex");
    // A copy of the vertices; a reference would change along with the mesh and always compare
    // equal.
    const auto grid = mesh.vertices();
    w.Frames(30);
    EXPECT_EQ(spinner.transform().rotation(), spun);
    EXPECT_EQ(drifter.transform().position(), at);
    EXPECT_EQ(r.material()->GetTextureOffset("_MainTex"), offsets);
    EXPECT_NE(mesh.vertices(), grid);
}

TEST(Movement, DriftsByItsVelocityTimesFrameTime) {
    World w;
    GameObject& cloud = w.Make("Cloud");
    cloud.transform().SetPosition({1, 50, 0});
    cloud.AddComponent<Movement>().movementVector = {3, 0, -1.5f};
    // Two seconds at (3, 0, -1.5) move it by (6, 0, -3), from (1, 50, 0) to (7, 50, -3).
    w.Frames(120);
    ExpectNear(cloud.transform().position(), {7, 50, -3}, 1e-3f);
}

// ---- WC15PRO -------------------------------------------------------------------------------

GameObject& Inactive(GameObject& o) {
    o.SetActive(false);
    return o;
}

struct Flag : World {
    GameObject& flag = Make("Flag");
    // Added while the object is inactive, because the grid is built on waking and gridSize has to
    // be set before that.
    MeshFilter& mesh = Inactive(flag).AddComponent<MeshFilter>();
    WC15PRO* wave = nullptr;
    std::vector<Vec3> rest;
    explicit Flag(int gridSize) {
        mesh.gridSize = gridSize;  // built when the mesh wakes
        wave = &flag.AddComponent<WC15PRO>();
        flag.SetActive(true);
        // Taken after activation has built the grid and before any frame has run, so these are the
        // unlifted positions.
        rest = mesh.vertices();
    }
};

TEST(WC15PRO, OnAnElevenByElevenGridExactlyTheEightyOneInteriorVerticesWave) {
    Flag f(11);
    ASSERT_EQ(f.rest.size(), 121u);
    for (int frame = 0; frame < 3; ++frame) {
        // Read before the frame, since the frame uses the old phase for its lift and moves it on
        // by 0.015 afterwards.
        const float phase = f.wave->iterator();
        f.Frames(1);
        int moved = 0;
        for (int a = 0; a < 121; ++a) {
            const Vec3 v = f.mesh.vertices()[a];
            // Vertices are numbered row by row, 11 to a row. Index 12 is row 1, column 1 and
            // waves; index 21 is row 1, column 10, on the edge, and stays. That leaves 9 x 9 = 81
            // moving.
            const int row = a / 11, col = a % 11;
            const bool interior = row > 0 && row < 10 && col > 0 && col < 10;
            EXPECT_EQ(WC15PRO::Waves(a), interior) << a;
            // The angle is the length of one frame plus the vertex index plus the phase. The index
            // shifts neighbours by one radian, and only the phase changes from frame to frame.
            const float p = static_cast<float>(kFrame) + static_cast<float>(a) + phase;
            const float dy = interior ? 0.3f * std::sin(p) * std::cos(p * 0.2f) : 0;
            // Each frame replaces the last frame's lift instead of adding to it.
            EXPECT_NEAR(v.y, f.rest[a].y + dy, 1e-5f) << "vertex " << a << " frame " << frame;
            EXPECT_EQ(v.x, f.rest[a].x);
            EXPECT_EQ(v.z, f.rest[a].z);
            moved += v != f.rest[a];
        }
        EXPECT_EQ(moved, 81);
        EXPECT_NEAR(f.wave->iterator(), phase + 0.015f, 1e-6f);
    }
}

TEST(WC15PRO, AMeshOfFewerThanThirteenVerticesStaysStill) {
    // The first index that waves is 12, so a mesh needs at least 13 vertices before anything in it
    // can move.
    Flag f(3);  // 9 vertices
    f.Frames(10);
    EXPECT_EQ(f.mesh.vertices(), f.rest);
}

TEST(WC15PRO, ALargerMeshWavesOnlyItsFirstGridsInterior) {
    // The rule keeps its width of 11 whatever the real one is. Index 21 is an inner vertex of this
    // 20-wide grid but an edge by the rule, so it stays; the last to wave is 9 x 11 + 9 = 108.
    Flag f(20);  // 400 vertices: 12..108 by the 11-wide rule, nothing beyond
    f.Frames(2);
    int moved = 0;
    for (std::size_t a = 0; a < f.rest.size(); ++a) {
        const bool changed = f.mesh.vertices()[a] != f.rest[a];
        moved += changed;
        if (changed) {
            EXPECT_TRUE(WC15PRO::Waves(static_cast<int>(a))) << a;
        }
    }
    EXPECT_EQ(moved, 81);
}

// Unseen water is not walked, its phase still runs, and the first frame it is seen again shows
// the lift that waving all along would show.
TEST(WC15PRO, UnseenGridStandsAndCatchesUpWhenSeen) {
    Flag f(11);
    // Together with the local bounds this centres the grid at (0, 0, 25), straight ahead of a
    // camera at the origin looking along +z.
    f.flag.transform().SetPosition({-5, 0, 20});
    f.flag.AddComponent<Renderer>().SetLocalBounds({5, 0, 5}, {10, 0.6f, 10});
    GameObject& eye = f.Make("Eye");
    eye.AddComponent<Camera>();
    f.Frames(3);
    ASSERT_NE(f.mesh.vertices(), f.rest);  // in view: waving
    eye.transform().SetRotation(Quat::Euler({0, 180, 0}));
    // One frame with the camera turned away before the copy is taken, so the ten frames after it
    // are compared with a grid that is already unseen.
    f.Frames(1);
    const auto unseen = f.mesh.vertices();
    const float phase = f.wave->iterator();
    f.Frames(10);
    EXPECT_EQ(f.mesh.vertices(), unseen);
    EXPECT_NEAR(f.wave->iterator(), phase + 10 * 0.015f, 1e-5f);
    eye.transform().SetRotation(Quat::Identity());
    // The phase has kept counting, 0.015 a frame, while the grid stood. The lift is worked out
    // from the rest height and this phase alone, so one visible frame is enough to catch up.
    const float now = f.wave->iterator();
    f.Frames(1);
    for (int a = 0; a < 121; ++a) {
        const float p = static_cast<float>(kFrame) + static_cast<float>(a) + now;
        const float dy = WC15PRO::Waves(a) ? 0.3f * std::sin(p) * std::cos(p * 0.2f) : 0;
        EXPECT_NEAR(f.mesh.vertices()[a].y, f.rest[a].y + dy, 1e-5f) << "vertex " << a;
    }
}

// ---- TractorPoint --------------------------------------------------------------------------

struct Showroom : World {
    FreshLaunch fresh;
    std::vector<GameObject*> trucks;
    GameObject& point = Make("Point");
    TractorPoint& follow = point.AddComponent<TractorPoint>();
    Showroom() {
        for (int i = 0; i < 3; ++i) {
            GameObject& t = Make("Truck" + std::to_string(i));
            // Each truck has its own place and heading, so following the wrong one shows. The
            // height, pitch and roll are there to be ignored by the point.
            t.transform().SetPosition({10.0f * i, 2, -5.0f * i});
            t.transform().SetRotation(Quat::Euler({15, 30.0f * i + 10, 5}));
            trucks.push_back(&t);
        }
        follow.Truck.assign(trucks.begin(), trucks.end());
    }
};

TEST(TractorPoint, StandsAtAFixedHeightOverTheStoreVehicleTurnedToItsHeading) {
    Showroom s;
    struct {
        int carNumber;
        Vec3 at;
        float yaw;
    } cases[] = {{1, {0, 1436, 0}, 10}, {3, {20, 1436, -10}, 70}};
    // Store numbers count from 1: number 3 is trucks[2] at (20, 2, -10) with a heading of 2 x 30 +
    // 10 = 70. The point takes its x, z and heading, but its own fixed height of 1436 and no tilt.
    for (const auto& c : cases) {
        storeStatics::carNumber = c.carNumber;
        s.Frames(1);
        ExpectNear(s.point.transform().position(), c.at);
        ExpectSameRotation(s.point.transform().rotation(), Quat::AngleAxis(c.yaw, Vec3::Up()));
    }
}

TEST(TractorPoint, AStoreNumberWithoutAnEntryLeavesItWhereItIsWithOneLogLine) {
    Showroom s;
    // Gives the point a place to keep before the number goes wrong, and runs before the log is
    // captured.
    s.Frames(1);
    const Vec3 at = s.point.transform().position();
    LogCapture log;
    // Number 7 asks for entry 6 of a list of three. The point holds its place, and five frames of
    // the same failure produce a single log line, not five.
    storeStatics::carNumber = 7;
    s.Frames(5);
    EXPECT_EQ(s.point.transform().position(), at);
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.Contains("field 'Truck' of TractorPoint on 'Point' has no entry 6 (it has 3)"));
}

}  // namespace
}  // namespace ds::test
