// Creates components by the type name that scene files use.
//
//   ComponentRegistry& r = DefaultRegistry();
//   r.Add<Gamemanager>();                 // the name comes from DS_COMPONENT(Gamemanager)
//   Component* c = r.Create("Gamemanager", obj);   // obj.AddComponent<Gamemanager>()
//
// Each game subsystem provides `void Register<Subsystem>Components(ComponentRegistry&)`.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "core/component.h"
#include "core/object.h"

namespace ds {

class ComponentRegistry {
  public:
    struct Entry {
        std::string name;
        Component& (*add)(GameObject&);        // attaches through AddComponent<T>
        std::unique_ptr<Component> (*make)();  // a detached instance, for checking data
        mutable std::unique_ptr<Component> prototype;
    };

    ComponentRegistry() = default;
    ComponentRegistry(const ComponentRegistry&) = delete;
    ComponentRegistry& operator=(const ComponentRegistry&) = delete;

    /// Registers T under T::kTypeName; registering a name again replaces it.
    template <class T>
    void Add() {
        static_assert(std::is_base_of_v<Component, T> && std::is_default_constructible_v<T>,
                      "scene components are default-constructible components");
        Put(
            std::string(T::kTypeName),
            [](GameObject& o) -> Component& { return o.AddComponent<T>(); },
            []() -> std::unique_ptr<Component> { return std::make_unique<T>(); });
    }

    const Entry* Find(std::string_view name) const;
    bool Has(std::string_view name) const { return Find(name) != nullptr; }
    /// Adds a component of that type to `obj`; nullptr when the name is unknown.
    Component* Create(std::string_view name, GameObject& obj) const;
    /// A detached instance of that type kept for type tests and operation names; nullptr when
    /// the name is unknown. Never attached, never live.
    Component* Prototype(std::string_view name) const;
    std::vector<std::string> Names() const;
    std::size_t size() const { return entries_.size(); }

  private:
    void Put(std::string name, Component& (*add)(GameObject&),
             std::unique_ptr<Component> (*make)());
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };
    std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> index_;
    std::vector<std::unique_ptr<Entry>> entries_;
};

/// The registry the game's scenes are built with; the app fills it at start-up.
ComponentRegistry& DefaultRegistry();

/// The platform stand-ins that scenes place (cameras, renderers, widgets, ... as built).
void RegisterPlatformComponents(ComponentRegistry& r);

}  // namespace ds
