// Layout maths of the UI, the same as the game's (src/platform/widgets/rect.h): rectangles on
// a 1280 x 720 reference canvas, +x right and +y up from its bottom-left corner, scaled with
// the window; and the hit test that decides whether a press reaches a control. Needs no
// browser: it reads the scene model's nodes (connection.js) and nothing else.

export const REFERENCE = Object.freeze({ w: 1280, h: 720 });
export const UI_LAYER = 5;

// The scale-with-screen rule: the reference canvas fits the window and is stretched along its
// longer side. `scale` is window pixels per canvas pixel.
export function fitCanvas(width, height) {
  if (!(width > 0) || !(height > 0) || !Number.isFinite(width) || !Number.isFinite(height))
    return { scale: 1, w: REFERENCE.w, h: REFERENCE.h };
  const scale = Math.min(width / REFERENCE.w, height / REFERENCE.h);
  return { scale, w: width / scale, h: height / scale };
}

const pair = (v, i, fallback) => (Array.isArray(v) && Number.isFinite(v[i]) ? v[i] : fallback);

// One axis: where the rectangle starts and how long it is, inside a parent span.
function axis(start, length, aMin, aMax, pivot, size, position) {
  const span = (aMax - aMin) * length;
  const len = span + size;
  return [start + aMin * length + pivot * span + position - pivot * len, len];
}

// The rectangle of a RectTransform's fields inside `parent` ({x, y, w, h}).
export function placeRect(f, parent) {
  const [x, w] = axis(parent.x, parent.w, pair(f.anchorMin, 0, 0.5), pair(f.anchorMax, 0, 0.5),
    pair(f.pivot, 0, 0.5), pair(f.size, 0, 0), pair(f.position, 0, 0));
  const [y, h] = axis(parent.y, parent.h, pair(f.anchorMin, 1, 0.5), pair(f.anchorMax, 1, 0.5),
    pair(f.pivot, 1, 0.5), pair(f.size, 1, 0), pair(f.position, 1, 0));
  return { x, y, w, h };
}

export const contains = (r, p) => p.x >= r.x && p.x <= r.x + r.w && p.y >= r.y && p.y <= r.y + r.h;
export const centre = (r) => ({ x: r.x + r.w / 2, y: r.y + r.h / 2 });

const component = (node, type) => node.components.find((c) => c.type === type);
export const rectOf = (node) => component(node, 'RectTransform');

const CONTROLS = ['Button', 'Slider', 'InputField'];
// An enabled control, or an Image that is a raycast target.
export function takesPresses(node) {
  return node.components.some((c) => c.enabled !== false && (CONTROLS.includes(c.type) ||
    (c.type === 'Image' && (c.fields || {}).raycastTarget !== false)));
}
const isControl = (node) => node.components.some((c) => c.enabled !== false && CONTROLS.includes(c.type));

// Every active node with a RectTransform under the roots that have one (the canvases), in draw
// order (an object before its children, children in order), with its rectangle on a canvas of
// `canvas` ({w, h}) moved by its transform. `model` gives roots(), children(node) and
// node.active.
export function layOut(model, canvas = REFERENCE) {
  const out = [];
  const walk = (node, parent) => {
    if (!node.active) return;
    let mine = parent;
    const rt = rectOf(node);
    if (rt) {
      mine = placeRect(rt.fields || {}, parent);
      mine.x += node.p ? node.p[0] : 0;
      mine.y += node.p ? node.p[1] : 0;
      out.push({ node, rect: mine, takes: takesPresses(node) });
    }
    for (const c of model.children(node)) walk(c, mine);
  };
  const screen = { x: 0, y: 0, w: canvas.w, h: canvas.h };
  for (const r of model.roots()) if (rectOf(r)) walk(r, screen);
  return out;
}

// The control a press on this node goes to: the nearest one at or above it, or null.
export function pressHandler(model, node) {
  for (let n = node; n; n = model.parentOf(n)) if (isControl(n)) return n;
  return null;
}

// Whether presses reach their controls, against one layout of the canvas: check(node) is null
// when a press at the centre of node's control reaches it, else
// { refused: 'inactive' | 'not_interactable' | 'covered', by } as the game would say.
export function pressChecker(model, canvas = REFERENCE) {
  const placed = layOut(model, canvas);
  const index = new Map(placed.map((p, i) => [p.node, i]));
  // `placedOnly`: whether something above covers it, whatever its own interactable flag.
  return (node, placedOnly = false) => {
    if (!model.activeInHierarchy(node) || !isControl(node)) return { refused: 'inactive' };
    const w = node.widget || {};
    if (!placedOnly && (w.button === false || w.sliderOn === false || w.inputOn === false)) return { refused: 'not_interactable' };
    const at = index.get(node);
    if (at === undefined) return null;  // not placed: nothing can be over it
    const point = centre(placed[at].rect);
    let top = null;
    for (let i = at; i < placed.length; i++) if (placed[i].takes && contains(placed[i].rect, point)) top = placed[i].node;
    if (top && pressHandler(model, top) !== node) return { refused: 'covered', by: top };
    return null;
  };
}
export const checkPress = (model, node, canvas = REFERENCE) => pressChecker(model, canvas)(node);
