// Builds checked scene data into the engine and makes the build list from content/scenes.
//
// Building: every object is made first with its root inactive, then every component
// (AddComponent, so no Awake yet), then every field is set and every reference resolved,
// and only then are the roots activated as their data says: Awake/OnEnable see a whole,
// wired scene.
//
//   engine.SetBuildList(MakeBuildList("content/scenes", DefaultRegistry()));
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/engine.h"
#include "scene/registry.h"
#include "scene/scene_data.h"

namespace ds {

/// Builds `scene` into `engine`; false, building nothing, when the data has faults.
bool BuildScene(Engine& engine, SceneData& scene, const ComponentRegistry& registry);

/// One scene of a build list file.
struct BuildListEntry {
    std::string name;
    std::filesystem::path file;
};
/// Reads `dir`/build.json: {"scenes": [{"name": "boot", "file": "boot.json"}, ...]}. Faults of
/// the list itself go to `faults`; only sound entries are returned.
std::vector<BuildListEntry> ReadBuildList(const std::filesystem::path& dir,
                                          std::vector<Fault>* faults = nullptr);

/// The engine's build list from `dir`/build.json. Each scene's file is read, parsed and checked
/// when the scene loads; a scene with faults does not load and the engine logs why.
/// `registry` must outlive the engine. `replacements` maps a scene name to a file of one's own
/// that is loaded in its place (with the content's prefabs).
std::vector<SceneDef> MakeBuildList(
    const std::filesystem::path& dir, const ComponentRegistry& registry,
    const std::map<std::string, std::filesystem::path>& replacements = {});

/// The live scene as scene data (objects, components, fields), for the trace and tests.
nlohmann::json DumpScene(const Engine& engine);
nlohmann::json DumpObject(const GameObject& obj);
/// One component's designer-set fields as scene data.
nlohmann::json DumpFields(Component& c);

}  // namespace ds
