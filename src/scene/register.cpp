// The platform stand-ins that scene files may place.
#include "platform/physics/camera.h"
#include "platform/physics/line_renderer.h"
#include "platform/physics/navmesh.h"
#include "platform/physics/physics.h"
#include "platform/physics/renderer.h"
#include "platform/physics/vehicle.h"
#include "platform/widgets/widgets.h"
#include "scene/registry.h"

namespace ds {

// Makes these types creatable by their kTypeName in `r`. Running it again replaces entries instead
// of duplicating them. Widgets go first, so a name registered both there and here would end up
// with the entry made here.
void RegisterPlatformComponents(ComponentRegistry& r) {
    RegisterWidgetComponents(r);
    r.Add<Camera>();
    r.Add<Renderer>();
    r.Add<Rigidbody>();
    r.Add<BoxCollider>();
    r.Add<VehicleController>();
    r.Add<DashboardButton>();
    r.Add<ChaseCamera>();
    r.Add<LineRenderer>();
    r.Add<NavMeshSurface>();
    r.Add<NavMeshObstacle>();
}

}  // namespace ds
