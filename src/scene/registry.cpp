/*
 * Keeps two factory functions per type name: one attaches a component to an object, the other
 * makes a detached one. `index_` maps a name to a position in `entries_`, which is never shortened
 * or reordered here, so positions stay valid.
 */
#include "scene/registry.h"

#include <algorithm>

namespace ds {

void ComponentRegistry::Put(std::string name, Component& (*add)(GameObject&),
                            std::unique_ptr<Component> (*make)()) {
    if (auto it = index_.find(name); it != index_.end()) {
        auto& e = *entries_[it->second];
        e.add = add;
        e.make = make;
        // The old prototype came from the replaced factory; dropping it makes the next Prototype
        // call use the new one.
        e.prototype.reset();
        return;
    }
    // The name is copied into the index before the next line moves it into the entry; swapping the
    // two would index an empty name.
    index_.emplace(name, entries_.size());
    entries_.push_back(std::make_unique<Entry>(Entry{std::move(name), add, make, nullptr}));
}

const ComponentRegistry::Entry* ComponentRegistry::Find(std::string_view name) const {
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : entries_[it->second].get();
}

Component* ComponentRegistry::Create(std::string_view name, GameObject& obj) const {
    const Entry* e = Find(name);
    return e ? &e->add(obj) : nullptr;
}

Component* ComponentRegistry::Prototype(std::string_view name) const {
    const Entry* e = Find(name);
    if (!e) return nullptr;
    // Made on first request and then kept, so repeated calls return the same instance until the
    // name is registered again.
    if (!e->prototype) e->prototype = e->make();
    return e->prototype.get();
}

std::vector<std::string> ComponentRegistry::Names() const {
    std::vector<std::string> out;
    for (const auto& e : entries_) out.push_back(e->name);
    std::sort(out.begin(), out.end());
    return out;
}

ComponentRegistry& DefaultRegistry() {
    // Never destroyed: prototypes must not outlive the statics their destructors use.
    static ComponentRegistry* r = new ComponentRegistry;
    return *r;
}

}  // namespace ds
