#include "rules/register.h"

#include "core/engine.h"  // AddComponent<T> needs the engine's type registration
#include "rules/gameplay.h"
#include "rules/playerparking.h"
#include "scene/registry.h"

namespace ds {

void RegisterRulesComponents(ComponentRegistry& r) {
    r.Add<Gameplay>();
    r.Add<PlayerParking>();
}

}  // namespace ds
