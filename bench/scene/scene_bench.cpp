// Loading a scene (read the text into scene data, check it, build it into an engine) against
// parsing the same JSON text alone with nlohmann. Goal: loading costs at most 3x the parse.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "../ratio_reporter.h"
#include "core/engine.h"
#include "scene/loader.h"
#include "scene/registry.h"
#include "scene/validate.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

ds::ComponentRegistry& Registry() {
    static ds::ComponentRegistry r;
    static bool filled = [] {
        ds::RegisterPlatformComponents(r);
        return true;
    }();
    (void)filled;
    return r;
}

// The largest scene of the shipped build list.
std::string LargestShippedScene() {
    fs::path dir = fs::path(DS_SOURCE_DIR) / "content/scenes";
    std::string best;
    for (const auto& e : ds::ReadBuildList(dir)) {
        auto text = ds::ReadTextFile(e.file);
        if (text && text->size() > best.size()) best = *text;
    }
    return best;
}

// A level-sized scene: ten level roots of rule zones with markers, labels, sounds and
// buttons bound to the sounds.
std::string SyntheticScene(int zonesPerLevel) {
    json objects = json::array();
    for (int l = 0; l < 10; ++l) {
        json level = {{"name", "Level" + std::to_string(l)}, {"children", json::array()}};
        for (int z = 0; z < zonesPerLevel; ++z) {
            json zone = {
                {"name", "Zone" + std::to_string(z)},
                {"tag", "stoplz"},
                {"transform", {{"position", {z * 4.0, 0, l * 100.0}}, {"rotation", {0, 90, 0}}}},
                {"components",
                 {{{"type", "AudioSource"}, {"fields", {{"clip", "prompt"}, {"volume", 0.8}}}},
                  {{"type", "Text"},
                   {"fields",
                    {{"text", "Stop here"},
                     {"color", {{"r", 1}, {"g", 0.5}, {"b", 0}, {"a", 1}}}}}}}},
                {"children",
                 {{{"name", "Frame"}, {"children", {{{"name", "Marker"}}}}},
                  {{"name", "Button"},
                   {"components",
                    {{{"type", "Button"},
                      {"fields", {{"onClick", {{{"target", ".."}, {"op", "Play"}}}}}}}}}}}}};
            level["children"].push_back(std::move(zone));
        }
        objects.push_back(std::move(level));
    }
    return json{{"objects", std::move(objects)}}.dump(2);
}

const std::string& Text(int which) {
    static std::map<int, std::string> texts;
    auto& t = texts[which];
    if (t.empty()) t = which == 0 ? LargestShippedScene() : SyntheticScene(which);
    return t;
}

void ParseOnly(benchmark::State& state) {
    const std::string& text = Text(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        json doc = json::parse(text);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void LoadScene(benchmark::State& state) {
    const std::string& text = Text(static_cast<int>(state.range(0)));
    std::size_t objects = 0;
    for (auto _ : state) {
        auto engine = std::make_unique<ds::Engine>();
        auto data = ds::ParseScene(text, "bench.json");
        ds::ValidateScene(*data, Registry());
        if (!data->faults.empty()) {
            state.SkipWithError(ds::FormatFault(data->faults.front()).c_str());
            break;
        }
        ds::BuildScene(*engine, *data, Registry());
        objects = data->objectCount;
        benchmark::DoNotOptimize(engine->roots().data());
        data.reset();  // the parse baseline frees its document too
        // Unloading the objects is the engine's cost, not the loader's.
        state.PauseTiming();
        engine.reset();
        state.ResumeTiming();
    }
    state.counters["objects"] = static_cast<double>(objects);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// 0: the largest shipped scene; n > 0: ten levels of n zones.
BENCHMARK(ParseOnly)->Arg(0)->Arg(20)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(LoadScene)->Arg(0)->Arg(20)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    ds::bench::RatioReporter reporter;
    reporter.Compare("LoadScene", "ParseOnly", 3.0);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
