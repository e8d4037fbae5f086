// The prefabs a level designer places, loaded from scene data and run.
#include <gtest/gtest.h>

#include <filesystem>

#include "fixture.h"
#include "platform/physics/line_renderer.h"
#include "platform/physics/navmesh.h"
#include "platform/physics/physics.h"
#include "platform/widgets/ui.h"
#include "presentation/cameras.h"
#include "presentation/frustum_culling.h"
#include "presentation/register.h"
#include "presentation/route.h"
#include "presentation/world_effects.h"
#include "scene/loader.h"
#include "scene/validate.h"

namespace ds::test {
namespace {

namespace fs = std::filesystem;

// Runs prefabs through the scene pipeline: the constructor fills the registry and adds the engine
// systems, then Load() reads, validates and builds the scene, and Get() looks up the built objects
// by name. Load() has to succeed before Get() is of use, so the test asserts on it first.
struct Yard : World {
    ComponentRegistry registry;
    Yard() {
        RegisterPlatformComponents(registry);
        RegisterPresentationComponents(registry);
        engine.AddSystem<PhysicsWorld>();
        engine.AddSystem<NavMesh>();
    }
    bool Load() {
        const fs::path root(DS_SOURCE_DIR);
        auto data = ReadSceneFile(root / "tests/presentation/fixtures/presentation.json",
                                  PrefabDirectory(root / "content/prefabs"));
        // Validation runs before the faults are read, and the registry must already hold both
        // component sets, because it is what the scene's components are checked against.
        ValidateScene(*data, registry);
        // Every fault becomes a test failure of its own, so one run reports them all instead of
        // stopping at the first.
        for (const Fault& f : data->faults) ADD_FAILURE() << FormatFault(f);
        // The && stops at a faulty scene: BuildScene runs only when the fault list is empty.
        return data->faults.empty() && BuildScene(engine, *data, registry);
    }
    GameObject& Get(std::string_view name) {
        // The lookup also has to find inactive objects, since the test asks for the waiting guide
        // line and the culled sign.
        GameObject* o = engine.FindAny(name);
        EXPECT_NE(o, nullptr) << name;
        return *o;
    }
};

TEST(PresentationPrefabs, PlacedInASceneTheyGuideSpinWaveFaceTheCameraAndCull) {
    Yard y;
    ASSERT_TRUE(y.Load());
    // One frame lets the components start before anything is checked.
    y.Frames(1);

    // The guide line waits for the level's engine start, then draws from the vehicle, 3 m
    // above the ground, to the spot.
    GameObject& line = y.Get("GuideLine");
    auto* lr = line.GetComponent<LineRenderer>();
    EXPECT_FALSE(line.activeSelf());
    EXPECT_EQ(lr->positionCount(), 0);
    line.SetActive(true);
    ASSERT_GE(lr->positionCount(), 2);
    EXPECT_NEAR(lr->positions().back().x, 15, 0.3f);
    EXPECT_EQ(lr->material()->name(), "path_mat");

    GameObject& arrows = y.Get("ArrowsToSpot");
    EXPECT_TRUE(arrows.GetChild(0)->activeSelf());
    // The time per arrow comes from the scene data, not from this test. With 0.3 s, for example,
    // 0.4 s falls in the second arrow's 0.3-0.6 s window.
    y.RunUntil(y.engine.time() + 0.4);
    EXPECT_FALSE(arrows.GetChild(0)->activeSelf());
    EXPECT_TRUE(arrows.GetChild(1)->activeSelf());

    const Quat turned = y.Get("Barrier").transform().rotation();
    GameObject& pond = y.Get("Pond");
    // `auto` without a reference takes a copy, which is needed because the wave changes the mesh's
    // vertices during the frames below.
    const auto flat = pond.GetComponent<MeshFilter>()->vertices();
    y.Frames(6);
    EXPECT_NE(y.Get("Barrier").transform().rotation(), turned);
    EXPECT_NE(pond.GetComponent<MeshFilter>()->vertices(), flat);
    EXPECT_GT(pond.GetComponent<Renderer>()->material()->GetTextureOffset("_MainTex").x, 0);

    GameObject& sign = y.Get("Sign");
    // The vector must match the camera position in the fixture. The next line drops the height
    // difference, since the sign turns only about the vertical and stays upright.
    const Vec3 away = sign.transform().position() - Vec3{0, 8, -30};
    ExpectNear(sign.transform().forward(), Vec3{away.x, 0, away.z}.Normalized());

    // The next line goes through the instance, so a missing one has to end the test here.
    ASSERT_NE(FrustumCulling::instance.get(), nullptr);
    // A culled object stays in the list although it is inactive; otherwise nothing could show it
    // again.
    EXPECT_EQ(FrustumCulling::instance->objectsList().size(), 2u);
    EXPECT_TRUE(sign.activeSelf());
    EXPECT_FALSE(y.Get("SignBehind").activeSelf()) << "behind the camera: culled";

    // The camera buttons are bound to their switch; this yard has no level manager to read.
    LogCapture log;
    // The capture above must exist before the presses, because they produce the messages checked
    // below.
    EXPECT_TRUE(PressButton(y.engine, "CameraBtn"));
    EXPECT_TRUE(PressButton(y.engine, "CameraBtnParking"));
    // The angle advances to 1 on each switch even though its manager is missing, so the complaint
    // in the log does not cancel the press.
    EXPECT_EQ(y.Get("CameraBtn").GetComponent<CameraSwitch>()->Angle, 1);
    EXPECT_EQ(y.Get("CameraBtnParking").GetComponent<CameraSwitch>()->Angle, 1);
    EXPECT_TRUE(
        log.Contains("ChangeCamScript on 'Canvas/CameraBtn': no Gamemanager in this scene"));
    EXPECT_TRUE(
        log.Contains("ChangeCamScript1 on 'Canvas/CameraBtnParking': no UIScript in this scene"));
}

}  // namespace
}  // namespace ds::test
