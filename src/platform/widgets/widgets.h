// Everything in the widgets library, and the list of its components that scene files place.
//
//   RegisterWidgetComponents(registry);   // registry.Add<T>() for each placeable component
#pragma once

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
#if __has_include("platform/physics/renderer.h")
#include "platform/widgets/culling.h"
#define DS_WIDGETS_HAVE_CULLING 1
#endif

namespace ds {

/// Adds the widget components to a component registry (anything with Add<T>()). TweenRunner
/// is added by tweens themselves; it is listed so that a dump of a live scene loads again.
template <class Registry>
void RegisterWidgetComponents(Registry& r) {
    r.template Add<AudioSource>();
    r.template Add<Animator>();
    r.template Add<PlayableDirector>();
    r.template Add<WaypointsFollower>();
    r.template Add<Vignette>();
    r.template Add<Text>();
    r.template Add<Image>();
    r.template Add<Slider>();
    r.template Add<InputField>();
    r.template Add<Button>();
    r.template Add<SpriteRenderer>();
    r.template Add<MeshFilter>();
    r.template Add<ActiveSwitch>();
    r.template Add<TrafficCar>();
    r.template Add<TweenRunner>();
#ifdef DS_WIDGETS_HAVE_CULLING
    r.template Add<FrustumCullingObject>();
#endif
}

}  // namespace ds
