/*
 * Enters the level managers, timers and gear button in the component registry; each Add needs the
 * full class definition, hence the includes.
 */
#include "level/register.h"

#include "core/engine.h"  // AddComponent<T> needs the engine's type registration
#include "level/gamemanager.h"
#include "level/gear_buttons.h"
#include "level/timers.h"
#include "level/uiscript.h"
#include "scene/registry.h"

namespace ds {

void RegisterLevelComponents(ComponentRegistry& r) {
    r.Add<Gamemanager>();
    r.Add<UIScript>();
    r.Add<TimerSeconds>();
    r.Add<completetime>();
    r.Add<GameDashboardButton>();
}

}  // namespace ds
