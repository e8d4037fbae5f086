// Bakes the navigation meshes of every shipped level into the content folder, so the game
// loads them instead of building them. Run it after changing a level's walkable geometry:
//
//   build/tools/navmesh_bake/ds_navmesh_bake [content folder]   (default: the source tree's)
#include <cstdio>

#include "app/game.h"
#include "app/navmesh_bake.h"
#include "core/log.h"
#include "platform/physics/navmesh.h"

int main(int argc, char** argv) {
    using namespace ds;
    Log::SetSink([](LogLevel, std::string_view) {});
    const std::filesystem::path content = argc > 1 ? argv[1] : app::DefaultContentDir();
    NavMesh all;
    if (!app::BakeNavMeshes(content, all)) {
        std::fprintf(stderr, "ds_navmesh_bake: a level of '%s' could not be played\n",
                     content.c_str());
        return 1;
    }
    const std::filesystem::path out = content / app::kBakedNavMeshes;
    std::filesystem::create_directories(out.parent_path());
    if (!all.SaveBaked(out)) return 1;
    std::printf("%d navigation meshes written to %s\n", all.bakedCount(), out.c_str());
    return 0;
}
