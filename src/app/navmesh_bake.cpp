/*
 * Plays the levels of each mode with the careful autopilot and collects the navigation meshes
 * built during play. Each level has its own in-memory launch, whose mesh system is merged into the
 * caller's mesh before that launch is destroyed. A failure returns at once, and the caller's mesh
 * keeps what earlier levels added.
 */
#include "app/navmesh_bake.h"

#include "app/game.h"
#include "app/launch.h"
#include "app/soak.h"
#include "core/statics.h"
#include "level/level_manager.h"
#include "platform/physics/navmesh.h"

namespace ds::app {

namespace {
constexpr double kFrame = 1.0 / 60;
constexpr int kMaxFrames = 60 * 600;  // a level's whole length, at most 10 minutes

bool Ended() {
    const LevelManager* m = LoadedLevelManager();
    return m && m->outcome() != LevelManager::Outcome::None;
}
}  // namespace

bool BakeNavMeshes(const std::filesystem::path& contentDir, NavMesh& into) {
    for (const LevelMode& m : LevelModes(contentDir)) {
        for (int level = 0; level < static_cast<int>(kLevelCount); ++level) {
            RunOptions r;
            r.mode = m.mode;
            r.level = level;
            r.contentDir = contentDir.string();
            r.inMemory = true;
            r.autopilot = "careful";
            LaunchSetup setup{GameOptionsFor(r)};
            // The mesh recorder listens from the first frame, before the autopilot drives.
            setup.beforeAutopilot = [](Engine& e) {
                if (NavMesh* nav = e.GetSystem<NavMesh>()) nav->RecordBakes();
            };
            Launch launch = PrepareLaunch(r, std::move(setup));
            Game& game = *launch.game;
            Engine& e = game.engine();
            NavMesh* nav = e.GetSystem<NavMesh>();
            if (!nav) return false;
            if (!game.Boot()) return false;
            // Boot has 3600 frames, 60 simulated seconds, to reach the level's scene.
            for (int i = 0; i < 60 * 60 && e.activeSceneName() != m.scene; ++i) e.Step(kFrame);
            if (e.activeSceneName() != m.scene) return false;
            // Running out of frames is no failure: the meshes built by then are merged all the
            // same.
            for (int i = 0; i < kMaxFrames && e.activeSceneName() == m.scene && !Ended(); ++i)
                e.Step(kFrame);
            into.MergeBaked(*nav);
        }
    }
    ResetSharedStatics();
    return true;
}

}  // namespace ds::app
