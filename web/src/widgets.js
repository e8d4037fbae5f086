// The UI overlay: every UI object of the scene as an element placed by its RectTransform
// (layout.js), its widgets drawn inside it in the page's theme, and the keys that press its
// buttons. Hierarchy order is DOM order, so what the game draws above is above here too, and
// only what takes presses in the game takes pointer events here. Every text from the game is
// set as text (textContent, value), never as HTML.
import { fitCanvas, placeRect, pressChecker, rectOf } from './layout.js';

const WIDGETS = ['Text', 'Image', 'Button', 'Slider', 'InputField'];
const BUTTON_KEYS = '1234567890FGHJKLZXCVBNMRTYUIOPQE';
// Where a Text's alignment puts it: [justify-content, align-items, text-align].
const ALIGN = {
  Upper: 'flex-start', Middle: 'center', Lower: 'flex-end',
  Left: ['flex-start', 'left'], Center: ['center', 'center'], Right: ['flex-end', 'right'],
};

// Keys for the buttons a press reaches now, in draw order: a button keeps the key it had while
// it stays pressable, and one that appears takes the first key no other holds.
export function stableKeys(previous, ids, alphabet = BUTTON_KEYS) {
  const now = new Map();
  const taken = new Set();
  for (const id of ids) {
    const k = previous.get(id);
    if (k && !taken.has(k)) { now.set(id, k); taken.add(k); }
  }
  let i = 0;
  for (const id of ids) {
    if (now.has(id)) continue;
    while (i < alphabet.length && taken.has(alphabet[i])) i++;
    if (i >= alphabet.length) break;
    now.set(id, alphabet[i]);
    taken.add(alphabet[i]);
  }
  return now;
}

// A held button (a pedal): one with release bindings, pressed as the finger goes down and
// released as it lifts.
export const isHeld = (node) => {
  const b = node.components.find((c) => c.type === 'Button');
  return !!b && Array.isArray(b.fields?.onRelease) && b.fields.onRelease.length > 0;
};
// The game's brake: a held button bound to a brake operation. It takes the ↓ and S keys.
export const isBrake = (node) => isHeld(node) &&
  (node.components.find((c) => c.type === 'Button').fields.onClick || []).some((b) => /^brake/i.test(b?.op || ''));
export const BRAKE_KEY = '↓';

// A sprite of the game's own set (content/sprites), by its name; null for a name that is no file's.
export function spriteUrl(name) {
  return /^[A-Za-z0-9_-]{1,64}$/.test(String(name || '')) ? `sprites/${name}.svg` : null;
}

// A slider's or a field's caption from its object's name: "SettingsMusicVolume" reads "Music volume".
export function fieldCaption(name) {
  const words = humanize(String(name).replace(/^Settings(?=[A-Z])/, '').replace(/(Input|Field)$/, ''));
  return words.charAt(0) + words.slice(1).toLowerCase();
}

export function humanize(name) {
  return String(name).replace(/(Btn|Button|Bnt)$/i, '').replace(/([a-z])([A-Z])/g, '$1 $2').replace(/_/g, ' ').trim() || name;
}
const css = (c) => `rgba(${Math.round(255 * Math.min(c[0], 1))},${Math.round(255 * Math.min(c[1], 1))},${Math.round(255 * Math.min(c[2], 1))},${Math.min(c[3], 1)})`;
// Signal and lamp sprites are named by their colour.
function spriteColour(name) {
  const n = String(name || '').toLowerCase();
  for (const c of ['red', 'green', 'yellow', 'orange', 'blue'])
    if (n.includes(c)) return c;
  return null;
}
const own = (node) => node.components.filter((c) => c.type !== 'RectTransform');
const field = (node, type, name, fallback) => {
  const c = node.components.find((k) => k.type === type);
  return c && c.fields && c.fields[name] !== undefined ? c.fields[name] : fallback;
};

// `root` is the overlay's element; `press(node)` is called for a tap or key on a button that
// the game's hit test lets through; `send` carries slider and text input.
export function createUi(root, model, { press, release, send, refused }) {
  const ui = new Map();  // id -> { el, button, label, key, text, image, slider, input }
  let fit = fitCanvas(window.innerWidth, window.innerHeight);
  let keys = new Map();  // key -> node
  let keyOf = new Map();  // id -> key, kept while the button stays pressable

  function parentEntry(node) {
    for (let p = model.parentOf(node); p; p = model.parentOf(p)) if (ui.has(p.id)) return ui.get(p.id);
    return null;
  }
  // The size of the rectangle `node`'s children are placed in: its own, its nearest placed
  // ancestor's, or the canvas.
  function boxOf(node) {
    for (let n = node; n; n = model.parentOf(n)) {
      const e = ui.get(n.id);
      if (e && e.rect) return e.rect;
    }
    return { w: fit.w, h: fit.h };
  }
  function place(node) {
    const e = ui.get(node.id);
    if (!e) return;
    const rt = rectOf(node);
    if (!rt) return;
    const parent = model.parentOf(node);
    const box = parent ? boxOf(parent) : { w: fit.w, h: fit.h };
    const r = placeRect(rt.fields || {}, { x: 0, y: 0, w: box.w, h: box.h });
    e.rect = { w: r.w, h: r.h };
    const s = fit.scale;
    e.el.style.left = `${((r.x + node.p[0]) * s).toFixed(2)}px`;
    e.el.style.bottom = `${((r.y + node.p[1]) * s).toFixed(2)}px`;
    e.el.style.width = `${(r.w * s).toFixed(2)}px`;
    e.el.style.height = `${(r.h * s).toFixed(2)}px`;
    const sx = node.s[0], sy = node.s[1];
    e.el.style.transform = sx !== 1 || sy !== 1 ? `scale(${sx}, ${sy})` : '';
  }
  function placeAll() {
    const walk = (node) => { place(node); for (const c of model.children(node)) walk(c); };
    for (const r of model.roots()) walk(r);
  }

  function build(node, e) {
    const types = own(node).map((c) => c.type);
    if (types.includes('Button')) {
      const b = document.createElement('button');
      b.type = 'button';
      b.className = 'w button';
      b.dataset.object = node.name;
      // Its words are its own Text or a child's; an object's name is never shown to a player.
      const label = document.createElement('span');
      const key = document.createElement('kbd');
      b.append(label, key);
      Object.assign(e, { button: b, label, key });
      if (isHeld(node)) {
        // Down presses, up releases: wherever the finger goes meanwhile, the lift is this button's.
        const down = (ev) => { ev.preventDefault(); b.setPointerCapture?.(ev.pointerId); if (tryPress(node)) e.held = true; };
        const up = () => { if (e.held) { e.held = false; release(node); } };
        b.addEventListener('pointerdown', down);
        for (const t of ['pointerup', 'pointercancel', 'lostpointercapture']) b.addEventListener(t, up);
        b.classList.add('held-button');
      } else {
        b.addEventListener('click', () => tryPress(node));
      }
      e.el.appendChild(b);
    }
    if (types.includes('Image')) {
      const i = document.createElement('div');
      i.className = 'image';
      i.dataset.object = node.name;
      const fill = document.createElement('div');
      fill.className = 'fill';
      const caption = document.createElement('img');
      caption.alt = '';
      caption.hidden = true;
      caption.addEventListener('error', () => { caption.hidden = true; });
      caption.addEventListener('load', () => { caption.hidden = false; });
      i.append(fill, caption);
      i.classList.toggle('hit', field(node, 'Image', 'raycastTarget', true) !== false);
      e.image = { el: i, fill, caption };
      // A button's picture is drawn under its label, inside it.
      if (e.button) e.button.prepend(i); else e.el.appendChild(i);
    }
    if (types.includes('Text')) {
      const t = document.createElement('div');
      t.className = 'text';
      t.dataset.object = node.name;
      const size = field(node, 'Text', 'fontSize', 28);
      t.style.fontSize = `calc(var(--ui-scale) * ${Number(size) || 28}px)`;
      const a = String(field(node, 'Text', 'alignment', 'MiddleCenter'));
      const v = ALIGN[a.match(/^(Upper|Middle|Lower)/)?.[1] || 'Middle'];
      const h = ALIGN[a.match(/(Left|Center|Right)$/)?.[1] || 'Center'];
      t.style.alignItems = v;
      t.style.justifyContent = h[0];
      t.style.textAlign = h[1];
      e.text = t;
      (e.button || e.el).appendChild(t);
      if (e.button) e.label.hidden = true;  // the button's own text is its label
    }
    // A slider or a text field: the control with its caption, named for the game's messages.
    const labelled = (kind, control) => {
      const l = document.createElement('label');
      l.className = `w ${kind}`;
      const name = document.createElement('span');
      name.textContent = fieldCaption(node.name) + ' ';
      control.dataset.object = node.name;
      l.append(name, control);
      e.el.appendChild(l);
      return control;
    };
    if (types.includes('Slider')) {
      const r = document.createElement('input');
      r.type = 'range'; r.min = '0'; r.max = '1'; r.step = '0.01';
      r.addEventListener('input', () => send({ t: 'slider', name: node.name, value: Number(r.value) }));
      e.slider = labelled('slider', r);
    }
    if (types.includes('InputField')) {
      const f = document.createElement('input');
      f.type = 'text'; f.maxLength = 64;
      f.addEventListener('change', () => send({ t: 'text', name: node.name, text: f.value }));
      f.addEventListener('keydown', (ev) => ev.stopPropagation());  // typing is not driving
      e.input = labelled('input', f);
    }
  }

  function apply(node) {
    const e = ui.get(node.id);
    const w = node.widget;
    if (!e || !w) return;
    if (e.text && w.text !== undefined) {
      e.text.textContent = w.text;
      if (w.color) e.text.style.color = css(w.color);
    }
    if (e.button && w.button !== undefined) e.button.disabled = !w.button;
    if (e.image && w.sprite !== undefined) {
      // The picture is its sprite, else its tint (or its sprite's colour word), over the part
      // its fill covers.
      const tint = w.tint || [1, 1, 1, 1];
      const url = spriteUrl(w.sprite);
      const pct = Math.round((w.fill ?? 1) * 100);
      const img = e.image.caption;
      if (url && img.getAttribute('src') !== url) { img.hidden = true; img.src = url; }
      if (!url) { img.hidden = true; img.removeAttribute('src'); }
      img.style.clipPath = pct < 100 ? `inset(0 ${100 - pct}% 0 0)` : '';
      const colour = spriteColour(w.sprite);
      e.image.fill.style.background = url && !colour ? 'transparent' : colour || css(tint);
      e.image.el.classList.toggle('sprite', !!url && !colour);
      e.image.fill.style.width = `${pct}%`;
      // A button's picture is its face: a colour other than white paints the button (the game
      // shades its driving buttons so), and its opacity is the button's, words and border aside.
      if (e.button) {
        const painted = tint.some((c) => c < 0.999);
        e.button.style.background = painted ? css(tint) : '';
        e.button.style.borderColor = painted ? `rgba(255,255,255,${Math.min(1, tint[3])})` : '';
        if (painted) e.image.fill.style.background = 'transparent';
      }
    }
    if (e.slider && w.slider !== undefined) {
      if (document.activeElement !== e.slider) e.slider.value = String(w.slider);
      e.slider.disabled = !w.sliderOn;
    }
    if (e.input && w.input !== undefined) {
      if (document.activeElement !== e.input) e.input.value = w.input;
      e.input.disabled = !w.inputOn;
    }
  }

  // A tap or a key: sent only when the game would let the press through.
  function tryPress(node) {
    const why = pressChecker(model, fit)(node);
    if (why) { refused(node, why); return false; }
    press(node);
    return true;
  }

  return {
    clear() { ui.clear(); root.replaceChildren(); keys.clear(); keyOf.clear(); },
    add(node) {
      if (!model.isUi(node)) return;
      const parent = parentEntry(node);
      const e = { el: document.createElement('div') };
      ui.set(node.id, e);
      const placed = !!rectOf(node);
      const hasWidget = own(node).some((c) => WIDGETS.includes(c.type));
      // Unplaced objects (no shipped scene has one) flow from the top of their parent.
      e.el.className = placed ? 'ui placed' : hasWidget ? 'ui node' : 'ui layer';
      e.el.dataset.object = node.name;
      e.el.dataset.id = node.id;
      build(node, e);
      // A button's label is its child's text: shown in place of the button's name.
      if (parent && parent.button && own(node).length === 1 && own(node)[0].type === 'Text')
        parent.label.hidden = true;
      (parent ? parent.el : root).appendChild(e.el);
      e.el.classList.toggle('off', !node.active);
      place(node);
      apply(node);
    },
    remove(node) {
      const e = ui.get(node.id);
      if (e) e.el.remove();
      ui.delete(node.id);
    },
    transform(node) { place(node); },
    active(node) { const e = ui.get(node.id); if (e) e.el.classList.toggle('off', !node.active); },
    parent(node) {
      const e = ui.get(node.id);
      if (!e) return;
      const p = parentEntry(node);
      (p ? p.el : root).appendChild(e.el);
      place(node);
    },
    widget: apply,
    // An animator's trigger fired (the trace's `anim` event): its object plays the theme's
    // short pop, started afresh on each firing.
    fired(path) {
      let node = null;
      for (const name of String(path).split('/')) {
        const among = node ? model.children(node) : model.roots();
        node = among.find((n) => n.name === name);
        if (!node) return;
      }
      const e = ui.get(node.id);
      if (!e) return;
      e.el.classList.remove('fired');
      void e.el.offsetWidth;  // a new animation, not the running one
      e.el.classList.add('fired');
    },
    resize(width, height) {
      fit = fitCanvas(width, height);
      document.documentElement.style.setProperty('--ui-scale', String(fit.scale));
      placeAll();
    },
    canvas() { return fit; },
    // Keys 1..9, 0, then letters, for the buttons a press reaches now; each keeps its key.
    assignKeys() {
      const check = pressChecker(model, fit);
      const ids = [];
      for (const [id, e] of ui) {
        const node = e.button && model.get(id);
        if (!node) continue;
        const why = check(node);
        if (!why) ids.push(id);
        // A button under a lock that takes its presses is drawn by the lock alone: no second
        // control under the first.
        const over = why && why.refused !== 'inactive' ? check(node, true) : null;
        e.button.classList.toggle('covered', !!over && over.refused === 'covered');
      }
      // The brake keeps its own key, the driving keys' ↓.
      const brakes = new Set(ids.filter((id) => isBrake(model.get(id))));
      keyOf = stableKeys(keyOf, ids.filter((id) => !brakes.has(id)));
      for (const id of brakes) keyOf.set(id, BRAKE_KEY);
      keys = new Map();
      for (const [id, e] of ui) {
        if (!e.button) continue;
        const k = keyOf.get(id);
        e.key.textContent = k || '';
        if (k) keys.set(k, model.get(id));
      }
    },
    // A key down on a button; a held button is released by the key's up (holdKey(k, false)).
    pressKey(k) {
      const node = keys.get(k);
      if (!node) return false;
      const e = ui.get(node.id);
      if (!tryPress(node)) return false;
      if (e && isHeld(node)) e.held = k;
      return true;
    },
    // The key of a held button going up: true when it released one.
    releaseKey(k) {
      for (const [id, e] of ui) {
        if (e.held !== k) continue;
        e.held = false;
        release(model.get(id));
        return true;
      }
      return false;
    },
    // Whether a button the ↓ key presses is up now.
    hasBrake() { return keys.has(BRAKE_KEY); },
    tryPress,
    check(node) { return pressChecker(model, fit)(node); },
  };
}
