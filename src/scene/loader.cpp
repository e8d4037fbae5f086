/*
 * Turns checked scene data into live engine objects, and live objects back into JSON.
 * MakeBuildList gives each listed scene a validate and a build callback that share one
 * PendingScene, so what the first parsed is consumed by the second. BuildScene then walks the same
 * ObjectData tree in passes (objects, components, fields, activation), joined by the `built`
 * pointers it sets on the way and clears at the end. The dump functions walk the engine's own tree
 * instead and leave the scene data out of it.
 */
#include "scene/loader.h"

#include <memory>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/log.h"
#include "scene/field_io.h"
#include "scene/validate.h"

namespace ds {

using nlohmann::json;

namespace {

void MakeObjects(Engine& e, ObjectData& d, GameObject* parent) {
    // A root stays inactive until the whole scene is wired; below it, objects take their own
    // flag at once (no callbacks run under an inactive root, and no event is due yet).
    GameObject& g = e.CreateObject(d.name, parent, parent && d.active);
    // The default tag is skipped, as DumpObject also does, so a plain object gets no tag call.
    if (d.tag != "Untagged") g.SetTag(d.tag);
    g.SetLayer(d.layer);
    Transform& t = g.transform();
    t.SetLocalPosition(d.position);
    if (d.rotation.x != 0 || d.rotation.y != 0 || d.rotation.z != 0)
        t.SetLocalEulerAngles(d.rotation);
    t.SetLocalScale(d.scale);
    // The later passes reach the live object through this pointer, so it must be set for the whole
    // tree before components are created.
    d.built = &g;
    for (auto& c : d.children) MakeObjects(e, *c, &g);
}

// Visits parents before children, in file order, with its own stack instead of recursion. Pushing
// in reverse makes the first sibling pop first: roots A (children B, C) and D are visited as A, B,
// C, D.
template <class F>
void ForEach(std::vector<std::unique_ptr<ObjectData>>& roots, F&& f) {
    std::vector<ObjectData*> stack;
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back(it->get());
    while (!stack.empty()) {
        ObjectData* o = stack.back();
        stack.pop_back();
        f(*o);
        for (auto it = o->children.rbegin(); it != o->children.rend(); ++it)
            stack.push_back(it->get());
    }
}

}  // namespace

bool BuildScene(Engine& engine, SceneData& scene, const ComponentRegistry& registry) {
    if (!scene.faults.empty()) return false;
    for (auto& r : scene.roots) MakeObjects(engine, *r, nullptr);
    bool ok = true;
    ForEach(scene.roots, [&](ObjectData& o) {
        for (ComponentData& c : o.components) {
            c.built = registry.Create(c.type, *o.built);
            if (!c.built) {
                ok = false;  // checked data never gets here; keep going, nothing is live yet
                continue;
            }
            // Done before the roots are activated, so a component marked disabled is already off
            // when its object goes live.
            if (!c.enabled) c.built->SetEnabled(false);
        }
    });
    // Fields need a pass of their own because a reference may name an object or component that
    // comes later in the walk; by now they have all been created.
    ForEach(scene.roots, [&](ObjectData& o) {
        for (ComponentData& c : o.components)
            if (c.built) ReadFields(scene, registry, o, c, *c.built, true, nullptr);
    });
    for (auto& r : scene.roots)
        if (r->active && r->built) r->built->SetActive(true);
    // The engine owns what was built. Clearing the borrowed pointers keeps the scene data from
    // pointing at objects that may be destroyed later.
    ForEach(scene.roots, [&](ObjectData& o) {
        o.built = nullptr;
        for (ComponentData& c : o.components) c.built = nullptr;
    });
    return ok;
}

std::vector<BuildListEntry> ReadBuildList(const std::filesystem::path& dir,
                                          std::vector<Fault>* faults) {
    std::vector<BuildListEntry> out;
    std::string file = (dir / "build.json").string();
    auto fault = [&](std::string ptr, std::string msg) {
        if (faults) faults->push_back({file, std::move(ptr), std::move(msg)});
    };
    auto text = ReadTextFile(dir / "build.json");
    if (!text) {
        fault("", "cannot read the build list");
        return out;
    }
    // With exceptions turned off, a syntax error gives a discarded value, which the next test
    // catches.
    json doc = json::parse(*text, nullptr, false);
    // The order matters: `contains` must come before indexing, since operator[] on a non-const
    // object would insert a missing key.
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("scenes") ||
        !doc["scenes"].is_array()) {
        fault("", "a build list is {\"scenes\": [{\"name\": ..., \"file\": ...}, ...]}");
        return out;
    }
    const json& list = doc["scenes"];
    for (std::size_t i = 0; i < list.size(); ++i) {
        const json& s = list[i];
        std::string ptr = fmt::format("/scenes/{}", i);
        if (!s.is_object() || !s.contains("name") || !s["name"].is_string() ||
            !s.contains("file") || !s["file"].is_string()) {
            fault(ptr, "a scene entry needs a 'name' and a 'file' text");
            continue;
        }
        std::string f = s["file"].get<std::string>();
        // Scene files live in the build list's folder; nothing else is read.
        std::filesystem::path p(f);
        // "boot.json" passes, while "sub/boot.json" has a parent path and is refused. The entry is
        // dropped and the rest of the list is still read.
        if (f.empty() || p.has_parent_path() || p.is_absolute() || f == "." || f == "..") {
            fault(ptr + "/file", fmt::format("'{}' is not a file name in the scenes folder", f));
            continue;
        }
        out.push_back({s["name"].get<std::string>(), dir / p});
    }
    return out;
}

namespace {

// Joins the first eight faults into one line and counts the rest: 11 faults give "11 faults",
// eight formatted ones, then "and 3 more".
std::string Summary(const std::vector<Fault>& faults) {
    constexpr std::size_t kShown = 8;
    std::string s = fmt::format("{} fault{}", faults.size(), faults.size() == 1 ? "" : "s");
    for (std::size_t i = 0; i < faults.size() && i < kShown; ++i)
        s += "; " + FormatFault(faults[i]);
    if (faults.size() > kShown) s += fmt::format("; and {} more", faults.size() - kShown);
    return s;
}

// What a scene's validate step read, kept for the build step that follows it.
struct PendingScene {
    std::filesystem::path file;
    const ComponentRegistry* registry;
    // Set between a validate that found no faults and the build that takes it; null otherwise.
    std::unique_ptr<SceneData> checked;
    std::filesystem::path prefabDir;  // empty: beside the scene file
};

}  // namespace

std::vector<SceneDef> MakeBuildList(
    const std::filesystem::path& dir, const ComponentRegistry& registry,
    const std::map<std::string, std::filesystem::path>& replacements) {
    std::vector<Fault> faults;
    std::vector<BuildListEntry> entries = ReadBuildList(dir, &faults);
    for (const Fault& f : faults) Log::Error("build list: {}", FormatFault(f));
    std::vector<SceneDef> defs;
    for (auto& e : entries) {
        // Both callbacks hold this shared pointer, so the state lives as long as either of them,
        // including copies of the SceneDef.
        auto pending = std::make_shared<PendingScene>(PendingScene{e.file, &registry, nullptr, {}});
        if (auto r = replacements.find(e.name); r != replacements.end()) {
            pending->file = r->second;
            // A replacement file may lie in another folder, so looking for prefabs beside it would
            // miss the content's own.
            pending->prefabDir = dir / ".." / "prefabs";
        }
        SceneDef def;
        def.name = e.name;
        // An empty text means success. On failure the data is dropped once its faults are summed
        // up, so the build step can't pick up faulty data.
        def.validate = [pending]() -> std::string {
            pending->checked =
                LoadAndValidate(pending->file, *pending->registry, pending->prefabDir);
            if (pending->checked->faults.empty()) return {};
            std::string why = Summary(pending->checked->faults);
            pending->checked.reset();
            return why;
        };
        def.build = [pending](Engine& engine) {
            // Moving leaves `checked` null, so a second build without a new validate reads the
            // file again instead of reusing consumed data.
            std::unique_ptr<SceneData> data = std::move(pending->checked);
            if (!data)
                data = LoadAndValidate(pending->file, *pending->registry, pending->prefabDir);
            if (!data->faults.empty()) {
                Log::Error("scene file '{}' was not built: {}", pending->file.string(),
                           Summary(data->faults));
                return;
            }
            BuildScene(engine, *data, *pending->registry);
        };
        defs.push_back(std::move(def));
    }
    return defs;
}

// Recurses through the children and leaves out default values and empty lists: tag "Untagged",
// layer 0 and enabled components add no key.
json DumpObject(const GameObject& obj) {
    json o = json::object();
    o["name"] = obj.name();
    if (obj.tag() != "Untagged") o["tag"] = obj.tag();
    if (obj.layer() != 0) o["layer"] = obj.layer();
    o["active"] = obj.activeSelf();
    const Transform& t = obj.transform();
    Vec3 p = t.localPosition(), r = t.localEulerAngles(), s = t.localScale();
    o["transform"] = {
        {"position", {p.x, p.y, p.z}}, {"rotation", {r.x, r.y, r.z}}, {"scale", {s.x, s.y, s.z}}};
    json comps = json::array();
    for (const auto& c : obj.components()) {
        json cj = {{"type", std::string(c->TypeName())}, {"fields", WriteFields(*c)}};
        if (!c->enabled()) cj["enabled"] = false;
        comps.push_back(std::move(cj));
    }
    if (!comps.empty()) o["components"] = std::move(comps);
    json kids = json::array();
    for (const GameObject* c : obj.children()) kids.push_back(DumpObject(*c));
    if (!kids.empty()) o["children"] = std::move(kids);
    return o;
}

json DumpFields(Component& c) {
    return WriteFields(c);
}

json DumpScene(const Engine& engine) {
    json objects = json::array();
    // Roots already marked destroyed may still be listed by the engine; they are skipped.
    for (const GameObject* r : engine.roots())
        if (!r->destroyed()) objects.push_back(DumpObject(*r));
    return {{"scene", engine.activeSceneName()}, {"objects", std::move(objects)}};
}

}  // namespace ds
