// The platform stand-ins that scene files may place. Each library registers only when it is
// part of the build (HAVE_DS_* from this folder's CMakeLists.txt).
#include "scene/registry.h"

#if HAVE_DS_WIDGETS
#include "platform/widgets/animator.h"
#include "platform/widgets/audio.h"
#include "platform/widgets/director.h"
#include "platform/widgets/sprite.h"
#include "platform/widgets/switch.h"
#include "platform/widgets/traffic.h"
#include "platform/widgets/tween.h"
#include "platform/widgets/ui.h"
#include "platform/widgets/vignette.h"
#include "platform/widgets/waypoints.h"
#endif

#if HAVE_DS_PHYSICS
#include "platform/physics/camera.h"
#include "platform/physics/renderer.h"
#if __has_include("platform/physics/physics.h")
#include "platform/physics/physics.h"
#define DS_SCENE_RIGIDBODY 1
#endif
#if __has_include("platform/physics/vehicle.h")
#include "platform/physics/vehicle.h"
#define DS_SCENE_VEHICLE 1
#endif
#if __has_include("platform/physics/line_renderer.h")
#include "platform/physics/line_renderer.h"
#define DS_SCENE_LINES 1
#endif
#if __has_include("platform/physics/navmesh.h")
#include "platform/physics/navmesh.h"
#define DS_SCENE_NAVMESH 1
#endif
#if HAVE_DS_WIDGETS
#include "platform/widgets/culling.h"
#endif
#endif

namespace ds {

void RegisterPlatformComponents(ComponentRegistry& r) {
#if HAVE_DS_WIDGETS
    r.Add<Animator>();
    r.Add<AudioSource>();
    r.Add<PlayableDirector>();
    r.Add<SpriteRenderer>();
    r.Add<MeshFilter>();
    r.Add<ActiveSwitch>();
    r.Add<TrafficCar>();
    r.Add<TweenRunner>();
    r.Add<Text>();
    r.Add<Image>();
    r.Add<Slider>();
    r.Add<InputField>();
    r.Add<Button>();
    r.Add<Vignette>();
    r.Add<WaypointsFollower>();
#endif
#if HAVE_DS_PHYSICS
    r.Add<Camera>();
    r.Add<Renderer>();
#ifdef DS_SCENE_RIGIDBODY
    r.Add<Rigidbody>();
    r.Add<BoxCollider>();
#endif
#ifdef DS_SCENE_VEHICLE
    r.Add<VehicleController>();
    r.Add<DashboardButton>();
    r.Add<ChaseCamera>();
#endif
#ifdef DS_SCENE_LINES
    r.Add<LineRenderer>();
#endif
#ifdef DS_SCENE_NAVMESH
    r.Add<NavMeshSurface>();
    r.Add<NavMeshObstacle>();
#endif
#if HAVE_DS_WIDGETS
    r.Add<FrustumCullingObject>();
#endif
#endif
    (void)r;
}

}  // namespace ds
