#include "app/launch.h"

#include "app/autopilot.h"
#include "app/runner.h"
#include "app/trace.h"
#include "core/statics.h"

namespace ds::app {

GameOptions GameOptionsFor(const RunOptions& o) {
    GameOptions g;
    g.contentDir = o.contentDir.empty() ? DefaultContentDir() : std::filesystem::path(o.contentDir);
    g.dataDir = o.dataDir;
    g.inMemoryStore = o.inMemory;
    g.sceneAfterBoot = o.mode == GameMode::Drive  ? "GamePlay"
                       : o.mode == GameMode::Park ? "ParkingGamePlay"
                                                  : "";
    return g;
}

Launch PrepareLaunch(const RunOptions& o, LaunchSetup setup) {
    Launch l;
    l.game = std::make_unique<Game>(setup.game);
    if (l.game->refused()) return l;
    Engine& e = l.game->engine();
    if (setup.onSeeding) setup.onSeeding(true);
    SeedPrefs(e.prefs(), o.prefs);
    if (setup.onSeeding) setup.onSeeding(false);
    if (setup.trace) e.AddSystem<TraceWriter>(e, setup.trace, setup.traceError);
    if (setup.script) l.script = &e.AddSystem<ScriptPlayer>(e, std::move(*setup.script));
    if (setup.beforeAutopilot) setup.beforeAutopilot(e);
    if (!o.autopilot.empty())
        e.AddSystem<Autopilot>(
            e, o.autopilot == "careful" ? Autopilot::Style::Careful : Autopilot::Style::Reckless);
    if (setup.afterAutopilot) setup.afterAutopilot(e);
    ConfigureDevice(e, o);
    // Nothing of an earlier launch in this process carries over (the rest of what the game
    // keeps belongs to this launch's engine).
    ResetSharedStatics();
    if (o.mode == GameMode::Drive) LevelStatics::Levelno = o.level;
    if (o.mode == GameMode::Park) Level1Statics::Levelno = o.level;
    GarageStatics::CarIndex = o.vehicle;
    return l;
}

}  // namespace ds::app
