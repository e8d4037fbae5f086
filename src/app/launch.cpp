/*
 * Turns parsed run options into a game that is ready to boot. GameOptionsFor maps the options to
 * the game's own settings, which a caller can change before passing them to PrepareLaunch. That
 * function builds the game, seeds the preferences, adds the optional systems, configures the
 * simulated device and ads, and sets the shared statics last. A refused game returns before its
 * engine is touched.
 */
#include "app/launch.h"

#include "app/autopilot.h"
#include "app/trace.h"
#include "core/prefs.h"
#include "core/statics.h"
#include "platform/adnet/sim.h"

namespace ds::app {
namespace {

void ConfigureAds(Engine& e, const AdsMode& m) {
    auto& ads = adnet::SimAds(e);
    // Each ad kind gets the same fill, and a mode other than the three named here falls through to
    // Random. The seed matters in that mode alone.
    for (std::size_t k = 0; k < adnet::kAdKindCount; ++k) {
        auto& b = ads.behaviour(static_cast<adnet::AdKind>(k));
        b.fill = m.kind == AdsMode::Fill     ? adnet::Fill::Always
                 : m.kind == AdsMode::NoFill ? adnet::Fill::Never
                 : m.kind == AdsMode::Fail   ? adnet::Fill::Fail
                                             : adnet::Fill::Random;
    }
    if (m.kind == AdsMode::Random) ads.Reseed(m.seed);
}

// Writes the --pref values into the store, as an earlier run would have left them.
void SeedPrefs(Prefs& p, const std::vector<PrefSeed>& seeds) {
    for (const PrefSeed& s : seeds) {
        // The variant holds one type at a time, so at most one of these setters runs per seed.
        if (auto* i = std::get_if<int>(&s.value)) p.SetInt(s.key, *i);
        if (auto* f = std::get_if<float>(&s.value)) p.SetFloat(s.key, *f);
        if (auto* t = std::get_if<std::string>(&s.value)) p.SetString(s.key, *t);
    }
}

// The simulated device and ad network as --ram, --offline and --ads say.
void ConfigureDevice(Engine& e, const RunOptions& o) {
    e.device().memoryMB = o.ramMB;
    e.device().internetReachable = !o.offline;
    ConfigureAds(e, o.ads);
}

}  // namespace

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
    // Any non-empty style but "careful" drives recklessly, so the parser's check of the two names
    // matters here.
    if (!o.autopilot.empty())
        e.AddSystem<Autopilot>(
            e, o.autopilot == "careful" ? Autopilot::Style::Careful : Autopilot::Style::Reckless);
    if (setup.afterAutopilot) setup.afterAutopilot(e);
    ConfigureDevice(e, o);
    // Nothing of an earlier launch in this process carries over (the rest of what the game
    // keeps belongs to this launch's engine).
    ResetSharedStatics();
    // These follow the reset, which would otherwise undo the choice. Without a mode neither level
    // static is set, but the vehicle is.
    if (o.mode == GameMode::Drive) LevelStatics::Levelno = o.level;
    if (o.mode == GameMode::Park) Level1Statics::Levelno = o.level;
    GarageStatics::CarIndex = o.vehicle;
    return l;
}

}  // namespace ds::app
