#include "menus/register.h"

#include "core/engine.h"  // AddComponent<T> needs the engine's type registration
#include "menus/loading_screens.h"
#include "scene/registry.h"

namespace ds {

void RegisterMenusComponents(ComponentRegistry& r) {
    r.Add<loading>();
    r.Add<loading4sec>();
    r.Add<loadings>();
    r.Add<Loading>();
}

}  // namespace ds
