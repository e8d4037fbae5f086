// Baking the shipped levels' navigation meshes: every level of every mode is played with the
// careful autopilot from its scene's load to its end, and each mesh built on the way is kept,
// keyed by the boxes it was built from. The game loads the file at start-up (Game), so no
// frame builds a shipped level's mesh; tools/navmesh_bake writes it, and a test checks that
// the shipped file is what a bake of the shipped scenes gives.
#pragma once

#include <filesystem>

namespace ds {
class NavMesh;
}

namespace ds::app {

/// Where the shipped content keeps its baked meshes, relative to the content folder.
inline constexpr const char* kBakedNavMeshes = "navmesh/meshes.bin";

/// Plays every level of `contentDir`'s modes and adds each mesh built to `into`; false when
/// a level could not be started.
bool BakeNavMeshes(const std::filesystem::path& contentDir, NavMesh& into);

}  // namespace ds::app
