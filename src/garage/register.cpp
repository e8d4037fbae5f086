#include "garage/register.h"

#include "core/engine.h"  // AddComponent<T> needs the engine's type registration
#include "garage/garage.h"
#include "garage/store.h"
#include "scene/registry.h"

namespace ds {

void RegisterGarageComponents(ComponentRegistry& r) {
    r.Add<Garage>();
    r.Add<store>();
}

}  // namespace ds
