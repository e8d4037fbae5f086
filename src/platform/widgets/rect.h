// Where UI objects stand on the screen, and whether a press reaches a control.
//
// The UI is laid out on a canvas of 1280 x 720 reference pixels, +x right and +y up, the
// origin at its bottom-left corner. A window of W x H pixels shows the canvas scaled by
// min(W / 1280, H / 720) and widened (or heightened) to the window's shape, so a phone held
// sideways (844 x 390) shows the same layout on a canvas of 1558 x 720: what is anchored to
// an edge stays at that edge, what is anchored to the centre stays centred.
//
// A RectTransform places its object inside its parent's rectangle (the nearest ancestor that
// has one, else the canvas). Along each axis the anchors pick a span of the parent (0 its
// left or bottom edge, 1 its right or top edge); the rectangle is that span plus `size`
// pixels, and its pivot (0..1 of its own size) stands at the span's pivot point moved by
// `position` pixels:
//
//   width  = (anchorMax.x - anchorMin.x) * parent.width + size.x
//   left   = parent.left + anchorMin.x * parent.width
//            + pivot.x * (anchorMax.x - anchorMin.x) * parent.width + position.x
//            - pivot.x * width                                   (and the same for y)
//
// so anchors (0.5, 0.5)..(0.5, 0.5) with size (200, 80) is a 200 x 80 box at the parent's
// centre, and (0, 0)..(1, 1) with size (0, 0) fills the parent. The object's Transform local
// position then moves the rectangle (canvas pixels, +y up), which is how tweens and the
// game's own layout switches move UI; its scale is drawn but does not change hit-testing.
//
// Draw order is hierarchy order: roots in order, an object before its children, children in
// order; what comes later is drawn above. A press is a tap at the centre of its control's
// rectangle; it lands on the topmost active UI object there that takes presses (an enabled
// Button, Slider or InputField, or an Image that is a raycast target) and goes to the nearest
// control at or above that object in the hierarchy, so a label or icon over its own button
// lets the press through while a lock or a panel over it takes the press away.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/component.h"

namespace ds {

class Engine;

/// The layer of UI objects: an object on it, and everything below such an object, is laid
/// out on the canvas and must carry a RectTransform.
inline constexpr int kUiLayer = 5;

/// A point or a size on the canvas, in reference pixels.
struct Vec2 {
    float x = 0, y = 0;
    constexpr bool operator==(const Vec2&) const = default;
};

/// An axis-aligned rectangle on the canvas: left, bottom, width, height.
struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
    constexpr bool operator==(const Rect&) const = default;
    constexpr Vec2 Centre() const { return {x + w / 2, y + h / 2}; }
    /// Edges included: a tap on a border is inside.
    constexpr bool Contains(Vec2 p) const {
        return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h;
    }
};

/// The reference canvas, and the canvas a window of that many pixels shows.
inline constexpr Vec2 kReferenceCanvas{1280, 720};
struct CanvasFit {
    float scale = 1;  ///< window pixels per canvas pixel
    Vec2 size{};      ///< the canvas as the window shows it, in canvas pixels
};
/// The scale-with-screen rule: the reference canvas fits the window, stretched along the
/// window's longer side. A window without area gets the reference canvas.
CanvasFit FitCanvas(Vec2 windowPixels);

/// A UI object's rectangle as scene data; the fields are [x, y] pairs.
class RectTransform : public Component {
  public:
    DS_COMPONENT(RectTransform)

    std::vector<float> anchorMin{0.5f, 0.5f};
    std::vector<float> anchorMax{0.5f, 0.5f};
    std::vector<float> pivot{0.5f, 0.5f};
    std::vector<float> size{100, 100};
    std::vector<float> position{0, 0};

    void Fields(FieldVisitor& v) override {
        Field(v, "anchorMin", anchorMin);
        Field(v, "anchorMax", anchorMax);
        Field(v, "pivot", pivot);
        Field(v, "size", size);
        Field(v, "position", position);
    }

    /// The rectangle inside `parent`, before the Transform's move.
    Rect Place(const Rect& parent) const;

    struct Problem {
        std::string field, message;
    };
    /// What is wrong with the data: pairs that are not two finite numbers, anchors outside
    /// 0..1 or a minimum above its maximum, a pivot outside 0..1, a negative size.
    std::vector<Problem> Check() const;
};

/// One placed UI object as the layout found it.
struct PlacedUi {
    GameObject* object = nullptr;
    Rect rect;                  ///< after the Transform's move
    bool takesPresses = false;  ///< an enabled control, or an Image that is a raycast target
};

/// Every active UI object that has a RectTransform, in draw order, with its rectangle on a
/// canvas of `canvas` pixels: the trees of the roots that have one (the canvases); objects
/// below an inactive one are not visited.
std::vector<PlacedUi> LayOutUi(Engine& engine, Vec2 canvas = kReferenceCanvas);

/// The control a press on this object goes to: the nearest Button, Slider or InputField (an
/// enabled one) on it or above it in the hierarchy; nullptr when there is none.
GameObject* PressHandler(GameObject* object);

/// Why a press does not reach a control.
enum class PressRefusal {
    None,
    Missing,          ///< no object of that name carries such a control
    Inactive,         ///< the object is not active in the hierarchy, or the control is disabled
    NotInteractable,  ///< the control is switched off for now
    Covered,          ///< a UI object above it takes the press
};
/// The name the trace gives a refusal: "missing", "inactive", "not_interactable", "covered".
std::string_view ToString(PressRefusal r);

struct PressCheck {
    PressRefusal refusal = PressRefusal::None;
    GameObject* object = nullptr;     ///< the object the press is aimed at (when found)
    GameObject* coveredBy = nullptr;  ///< what takes the press instead (Covered)
    explicit operator bool() const { return refusal == PressRefusal::None; }
};

/// Whether a press on the control `T` (Button, Slider or InputField) on the first active
/// object of that name would reach it; changes nothing.
template <class T>
PressCheck CheckPress(Engine& engine, std::string_view objectName, Vec2 canvas = kReferenceCanvas);

/// Whether a press on that object's control would reach it (the control is on `object`).
PressCheck CheckPressOn(GameObject& object, Component* control, bool interactable,
                        Vec2 canvas = kReferenceCanvas);

/// The UI object above `group` that covers the centre of its rectangle and takes presses (one
/// that is not inside the group), or nullptr: a full-screen panel over a group of controls.
/// nullptr as well when the group is not placed.
GameObject* CoverOf(GameObject& group, Vec2 canvas = kReferenceCanvas);

/// Emits the trace event of a refused press: {"type": "press", "object", "refused", "by"}.
void TraceRefusal(Engine& engine, std::string_view objectName, const PressCheck& c);

}  // namespace ds
