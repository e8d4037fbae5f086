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
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/keys.h"
#include "core/prefs.h"

namespace {

namespace fs = std::filesystem;

// The machine is shared: the summary compares medians of several interleaved runs.
constexpr int kRepetitions = 7;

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
BENCHMARK(BM_MapRead)->Repetitions(kRepetitions);

void BM_CachedRead(benchmark::State& state) {
    TempDir dir;
    auto prefs = ds::Prefs::Open(dir.path);
    for (const auto& k : GameKeys()) prefs->SetInt(k, 1);
    const std::string key(ds::keys::TotalScore);
    for (auto _ : state) benchmark::DoNotOptimize(prefs->GetInt(key));
}
BENCHMARK(BM_CachedRead)->Repetitions(kRepetitions);

// A bare connection in the store's mode: WAL, synchronous=NORMAL, the same page size and table,
// one prepared upsert; SQLite's own auto-checkpoint only when asked for.
class BareStore {
  public:
    BareStore(const fs::path& file, bool autoCheckpoint) {
        sqlite3_open(file.c_str(), &db_);
        sqlite3_exec(db_,
                     "PRAGMA page_size=1024; PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                     "CREATE TABLE prefs(key TEXT PRIMARY KEY, value ANY) STRICT, WITHOUT ROWID;",
                     nullptr, nullptr, nullptr);
        if (!autoCheckpoint) sqlite3_wal_autocheckpoint(db_, 0);
        sqlite3_prepare_v2(db_,
                           "INSERT INTO prefs(key, value) VALUES(?1, ?2) "
                           "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                           -1, &upsert_, nullptr);
        for (const auto& k : GameKeys()) Put(k, 1);
    }
    ~BareStore() {
        sqlite3_finalize(upsert_);
        sqlite3_close(db_);
    }
    bool Put(std::string_view key, int v) {
        sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        sqlite3_bind_int(upsert_, 2, v);
        const bool ok = sqlite3_step(upsert_) == SQLITE_DONE;
        sqlite3_reset(upsert_);
        return ok;
    }
    bool Put(std::string_view key, float v) {
        sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        sqlite3_bind_double(upsert_, 2, v);
        const bool ok = sqlite3_step(upsert_) == SQLITE_DONE;
        sqlite3_reset(upsert_);
        return ok;
    }

  private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
};

void BM_BareUpsert(benchmark::State& state) {
    TempDir dir;
    BareStore bare(dir.path / "bare.sqlite3", false);
    int v = 0;
    for (auto _ : state) {
        if (!bare.Put(ds::keys::TotalScore, ++v)) state.SkipWithError("upsert failed");
    }
}
BENCHMARK(BM_BareUpsert)->Repetitions(kRepetitions);

void BM_DurableWrite(benchmark::State& state) {
    TempDir dir;
    auto prefs = ds::Prefs::Open(dir.path);
    for (const auto& k : GameKeys()) prefs->SetInt(k, 1);
    int v = 0;
    for (auto _ : state) prefs->SetInt(ds::keys::TotalScore, ++v);
}
BENCHMARK(BM_DurableWrite)->Repetitions(kRepetitions);

// 1e5 frames, each writing one changed value (a slider being dragged); `frame(i)` is the
// store's whole work in frame i. Counts the frame times' median, 99.9th percentile and worst,
// and which frame was the worst. The summary compares 99.9th percentiles: the worst single
// frame is whatever the kernel did to the process then, and varies tenfold between runs.
template <class Frame>
void RunFrames(benchmark::State& state, Frame&& frame) {
    constexpr int kFrames = 100000;
    std::vector<double> us(kFrames);
    for (int i = 0; i < kFrames; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        frame(i);
        us[i] = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0)
                    .count();
    }
    state.counters["worst_at"] =
        static_cast<double>(std::max_element(us.begin(), us.end()) - us.begin());
    std::sort(us.begin(), us.end());
    state.counters["median_us"] = us[kFrames / 2];
    state.counters["p999_us"] = us[kFrames - kFrames / 1000];
    state.counters["worst_us"] = us.back();
}

float Slider(int frame) {
    return static_cast<float>(frame) / 100000.0f;
}

void BM_FrameWrites(benchmark::State& state) {
    for (auto _ : state) {
        TempDir dir;
        auto prefs = ds::Prefs::Open(dir.path);
        for (const auto& k : GameKeys()) prefs->SetInt(k, 1);
        RunFrames(state, [&](int i) {
            prefs->SetFloat(ds::keys::Music, Slider(i));
            prefs->EndFrame();
        });
    }
}
BENCHMARK(BM_FrameWrites)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

// Baselines for the frame spread: the same upserts on a bare connection, without checkpoints
// (the floor of any SQLite store on this machine) and with SQLite's inline auto-checkpoint.
void BM_FrameWritesBare(benchmark::State& state) {
    for (auto _ : state) {
        TempDir dir;
        BareStore bare(dir.path / "bare.sqlite3", state.range(0) != 0);
        RunFrames(state, [&](int i) { bare.Put(ds::keys::Music, Slider(i)); });
    }
}
BENCHMARK(BM_FrameWritesBare)
    ->ArgName("autocheckpoint")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

// Remembers each benchmark's time per iteration (the median over repetitions, where there are
// repetitions) and its 99.9th-percentile frames, for the summary.
class Collect : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> ns;
    std::map<std::string, std::vector<double>> p999;  // by name and arguments, per repetition
    /// The median over repetitions of a frame benchmark's 99.9th percentile, or 0.
    double P999(const std::string& name) {
        auto it = p999.find(name);
        if (it == p999.end() || it->second.empty()) return 0;
        std::vector<double> v = it->second;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const std::string name = r.run_name.function_name;
            const double perIteration =
                r.real_accumulated_time * 1e9 / static_cast<double>(r.iterations);
            if (r.run_type == Run::RT_Aggregate) {
                if (r.aggregate_name == "median") ns[name] = perIteration;
                continue;
            }
            if (r.repetitions <= 1) ns[name] = perIteration;
            if (auto c = r.counters.find("p999_us"); c != r.counters.end()) {
                const std::string key = r.run_name.function_name +
                                        (r.run_name.args.empty() ? "" : "/" + r.run_name.args);
                p999[key].push_back(c->second);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    // Interleaved repetitions let a noisy neighbour hit a benchmark and its baseline alike.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    argc = static_cast<int>(args.size());
    argv = args.data();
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
    // A frame with a write, its 99.9th percentile, against the same upserts on a bare
    // connection: without checkpoints (the floor) and with SQLite's inline auto-checkpoint.
    const double store = report.P999("BM_FrameWrites");
    auto frames = [&](const char* what, const char* bare, const char* goal) {
        const double b = report.P999(bare);
        if (store <= 0 || b <= 0) return;
        fmt::print("{:<44} {:8.1f} us / {:8.1f} us = {:5.2f}x{}\n", what, store, b, store / b,
                   goal);
    };
    frames("p99.9 frame with a write vs bare SQLite", "BM_FrameWritesBare/autocheckpoint:0",
           " (goal <= 2x)");
    frames("p99.9 frame vs bare SQLite, auto-checkpoint", "BM_FrameWritesBare/autocheckpoint:1",
           " (for comparison)");
    return 0;
}
