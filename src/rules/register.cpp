/*
 * Puts the concrete rule, parking, signal and headlight component types into the given registry;
 * HeadLights itself is not added, as it is only the shared base of the three headlight types.
 */
#include "rules/register.h"

#include "core/engine.h"  // AddComponent<T> needs the engine's type registration
#include "rules/gameplay.h"
#include "rules/playerparking.h"
#include "rules/signals.h"
#include "rules/zones.h"
#include "scene/registry.h"

namespace ds {

void RegisterRulesComponents(ComponentRegistry& r) {
    r.Add<Gameplay>();
    r.Add<PlayerParking>();
    r.Add<doubleline>();
    r.Add<character>();
    r.Add<checkpointRectangle>();
    r.Add<checkpointsss>();
    r.Add<trafficScript>();
    r.Add<INDICATORS>();
    r.Add<carbreak>();
    r.Add<Barkes>();
    r.Add<HeadLightsDark>();
    r.Add<HeadLightsDim>();
    r.Add<HeadLightsOff>();
}

}  // namespace ds
