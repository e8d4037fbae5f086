#include "scene/validate.h"

#include <cmath>
#include <ostream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "scene/field_io.h"
#include "scene/loader.h"

namespace ds {

// ---- ObjectView ---------------------------------------------------------------------------

std::string_view ObjectView::name() const {
    return d_ ? std::string_view(d_->name) : std::string_view();
}
std::string_view ObjectView::tag() const {
    return d_ ? std::string_view(d_->tag) : std::string_view();
}
bool ObjectView::active() const {
    return d_ && d_->active;
}
int ObjectView::childCount() const {
    return d_ ? static_cast<int>(d_->children.size()) : 0;
}
ObjectView ObjectView::Child(int index) const {
    if (!d_ || index < 0 || index >= childCount()) return {};
    return {d_->children[static_cast<std::size_t>(index)].get(), r_};
}
ObjectView ObjectView::Child(std::initializer_list<int> path) const {
    ObjectView v = *this;
    for (int i : path) v = v.Child(i);
    return v;
}
bool ObjectView::HasComponent(std::string_view type) const {
    if (!d_) return false;
    for (const auto& c : d_->components)
        if (c.type == type) return true;
    return false;
}
std::string ObjectView::Path() const {
    return d_ ? d_->Path() : std::string("(none)");
}

// ---- ValidationContext ----------------------------------------------------------------------

ValidationContext::ValidationContext(SceneData& scene, const ComponentRegistry& r,
                                     const ObjectData& owner, const ComponentData& comp,
                                     const RefMap& refs)
    : scene_(scene), registry_(r), owner_(owner), comp_(comp), refs_(refs) {}

ObjectView ValidationContext::Ref(std::string_view field) const {
    auto it = refs_.find(std::string(field));
    if (it == refs_.end() || it->second.empty()) return {};
    return {it->second.front(), &registry_};
}

std::vector<ObjectView> ValidationContext::Refs(std::string_view field) const {
    std::vector<ObjectView> out;
    auto it = refs_.find(std::string(field));
    if (it == refs_.end()) return out;
    for (const ObjectData* d : it->second) out.emplace_back(d, &registry_);
    return out;
}

std::vector<ObjectView> ValidationContext::Tagged(std::string_view tag) const {
    std::vector<ObjectView> out;
    scene_.ForEachObject([&](const ObjectData& o) {
        if (o.tag == tag) out.emplace_back(&o, &registry_);
    });
    return out;
}

ObjectView ValidationContext::FindAny(std::string_view name) const {
    const ObjectData* found = nullptr;
    scene_.ForEachObject([&](const ObjectData& o) {
        if (!found && o.name == name) found = &o;
    });
    return {found, &registry_};
}

std::string ValidationContext::Text(std::string_view field) const {
    for (auto it = comp_.layers.rbegin(); it != comp_.layers.rend(); ++it) {
        if (!it->fields) continue;
        auto f = it->fields->find(field);
        if (f != it->fields->end()) return f->is_string() ? f->get<std::string>() : std::string();
    }
    return {};
}

std::size_t ValidationContext::ListSize(std::string_view field) const {
    for (auto it = comp_.layers.rbegin(); it != comp_.layers.rend(); ++it) {
        if (!it->fields) continue;
        auto f = it->fields->find(field);
        if (f != it->fields->end()) return f->is_array() ? f->size() : 0;
    }
    return 0;
}

const std::string& ValidationContext::componentType() const {
    return comp_.type;
}

void ValidationContext::Fault(std::string message) {
    scene_.AddFault(comp_.where, fmt::format("{}: {}", comp_.type, message));
}

void ValidationContext::FieldFault(std::string_view field, std::string message) {
    // The field's place in the last layer that sets it, else the component.
    for (auto it = comp_.layers.rbegin(); it != comp_.layers.rend(); ++it) {
        if (it->fields->contains(field)) {
            scene_.AddFault({it->where.file, it->where.pointer + "/" + PointerToken(field)},
                            fmt::format("{}.{}: {}", comp_.type, field, message));
            return;
        }
    }
    scene_.AddFault(comp_.where, fmt::format("{}.{}: {}", comp_.type, field, message));
}

void ValidationContext::ObjectFault(ObjectView o, std::string message) {
    if (!o) return Fault(std::move(message));
    scene_.AddFault(o.data()->where,
                    fmt::format("{} (checked by {} on '{}')", message, comp_.type, owner_.Path()));
}

ObjectView ValidationContext::RequireChild(ObjectView o, std::initializer_list<int> path,
                                           std::string_view what, std::string_view component) {
    if (!o) return {};
    ObjectView cur = o;
    std::string place;
    for (int i : path) {
        place += place.empty() ? fmt::format("{}", i) : fmt::format(".{}", i);
        ObjectView next = cur.Child(i);
        if (!next) {
            ObjectFault(o, fmt::format("'{}' needs a child {} ({}); it has {} at {}", o.Path(),
                                       place, what, cur.childCount(),
                                       cur.data() == o.data() ? std::string("the top")
                                                              : "'" + cur.Path() + "'"));
            return {};
        }
        cur = next;
    }
    if (!component.empty() && !cur.HasComponent(component)) {
        ObjectFault(cur, fmt::format("child {} of '{}' ({}) needs a {} component", place, o.Path(),
                                     what, component));
        return {};
    }
    return cur;
}

bool ValidationContext::RequireComponent(ObjectView o, std::string_view type,
                                         std::string_view what) {
    if (!o) return false;
    if (o.HasComponent(type)) return true;
    ObjectFault(o, fmt::format("'{}' ({}) needs a {} component", o.Path(), what, type));
    return false;
}

// ---- the check ------------------------------------------------------------------------------

namespace {

struct WorldPose {
    Vec3 position{};
    Quat rotation{};
    Vec3 scale = Vec3::One();
};

bool WithinReach(const Vec3& p) {
    auto in = [](float c) { return std::isfinite(c) && std::fabs(c) <= kMaxCoordinate; };
    return in(p.x) && in(p.y) && in(p.z);
}

// World positions as the engine's transforms will compose them. An object too far out is one
// fault; the children it carries out with it are not reported again.
void CheckReach(SceneData& scene, const ObjectData& o, const WorldPose& parent) {
    WorldPose w;
    w.position = parent.position + parent.rotation * Scale(parent.scale, o.position);
    w.rotation = parent.rotation * Quat::Euler(o.rotation);
    w.scale = Scale(parent.scale, o.scale);
    if (!WithinReach(w.position)) {
        scene.AddFault(
            {o.where.file, o.where.pointer + "/transform/position"},
            fmt::format("'{}' is at ({}, {}, {}); a coordinate may reach {:.0f} m", o.Path(),
                        w.position.x, w.position.y, w.position.z, kMaxCoordinate));
        return;
    }
    for (const auto& c : o.children) CheckReach(scene, *c, w);
}

}  // namespace

const std::vector<Fault>& ValidateScene(SceneData& scene, const ComponentRegistry& registry) {
    for (const auto& r : scene.roots) CheckReach(scene, *r, {});
    std::vector<const ObjectData*> all;
    scene.ForEachObject([&](const ObjectData& o) { all.push_back(&o); });
    ValidationContext::RefMap refs;
    for (const ObjectData* o : all) {
        for (const ComponentData& c : o->components) {
            const ComponentRegistry::Entry* e = registry.Find(c.type);
            if (!e) {
                scene.AddFault(c.where, fmt::format("unknown component '{}'", c.type));
                continue;
            }
            // A detached instance: its field walk checks the data, its hook the layout.
            std::unique_ptr<Component> probe = e->make();
            refs.clear();
            ReadFields(scene, registry, *o, c, *probe, false, &refs);
            ValidationContext ctx(scene, registry, *o, c, refs);
            probe->Validate(ctx);
        }
    }
    return scene.faults;
}

std::unique_ptr<SceneData> LoadAndValidate(const std::filesystem::path& file,
                                           const ComponentRegistry& registry,
                                           const std::filesystem::path& prefabDir) {
    auto data =
        ReadSceneFile(file, prefabDir.empty() ? PrefabsNextTo(file) : PrefabDirectory(prefabDir));
    ValidateScene(*data, registry);  // structure faults too: every fault at once
    return data;
}

namespace {

// Prints every fault of `listFaults` (from a build list, counted as one more file) and of each
// file, then the summary line.
int Report(const std::vector<Fault>* listFaults, const std::vector<std::string>& files,
           std::ostream& out, const ComponentRegistry& registry) {
    std::size_t checked = files.size(), faults = 0, bad = 0;
    if (listFaults) {
        ++checked;
        for (const Fault& x : *listFaults) out << FormatFault(x) << '\n';
        faults += listFaults->size();
        if (!listFaults->empty()) ++bad;
    }
    for (const std::string& f : files) {
        auto data = LoadAndValidate(f, registry);
        for (const Fault& x : data->faults) out << FormatFault(x) << '\n';
        faults += data->faults.size();
        if (!data->faults.empty()) ++bad;
    }
    out << fmt::format("{} file{} checked, {} with faults, {} fault{}\n", checked,
                       checked == 1 ? "" : "s", bad, faults, faults == 1 ? "" : "s");
    return bad == 0 ? 0 : 1;
}

}  // namespace

int ValidateFiles(const std::vector<std::string>& files, std::ostream& out,
                  const ComponentRegistry& registry) {
    return Report(nullptr, files, out, registry);
}

int ValidateBuildList(const std::filesystem::path& scenesDir, std::ostream& out,
                      const ComponentRegistry& registry) {
    std::vector<Fault> listFaults;
    std::vector<std::string> files;
    for (const BuildListEntry& e : ReadBuildList(scenesDir, &listFaults))
        files.push_back(e.file.string());
    return Report(&listFaults, files, out, registry);
}

}  // namespace ds
