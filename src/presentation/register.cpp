/*
 * Makes each presentation component known to the registry through one templated Add apiece, which
 * needs the full class definitions from the headers included here.
 */
#include "presentation/register.h"

#include "core/engine.h"  // AddComponent<T> needs the engine's type registration
#include "presentation/cameras.h"
#include "presentation/frustum_culling.h"
#include "presentation/route.h"
#include "presentation/ui_anim.h"
#include "presentation/world_effects.h"
#include "scene/registry.h"

namespace ds {

void RegisterPresentationComponents(ComponentRegistry& r) {
    r.Add<NavmeshPathDraw>();
    r.Add<MovingArrows>();
    r.Add<moveObstacle>();
    r.Add<ChangeCamScript>();
    r.Add<ChangeCamScript1>();
    r.Add<camerarotator>();
    r.Add<fillimage>();
    r.Add<textshow>();
    r.Add<AutoTypeText>();
    r.Add<buttonAlpha>();
    r.Add<RadialProgress>();
    r.Add<Billboard>();
    r.Add<Scrollwater>();
    r.Add<Animationtexture>();
    // ObjectRotation and wheelrotator are registered separately although they share all their
    // behaviour; their common base AxisSpinner has no entry of its own.
    r.Add<ObjectRotation>();
    r.Add<wheelrotator>();
    r.Add<WC15PRO>();
    r.Add<TractorPoint>();
    r.Add<Movement>();
    r.Add<FrustumCulling>();
}

}  // namespace ds
