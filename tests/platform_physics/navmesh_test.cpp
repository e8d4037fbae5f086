// Navigation mesh builds, path queries round obstacles, line renderers and materials.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/events.h"
#include "core/log.h"
#include "core/object.h"
#include "platform/physics/line_renderer.h"
#include "platform/physics/material.h"
#include "platform/physics/navmesh.h"
#include "world.h"

namespace ds::test {
namespace {

// Lays out flat boxes as ground and walls, then checks the navigation mesh made from them and the
// paths found on it. The mesh can come from an explicit Build, from the end of a frame, from a
// scene load, from a saved bake or from the first query that needs it, and the tests cover each
// way. Queries go through the system held in `nav`, or through a static call that finds it from
// the engine. Line renderers and their materials are checked at the end with engines of their own.
struct Yard {
    Engine engine;
    NavMesh& nav = engine.AddSystem<NavMesh>();
    NavMeshSurface& Ground(std::string name, Vec3 at, Vec3 size) {
        GameObject& g = engine.CreateObject(std::move(name));
        g.transform().SetPosition(at);
        // The size is set after the component is added. That is early enough, because the mesh is
        // made later, by a build, a query or the end of a frame.
        auto& s = g.AddComponent<NavMeshSurface>();
        s.size = size;
        return s;
    }
    NavMeshObstacle& Wall(Vec3 at, Vec3 size) {
        GameObject& w = engine.CreateObject("Wall");
        w.transform().SetPosition(at);
        auto& o = w.AddComponent<NavMeshObstacle>();
        o.size = size;
        return o;
    }
};

// Starts at the second corner, so a path with no corners or a single one has length 0.
float Length(const std::vector<Vec3>& c) {
    float l = 0;
    for (std::size_t i = 1; i < c.size(); ++i) l += Distance(c[i - 1], c[i]);
    return l;
}

TEST(NavMesh, StraightPathOnOpenGround) {
    Yard y;
    y.Ground("Ground", {0, 0, 0}, {40, 0.2f, 20});
    ASSERT_TRUE(y.nav.Build());
    NavMeshPath p;
    ASSERT_TRUE(NavMesh::CalculatePath(y.engine, {-15, 0, 0}, {15, 0, 0}, NavMesh::AllAreas, p));
    EXPECT_EQ(p.status, NavMeshPath::Complete);
    // Two corners are just the start and the end: nothing in between made the path bend.
    ASSERT_EQ(p.corners.size(), 2u);
    EXPECT_NEAR(p.corners.front().x, -15, 0.3f);
    EXPECT_NEAR(p.corners.back().x, 15, 0.3f);
    EXPECT_NEAR(p.corners.back().y, 0.1f, 0.45f);  // on top of the ground, within a cell
}

TEST(NavMesh, PathBendsRoundAnObstacle) {
    Yard y;
    y.Ground("Ground", {0, 0, 0}, {40, 0.2f, 20});
    y.Wall({0, 1, -3}, {2, 2, 14});  // blocks z in [-10, 4]; the gap is at z > 4
    NavMeshPath p;
    // No Build call comes first; the query makes the mesh it needs.
    ASSERT_TRUE(NavMesh::CalculatePath(y.engine, {-15, 0, 0}, {15, 0, 0}, NavMesh::AllAreas, p));
    EXPECT_EQ(p.status, NavMeshPath::Complete);
    ASSERT_GE(p.corners.size(), 3u);
    float maxZ = -100;
    for (const Vec3& c : p.corners) maxZ = std::max(maxZ, c.z);
    EXPECT_GT(maxZ, 4.5f);  // round the end of the wall, clear of it by the agent radius
    // The straight run would be 30. Out to z = 4.5 at the wall's near face, 2 along its end and
    // back again is about 14.7 + 2 + 14.7 = 31.4, so a path longer than 31 has really gone round.
    EXPECT_GT(Length(p.corners), 31.0f);
    EXPECT_NEAR(p.corners.back().x, 15, 0.3f);
}

TEST(NavMesh, UnreachableEndGivesAPartialPathToTheNearestPoint) {
    Yard y;
    y.Ground("Ground", {0, 0, 0}, {20, 0.2f, 20});
    // Ground ends at x = 10 and Island begins at x = 50, so no walkable surface joins them.
    y.Ground("Island", {60, 0, 0}, {20, 0.2f, 20});
    NavMeshPath p;
    // A partial path also returns true, so a caller that needs to arrive must look at the status
    // too.
    ASSERT_TRUE(NavMesh::CalculatePath(y.engine, {0, 0, 0}, {60, 0, 0}, NavMesh::AllAreas, p));
    EXPECT_EQ(p.status, NavMeshPath::Partial);
    ASSERT_FALSE(p.corners.empty());
    // The path stops at Ground's edge, x = 10, with half a unit of slack for the mesh's cells.
    EXPECT_LT(p.corners.back().x, 10.5f);
}

TEST(NavMesh, CountsWhatWasShownUntilItIsDestroyed) {
    Yard y;
    auto& a = y.Ground("LevelA", {0, 0, 0}, {20, 0.2f, 20});
    GameObject& levelB = y.engine.CreateObject("LevelB");  // in the scene but never shown yet
    // Made inactive before the surface is added, so the surface has not been live at any time when
    // the first queries run.
    levelB.SetActive(false);
    levelB.transform().SetPosition({40, 0, 0});
    auto& b = levelB.AddComponent<NavMeshSurface>();
    b.size = {20, 0.2f, 20};
    NavMeshPath p;
    ASSERT_TRUE(y.nav.Path({0, 0, 0}, {5, 0, 5}, NavMesh::AllAreas, p));
    EXPECT_FALSE(y.nav.Path({40, 0, 0}, {45, 0, 5}, NavMesh::AllAreas, p));
    b.gameObject().SetActive(true);
    // No step lies between showing the level and asking again: the query itself notices that the
    // mesh is out of date.
    EXPECT_TRUE(y.nav.Path({40, 0, 0}, {45, 0, 5}, NavMesh::AllAreas, p));
    a.gameObject().SetActive(false);  // culled from view: the mesh keeps it
    EXPECT_TRUE(y.nav.Path({0, 0, 0}, {5, 0, 5}, NavMesh::AllAreas, p));
    y.engine.Destroy(&a.gameObject());
    // Destroying is given a frame to take effect. Unlike hiding, it takes the surface out of the
    // mesh.
    y.engine.Step(1.0 / 60);
    EXPECT_FALSE(y.nav.Path({0, 0, 0}, {5, 0, 5}, NavMesh::AllAreas, p));
    // `p` still held the corners of the last path found; a failed query empties it, so old corners
    // cannot be followed by mistake.
    EXPECT_TRUE(p.corners.empty());
}

TEST(NavMesh, BuiltWhenTheSceneLoads) {
    Yard y;
    y.engine.SetBuildList({{"ParkingGamePlay",
                            [](Engine& e) {
                                auto& g = e.CreateObject("Ground");
                                g.AddComponent<NavMeshSurface>().size = {30, 0.2f, 30};
                            },
                            {}}});
    // Neither a step nor a query follows, so a mesh found here was built by the load itself.
    ASSERT_TRUE(y.engine.LoadSceneNow("ParkingGamePlay"));
    EXPECT_TRUE(y.nav.built());
    EXPECT_GT(y.nav.polygonCount(), 0);
    // One box has 6 faces of 2 triangles each.
    EXPECT_EQ(y.nav.inputTriangles(), 12);
}

// A level shown as it is set up has its mesh by the end of that frame, and the first query
// (seconds later, in a frame of play) finds the mesh a build at that moment would give.
TEST(NavMesh, IsBuiltAtTheEndOfTheFrameItsPartsGoLive) {
    // Sets up one level and returns its path. `setUpFirst` lets a frame pass between showing the
    // level and the query, so the mesh is built ahead; `movedAfter` shifts the level once that has
    // happened.
    auto route = [](bool setUpFirst, bool movedAfter) {
        Yard y;
        GameObject& level = y.engine.CreateObject("Level3");
        level.SetActive(false);
        auto& ground = level.AddComponent<NavMeshSurface>();
        ground.size = {40, 0.2f, 20};
        GameObject& wall = y.engine.CreateObject("Wall", &level);
        wall.transform().SetPosition({0, 1, -3});
        wall.AddComponent<NavMeshObstacle>().size = {2, 2, 14};
        // A frame with the whole level hidden has nothing to build from, so there must be no mesh
        // yet.
        y.engine.Step(1.0 / 60);
        EXPECT_FALSE(y.nav.built());
        level.SetActive(true);
        if (setUpFirst) {
            y.engine.Step(1.0 / 60);
            EXPECT_TRUE(y.nav.built());
        }
        // The wall is a child and moves with the ground, so the route keeps its shape and is just
        // shifted by 100 in z.
        if (movedAfter) level.transform().SetPosition({0, 0, 100});
        NavMeshPath p;
        const float z = movedAfter ? 100 : 0;
        EXPECT_TRUE(y.nav.Path({-15, 0, z}, {15, 0, z}, NavMesh::AllAreas, p));
        return p.corners;
    };
    const std::vector<Vec3> lazy = route(false, false);
    ASSERT_GE(lazy.size(), 3u);  // round the wall
    // Compared exactly: building ahead must give the same corners as building on demand, or play
    // would depend on when the level was shown.
    EXPECT_EQ(route(true, false), lazy);
    std::vector<Vec3> moved = lazy;
    for (Vec3& c : moved) c.z += 100;
    const std::vector<Vec3> got = route(true, true);
    ASSERT_EQ(got.size(), moved.size());
    // The moved level needs a new mesh, and its corners may settle slightly differently there, so
    // they are compared with some slack.
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_LT(Distance(got[i], moved[i]), 0.35f);
}

// A baked mesh is loaded for the same boxes and settings, not built, and gives the very path a
// build gives; a box moved, or other settings, is built as before.
TEST(NavMesh, BakedMeshGivesTheBuiltPathAndOnlyForTheSameBoxes) {
    const auto file = std::filesystem::temp_directory_path() / "ds_navmesh_bake_test.bin";
    auto yard = [](Yard& y, float wallZ) {
        y.Ground("Ground", {0, 0, 0}, {40, 0.2f, 20});
        y.Wall({0, 1, wallZ}, {2, 2, 14});
    };
    auto route = [](Yard& y) {
        NavMeshPath p;
        EXPECT_TRUE(y.nav.Path({-15, 0, 0}, {15, 0, 0}, NavMesh::AllAreas, p));
        return p.corners;
    };
    std::vector<Vec3> built;
    int polygons = 0;
    {
        // This world is gone before the loads below, so what they find can have come from the file
        // and nowhere else.
        Yard y;
        yard(y, -3);
        // Recording is switched on before Build, so that the mesh built next is among those saved.
        y.nav.RecordBakes();
        ASSERT_TRUE(y.nav.Build());
        EXPECT_FALSE(y.nav.fromBake());
        built = route(y);
        polygons = y.nav.polygonCount();
        // The path query after the build added no second bake.
        ASSERT_EQ(y.nav.bakedCount(), 1);
        ASSERT_TRUE(y.nav.SaveBaked(file));
    }
    ASSERT_GE(built.size(), 3u);  // round the wall
    // The first row repeats the recorded yard. The second shifts the wall by 1 and the third
    // changes the cell size alone, so either difference by itself must turn the bake down.
    const struct {
        float wallZ;
        float cellSize;
        bool loaded;
    } cases[] = {{-3, 0.3f, true}, {-2, 0.3f, false}, {-3, 0.25f, false}};
    for (const auto& c : cases) {
        Yard y;
        yard(y, c.wallZ);
        y.nav.settings.cellSize = c.cellSize;
        // Loading succeeds in all three cases. Whether a bake fits the yard is decided in Build,
        // so the settings have to be changed before that call.
        ASSERT_TRUE(y.nav.LoadBaked(file));
        ASSERT_TRUE(y.nav.Build());
        EXPECT_EQ(y.nav.fromBake(), c.loaded) << c.wallZ << " " << c.cellSize;
        if (c.loaded) {
            EXPECT_EQ(route(y), built);
            EXPECT_EQ(y.nav.polygonCount(), polygons);
        }
    }
    std::filesystem::remove(file);
}

TEST(NavMesh, AFileThatIsNotABakeIsRefusedAndMeshesAreBuilt) {
    const auto file = std::filesystem::temp_directory_path() / "ds_navmesh_not_a_bake.bin";
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before it is read.
    std::ofstream(file) << "not a mesh";
    LogCapture log;
    Yard y;
    y.Ground("Ground", {0, 0, 0}, {40, 0.2f, 20});
    EXPECT_FALSE(y.nav.LoadBaked(file));
    EXPECT_TRUE(log.Contains("is not a baked navigation mesh file"));
    // A refused file does not stop the system from working: the mesh is built from the boxes as
    // usual.
    ASSERT_TRUE(y.nav.Build());
    EXPECT_FALSE(y.nav.fromBake());
    std::filesystem::remove(file);
}

TEST(NavMesh, NoMeshMeansNoCorners) {
    NavMeshPath p;
    // Filled in beforehand so that the test can tell a path that was cleared from one that was
    // left alone.
    p.corners = {{1, 2, 3}};
    {
        Engine bare;  // no NavMesh system at all
        // The static call copes with an engine that lacks the system: it reports failure and still
        // clears the path.
        EXPECT_FALSE(NavMesh::CalculatePath(bare, {0, 0, 0}, {1, 0, 1}, NavMesh::AllAreas, p));
        EXPECT_TRUE(p.corners.empty());
    }
    Yard y;  // a system but nothing walkable
    p.corners = {{1, 2, 3}};
    EXPECT_FALSE(y.nav.Path({0, 0, 0}, {1, 0, 1}, NavMesh::AllAreas, p));
    EXPECT_TRUE(p.corners.empty());
}

// The two sizes fail for different reasons: the first box has no width at all, the second is a
// proper box that yields no mesh. Each has its own message, and both name the object so that it
// can be found.
TEST(NavMesh, WalkableGeometryWithoutAMeshIsLoggedByName) {
    struct Case {
        Vec3 size;
        const char* line;
    };
    const Case cases[] = {
        {{0, 0.2f, 10}, "NavMeshSurface on 'Kerb' has size (0, 0.2, 10)"},
        {{1, 0.2f, 1}, "walkable geometry of 'Kerb' gives no navigation mesh"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        Yard y;
        y.Ground("Kerb", {0, 0, 0}, c.size);
        y.engine.Step(1.0 / 60);  // no mesh to build ahead; the query says why, as ever
        // The frame itself stays quiet about the box. The message comes when a query needs the
        // mesh.
        EXPECT_FALSE(log.Contains("Kerb")) << c.line;
        NavMeshPath p;
        EXPECT_FALSE(y.nav.Path({0, 0, 0}, {0.2f, 0, 0.2f}, NavMesh::AllAreas, p));
        EXPECT_TRUE(p.corners.empty());
        EXPECT_TRUE(log.Contains(c.line)) << c.line;
    }
}

// ---- line renderer, materials ----------------------------------------------------------------

TEST(LineRenderer, HoldsItsPointsAndReportsCountChanges) {
    Engine e;
    std::vector<std::int64_t> counts;
    auto sub = e.events().Subscribe([&](const Event& ev) {
        if (ev.type == EventType::Line) counts.push_back(ev.Int("points"));
    });
    GameObject& o = e.CreateObject("PathDraw");
    o.transform().SetPosition({10, 0, 0});
    auto& lr = o.AddComponent<LineRenderer>();
    lr.SetPositionCount(3);
    // Four points are given for a count of 3: the fourth is dropped and the count does not grow.
    lr.SetPositions({{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}});
    EXPECT_EQ(lr.positionCount(), 3);
    EXPECT_EQ(lr.GetPosition(2), (Vec3{3, 0, 0}));
    lr.useWorldSpace = false;
    // With world space off, the stored points are taken relative to the object at x = 10, so the
    // first one comes out at 1 + 10 = 11.
    EXPECT_EQ(lr.WorldPositions()[0], (Vec3{11, 0, 0}));
    LogCapture log;
    // Valid indices for three points are 0 to 2. A bad one is logged and the points are left as
    // they were.
    lr.SetPosition(3, {});
    EXPECT_TRUE(log.Contains("point 3 is outside 0..2"));
    lr.SetPositionCount(3);
    lr.SetPositionCount(0);
    // Setting the count to 3 a second time reports nothing, and neither did SetPositions; just the
    // two real changes are heard.
    EXPECT_EQ(counts, (std::vector<std::int64_t>{3, 0}));
}

// The two lists can differ in length, because an empty designer-set name yields no material.
struct LineMaterialCase {
    std::vector<const char*> names;  // designer-set
    std::vector<const char*> got;    // names of the line's own materials
};

TEST(LineRenderer, DesignerSetMaterialsAreItsOwnInstances) {
    const LineMaterialCase cases[] = {
        {{}, {}},  // none set: the guide line loads its own
        {{"material/path_mat"}, {"path_mat"}},
        {{"road_paint", ""}, {"road_paint"}},  // unshipped name: a blank material of that name
    };
    for (const auto& c : cases) {
        Engine e;
        auto& lr = e.CreateObject("PathDraw").AddComponent<LineRenderer>();
        for (const char* n : c.names) lr.materialNames.push_back(MaterialRef{n});
        std::vector<std::string> got;
        for (const auto& m : lr.materials()) got.push_back(m->name());
        EXPECT_EQ(got, std::vector<std::string>(c.got.begin(), c.got.end()));
        // The single material() is null exactly when the list is empty, so callers have to check
        // it for a line with no names.
        EXPECT_EQ(lr.material() != nullptr, !c.got.empty());
    }
    Engine e;
    auto& a = e.CreateObject("A").AddComponent<LineRenderer>();
    auto& b = e.CreateObject("B").AddComponent<LineRenderer>();
    a.materialNames = b.materialNames = {MaterialRef{"material/path_mat"}};
    a.material()->SetTextureOffset("_MainTex", {0.5f, 0});
    EXPECT_EQ(b.material()->GetTextureOffset("_MainTex"), (TexOffset{0, 0}));
    // Clearing the material empties the list even though the designer-set name is still there; the
    // line does not load it again.
    b.SetMaterial(nullptr);
    EXPECT_TRUE(b.materials().empty());
}

TEST(Resources, PathMaterialShipsWithTheApp) {
    Engine e;
    MaterialHandle m = Resources::LoadMaterial(e, "material/path_mat");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->name(), "path_mat");
    // Each load is its own instance: one line's offset does not move another's.
    MaterialHandle n = Resources::LoadMaterial(e, "material/path_mat");
    m->SetTextureOffset("_MainTex", {0.5f, 0});
    EXPECT_EQ(n->GetTextureOffset("_MainTex"), (TexOffset{0, 0}));
    EXPECT_EQ(m->GetTextureOffset("_MainTex"), (TexOffset{0.5f, 0}));
    LogCapture log;
    // A name that matches no material gives null and a log line holding the name as it was asked
    // for.
    EXPECT_EQ(Resources::LoadMaterial(e, "material/../secret"), nullptr);
    EXPECT_TRUE(log.Contains("no material at \"material/../secret\""));
}

}  // namespace
}  // namespace ds::test
