/*
 * Passes the menu component types to the registry one by one; a new one needs its header and an
 * Add line here.
 */
#include "menus/register.h"

#include "core/engine.h"  // AddComponent<T> needs the engine's type registration
#include "menus/audio_system.h"
#include "menus/level.h"
#include "menus/loading_screens.h"
#include "menus/mainmanu.h"
#include "menus/profile.h"
#include "scene/registry.h"

namespace ds {

void RegisterMenusComponents(ComponentRegistry& r) {
    r.Add<Mainmanu>();
    r.Add<AudioSystem>();
    r.Add<AudioSystemSet>();
    r.Add<Level>();
    r.Add<Level1>();
    r.Add<Profile>();
    // loading and Loading are separate types that differ only in case.
    r.Add<loading>();
    r.Add<loading4sec>();
    r.Add<loadings>();
    r.Add<Loading>();
}

}  // namespace ds
