/*
 * Assembles a runnable game in the constructor and leaves loading to a separate call. The registry
 * is filled first because the build list is made against it, then systems and the preferences
 * store go onto the engine, and the scene list is adjusted before the engine takes it. Boot then
 * loads whichever scene ended up at index 0.
 */
#include "app/game.h"

#include <algorithm>
#include <cstdlib>

#include "ads/register.h"
#include "app/navmesh_bake.h"
#include "core/log.h"
#include "core/prefs.h"
#include "garage/counters.h"
#include "garage/register.h"
#include "level/register.h"
#include "level/route.h"
#include "menus/register.h"
#include "platform/adnet/sim.h"
#include "platform/physics/navmesh.h"
#include "platform/physics/physics.h"
#include "presentation/register.h"
#include "rules/register.h"
#include "scene/loader.h"

namespace ds::app {

std::filesystem::path DefaultContentDir() {
    // A variable that is set but empty counts as unset, so the built-in path is used.
    if (const char* c = std::getenv("DRIVINGSCHOOL_CONTENT"); c && *c) return c;
    return std::filesystem::path(DS_CONTENT_DIR);
}

void RegisterAllComponents(ComponentRegistry& r) {
    RegisterPlatformComponents(r);
    RegisterAdsComponents(r);
    RegisterLevelComponents(r);
    RegisterMenusComponents(r);
    RegisterGarageComponents(r);
    RegisterRulesComponents(r);
    RegisterCounterComponents(r);
    r.Add<LevelRoute>();
    RegisterPresentationComponents(r);
}

Game::Game(const GameOptions& opts) : engine_(std::make_unique<Engine>()) {
    RegisterAllComponents(registry_);
    Engine& e = *engine_;
    if (opts.onEngine) opts.onEngine(e);
    e.AddSystem<PhysicsWorld>();
    // Shipped levels' meshes come baked (tools/navmesh_bake); a level shown costs a copy.
    e.AddSystem<NavMesh>().LoadBaked(opts.contentDir / kBakedNavMeshes);
    const auto dataDir = opts.dataDir.empty() ? Prefs::DefaultDataDir() : opts.dataDir;
    adnet::SimCrash(e).def().dataDir = dataDir;
    // Headless, nobody is there to close a full-screen ad: it plays to its end and closes.
    adnet::SimAds(e).def().autoCloseAfter = opts.adAutoCloseAfter;
    if (opts.inMemoryStore) {
        e.SetPrefs(Prefs::InMemory());
    } else {
        // The store has logged whatever it found; this keeps the text for the player's screen.
        auto prefs = Prefs::Open(dataDir);
        // Everything the game reports about the store is copied out here, since the next step
        // moves the store into the engine.
        refused_ = prefs->inUse();
        storeWarning_ = prefs->persistent() ? prefs->notice() : prefs->statusMessage();
        e.SetPrefs(std::move(prefs));
    }
    auto scenes = MakeBuildList(opts.contentDir / "scenes", registry_, opts.sceneReplacements);
    if (opts.onSceneRefused)
        for (SceneDef& d : scenes)
            if (d.validate)
                d.validate = [check = std::move(d.validate), name = d.name,
                              told = opts.onSceneRefused] {
                    std::string why = check();
                    if (!why.empty()) told(name, why);
                    return why;
                };
    if (!opts.sceneAfterBoot.empty() && scenes.size() > 1) {
        // The search skips index 0, so the boot scene stays first. With A, B, C, D and D
        // requested, the rotation gives A, D, B, C; an unknown name leaves the order as it was.
        auto it = std::find_if(scenes.begin() + 1, scenes.end(),
                               [&](const SceneDef& d) { return d.name == opts.sceneAfterBoot; });
        if (it != scenes.end()) std::rotate(scenes.begin() + 1, it, it + 1);
    }
    e.SetBuildList(std::move(scenes));
}

bool Game::Boot() {
    if (engine_->sceneCount() == 0) {
        Log::Error("no scenes: the build list is missing or empty");
        return false;
    }
    return engine_->LoadSceneNow(engine_->SceneNameAt(0));
}

}  // namespace ds::app
