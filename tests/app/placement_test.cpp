// The presentation pieces as placed in the shipped scenes: the HUD's camera button, each
// parking level's guide line over its lot, and the culling manager with the props it switches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "../support/fresh_launch.h"
#include "app/game.h"
#include "app/runner.h"
#include "core/engine.h"
#include "core/log.h"
#include "core/object.h"
#include "core/ref.h"
#include "core/statics.h"
#include "garage/garage.h"
#include "level/gamemanager.h"
#include "level/uiscript.h"
#include "menus/level.h"
#include "platform/physics/line_renderer.h"
#include "platform/physics/navmesh.h"
#include "platform/physics/physics.h"
#include "platform/physics/vehicle.h"
#include "platform/widgets/culling.h"
#include "platform/widgets/ui.h"
#include "presentation/frustum_culling.h"
#include "presentation/route.h"

namespace ds::app {
namespace {

/// Runs one level with the careful autopilot; `watch` sees the engine at the end of every
/// frame. The exit status.
int RunLevel(GameMode mode, int level, std::function<void(Engine&)> watch) {
    // Adapts a plain callback to the engine's system interface, so that a test can look at live
    // objects while RunGame owns the loop.
    struct Watch final : EngineSystem {
        Engine& e;
        std::function<void(Engine&)> f;
        Watch(Engine& engine, std::function<void(Engine&)> fn) : e(engine), f(std::move(fn)) {}
        void EndFrame() override { f(e); }
    };
    test::FreshLaunch fresh;
    LogCapture quiet;
    RunOptions o;
    o.mode = mode;
    o.level = level;
    o.autopilot = "careful";
    o.inMemory = true;
    // Takes the run's output, and the file vanishes when it is closed. The check is an EXPECT
    // because an ASSERT cannot be used in a function that returns int; after a failure stderr
    // stands in, so that RunGame still gets a valid stream.
    std::FILE* sink = std::tmpfile();
    EXPECT_NE(sink, nullptr);
    if (!sink) sink = stderr;
    // The hook hands over the engine so the watcher can be added to it. Callers' lambdas may
    // capture their locals by reference, since RunLevel does not return before RunGame has.
    RunOutput io{sink, sink, [&](Engine& e) { e.AddSystem<Watch>(e, watch); }};
    const int rc = RunGame(o, io);
    if (sink != stderr) std::fclose(sink);
    return rc;
}

// `level` counts from 0 while the scene's names count from 1, so level 6 is looked up as Level7.
// Gives null when the scene has no Levels object.
GameObject* LevelRoot(Engine& e, int level) {
    GameObject* levels = e.FindAny("Levels");
    return levels ? levels->Find("Level" + std::to_string(level + 1)) : nullptr;
}

// ---- the camera button ----------------------------------------------------------------------

/// BonutCam, SteerCam, rcccam, Arms, Driver of vehicle V: 1 switched on, 0 off.
template <class Manager>
std::string Shown(const Manager& m, int V) {
    // An empty reference counts as off, like an object that is switched off. activeSelf ignores
    // the parents, so the digits show the objects' own switches. rcccam is shared by the vehicles
    // and has no index.
    std::string s;
    for (const Ref<GameObject>& o :
         {m.BonutCam[V], m.SteerCam[V], m.rcccam, m.Arms[V], m.Driver[V]})
        s += o.get() && o->activeSelf() ? '1' : '0';
    return s;
}

// A template because the two scenes have different manager classes that share these field names.
// It loads the scene directly, without Boot or a drive.
template <class Manager>
void PressTheHudButton(std::string_view scene, const SceneSingleton<Manager>& manager) {
    test::FreshLaunch fresh;
    LogCapture log;
    GameOptions o;
    o.contentDir = DefaultContentDir();
    o.inMemoryStore = true;
    Game game(o);
    Engine& engine = game.engine();
    // Has to be set before the scene loads, and has to match the index 1 given to Shown below;
    // otherwise the digits would describe another vehicle's objects.
    Garage::CarIndex = 1;
    ASSERT_TRUE(engine.LoadSceneNow(scene)) << scene;
    engine.Step(1.0 / 60);
    ASSERT_NE(manager.get(), nullptr) << scene;
    const Manager& m = *manager.get();
    GameObject* button = engine.FindAny("CameraBtn");
    ASSERT_NE(button, nullptr) << scene;
    ASSERT_NE(button->parent(), nullptr);
    EXPECT_EQ(button->parent()->name(), "playerbtn") << "shown with the driving controls";
    // No drive is started here, so the group that holds the button is switched on by hand.
    button->parent()->SetActive(true);
    auto* press = button->GetComponent<Button>();
    ASSERT_NE(press, nullptr);
    EXPECT_EQ(Shown(m, 1), "00101") << scene << ": the chase view, the button's first Angle";
    // Three presses make a full round: 10001 is the bonnet view with the driver shown, 01010 the
    // steering view with the arms in place of the driver, and 00101 the chase view again.
    for (const char* view : {"10001", "01010", "00101"}) {
        EXPECT_TRUE(press->Press()) << scene;
        EXPECT_EQ(Shown(m, 1), view) << scene;
    }
}

// An ASSERT that fails inside the first call returns from that call only, so the second scene is
// still tried.
TEST(PlacedCameraButton, CyclesTheViewsInBothGameplayScenes) {
    PressTheHudButton("GamePlay", Gamemanager::instance);
    PressTheHudButton("ParkingGamePlay", UIScript::UIs);
}

// ---- the parking guide lines ----------------------------------------------------------------

struct Drawn {
    // Set when a frame with a drawn path has been recorded. The struct keeps copies and no object
    // pointers, because it is read after RunLevel has returned.
    bool seen = false;
    NavMeshPath path;
    int linePoints = 0;
    std::string groundUnderTarget;  // what the line's ground mask finds below the spot
    bool groundIsWalkable = false;
    Vec3 start{}, target{};
};

// The parameter is the level number, counted from 0.
class ParkingGuideLine : public ::testing::TestWithParam<int> {};

TEST_P(ParkingGuideLine, DrawsFromTheStartToTheSpotOverTheLotOnceTheEngineStarts) {
    const int level = GetParam();
    Drawn d;
    const int rc = RunLevel(GameMode::Park, level, [&](Engine& e) {
        // Only the first drawn frame counts. The line moves with the car, so a later frame would
        // give another start.
        if (d.seen) return;
        // The level's line rides on the car, so that it starts where the car is.
        GameObject* line = PlayerParkingStatics::Parking
                               ? PlayerParkingStatics::Parking->GuideLine(level)
                               : nullptr;
        if (!line || !line->activeInHierarchy()) return;
        auto* draw = line->GetComponent<NavmeshPathDraw>();
        auto* lr = line->GetComponent<LineRenderer>();
        // An active line may not have its path yet; leaving `seen` false makes the next frame try
        // again.
        if (!draw || !lr || draw->path().corners.empty()) return;
        d.seen = true;
        d.path = draw->path();
        d.linePoints = lr->positionCount();
        d.start = line->transform().position();
        if (GameObject* to = draw->destination.get()) {
            d.target = to->transform().position();
            // Casts straight down from the spot, using the line's own layer mask. With no hit the
            // path string stays empty, and the ends_with check after the run fails.
            if (auto hit =
                    PhysicsWorld::Of(e)->Raycast(d.target, -Vec3::Up(), kInfinity,
                                                 static_cast<std::uint32_t>(draw->groundLayers))) {
                d.groundUnderTarget = hit->object->Path();
                d.groundIsWalkable = hit->object->GetComponent<NavMeshSurface>() != nullptr;
            }
        }
    });
    EXPECT_EQ(rc, 0);
    ASSERT_TRUE(d.seen) << "the guide line never drew";
    EXPECT_TRUE(d.groundUnderTarget.ends_with("/Lot/Tarmac1")) << d.groundUnderTarget;
    EXPECT_TRUE(d.groundIsWalkable);
    EXPECT_EQ(d.path.status, NavMeshPath::Complete);
    ASSERT_GE(d.path.corners.size(), 2u);
    // The renderer must hold one point for each corner of the path.
    EXPECT_EQ(d.linePoints, static_cast<int>(d.path.corners.size()));
    const Vec3 first = d.path.corners.front(), last = d.path.corners.back();
    // Height is left out of the end checks, which compare x and z within 0.5; the loop below
    // checks y for every corner.
    EXPECT_NEAR(first.x, d.start.x, 0.5f);
    EXPECT_NEAR(first.z, d.start.z, 0.5f);
    EXPECT_NEAR(last.x, d.target.x, 0.5f);
    EXPECT_NEAR(last.z, d.target.z, 0.5f);
    for (const Vec3& c : d.path.corners) EXPECT_NEAR(c.y, 0, 0.25f) << "off the lot's top";
}

// Range leaves out its end, so this runs levels 0 to 9.
INSTANTIATE_TEST_SUITE_P(EveryParkingLevel, ParkingGuideLine, ::testing::Range(0, 10),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return "level" + std::to_string(i.param);
                         });

// ---- culling --------------------------------------------------------------------------------

void CullingObjectsUnder(GameObject& o, std::vector<FrustumCullingObject*>& out) {
    // Walks the tree depth first, parent before children, and adds at most one component for each
    // object, so `out` never gets the same one twice from a single walk.
    if (auto* c = o.GetComponent<FrustumCullingObject>()) out.push_back(c);
    for (GameObject* child : o.children()) CullingObjectsUnder(*child, out);
}

struct CullingCase {
    GameMode mode;
    int level;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter in place
// of raw bytes.
void PrintTo(const CullingCase& c, std::ostream* os) {
    *os << (c.mode == GameMode::Drive ? "driving-test level " : "parking level ") << c.level;
}

class PlacedCulling : public ::testing::TestWithParam<CullingCase> {};

// Two checks together prove that the lists match: every placed prop is registered, and the counts
// are equal, which leaves no room for an extra entry.
TEST_P(PlacedCulling, RegistersEveryCulledPropOfTheLevelAndNothingElse) {
    const CullingCase c = GetParam();
    std::size_t registered = 0, placed = 0;
    bool allListed = true, checked = false;
    int drivingFrames = 0;
    const int rc = RunLevel(c.mode, c.level, [&](Engine& e) {
        // A few frames into the drive every prop of the shown level has started.
        if (checked || !VehicleController::player(e) || ++drivingFrames < 10) return;
        FrustumCulling* m = FrustumCulling::instance.get();
        GameObject* root = LevelRoot(e, c.level);
        // Returns with `checked` still false, so a level that is not showing yet is looked at
        // again in the next frame.
        if (!m || !root || !root->activeInHierarchy()) return;
        checked = true;
        std::vector<FrustumCullingObject*> mine;
        CullingObjectsUnder(*root, mine);
        placed = mine.size();
        registered = m->objectsList().size();
        for (FrustumCullingObject* o : mine)
            allListed = allListed && std::find(m->objectsList().begin(), m->objectsList().end(),
                                               o) != m->objectsList().end();
    });
    EXPECT_EQ(rc, 0);
    // Without this, a run that never reached the check would compare 0 with 0 and pass the count
    // below.
    ASSERT_TRUE(checked) << "no culling manager, or the level never showed";
    EXPECT_GT(placed, 0u);
    EXPECT_TRUE(allListed);
    EXPECT_EQ(registered, placed) << "only the shown level's props register";
}

INSTANTIATE_TEST_SUITE_P(BothGameplayScenes, PlacedCulling,
                         ::testing::Values(CullingCase{GameMode::Drive, 0},
                                           CullingCase{GameMode::Drive, 6},
                                           CullingCase{GameMode::Park, 2}),
                         [](const ::testing::TestParamInfo<CullingCase>& i) {
                             // Gives the names drive0, drive6 and park2. The mode is needed in the
                             // name because a level number alone could occur in both scenes.
                             return std::string(i.param.mode == GameMode::Drive ? "drive"
                                                                                : "park") +
                                    std::to_string(i.param.level);
                         });

}  // namespace
}  // namespace ds::app
