/*
 * Adds the ad component types to the registry it is given; a new component needs its own line here
 * before scenes can place it.
 */
#include "ads/register.h"

#include "ads/adsmanager.h"
#include "ads/boot.h"
#include "ads/hooks.h"
#include "ads/panels.h"
#include "core/engine.h"  // AddComponent<T> needs the engine's type registration
#include "scene/registry.h"

namespace ds {

void RegisterAdsComponents(ComponentRegistry& r) {
    r.Add<AdsManager>();
    r.Add<UmpManager>();
    r.Add<CrashReportInit>();
    r.Add<Panel_Ad>();
    r.Add<loadingad>();
    r.Add<Justinter>();
    r.Add<bg>();
}

}  // namespace ds
