// The scene loader on arbitrary bytes: parse, check, and (when sound) build into a throwaway
// engine and run a frame. Seeds: tests/scene/fixtures/scenes and content/scenes.
//
//   fuzz/scene_fuzz -max_total_time=60 corpus/ tests/scene/fixtures/scenes content/scenes
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/game.h"
#include "core/engine.h"
#include "core/log.h"
#include "scene/loader.h"
#include "scene/probes.h"
#include "scene/registry.h"
#include "scene/validate.h"

namespace {

ds::ComponentRegistry& Registry() {
    static ds::ComponentRegistry* r = [] {
        auto* reg = new ds::ComponentRegistry;
        // The test probes for the fixture seeds, then every component the game registers
        // (a name both use is the game's).
        ds::test::RegisterProbes(*reg);
        ds::app::RegisterAllComponents(*reg);
        ds::Log::SetSink([](ds::LogLevel, std::string_view) {});
        return reg;
    }();
    return *r;
}

// Prefabs the input may instantiate, including one that contains itself.
std::optional<std::string> Prefab(std::string_view name) {
    if (name == "zone")
        return R"({"name": "Zone", "tag": "stoplz", "components": [{"type": "Receiver"}],
                   "children": [{"name": "Frame", "children": [{"name": "Marker"}]}]})";
    if (name == "loop") return R"({"name": "Loop", "children": [{"prefab": "loop"}]})";
    if (name == "wide")
        return R"({"name": "W", "children": [{"prefab": "zone"}, {"prefab": "zone"},
                   {"prefab": "zone"}, {"prefab": "zone"}]})";
    return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ds::ComponentRegistry& reg = Registry();
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto scene = ds::ParseScene(text, "fuzz.json", Prefab);
    ds::ValidateScene(*scene, reg);
    for (const ds::Fault& f : scene->faults) (void)ds::FormatFault(f);
    if (scene->faults.empty()) {
        ds::Engine engine;
        if (ds::BuildScene(engine, *scene, reg)) {
            (void)ds::DumpScene(engine).dump();
            engine.Step(1.0 / 60);
        }
    }
    return 0;
}
