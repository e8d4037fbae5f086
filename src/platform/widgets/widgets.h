// Everything in the widgets library, and the list of its components that scene files place.
//
//   RegisterWidgetComponents(registry);   // registry.Add<T>() for each placeable component
//
// Trace events, each with "object" (the object's path) and, by type:
//   audio     action play|stop|end|oneshot (clip, volume, mute) | volume (volume) | mute (mute)
//   anim      enabled | bool, value | trigger
//   timeline  state play|stop|loop|end, timeline
//   waypoint  index, finished
//   tween     kind move|localMove|rotate|localRotate|scale, state start (duration)|done
//   vignette  on, intensity
//   text      text (as shown) | r, g, b, a
//   image     sprite | fill | r, g, b, a
//   sprite    r, g, b, a
//   slider    value
//   input     text (as shown)
//   button    pressed | interactable
//   press     refused (missing|inactive|not_interactable|covered), by
//   traffic   stopped
// Settings (texts, colours, fill, values, flags, volume) are sent only when they change;
// actions (play, press, trigger, tween, waypoint) every time they happen.
#pragma once

#include "platform/widgets/animator.h"
#include "platform/widgets/audio.h"
#include "platform/widgets/culling.h"
#include "platform/widgets/director.h"
#include "platform/widgets/rect.h"
#include "platform/widgets/sprite.h"
#include "platform/widgets/switch.h"
#include "platform/widgets/traffic.h"
#include "platform/widgets/tween.h"
#include "platform/widgets/ui.h"
#include "platform/widgets/vignette.h"
#include "platform/widgets/waypoints.h"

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
    r.template Add<RectTransform>();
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
    r.template Add<FrustumCullingObject>();
}

}  // namespace ds
