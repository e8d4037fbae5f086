/*
 * Carries a component's designer-set fields between JSON scene data and live members, in both
 * directions through the component's own Fields(). ReadFields runs a Reader: each Visit takes the
 * JSON value from the innermost scope, checks it, and stores it or pushes a fault onto the scene,
 * and the walk goes on after a fault. WriteFields runs a Writer over the same Fields() and builds
 * a JSON object instead. Both keep a stack so that lists and structs nest. References turn into
 * pointers through the `built` members of the scene data, so a building read needs the objects and
 * components made beforehand.
 */
#include "scene/field_io.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>

#include "core/log.h"
#include "core/object.h"

namespace ds {

using nlohmann::json;

namespace {

// `kind` is the index of the alternative held by a binding's argument, the same numbering ArgKind
// returns for an operation. A change in the order of the variant's types must be repeated here and
// in the comparison of `want` and `have`.
const char* ArgWord(std::size_t kind) {
    switch (kind) {
        case 0:
            return "no argument";
        case 1:
            return "an integer";
        case 2:
            return "a number";
        case 3:
            return "true/false";
        case 4:
            return "a text";
        default:
            return "?";
    }
}

// Take sets the current place (file_ and ptr_) and Fault reports at that place, so a visit takes
// its value before it complains. A plain field with a faulty value keeps what it held before; a
// reference becomes null when building.
class Reader final : public FieldVisitor {
  public:
    Reader(SceneData& scene, const ComponentRegistry& r, const ObjectData& owner,
           const ComponentData& comp, bool build, ValidationContext::RefMap* refs)
        : scene_(scene), reg_(r), owner_(owner), comp_(comp), build_(build), refs_(refs) {}

    // The outermost scope holds the component's own layers. Unknown must come after Fields(),
    // because only then does the scope's `seen` list hold the names that the component asked for.
    void Walk(Component& target) {
        scopes_.push_back({comp_.layers.data(), comp_.layers.size(), nullptr, nullptr, {}});
        target.Fields(*this);
        Unknown(scopes_.back(), target.TypeName());
        scopes_.pop_back();
    }

    void Visit(std::string_view n, int& v) override {
        const json* j = Take(n);
        if (!j) return;
        // Unsigned is tested first because is_number_integer is also true for unsigned values.
        // Read as a signed 64-bit number, 18446744073709551615 would turn into -1 and pass the
        // range check below.
        if (j->is_number_unsigned()) {
            auto u = j->get<std::uint64_t>();
            if (u <= static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
                v = static_cast<int>(u);
                return;
            }
            return Fault(fmt::format("{} is out of the integer range", u));
        }
        if (j->is_number_integer()) {
            auto x = j->get<std::int64_t>();
            if (x >= std::numeric_limits<int>::min() && x <= std::numeric_limits<int>::max()) {
                v = static_cast<int>(x);
                return;
            }
            return Fault(fmt::format("{} is out of the integer range", x));
        }
        // Numbers written with a fraction end up here too: 3.0 is a fault for an integer field and
        // is not converted.
        Wrong("an integer", *j);
    }
    void Visit(std::string_view n, float& v) override {
        const json* j = Take(n);
        if (!j) return;
        if (!j->is_number()) return Wrong("a number", *j);
        // The range is checked in double, before narrowing, since converting a value beyond
        // float's range is undefined. For example, 1e39 exceeds the float maximum of about 3.4e38
        // and becomes a fault. Integers are accepted as numbers.
        double d = j->get<double>();
        if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max())
            return Fault("the number is out of range");
        v = static_cast<float>(d);
    }
    void Visit(std::string_view n, bool& v) override {
        const json* j = Take(n);
        if (!j) return;
        if (!j->is_boolean()) return Wrong("true or false", *j);
        v = j->get<bool>();
    }
    void Visit(std::string_view n, std::string& v) override {
        const json* j = Take(n);
        if (!j) return;
        if (!j->is_string()) return Wrong("a text", *j);
        v = j->get_ref<const std::string&>();
    }
    void Visit(std::string_view n, Vec3& v) override {
        const json* j = Take(n);
        if (!j) return;
        if (!j->is_array() || j->size() != 3) return Wrong("a list of 3 numbers", *j);
        // The parts are gathered here and copied to `v` after all three pass, so [1, 2, "x"]
        // leaves the vector as it was rather than half changed.
        float c[3];
        for (std::size_t i = 0; i < 3; ++i) {
            const json& e = (*j)[i];
            if (!e.is_number()) return Wrong("a list of 3 numbers", *j);
            double d = e.get<double>();
            if (!std::isfinite(d) || std::fabs(d) > kMaxCoordinate)
                return Fault(fmt::format("{} is beyond the {:.0f} m a coordinate may reach", d,
                                         kMaxCoordinate));
            c[i] = static_cast<float>(d);
        }
        v = Vec3{c[0], c[1], c[2]};
    }
    // An absent value and a JSON null both mean "not set", which is a fault only under kRequired.
    // When building, the member is overwritten in every case, with null if nothing was resolved.
    void Visit(std::string_view n, GameObject*& v) override {
        unsigned attrs = attributes();
        const json* j = Take(n);
        const ObjectData* target = nullptr;
        if (j && !j->is_null()) {
            if (!j->is_string()) {
                Wrong("an object path", *j);
            } else {
                std::string why;
                target = scene_.Resolve(&owner_, j->get_ref<const std::string&>(), &why);
                if (!target) Fault("dangling reference: " + why);
            }
        } else if (attrs & kRequired) {
            Missing(n);
        }
        // Recorded even when null, so that a list of references has one record per entry and the
        // record's position matches the entry's.
        Record(target);
        if (build_) v = target ? target->built : nullptr;
    }
    // Accepts a bare object path, where the first component that fits the slot is taken, or an
    // object that also names the component type. What is recorded is the object that carries the
    // component, and null if the lookup failed.
    void Visit(std::string_view n, ComponentSlot s) override {
        unsigned attrs = attributes();
        const json* j = Take(n);
        const ObjectData* obj = nullptr;
        const ComponentData* comp = nullptr;
        if (j && !j->is_null()) {
            std::string path, type;
            if (ParseComponentRef(*j, path, type)) {
                std::string why;
                obj = scene_.Resolve(&owner_, path, &why);
                if (!obj)
                    Fault("dangling reference: " + why);
                else
                    comp = FindComponent(*obj, type, s);
            }
        } else if (attrs & kRequired) {
            Missing(n);
        }
        Record(comp ? obj : nullptr);
        if (build_) *s.slot = comp ? comp->built : nullptr;
    }
    void Visit(std::string_view n, AssetKind kind, std::string& asset) override {
        unsigned attrs = attributes();
        const json* j = Take(n);
        if (!j || j->is_null()) {
            if (attrs & kRequired) Missing(n);
            return;
        }
        if (!j->is_string()) return Wrong(AssetWord(kind), *j);
        asset = j->get_ref<const std::string&>();
        // Tested after the assignment: an empty name is stored, but under kRequired it is reported
        // just like an absent one. Whether an asset of that name exists is not checked here.
        if ((attrs & kRequired) && asset.empty()) Missing(n);
    }
    void Visit(std::string_view n, ListSlot s) override {
        unsigned attrs = attributes();
        const json* j = Take(n);
        // An absent list keeps its current entries. For per-level and per-vehicle lists it is
        // reported as having 0 entries.
        if (!j) {
            if (attrs & (kPerLevel | kPerVehicle)) Short(n, 0, attrs);
            return;
        }
        if (!j->is_array()) return Wrong("a list", *j);
        std::size_t count = j->size();
        Short(n, count, attrs);
        s.resize(s.list, count);
        // Visiting an entry may lengthen or replace ptr_, so each round cuts back to this length
        // before adding its index. With a list at "/a", entry 2 is reported at "/a/2".
        std::size_t base = ptr_.size();
        const std::string* file = file_;
        for (std::size_t i = 0; i < count; ++i) {
            ptr_.resize(base);
            ptr_ += '/';
            ptr_ += std::to_string(i);
            // The entry's scope holds the value itself, so Take returns it whatever name the
            // element's visit asks for. Without this scope, the element would be looked up as a
            // field of the enclosing object.
            scopes_.push_back({nullptr, 0, &(*j)[i], file, {}});
            SetAttributes(attrs & kRequired);  // every entry of a required list must be set
            s.visit(s.list, i, *this);
            scopes_.pop_back();
            file_ = file;
        }
        ptr_.resize(base);
        // The entries changed the attributes, so the list's own are put back for whatever is
        // visited next.
        SetAttributes(attrs);
    }
    void Visit(std::string_view n, StructSlot s) override {
        unsigned attrs = attributes();
        const json* j = Take(n);
        // With the struct absent its members are not visited at all; they keep their values, and a
        // required member inside is reported only when the struct is present.
        if (!j) return;
        if (!j->is_object()) return Wrong("an object", *j);
        Nested(
            *j, [&] { s.fields(s.object, *this); },
            n.empty() ? std::string_view("a list entry") : n);
        SetAttributes(attrs);
    }
    // Checks each key of the binding separately, so one bad binding can yield several faults, each
    // at its own key. The result is gathered in `out` and replaces `b` only when building.
    void Visit(std::string_view n, OpBinding& b) override {
        unsigned attrs = attributes();
        const json* j = Take(n);
        if (!j || j->is_null()) {
            if (attrs & kRequired) Missing(n);
            if (build_) b = OpBinding{};
            return;
        }
        if (!j->is_object()) return Wrong("a binding object", *j);
        const std::string* file = file_;
        std::size_t base = ptr_.size();
        // Points the fault place at one key of the binding. It cuts back to the binding's own
        // pointer first, so calls replace the previous key rather than pile up.
        auto at = [&](std::string_view key) {
            ptr_.resize(base);
            ptr_ += '/';
            ptr_ += key;
        };
        for (const auto& [k, v] : j->items())
            if (k != "target" && k != "component" && k != "op" && k != "arg") {
                at(PointerToken(k));
                Fault(fmt::format("unknown key '{}' in a binding", k));
            }
        OpBinding out;
        const ObjectData* obj = nullptr;
        const ComponentData* comp = nullptr;
        std::string type;
        auto op = j->find("op");
        if (op == j->end() || !op->is_string() || op->get_ref<const std::string&>().empty()) {
            at("op");
            Fault("a binding needs an operation name 'op'");
        } else {
            out.op = op->get<std::string>();
        }
        if (auto c = j->find("component"); c != j->end()) {
            at("component");
            if (c->is_string())
                type = c->get<std::string>();
            else
                Fault("'component' must be a component type name");
        }
        auto t = j->find("target");
        // Set before the test, so that a missing target is reported at the place where the key
        // belongs.
        at("target");
        if (t == j->end() || !t->is_string()) {
            Fault("a binding needs a 'target' object path");
        } else {
            std::string why;
            obj = scene_.Resolve(&owner_, t->get_ref<const std::string&>(), &why);
            if (!obj) Fault("dangling reference: " + why);
        }
        // The lookup needs both a resolved object and an operation name. If either is bad it has
        // been reported already, and searching would add a second fault for the same cause.
        if (obj && !out.op.empty()) {
            at("op");
            comp = BindingComponent(*obj, type, out.op);
        }
        // A null argument counts as none. An integer outside int's range matches no branch, since
        // it is not a float either: 3000000000 falls through to the fault.
        if (auto a = j->find("arg"); a != j->end() && !a->is_null()) {
            at("arg");
            if (a->is_number_integer() &&
                a->get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                a->get<std::int64_t>() <= std::numeric_limits<int>::max())
                out.arg = a->get<int>();
            else if (a->is_number_float() && std::isfinite(a->get<double>()) &&
                     std::fabs(a->get<double>()) <= std::numeric_limits<float>::max())
                out.arg = a->get<float>();
            else if (a->is_boolean())
                out.arg = a->get<bool>();
            else if (a->is_string())
                out.arg = a->get<std::string>();
            else
                Fault(
                    fmt::format("an argument is an integer, a number, true/false or a text, not {}",
                                TypeWord(*a)));
        }
        // The prototype cannot be null here, because BindingComponent returns a component only
        // after finding the operation on its prototype.
        if (comp) {
            Component* proto = reg_.Prototype(comp->type);
            std::size_t want = proto->operations().ArgKind(out.op);
            std::size_t have = out.arg.index();
            // An omitted argument (0) passes for any operation. An integer is accepted where a
            // number is wanted (want 2, have 1), but not the reverse: 1.5 for an integer operation
            // gives want 1, have 2 and a fault.
            if (have != 0 && want != have && !(want == 2 && have == 1)) {
                at("arg");
                Fault(fmt::format("{}.{} takes {}, not {}", comp->type, out.op, ArgWord(want),
                                  ArgWord(have)));
            }
        }
        ptr_.resize(base);
        file_ = file;
        Record(comp ? obj : nullptr);
        if (build_) {
            // If the lookup failed, the binding still keeps its operation name and argument, with
            // a null target.
            out.target = comp ? comp->built : nullptr;
            b = std::move(out);
        }
    }

  private:
    // Has two forms: a stack of field objects searched by name, or a single list entry in
    // `direct`, for which `layers` is null and `seen` stays empty. The names in `seen` are views,
    // so their text must outlive the scope.
    struct Scope {
        const FieldLayer* layers;  // field objects, later ones win
        std::size_t count;
        const json* direct;       // a list entry: the value itself
        const std::string* file;  // of `direct`
        std::vector<std::string_view> seen;
    };

    // Finds the value of field `n` in the current scope and points ptr_/file_ at it.
    const json* Take(std::string_view n) {
        Scope& s = scopes_.back();
        if (s.direct) {
            file_ = s.file;
            return s.direct;
        }
        // Noted before the search, so a field that is present but has the wrong type is not
        // reported as unknown as well.
        s.seen.push_back(n);
        // Only names at component level are kept; fields inside a struct or list leave top_ at the
        // enclosing field, under which Record files their references.
        if (scopes_.size() == 1) top_ = n;
        // Runs from the last layer to the first, and not at all for a count of 0. With three
        // layers it tries 2, 1, 0. A null counts as found, so a null in layer 2 hides a value in
        // layer 1.
        for (std::size_t i = s.count; i-- > 0;) {
            const FieldLayer& l = s.layers[i];
            auto it = l.fields->find(n);
            if (it != l.fields->end()) {
                file_ = l.where.file;
                ptr_.assign(l.where.pointer);
                ptr_ += '/';
                ptr_ += PointerToken(n);
                return &*it;
            }
        }
        // Absent: faults about it point at the (last) field object.
        if (s.count > 0) {
            file_ = s.layers[s.count - 1].where.file;
            ptr_.assign(s.layers[s.count - 1].where.pointer);
        } else {
            file_ = comp_.where.file;
            ptr_.assign(comp_.where.pointer);
        }
        return nullptr;
    }

    // Visits the members of one JSON object as a single-layer scope. The layer lives in this
    // call's frame, so its scope must be popped before returning. Place and file are saved because
    // each member's Take overwrites them, and the attributes are cleared so that the struct's own
    // do not apply to its members.
    template <class F>
    void Nested(const json& obj, F&& visitFields, std::string_view what) {
        // A struct's fields live in one object; its own pointer is the base of theirs.
        FieldLayer layer{&obj, {file_, ptr_}};
        const std::string* file = file_;
        std::string saved = ptr_;
        scopes_.push_back({&layer, 1, nullptr, nullptr, {}});
        SetAttributes(kNoAttr);
        visitFields();
        Unknown(scopes_.back(), what);
        scopes_.pop_back();
        ptr_ = std::move(saved);
        file_ = file;
    }

    // Reports keys that no visit asked for. Each layer is checked by itself, so a misspelt key in
    // two layers gives two faults, each at its own file and pointer. It bypasses Fault() because
    // ptr_ still points at the last visited field.
    void Unknown(const Scope& s, std::string_view owner) {
        for (std::size_t i = 0; i < s.count; ++i) {
            const FieldLayer& l = s.layers[i];
            for (const auto& [k, v] : l.fields->items()) {
                if (std::find(s.seen.begin(), s.seen.end(), std::string_view(k)) != s.seen.end())
                    continue;
                scene_.faults.push_back({l.where.file ? *l.where.file : scene_.file(),
                                         l.where.pointer + "/" + PointerToken(k),
                                         fmt::format("{} has no field '{}'", owner, k)});
            }
        }
    }

    bool ParseComponentRef(const json& j, std::string& path, std::string& type) {
        if (j.is_string()) {
            path = j.get<std::string>();
            return true;
        }
        if (j.is_object()) {
            auto o = j.find("object");
            auto c = j.find("component");
            // The size tests reject stray keys: "object" alone or "object" with "component"
            // passes, while "object" with some other key has size 2 but no "component" and fails.
            bool ok = o != j.end() && o->is_string() && j.size() <= 2 &&
                      (c == j.end() || c->is_string()) && (j.size() == 1 || c != j.end());
            if (ok) {
                path = o->get<std::string>();
                if (c != j.end()) type = c->get<std::string>();
                return true;
            }
        }
        Wrong("an object path or {\"object\": path, \"component\": type}", j);
        return false;
    }

    // Types are tested on registry prototypes, so this works before anything is built. With an
    // empty `type`, the first accepted component in list order wins; types the registry does not
    // know are passed over.
    const ComponentData* FindComponent(const ObjectData& obj, const std::string& type,
                                       const ComponentSlot& s) {
        for (const auto& c : obj.components) {
            if (!type.empty() && c.type != type) continue;
            const Component* proto = reg_.Prototype(c.type);
            if (proto && s.accepts(proto)) return &c;
            // A named type that exists but does not fit the slot gets its own message; going on
            // would end in the misleading "has no component".
            if (!type.empty() && proto) {
                Fault(fmt::format("{} on '{}' is not a {}", type, obj.Path(), Demangle(s)));
                return nullptr;
            }
        }
        Fault(
            fmt::format("'{}' has no {} component", obj.Path(), type.empty() ? Demangle(s) : type));
        return nullptr;
    }

    // Without a type, the first component in list order that has the operation is bound, so
    // reordering components can change the target when two share an operation name. `typeSeen`
    // only selects which fault is reported.
    const ComponentData* BindingComponent(const ObjectData& obj, const std::string& type,
                                          const std::string& op) {
        bool typeSeen = false;
        for (const auto& c : obj.components) {
            if (!type.empty() && c.type != type) continue;
            typeSeen = true;
            Component* proto = reg_.Prototype(c.type);
            if (proto && proto->operations().Find(op)) return &c;
        }
        if (!type.empty() && !typeSeen)
            Fault(fmt::format("'{}' has no {} component", obj.Path(), type));
        else
            Fault(fmt::format("no component on '{}' has an operation '{}'", obj.Path(), op));
        return nullptr;
    }

    static std::string Demangle(const ComponentSlot& s) {
        return s.type ? ClassName(*s.type) : "?";
    }

    static const char* AssetWord(AssetKind k) {
        switch (k) {
            case AssetKind::AudioClip:
                return "an audio clip name";
            case AssetKind::Sprite:
                return "a sprite name";
            case AssetKind::Material:
                return "a material name";
            case AssetKind::Texture:
                return "a texture name";
        }
        return "an asset name";
    }

    void Record(const ObjectData* target) {
        // Depth 1 is a field of the component; depth 2 is an entry of a list or a member of a
        // struct held directly by it. Deeper references, such as those in a list of structs, are
        // resolved and checked but not recorded.
        if (refs_ && scopes_.size() <= 2) (*refs_)[std::string(top_)].push_back(target);
    }
    void Wrong(std::string_view want, const json& got) {
        Fault(fmt::format("expected {}, found {}", want, TypeWord(got)));
    }
    // An empty name marks a list entry, which has no field name of its own; the fault's pointer
    // tells which entry it is.
    void Missing(std::string_view n) {
        Fault(n.empty() ? std::string("a required entry is not set")
                        : fmt::format("required field '{}' is not set", n));
    }
    // Sets a lower bound only: longer lists pass. If a list carries both attributes and is short
    // for levels, only the per-level fault is given.
    void Short(std::string_view n, std::size_t count, unsigned attrs) {
        if ((attrs & kPerLevel) && count < kLevelCount)
            Fault(fmt::format("'{}' has {} entries; a per-level list needs at least {}", n, count,
                              kLevelCount));
        else if ((attrs & kPerVehicle) && count < kVehicleCount)
            Fault(fmt::format("'{}' has {} entries; a per-vehicle list needs at least {}", n, count,
                              kVehicleCount));
    }
    void Fault(std::string message) {
        scene_.faults.push_back({file_ ? *file_ : scene_.file(), ptr_, std::move(message)});
    }

    SceneData& scene_;
    const ComponentRegistry& reg_;
    const ObjectData& owner_;
    const ComponentData& comp_;
    // Governs references and bindings only. Plain values and list sizes are written to the target
    // even when merely checking.
    bool build_;
    ValidationContext::RefMap* refs_;
    std::vector<Scope> scopes_;
    // JSON pointer of the value being visited, used as the place of the next fault.
    std::string ptr_;
    // File that ptr_ refers to; null stands for the scene's own file.
    const std::string* file_ = nullptr;
    std::string_view top_;
};

// ---- writing fields out -------------------------------------------------------------------

std::string PathOf(const GameObject* o) {
    return o ? "/" + o->Path() : std::string();
}

// Writes each visited field into the JSON object on top of the stack, including fields that still
// hold their defaults. Unset references are written as null rather than left out.
class Writer final : public FieldVisitor {
  public:
    explicit Writer(json& out) { stack_.push_back(&out); }

    void Visit(std::string_view n, int& v) override { Put(n, v); }
    void Visit(std::string_view n, float& v) override { Put(n, v); }
    void Visit(std::string_view n, bool& v) override { Put(n, v); }
    void Visit(std::string_view n, std::string& v) override { Put(n, v); }
    void Visit(std::string_view n, Vec3& v) override { Put(n, json::array({v.x, v.y, v.z})); }
    void Visit(std::string_view n, GameObject*& v) override {
        Put(n, v ? json(PathOf(v)) : json(nullptr));
    }
    void Visit(std::string_view n, ComponentSlot s) override {
        Component* c = *s.slot;
        if (!c) return Put(n, nullptr);
        // The type is written beside the path so that reading it back selects a component of that
        // type, not merely the first one that fits the slot.
        Put(n,
            json{{"object", PathOf(&c->gameObject())}, {"component", std::string(c->TypeName())}});
    }
    void Visit(std::string_view n, AssetKind, std::string& a) override { Put(n, a); }
    void Visit(std::string_view n, ListSlot s) override {
        json arr = json::array();
        std::size_t count = s.size(s.list);
        for (std::size_t i = 0; i < count; ++i) {
            // An entry is written under an empty name into a temporary object and then lifted out:
            // for 4 and 7 the holders are {"": 4} and {"": 7}, and the array becomes [4, 7]. An
            // entry that writes nothing becomes null, which keeps later entries at their index.
            json holder = json::object();
            stack_.push_back(&holder);
            s.visit(s.list, i, *this);
            stack_.pop_back();
            arr.push_back(holder.contains("") ? std::move(holder[""]) : json(nullptr));
        }
        Put(n, std::move(arr));
    }
    void Visit(std::string_view n, StructSlot s) override {
        json obj = json::object();
        stack_.push_back(&obj);
        s.fields(s.object, *this);
        stack_.pop_back();
        Put(n, std::move(obj));
    }
    void Visit(std::string_view n, OpBinding& b) override {
        if (!b.target && b.op.empty()) return Put(n, nullptr);
        json o = json::object();
        o["target"] = b.target ? json(PathOf(&b.target->gameObject())) : json(nullptr);
        if (b.target) o["component"] = std::string(b.target->TypeName());
        o["op"] = b.op;
        std::visit(
            [&](const auto& a) {
                // With no argument the key is left out, which the reader takes as no argument.
                if constexpr (!std::is_same_v<std::decay_t<decltype(a)>, std::monostate>)
                    o["arg"] = a;
            },
            b.arg);
        Put(n, std::move(o));
    }

  private:
    void Put(std::string_view n, json v) { (*stack_.back())[std::string(n)] = std::move(v); }
    // Points at the caller's object and at locals of the running visits, so each push must be
    // popped before its local is moved or goes out of scope.
    std::vector<json*> stack_;
};

}  // namespace

// Returns nothing and may leave `target` partly filled after a fault, so callers have to look at
// `scene.faults` to learn whether the read succeeded.
void ReadFields(SceneData& scene, const ComponentRegistry& registry, const ObjectData& owner,
                const ComponentData& comp, Component& target, bool build,
                ValidationContext::RefMap* refs) {
    Reader(scene, registry, owner, comp, build, refs).Walk(target);
}

json WriteFields(Component& c) {
    json out = json::object();
    Writer w(out);
    c.Fields(w);
    return out;
}

}  // namespace ds
