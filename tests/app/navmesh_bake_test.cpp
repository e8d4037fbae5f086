// The shipped baked navigation meshes: the file in the content folder is what a bake of the
// shipped scenes gives, and every parking level loads its mesh from it instead of building it.
#include "app/navmesh_bake.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../support/fresh_launch.h"
#include "app/game.h"
#include "core/log.h"
#include "platform/physics/navmesh.h"

namespace ds::app {
namespace {

std::string Bytes(const std::filesystem::path& f) {
    std::ifstream in(f, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(NavMeshBake, ShippedFileIsWhatTheShippedScenesBake) {
    test::FreshLaunch fresh;
    LogCapture quiet;
    NavMesh all;
    ASSERT_TRUE(BakeNavMeshes(DefaultContentDir(), all));
    EXPECT_EQ(all.bakedCount(), 10);  // one per parking level; the driving tests have none
    const auto file = std::filesystem::temp_directory_path() / "ds_navmesh_bake_shipped.bin";
    ASSERT_TRUE(all.SaveBaked(file));
    EXPECT_TRUE(Bytes(file) == Bytes(DefaultContentDir() / kBakedNavMeshes))
        << "the shipped scenes' walkable geometry changed: run build/tools/navmesh_bake/"
           "ds_navmesh_bake to bake "
        << kBakedNavMeshes << " again";
    std::filesystem::remove(file);
}

TEST(NavMeshBake, EveryParkingLevelLoadsItsMeshBaked) {
    for (int level = 0; level < static_cast<int>(kLevelCount); ++level) {
        test::FreshLaunch fresh;
        LogCapture quiet;
        Level1Statics::Levelno = level;
        GameOptions o;
        o.contentDir = DefaultContentDir();
        o.inMemoryStore = true;
        o.sceneAfterBoot = "ParkingGamePlay";
        Game game(o);
        Engine& e = game.engine();
        ASSERT_TRUE(game.Boot());
        for (int i = 0; i < 3600 && e.activeSceneName() != "ParkingGamePlay"; ++i) e.Step(1.0 / 60);
        e.Step(1.0 / 60);  // the level's set-up frame
        const NavMesh* nav = e.GetSystem<NavMesh>();
        ASSERT_NE(nav, nullptr);
        EXPECT_TRUE(nav->built()) << "level " << level + 1;
        EXPECT_TRUE(nav->fromBake()) << "level " << level + 1;
    }
}

}  // namespace
}  // namespace ds::app
