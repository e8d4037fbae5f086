/*
 * Turns the active UI tree into a list of rectangles in draw order and answers press questions
 * from it. LayOutUi walks the tree and lets each RectTransform place itself inside its parent's
 * rectangle; HitAt then scans the list for the last object at a point that takes presses.
 * CheckPress finds a control by name and passes it to CheckPressOn, which asks whether the press
 * would end at that control. The list is built afresh for each question, so moves and switches
 * made in between are seen.
 */
#include "platform/widgets/rect.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "core/engine.h"
#include "core/events.h"
#include "platform/widgets/ui.h"

namespace ds {

namespace {

// A missing, NaN or infinite entry gives the fallback, so broken scene data still yields a finite
// number here; Check is what reports it.
float At(const std::vector<float>& pair, std::size_t i, float fallback) {
    return i < pair.size() && std::isfinite(pair[i]) ? pair[i] : fallback;
}

// One axis of the placement: where the rectangle starts and how long it is.
void PlaceAxis(float parentStart, float parentLength, float aMin, float aMax, float pivot,
               float size, float position, float& start, float& length) {
    const float span = (aMax - aMin) * parentLength;
    length = span + size;
    // With a parent of 0..1280, both anchors 0.5, size 200, pivot 0.5 and position 0, the span is
    // 0, the length 200 and the start 640 - 100 = 540.
    start = parentStart + aMin * parentLength + pivot * span + position - pivot * length;
}

bool TakesPresses(const GameObject& o) {
    for (const auto& c : o.components()) {
        if (!c->enabled()) continue;
        if (dynamic_cast<const Button*>(c.get()) || dynamic_cast<const Slider*>(c.get()) ||
            dynamic_cast<const InputField*>(c.get()))
            return true;
        // An Image takes a press without being a control, so a plain picture can block what lies
        // under it.
        if (auto* i = dynamic_cast<const Image*>(c.get()); i && i->raycastTarget) return true;
    }
    return false;
}

bool IsControl(const Component& c) {
    return dynamic_cast<const Button*>(&c) || dynamic_cast<const Slider*>(&c) ||
           dynamic_cast<const InputField*>(&c);
}

// The group itself counts as inside.
bool Inside(const GameObject* o, const GameObject& group) {
    for (; o; o = o->parent())
        if (o == &group) return true;
    return false;
}

// The topmost object at `p` that takes presses, and where `target` stands in draw order.
struct Hit {
    GameObject* top = nullptr;
    std::size_t topIndex = 0;
    const PlacedUi* target = nullptr;
    std::size_t targetIndex = 0;
};
// Without a point, the centre of the target's rectangle is used.
Hit HitAt(const std::vector<PlacedUi>& placed, const GameObject* target, std::optional<Vec2> p) {
    Hit h;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        if (placed[i].object == target) {
            // Points into `placed`, so it may be dereferenced only while that vector lives; `top`
            // points at the object itself.
            h.target = &placed[i];
            h.targetIndex = i;
            // The centre is known only from here on, so objects drawn before the target are not
            // tested; they lie beneath it and cannot cover it.
            if (!p) p = placed[i].rect.Centre();
        }
        // Later entries overwrite earlier ones, which leaves the topmost. The target is tested
        // too, so it can be its own top.
        if (p && placed[i].takesPresses && placed[i].rect.Contains(*p)) {
            h.top = placed[i].object;
            h.topIndex = i;
        }
    }
    return h;
}

}  // namespace

CanvasFit FitCanvas(Vec2 window) {
    // Written as !(x > 0) so that NaN, which fails every comparison, is caught along with zero and
    // negative sizes.
    if (!(window.x > 0) || !(window.y > 0) || !std::isfinite(window.x) || !std::isfinite(window.y))
        return {1, kReferenceCanvas};
    // The smaller ratio keeps the whole reference canvas in view: 1024 x 768 gives min(0.8, 1.07)
    // = 0.8 and a canvas of 1280 x 960.
    const float scale = std::min(window.x / kReferenceCanvas.x, window.y / kReferenceCanvas.y);
    return {scale, {window.x / scale, window.y / scale}};
}

Rect RectTransform::Place(const Rect& parent) const {
    Rect r;
    PlaceAxis(parent.x, parent.w, At(anchorMin, 0, 0.5f), At(anchorMax, 0, 0.5f),
              At(pivot, 0, 0.5f), At(size, 0, 0), At(position, 0, 0), r.x, r.w);
    PlaceAxis(parent.y, parent.h, At(anchorMin, 1, 0.5f), At(anchorMax, 1, 0.5f),
              At(pivot, 1, 0.5f), At(size, 1, 0), At(position, 1, 0), r.y, r.h);
    return r;
}

std::vector<RectTransform::Problem> RectTransform::Check() const {
    std::vector<Problem> out;
    struct Pair {
        const char* name;
        const std::vector<float>& v;
    };
    bool sound = true;
    for (const Pair& p : {Pair{"anchorMin", anchorMin}, Pair{"anchorMax", anchorMax},
                          Pair{"pivot", pivot}, Pair{"size", size}, Pair{"position", position}}) {
        if (p.v.size() != 2 || !std::isfinite(p.v[0]) || !std::isfinite(p.v[1])) {
            out.push_back({p.name, "needs two finite numbers, [x, y]"});
            sound = false;
        }
    }
    // The range tests below index both numbers of each pair, so malformed pairs must end the check
    // here.
    if (!sound) return out;
    auto unit = [](float f) { return f >= 0 && f <= 1; };
    for (const Pair& p :
         {Pair{"anchorMin", anchorMin}, Pair{"anchorMax", anchorMax}, Pair{"pivot", pivot}})
        if (!unit(p.v[0]) || !unit(p.v[1]))
            out.push_back({p.name, fmt::format("[{}, {}] is outside 0..1", p.v[0], p.v[1])});
    if (anchorMin[0] > anchorMax[0] || anchorMin[1] > anchorMax[1])
        out.push_back(
            {"anchorMax", fmt::format("[{}, {}] is below anchorMin [{}, {}]", anchorMax[0],
                                      anchorMax[1], anchorMin[0], anchorMin[1])});
    if (size[0] < 0 || size[1] < 0)
        out.push_back({"size", fmt::format("[{}, {}] is negative", size[0], size[1])});
    return out;
}

std::vector<PlacedUi> LayOutUi(Engine& engine, Vec2 canvas) {
    std::vector<PlacedUi> out;
    struct Item {
        GameObject* o;
        Rect parent;
    };
    // A stack gives back the last item pushed, so roots and children are pushed in reverse to come
    // out in draw order.
    std::vector<Item> stack;
    const Rect screen{0, 0, canvas.x, canvas.y};
    // Only the canvases: the rest of the world has no place on the screen to walk through.
    for (auto it = engine.roots().rbegin(); it != engine.roots().rend(); ++it)
        if ((*it)->GetComponent<RectTransform>()) stack.push_back({*it, screen});
    while (!stack.empty()) {
        auto [o, parent] = stack.back();
        stack.pop_back();
        // Dropping the object before its children are pushed leaves out its whole subtree.
        if (o->destroyed() || !o->activeInHierarchy()) continue;
        Rect mine = parent;  // an object without a rectangle passes its parent's on
        if (auto* rt = o->GetComponent<RectTransform>()) {
            mine = rt->Place(parent);
            const Vec3 moved = o->transform().localPosition();
            // The move is added before the children receive `mine`, so they shift along with their
            // parent.
            mine.x += moved.x;
            mine.y += moved.y;
            out.push_back({o, mine, TakesPresses(*o)});
        }
        for (auto c = o->children().rbegin(); c != o->children().rend(); ++c)
            stack.push_back({*c, mine});
    }
    return out;
}

// Climbs from the object itself. Disabled controls are passed over, so a press on one can go to an
// enabled control further up.
GameObject* PressHandler(GameObject* o) {
    for (; o; o = o->parent())
        for (const auto& c : o->components())
            if (c->enabled() && IsControl(*c)) return o;
    return nullptr;
}

std::string_view ToString(PressRefusal r) {
    switch (r) {
        case PressRefusal::None:
            return "none";
        case PressRefusal::Missing:
            return "missing";
        case PressRefusal::Inactive:
            return "inactive";
        case PressRefusal::NotInteractable:
            return "not_interactable";
        case PressRefusal::Covered:
            return "covered";
    }
    return "none";
}

// The first reason that applies is the one reported, and the layout is built only when the cheaper
// tests pass. A label over its own button is no cover, because PressHandler climbs from it to that
// button. An object without a place in the layout is not refused as covered.
PressCheck CheckPressOn(GameObject& object, Component* control, bool interactable, Vec2 canvas) {
    PressCheck c;
    c.object = &object;
    if (!control) {
        c.refusal = PressRefusal::Missing;
    } else if (!control->isActiveAndEnabled()) {
        c.refusal = PressRefusal::Inactive;
    } else if (!interactable) {
        c.refusal = PressRefusal::NotInteractable;
    } else if (Hit h = HitAt(LayOutUi(object.engine(), canvas), &object, std::nullopt);
               h.target && h.top && PressHandler(h.top) != &object) {
        c.refusal = PressRefusal::Covered;
        c.coveredBy = h.top;
    }
    return c;
}

template <class T>
PressCheck CheckPress(Engine& engine, std::string_view name, Vec2 canvas) {
    GameObject* o = engine.Find(name);
    if (!o) {
        PressCheck c;
        // No active object has the name; this second lookup tells a control that is merely
        // inactive from one that does not exist.
        GameObject* any = engine.FindAny(name);
        c.refusal = any && any->GetComponent<T>() ? PressRefusal::Inactive : PressRefusal::Missing;
        c.object = any;
        return c;
    }
    T* t = o->GetComponent<T>();
    bool interactable = false;
    if (t) {
        // Button offers this as a method, the other controls as a plain field.
        if constexpr (std::is_same_v<T, Button>)
            interactable = t->interactable();
        else
            interactable = t->interactable;
    }
    return CheckPressOn(*o, t, interactable, canvas);
}
// The template's body is visible only in this source file, so each control type used elsewhere
// needs its instantiation here, or the program will not link.
template PressCheck CheckPress<Button>(Engine&, std::string_view, Vec2);
template PressCheck CheckPress<Slider>(Engine&, std::string_view, Vec2);
template PressCheck CheckPress<InputField>(Engine&, std::string_view, Vec2);

GameObject* CoverOf(GameObject& group, Vec2 canvas) {
    if (!group.activeInHierarchy()) return nullptr;
    const std::vector<PlacedUi> placed = LayOutUi(group.engine(), canvas);
    Hit h = HitAt(placed, &group, std::nullopt);
    // A group need not be a control, so PressHandler is no help here; instead, a hit on the group
    // or its descendants does not count as cover.
    if (!h.target || !h.top || h.topIndex < h.targetIndex || Inside(h.top, group)) return nullptr;
    return h.top;
}

void TraceRefusal(Engine& engine, std::string_view name, const PressCheck& c) {
    // A check converts to true when nothing was refused, and then there is nothing to trace.
    if (c || !engine.events().Active()) return;
    // When the lookup found no object, the name asked for stands in for the path.
    const std::string object = c.object ? c.object->Path() : std::string(name);
    if (c.coveredBy)
        engine.events().Emit(EventType::Press, "object", object, "refused",
                             std::string(ToString(c.refusal)), "by", c.coveredBy->Path());
    else
        engine.events().Emit(EventType::Press, "object", object, "refused",
                             std::string(ToString(c.refusal)));
}

}  // namespace ds
