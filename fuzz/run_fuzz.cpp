// A whole run of the game driven by fuzzed bytes: the bytes choose the mode, level, vehicle,
// autopilot and ad network, then every action of a restless player (src/app/soak.h) for a few
// hundred frames through the runner. Beyond not crashing: the runner ends as it should, and
// the saved keys only move the ways the game moves them (KeyWatch).
//
//   fuzz/run_fuzz -max_total_time=60 corpus/ fuzz/seeds/run
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/game.h"
#include "app/runner.h"
#include "app/soak.h"
#include "core/log.h"
#include "core/reflect.h"

namespace {

constexpr std::int64_t kFrames = 400;

struct Setup {
    std::vector<ds::app::GameMode> modes{ds::app::GameMode::Boot};
    std::FILE* devnull = std::fopen("/dev/null", "w");
    Setup() {
        ds::Log::SetSink([](ds::LogLevel, std::string_view) {});
        for (const auto& m : ds::app::LevelModes(ds::app::DefaultContentDir()))
            modes.push_back(m.mode);
    }
};

void Require(bool ok, const std::string& why) {
    if (ok) return;
    std::fprintf(stderr, "run_fuzz: %s\n", why.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ds::app;
    static Setup setup;
    ByteChoices choices(data, size);
    RunOptions o;
    o.inMemory = true;
    o.frames = kFrames;
    o.mode = setup.modes[choices.Below(static_cast<std::uint32_t>(setup.modes.size()))];
    o.level = static_cast<int>(choices.Below(static_cast<std::uint32_t>(ds::kLevelCount)));
    o.vehicle = static_cast<int>(choices.Below(4));
    const std::uint32_t pilot = choices.Below(3);
    if (o.mode != GameMode::Boot && pilot > 0) o.autopilot = pilot == 1 ? "careful" : "reckless";
    o.ads.kind = static_cast<AdsMode::Kind>(choices.Below(4));
    o.ads.seed = choices.Below(1u << 16);
    o.offline = choices.OneIn(4);
    o.ramMB = choices.OneIn(4) ? 1024 : 4096;
    const int actionEvery = 1 + static_cast<int>(choices.Below(8));

    KeyWatch watch;
    ds::Subscription sub;
    ChaosPlayer::Tally tally;
    RunOutput io{setup.devnull, setup.devnull, [&](ds::Engine& e) {
                     sub = e.events().Subscribe([&](const ds::Event& ev) { watch.See(ev); });
                     e.AddSystem<ChaosPlayer>(e, choices, tally, actionEvery);
                 }};
    const int rc = RunGame(o, io);
    Require(rc == 0 || (rc == 4 && o.autopilot == "careful"),
            "the runner exited with " + std::to_string(rc));
    Require(watch.faults().empty(), watch.faults().empty() ? "" : watch.faults().front());
    return 0;
}
