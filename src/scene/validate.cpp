/*
 * Checks a parsed scene against the registered component types and adds what it finds to the
 * scene's own faults and warnings. ValidateScene first checks world positions, then makes a
 * detached instance of each known component, lets ReadFields work on it and on the reference map,
 * and calls its Validate hook with a ValidationContext; UI placement comes last. Hooks see the
 * data through ObjectView, which may be empty and then gives empty answers, so lookups can be
 * chained without null tests. LoadAndValidate joins this to parsing, and Report prints the outcome
 * and turns it into 0 or 1.
 */
#include "scene/validate.h"

#include <array>
#include <cmath>
#include <optional>
#include <ostream>
#include <unordered_set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/widgets/rect.h"
#include "platform/widgets/ui.h"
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
    // A step that misses gives an empty view, and a child of that is empty too, so the loop needs
    // no test: {5, 0} on an object with two children is empty at 5 and stays empty at 0.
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
    // A field absent from the map and one with an empty list both give an empty view. The map
    // holds the references of this one component.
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
    // Walks the whole tree, parents first, and takes inactive objects too, since the active flag
    // is not looked at.
    scene_.ForEachObject([&](const ObjectData& o) {
        if (o.tag == tag) out.emplace_back(&o, &registry_);
    });
    return out;
}

std::vector<ObjectView> ValidationContext::Named(std::string_view name) const {
    std::vector<ObjectView> out;
    scene_.ForEachObject([&](const ObjectData& o) {
        if (o.name == name) out.emplace_back(&o, &registry_);
    });
    return out;
}

ObjectView ValidationContext::FindAny(std::string_view name) const {
    const ObjectData* found = nullptr;
    scene_.ForEachObject([&](const ObjectData& o) {
        // ForEachObject cannot be stopped early, so `!found` is what keeps the first match in tree
        // order. With no match the view returned is an empty one.
        if (!found && o.name == name) found = &o;
    });
    return {found, &registry_};
}

std::string ValidationContext::Text(std::string_view field) const {
    // Later layers win, so the search runs from the last, and the first layer that has the field
    // decides: if an override gives 5 over the prefab's "A", the result is empty and not "A". The
    // component's built-in default is not consulted.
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
    // Without an object to point at, the fault goes to the checking component. Otherwise it lies
    // at the other object's place, so the message also names who checked it.
    if (!o) return Fault(std::move(message));
    scene_.AddFault(o.data()->where,
                    fmt::format("{} (checked by {} on '{}')", message, comp_.type, owner_.Path()));
}

ObjectView ValidationContext::RequireChild(ObjectView o, std::initializer_list<int> path,
                                           std::string_view what, std::string_view component) {
    // An empty `o` gives an empty view and no fault. For the path {1, 2} where child 1 has no
    // children, `place` is "1.2" and the message gives 0 at child 1's path, which shows the step
    // that failed.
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
    // An empty `component` asks only for the child; with an empty path `o` itself is checked.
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

void ValidationContext::ObjectWarning(ObjectView o, std::string message) {
    const Where& at = o ? o.data()->where : comp_.where;
    scene_.AddWarning(
        at, fmt::format("{} (checked by {} on '{}')", message, comp_.type, owner_.Path()));
}

namespace {

// A box collider where the data places it: its centre and half extents along its own axes.
struct DataBox {
    Vec3 centre;
    std::array<Vec3, 3> axis;
    std::array<float, 3> half;
};

Vec3 JsonVec3(const nlohmann::json* j, Vec3 fallback) {
    // Takes all three numbers or none: a missing, short or partly non-numeric list gives the whole
    // fallback.
    if (!j || !j->is_array() || j->size() != 3) return fallback;
    for (const auto& v : *j)
        if (!v.is_number()) return fallback;
    return {(*j)[0].get<float>(), (*j)[1].get<float>(), (*j)[2].get<float>()};
}

const nlohmann::json* FieldIn(const ComponentData& c, std::string_view field) {
    const nlohmann::json* found = nullptr;
    for (const FieldLayer& l : c.layers) {
        if (!l.fields) continue;
        if (auto it = l.fields->find(field); it != l.fields->end()) found = &*it;
    }
    return found;
}

std::optional<DataBox> BoxOf(const ObjectData& o, const ComponentRegistry& registry) {
    // Only the first BoxCollider of an object is used. The result is empty without one, with a
    // disabled one, or when the registry does not know the type.
    const ComponentData* box = nullptr;
    for (const ComponentData& c : o.components)
        if (c.type == "BoxCollider") {
            box = &c;
            break;
        }
    const ComponentRegistry::Entry* entry = registry.Find("BoxCollider");
    if (!box || !box->enabled || !entry) return std::nullopt;
    // The component's own defaults for whatever the data leaves out.
    const nlohmann::json defaults = WriteFields(*entry->make());
    const auto def = [&](const char* k) { return defaults.contains(k) ? &defaults[k] : nullptr; };
    Vec3 centre = JsonVec3(FieldIn(*box, "center"), JsonVec3(def("center"), {}));
    Vec3 size = JsonVec3(FieldIn(*box, "size"), JsonVec3(def("size"), Vec3::One()));
    // Up the parent chain: scale, then rotate, then move, as a transform does.
    Quat rot{};
    // A centre at x = 1 in an object scaled by 2 and placed at x = 5 goes to 2, then to 7; the
    // next turn does the same with the parent's values. Each parent's rotation goes on the left
    // because it is applied after the child's.
    for (const ObjectData* p = &o; p; p = p->parent) {
        const Quat q = Quat::Euler(p->rotation);
        centre = q * Vec3{centre.x * p->scale.x, centre.y * p->scale.y, centre.z * p->scale.z} +
                 p->position;
        size = {size.x * p->scale.x, size.y * p->scale.y, size.z * p->scale.z};
        rot = q * rot;
    }
    // A negative scale can make `size` negative, but the sums in Overlap need half extents that
    // are not.
    return DataBox{centre,
                   {rot * Vec3::Right(), rot * Vec3::Up(), rot * Vec3::Forward()},
                   {std::abs(size.x) / 2, std::abs(size.y) / 2, std::abs(size.z) / 2}};
}

// Separating-axis test of two oriented boxes; boxes that only touch do not overlap.
bool Overlap(const DataBox& a, const DataBox& b) {
    constexpr float kTouch = 1e-3f;  // metres of shared depth below which boxes only touch
    const Vec3 t = b.centre - a.centre;
    // Projects both boxes on `n`: they are apart along it when their centres are at least the sum
    // of both half widths away, less kTouch. Two unit cubes side by side with centres 0.9995 apart
    // only touch, as 0.9995 is above 1 - 0.001; at 0.9 this axis does not separate them.
    const auto separates = [&](Vec3 n) {
        const float len = n.Length();
        if (len < 1e-6f) return false;  // parallel edges: covered by the face axes
        // The projections are compared with kTouch in metres, so the axis must have unit length.
        n = n * (1 / len);
        float ra = 0, rb = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            ra += a.half[i] * std::abs(Dot(a.axis[i], n));
            rb += b.half[i] * std::abs(Dot(b.axis[i], n));
        }
        return std::abs(Dot(t, n)) >= ra + rb - kTouch;
    };
    // Fifteen axes decide: three face axes of each box here, then the nine cross products of their
    // edges. A single separating axis proves the boxes apart, so the search stops at the first.
    for (std::size_t i = 0; i < 3; ++i)
        if (separates(a.axis[i]) || separates(b.axis[i])) return false;
    for (const Vec3& i : a.axis)
        for (const Vec3& j : b.axis)
            if (separates(Cross(i, j))) return false;
    return true;
}

// Radius of the sphere around the box: halves of 2, 3 and 6 give 7.
float Reach(const DataBox& b) {
    return std::sqrt(b.half[0] * b.half[0] + b.half[1] * b.half[1] + b.half[2] * b.half[2]);
}

}  // namespace

void ValidationContext::WarnOverlaps(const std::vector<ObjectView>& zones, std::string_view what) {
    std::vector<std::pair<ObjectView, DataBox>> boxes;
    std::unordered_set<const ObjectData*> seen;
    for (ObjectView z : zones) {
        // A zone listed twice would overlap itself, so repeats are left out; so are empty views
        // and objects whose own active flag is off.
        if (!z || !z.active() || !seen.insert(z.data()).second) continue;
        if (auto b = BoxOf(*z.data(), registry_)) boxes.emplace_back(z, *b);
    }
    for (std::size_t j = 1; j < boxes.size(); ++j) {
        for (std::size_t i = 0; i < j; ++i) {
            const DataBox& a = boxes[i].second;
            const DataBox& b = boxes[j].second;
            // The sphere test is cheap and drops far pairs before the axis tests. Each pair comes
            // up once, and the warning goes to the later of the two.
            if (Distance(a.centre, b.centre) > Reach(a) + Reach(b) || !Overlap(a, b)) continue;
            ObjectWarning(boxes[j].first,
                          fmt::format("'{}' overlaps '{}' ({}): a vehicle there is inside both, "
                                      "and a rule that acts on the zone entered last may act on "
                                      "the other",
                                      boxes[j].first.Path(), boxes[i].first.Path(), what));
        }
    }
}

// ---- the check ------------------------------------------------------------------------------

namespace {

// The UI's own data: rectangles and text styles. The probe holds the plain values the field
// walk read (references are only checked there, never set).
void CheckUiData(const Component& probe, ValidationContext& ctx) {
    if (auto* r = dynamic_cast<const RectTransform*>(&probe))
        for (const RectTransform::Problem& p : r->Check()) ctx.FieldFault(p.field, p.message);
    if (auto* t = dynamic_cast<const Text*>(&probe)) {
        const std::string why = t->CheckStyle();
        if (!why.empty())
            ctx.FieldFault(why.starts_with("alignment") ? "alignment" : "fontSize", why);
    }
}

// Every UI object (on the UI layer, or below an object on it) is placed by a rectangle: an
// object without one would have no place on the screen and could not be hit-tested.
void CheckUiPlacement(SceneData& scene, const std::vector<const ObjectData*>& all) {
    for (const ObjectData* o : all) {
        bool ui = false;
        for (const ObjectData* p = o; p && !ui; p = p->parent) ui = p->layer == kUiLayer;
        if (!ui) continue;
        bool placed = false;
        for (const ComponentData& c : o->components) placed |= c.type == RectTransform::kTypeName;
        if (!placed)
            scene.AddFault(o->where, fmt::format("'{}' is a UI object without a RectTransform: it "
                                                 "has no place on the screen",
                                                 o->Path()));
    }
}

// The defaults are the identity, which ValidateScene passes as the parent of each root.
struct WorldPose {
    Vec3 position{};
    Quat rotation{};
    Vec3 scale = Vec3::One();
};

bool WithinReach(const Vec3& p) {
    // The bound itself passes; infinity and NaN, which overflowing products can give, do not.
    auto in = [](float c) { return std::isfinite(c) && std::fabs(c) <= kMaxCoordinate; };
    return in(p.x) && in(p.y) && in(p.z);
}

// World positions as the engine's transforms will compose them. An object too far out is one
// fault; the children it carries out with it are not reported again.
void CheckReach(SceneData& scene, const ObjectData& o, const WorldPose& parent) {
    WorldPose w;
    // With the parent at x = 60000 and scale 2, a child at x = 30000 lands at 60000 + 2 * 30000 =
    // 120000 and is a fault, though its own number is within the bound.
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

// Adds to `faults` without clearing it, so the parser's entries are in the result too, and a
// second call on the same scene would repeat its findings.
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
            // One map serves the whole loop, so the last component's references must go before
            // ReadFields fills it. The hook runs after ReadFields because Ref and Refs answer from
            // this map.
            refs.clear();
            ReadFields(scene, registry, *o, c, *probe, false, &refs);
            ValidationContext ctx(scene, registry, *o, c, refs);
            probe->Validate(ctx);
            CheckUiData(*probe, ctx);
        }
    }
    CheckUiPlacement(scene, all);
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
    // A null `listFaults` means there is no build list to count; an empty one still counts as a
    // checked file, so a list naming three scenes gives 4 checked.
    std::size_t checked = files.size(), faults = 0, bad = 0, warnings = 0;
    if (listFaults) {
        ++checked;
        for (const Fault& x : *listFaults) out << FormatFault(x) << '\n';
        faults += listFaults->size();
        if (!listFaults->empty()) ++bad;
    }
    for (const std::string& f : files) {
        auto data = LoadAndValidate(f, registry);
        for (const Fault& x : data->faults) out << FormatFault(x) << '\n';
        for (Fault x : data->warnings) {
            x.message = "warning: " + x.message;
            out << FormatFault(x) << '\n';
        }
        faults += data->faults.size();
        warnings += data->warnings.size();
        if (!data->faults.empty()) ++bad;
    }
    out << fmt::format("{} file{} checked, {} with faults, {} fault{}", checked,
                       checked == 1 ? "" : "s", bad, faults, faults == 1 ? "" : "s");
    if (warnings > 0) out << fmt::format(", {} warning{}", warnings, warnings == 1 ? "" : "s");
    out << '\n';
    // Only faults decide the result; a run with warnings alone returns 0.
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
    // The scenes that the list yields are checked even when the list itself has faults.
    for (const BuildListEntry& e : ReadBuildList(scenesDir, &listFaults))
        files.push_back(e.file.string());
    return Report(&listFaults, files, out, registry);
}

}  // namespace ds
