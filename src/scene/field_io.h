// The three walks over a component's designer-set fields: reading scene data into them
// (checking as it goes), and writing them out as scene data for the trace.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/component.h"
#include "scene/registry.h"
#include "scene/scene_data.h"
#include "scene/validate.h"

namespace ds {

/// Reads one component's field layers into `target`. With `build` set, references resolve to
/// the objects and components the loader has built; without, they are only checked. Faults go
/// to `scene.faults`; the objects that reference fields name are recorded in `refs`.
void ReadFields(SceneData& scene, const ComponentRegistry& registry, const ObjectData& owner,
                const ComponentData& comp, Component& target, bool build,
                ValidationContext::RefMap* refs);

/// A component's fields as scene data: references as object paths.
nlohmann::json WriteFields(Component& c);

}  // namespace ds
