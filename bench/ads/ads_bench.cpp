// What a show request costs when nothing is ready (the common case early in a session),
// against a plain function call measured in the same run.
#include <benchmark/benchmark.h>

#include "../ratio_reporter.h"
#include "ads/adsmanager.h"
#include "core/engine.h"
#include "core/log.h"
#include "platform/adnet/sim.h"

namespace {

using ds::AdsManager;

[[gnu::noinline]] void PlainCall(int& counter) {
    ++counter;
    benchmark::ClobberMemory();
}

void BM_PlainCall(benchmark::State& state) {
    int counter = 0;
    for (auto _ : state) PlainCall(counter);
    benchmark::DoNotOptimize(counter);
}
BENCHMARK(BM_PlainCall);

struct QuietWorld {
    ds::Log::Sink old = ds::Log::SetSink([](ds::LogLevel, std::string_view) {});
    ds::Engine engine;
    AdsManager* m = nullptr;
    QuietWorld() {
        ds::adnet::SimAds(engine).behaviour(ds::adnet::AdKind::Rewarded).fill =
            ds::adnet::Fill::Never;
        ds::GameObject& o = engine.CreateObject("AdsManager");
        m = &o.AddComponent<AdsManager>();
        m->admobInterstitialIds = {"I0", "I1", "I2", "I3", "I4"};
    }
    ~QuietWorld() { ds::Log::SetSink(old); }
};

// Every request with nothing ready schedules more work (delayed loads, a load); clear it
// off the clock now and then so the queues stay the size a real session sees.
template <void (AdsManager::*Show)()>
void BM_ShowNothingReady(benchmark::State& state) {
    QuietWorld w;
    int n = 0;
    for (auto _ : state) {
        (w.m->*Show)();
        if (++n == 256) {
            state.PauseTiming();
            w.m->CancelInvoke();
            w.engine.Step(1.0);
            n = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_ShowNothingReady<&AdsManager::showAdmobInterstitial>)
    ->Name("BM_ShowInterstitialNothingReady");
BENCHMARK(BM_ShowNothingReady<&AdsManager::ShowAdmobRewardedVideoAd>)
    ->Name("BM_ShowRewardedNothingReady");

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    ds::bench::RatioReporter reporter;
    // A request is made a few times per screen; a microsecond or two is plenty.
    reporter.Compare("BM_ShowInterstitialNothingReady", "BM_PlainCall", 1000);
    reporter.Compare("BM_ShowRewardedNothingReady", "BM_PlainCall", 1000);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
