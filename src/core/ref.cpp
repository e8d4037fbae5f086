#include "core/ref.h"

#include <fmt/ranges.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/assert.h"
#include "core/engine.h"
#include "core/events.h"
#include "core/log.h"

namespace ds::detail {

namespace {

/// Finds the designer-set field that lives at an address: a Ref, or a list.
class FieldLocator final : public FieldVisitor {
  public:
    explicit FieldLocator(const void* where) : where_(where) {}
    bool found() const { return !field_.empty(); }
    const std::string& field() const { return field_; }

    void Visit(std::string_view, int&) override {}
    void Visit(std::string_view, float&) override {}
    void Visit(std::string_view, bool&) override {}
    void Visit(std::string_view, std::string&) override {}
    void Visit(std::string_view, Vec3&) override {}
    void Visit(std::string_view, GameObject*&) override {}
    void Visit(std::string_view, ComponentSlot) override {}
    void Visit(std::string_view, AssetKind, std::string&) override {}
    void Visit(std::string_view n, ListSlot s) override {
        if (found()) return;
        if (s.list == where_) {
            field_ = std::string(n);
            return;
        }
        std::string outer = std::exchange(list_, Named(n));
        for (std::size_t i = 0, k = s.size(s.list); i < k && !found(); ++i) {
            index_ = static_cast<long long>(i);
            s.visit(s.list, i, *this);
        }
        list_ = std::move(outer);
        index_ = -1;
    }
    void SeeRef(std::string_view n, const void* ref) override {
        if (found() || ref != where_) return;
        field_ = Named(n);
    }

  private:
    std::string Named(std::string_view n) const {
        return n.empty() && index_ >= 0 ? fmt::format("{} entry {}", list_, index_)
                                        : std::string(n);
    }
    const void* where_;
    std::string field_;
    std::string list_;
    long long index_ = -1;
};

/// The live component whose fields hold `where`, with the field's name; owner null if none.
struct Place {
    Component* owner = nullptr;
    std::string field;
};
Place Locate(const void* where) {
    Engine* e = Engine::Current();
    if (!e) return {};
    std::vector<GameObject*> stack(e->roots().rbegin(), e->roots().rend());
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        for (const auto& c : o->components()) {
            FieldLocator loc(where);
            c->Fields(loc);
            if (loc.found()) return {c.get(), loc.field()};
        }
        for (auto it = o->children().rbegin(); it != o->children().rend(); ++it)
            stack.push_back(*it);
    }
    return {};
}
std::string Describe(const Place& p) {
    return fmt::format("field '{}' of {} on '{}'", p.field, p.owner->TypeName(),
                       p.owner->gameObject().Path());
}

/// Places already reported, remembered while their owner lives (a new owner at the same
/// address reports again).
template <class Key>
class Reported {
  public:
    /// True the first time for `key` while `owner` lives; always true without an owner.
    bool First(const Key& key, Component* owner) {
        if (!owner) return true;
        auto [it, fresh] = seen_.try_emplace(key, owner);
        if (fresh) return true;
        if (it->second.get() == owner) return false;
        it->second = owner;
        return true;
    }

  private:
    std::map<Key, Ref<Component>> seen_;
};

struct InertSet {
    std::unique_ptr<GameObject> object;
    std::unordered_map<std::type_index, Component*> components;
};
// Per engine, by address; an engine's set goes with it (Engine's destructor).
std::unordered_map<const Engine*, InertSet>& Inerts() {
    static auto* m = new std::unordered_map<const Engine*, InertSet>;  // kept to the end
    return *m;
}
InertSet& InertsOfCurrent() {
    Engine* e = Engine::Current();
    if (!e) {
        Log::Error("a null reference was used with no engine running");
        std::abort();
    }
    return Inerts()[e];
}

}  // namespace

// ---- the handle table ------------------------------------------------------------------------

struct TableAccess {
    static std::uint32_t& At(std::uint32_t i) {
        return RefTable::chunks_[i >> RefTable::kChunkBits][i & (RefTable::kChunkSize - 1)];
    }
    static bool Has(std::uint32_t chunk) { return RefTable::chunks_[chunk] != nullptr; }
    static void Grow(std::uint32_t chunk) {
        // Never freed: Refs in statics may read their slot at exit.
        RefTable::chunks_[chunk] = new std::uint32_t[RefTable::kChunkSize]();
    }
};

namespace {
struct FreeSlots {
    std::vector<std::uint32_t> free;
    std::uint32_t used = 1;  // slot 0 stays the empty Ref's
};
FreeSlots& Slots() {
    static auto* s = new FreeSlots;  // outlives every Ref
    return *s;
}
}  // namespace

std::uint32_t RefTable::Acquire() {
    FreeSlots& s = Slots();
    std::uint32_t i;
    if (!s.free.empty()) {
        i = s.free.back();
        s.free.pop_back();
    } else {
        if (s.used == kNone) {
            Log::Error("more than {} objects and components are alive at once", kNone - 1);
            std::abort();
        }
        i = s.used++;
        if (!TableAccess::Has(i >> kChunkBits)) TableAccess::Grow(i >> kChunkBits);
    }
    ++TableAccess::At(i);  // odd: live
    return i;
}

void RefTable::Release(std::uint32_t index) {
    if (index == kNone || index == 0) return;
    std::uint32_t& g = TableAccess::At(index);
    if (++g == 0) g = 2;  // even: retired; 0 is the empty Ref's, kept out when the count wraps
    Slots().free.push_back(index);
}

std::uint32_t HandleOf(const GameObject* o) {
    return o->ref_;
}
std::uint32_t HandleOf(const Component* c) {
    return c->ref_;
}

void RetireRef(GameObject& o) {
    RefTable::Release(o.ref_);
    o.ref_ = RefTable::kNone;
}
void RetireRef(Component& c) {
    RefTable::Release(c.ref_);
    c.ref_ = RefTable::kNone;
}

// ---- null reads ------------------------------------------------------------------------------

void NullRefUsed(const void* ref, bool expired, const std::type_info& type) {
    static Reported<const void*> reported;
    Place p = Locate(ref);
    if (reported.First(ref, p.owner)) {
        const std::string what =
            fmt::format("null Ref<{}> used: {}{}; the call does nothing", ClassName(type),
                        p.owner ? Describe(p) : "not a designer-set field",
                        expired ? " (its target was destroyed)" : " (unset)");
        DS_ASSERT(false, "{}", what);
    }
    // The stand-in acts in the current engine (InertObject), so that engine's stream is muted.
    if (Engine* e = Engine::Current()) e->events().Mute(true);
}

void EndInertCall() {
    if (Engine* e = Engine::Current()) e->events().Mute(false);
}

GameObject* InertObject() {
    InertSet& s = InertsOfCurrent();
    if (!s.object) {
        s.object = std::make_unique<GameObject>(*Engine::Current(), "<null reference>");
        s.object->activeSelf_ = false;
        s.object->destroyed_ = true;  // never active, never moved, never in the scene
        RetireRef(*s.object);         // and no Ref can name it
    }
    return s.object.get();
}

Component* InertComponent(const std::type_info& type, Component* (*make)()) {
    if (!make) {
        EndInertCall();
        Log::Error("a null Ref<{}> has no stand-in (abstract or not default-constructible)",
                   ClassName(type));
        std::abort();
    }
    GameObject* object = InertObject();
    InertSet& s = InertsOfCurrent();
    Component*& c = s.components[std::type_index(type)];
    if (!c) {
        c = make();
        c->object_ = object;
        c->destroyed_ = true;  // starts no routine, takes no delayed call, never goes live
        c->enabled_ = false;
        RetireRef(*c);
        object->components_.push_back(ComponentPtr(c));
    }
    return c;
}

void ForgetInerts(const Engine& e) {
    Inerts().erase(&e);
}

std::size_t EnginesWithInerts() {
    return Inerts().size();
}

// ---- checked designer data -------------------------------------------------------------------

void ShortList(const void* list, long long index, std::size_t size) {
    static Reported<std::pair<const void*, long long>> reported;
    Place p = Locate(list);
    if (!reported.First({list, index}, p.owner)) return;
    if (p.owner)
        Log::Error("{} has no entry {} (it has {}); the action is skipped", Describe(p), index,
                   size);
    else
        Log::Error("a list has no entry {} (it has {}); the action is skipped", index, size);
}

void ShortChildPath(const GameObject& from, std::initializer_list<int> path, int step,
                    const GameObject& at) {
    static std::set<std::tuple<std::uint32_t, std::uint32_t, std::vector<int>>> reported;
    const std::vector<int> steps(path);
    // Keyed by the object's handle, so a new object at the same address reports again; a
    // destroyed object (no handle) reports every time.
    const std::uint32_t h = HandleOf(&from);
    if (h != RefTable::kNone && !reported.emplace(h, RefTable::At(h), steps).second) return;
    Log::Error("'{}' has no child path [{}]: '{}' has no child {} (it has {})", from.Path(),
               fmt::join(steps, ", "), at.Path(), steps[static_cast<std::size_t>(step)],
               at.childCount());
}

}  // namespace ds::detail
