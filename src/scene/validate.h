// Checks scene data before it is built: unknown components and fields, wrong types, dangling
// or missing required references, short per-level and per-vehicle lists, bindings to missing
// operations, and the child layouts that components declare in their Validate hook.
// Every fault is collected; a scene with any fault is not built. Warnings (overlapping zones)
// are collected beside them and do not stop a scene from loading.
//
//   void Gameplay::Validate(ValidationContext& ctx) const {
//       for (ObjectView zone : ctx.Tagged("stoplz"))
//           ctx.RequireChild(zone, {0, 0}, "the zone marker");
//   }
#pragma once

#include <initializer_list>
#include <iosfwd>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "scene/registry.h"
#include "scene/scene_data.h"

namespace ds {

/// A read-only view of one object of the scene data being checked.
class ObjectView {
  public:
    ObjectView() = default;
    ObjectView(const ObjectData* d, const ComponentRegistry* r) : d_(d), r_(r) {}
    explicit operator bool() const { return d_ != nullptr; }

    std::string_view name() const;
    std::string_view tag() const;
    bool active() const;
    int childCount() const;
    /// Child by index; an empty view when out of range.
    ObjectView Child(int index) const;
    /// Child by index path ({0, 0} is child 0 of child 0); empty when any step is missing.
    ObjectView Child(std::initializer_list<int> path) const;
    /// Carries a component registered under that type name, or one of a type derived from it.
    bool HasComponent(std::string_view type) const;
    template <class T>
    bool Has() const {
        if (!d_ || !r_) return false;
        for (const auto& c : d_->components)
            if (dynamic_cast<const T*>(r_->Prototype(c.type))) return true;
        return false;
    }
    std::string Path() const;
    const ObjectData* data() const { return d_; }

  private:
    const ObjectData* d_ = nullptr;
    const ComponentRegistry* r_ = nullptr;
};

/// What a component's Validate hook sees: its object, the objects its reference fields name,
/// the whole scene by tag or name, and a place to report faults.
class ValidationContext {
  public:
    using RefMap = std::unordered_map<std::string, std::vector<const ObjectData*>>;
    ValidationContext(SceneData& scene, const ComponentRegistry& r, const ObjectData& owner,
                      const ComponentData& comp, const RefMap& refs);

    ObjectView self() const { return {&owner_, &registry_}; }
    /// The object a reference field names (for a component reference, the object carrying
    /// it); empty when the field is unset or dangling.
    ObjectView Ref(std::string_view field) const;
    /// The objects the entries of a list of references name, one view per entry.
    std::vector<ObjectView> Refs(std::string_view field) const;
    /// Every object of the scene with that tag, in tree order.
    std::vector<ObjectView> Tagged(std::string_view tag) const;
    /// The first object of the scene with that name, active or not.
    ObjectView FindAny(std::string_view name) const;
    /// Every object of the scene with that name, in tree order.
    std::vector<ObjectView> Named(std::string_view name) const;
    /// A text field of this component as the scene data sets it (the last layer that sets
    /// it wins); "" when no layer sets it or it is not a text.
    std::string Text(std::string_view field) const;
    /// How many entries a list field of this component has in the scene data (0 when unset).
    std::size_t ListSize(std::string_view field) const;

    /// A fault at this component.
    void Fault(std::string message);
    /// A fault at one of this component's fields.
    void FieldFault(std::string_view field, std::string message);
    /// A fault at an object of the scene.
    void ObjectFault(ObjectView o, std::string message);

    /// Checks that `o` has the child at index `path`, carrying `component` when given; a fault
    /// at `o` naming `what` otherwise. Returns the child (empty on a fault). An empty `o` is
    /// skipped: a missing reference has been reported already.
    ObjectView RequireChild(ObjectView o, std::initializer_list<int> path, std::string_view what,
                            std::string_view component = {});
    /// Checks that `o` carries a component of that type name.
    bool RequireComponent(ObjectView o, std::string_view type, std::string_view what);

    /// A warning at an object: `validate` prints it, and the scene still loads.
    void ObjectWarning(ObjectView o, std::string message);
    /// Warns once for every two of `zones` whose box colliders overlap where the data places
    /// them (a vehicle there is inside both at once). A zone whose own active flag is off is
    /// left out: it is shown at run time in place of another. `what` names the zones.
    void WarnOverlaps(const std::vector<ObjectView>& zones, std::string_view what);

    const std::string& componentType() const;

  private:
    SceneData& scene_;
    const ComponentRegistry& registry_;
    const ObjectData& owner_;
    const ComponentData& comp_;
    const RefMap& refs_;
};

/// Checks parsed scene data; faults are appended to `scene.faults`, which is returned.
const std::vector<Fault>& ValidateScene(SceneData& scene, const ComponentRegistry& registry);

/// Reads, parses and checks one scene file (prefabs from content/prefabs next to its folder).
/// Prefabs come from `prefabDir`, or by default from the prefabs folder beside the scene's.
std::unique_ptr<SceneData> LoadAndValidate(const std::filesystem::path& file,
                                           const ComponentRegistry& registry,
                                           const std::filesystem::path& prefabDir = {});

/// `drivingschool validate [FILES]`: checks each file and prints every fault as
/// "file:/pointer: message" and every warning as "file:/pointer: warning: message", then a
/// summary line. 0 when no file has faults (warnings aside), 1 when any has.
int ValidateFiles(const std::vector<std::string>& files, std::ostream& out,
                  const ComponentRegistry& registry = DefaultRegistry());

/// `drivingschool validate` without files: the build list `scenesDir`/build.json and every scene
/// it names. The list's rejected entries are printed as faults of build.json, which counts as
/// a checked file, so a bad entry is never a silently skipped scene.
int ValidateBuildList(const std::filesystem::path& scenesDir, std::ostream& out,
                      const ComponentRegistry& registry = DefaultRegistry());

}  // namespace ds
