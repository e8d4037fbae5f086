// Preferences store: cached reads, durable writes and per-frame write cost, each against a
// baseline measured in the same run; the ratios are printed at the end.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/keys.h"
#include "core/prefs.h"

namespace {

namespace fs = std::filesystem;

struct TempDir {
    fs::path path;
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "ds-prefs-bench-XXXXXX").string();
        path = ::mkdtemp(tmpl.data());
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// The keys a played-in save holds: the fixed ones plus every numbered entry.
std::vector<std::string> GameKeys() {
    std::vector<std::string> keys;
    for (const auto& k : ds::keys::kAllKeys) {
        if (!k.numbered) keys.emplace_back(k.key);
    }
    for (int n = 0; n < 10; ++n) {
        keys.push_back(ds::keys::LevelAd(n));
        keys.push_back(ds::keys::ParkingLevel(n));
    }
    for (int n = 1; n <= 6; ++n) keys.push_back(ds::keys::Car(n));
    for (int n = 0; n < 2; ++n) keys.push_back(ds::keys::Mode(n));
    return keys;
}

void BM_MapRead(benchmark::State& state) {
    std::unordered_map<std::string, int> map;
    for (const auto& k : GameKeys()) map.emplace(k, 1);
    const std::string key(ds::keys::TotalScore);
    for (auto _ : state) {
        auto it = map.find(key);
        benchmark::DoNotOptimize(it->second);
    }
}
BENCHMARK(BM_MapRead);

void BM_CachedRead(benchmark::State& state) {
    TempDir dir;
    auto prefs = ds::Prefs::Open(dir.path);
    for (const auto& k : GameKeys()) prefs->SetInt(k, 1);
    const std::string key(ds::keys::TotalScore);
    for (auto _ : state) benchmark::DoNotOptimize(prefs->GetInt(key));
}
BENCHMARK(BM_CachedRead);

// A single-row upsert on a bare connection in the store's mode: WAL, synchronous=NORMAL,
// one prepared statement, SQLite's own auto-checkpoint.
void BM_BareUpsert(benchmark::State& state) {
    TempDir dir;
    sqlite3* db = nullptr;
    sqlite3_open((dir.path / "bare.sqlite3").c_str(), &db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                 "CREATE TABLE prefs(key TEXT PRIMARY KEY, value ANY) STRICT, WITHOUT ROWID;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO prefs(key, value) VALUES(?1, ?2) "
                       "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                       -1, &st, nullptr);
    for (const auto& k : GameKeys()) {
        sqlite3_bind_text(st, 1, k.data(), static_cast<int>(k.size()), SQLITE_STATIC);
        sqlite3_bind_int(st, 2, 1);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    const std::string key(ds::keys::TotalScore);
    int v = 0;
    for (auto _ : state) {
        sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        sqlite3_bind_int(st, 2, ++v);
        if (sqlite3_step(st) != SQLITE_DONE) state.SkipWithError("upsert failed");
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
}
BENCHMARK(BM_BareUpsert);

void BM_DurableWrite(benchmark::State& state) {
    TempDir dir;
    auto prefs = ds::Prefs::Open(dir.path);
    for (const auto& k : GameKeys()) prefs->SetInt(k, 1);
    int v = 0;
    for (auto _ : state) prefs->SetInt(ds::keys::TotalScore, ++v);
}
BENCHMARK(BM_DurableWrite);

// 1e5 frames, each writing one changed value (a slider being dragged) and ending the frame.
void BM_FrameWrites(benchmark::State& state) {
    constexpr int kFrames = 100000;
    for (auto _ : state) {
        TempDir dir;
        auto prefs = ds::Prefs::Open(dir.path);
        for (const auto& k : GameKeys()) prefs->SetInt(k, 1);
        std::vector<double> us(kFrames);
        for (int i = 0; i < kFrames; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            prefs->SetFloat(ds::keys::Music, static_cast<float>(i) / kFrames);
            prefs->EndFrame();
            us[i] = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0)
                        .count();
        }
        std::sort(us.begin(), us.end());
        const double median = us[kFrames / 2];
        state.counters["median_us"] = median;
        state.counters["p999_us"] = us[kFrames - kFrames / 1000];
        state.counters["worst_us"] = us.back();
        state.counters["worst_over_median"] = us.back() / median;
    }
}
BENCHMARK(BM_FrameWrites)->Iterations(1)->Unit(benchmark::kMillisecond);

// Remembers each benchmark's time per iteration and counters for the summary.
class Collect : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> ns;
    std::map<std::string, double> worstOverMedian;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration) continue;
            const std::string name = r.benchmark_name();
            ns[name] = r.real_accumulated_time * 1e9 / static_cast<double>(r.iterations);
            if (auto c = r.counters.find("worst_over_median"); c != r.counters.end())
                worstOverMedian[name] = c->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Collect report;
    benchmark::RunSpecifiedBenchmarks(&report);
    benchmark::Shutdown();

    auto ratio = [&](const char* what, const char* a, const char* b, double goal) {
        if (!report.ns.count(a) || !report.ns.count(b)) return;
        const double r = report.ns[a] / report.ns[b];
        fmt::print("{:<44} {:8.1f} ns / {:8.1f} ns = {:5.2f}x (goal <= {}x)\n", what, report.ns[a],
                   report.ns[b], r, goal);
    };
    fmt::print("\nSummary\n");
    ratio("cached read vs unordered_map<string,int>", "BM_CachedRead", "BM_MapRead", 2.0);
    ratio("durable write vs bare SQLite upsert", "BM_DurableWrite", "BM_BareUpsert", 1.2);
    for (const auto& [name, r] : report.worstOverMedian)
        fmt::print("{:<44} worst frame / median frame = {:5.2f}x (goal <= 10x)\n", name, r);
    return 0;
}
