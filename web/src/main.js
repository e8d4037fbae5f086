// The page of `drivingschool play`: draws the game's scene in 3D and its UI objects as an
// overlay, plays its sounds, shows its ads and sends the player's input back. The game runs in
// the executable; this page only mirrors what it is sent (docs/web.md). Every text from the
// game is set as text (textContent, value), never as HTML.
import * as THREE from './three.module.js';

// ---- conventions (docs/web.md) --------------------------------------------------------------
// Trigger zones whose tag names a rule are drawn as translucent markings in these colours.
const ZONE_COLOURS = {
  stoplz: 0xff3030, stop: 0xff3030, plzstoppanel: 0xff3030,
  roadwalk: 0xffffff, stoppeople: 0xffffff,
  finish: 0x20e060, Complete: 0x20e060,
  doubleline: 0xffd000,
  FineSignal: 0xff2020, RewardSignal: 0x20ff40, YellowSignal: 0xffc000,
  uturn: 0xff8000, uturnReward: 0xff8000, uturnFine: 0xff8000,
  IndicatorSign: 0x3080ff, IndicatorRight: 0x3080ff, YieldInd: 0x3080ff,
  caranim: 0xc040ff, gateopen: 0xc040ff, Arrowcollid: 0x909090,
};
// Solid boxes are coloured by the first word of this list their object's name or tag holds.
const SURFACES = [
  ['road', 0x3a3d42], ['street', 0x3a3d42], ['asphalt', 0x3a3d42], ['lane', 0x3a3d42],
  ['kerb', 0xb8b8b0], ['curb', 0xb8b8b0], ['footpath', 0x9a968c], ['pavement', 0x9a968c],
  ['marking', 0xf0f0f0], ['line', 0xf0f0f0], ['grass', 0x4f8a3a], ['ground', 0x5d8c45],
  ['terrain', 0x5d8c45], ['tree', 0x2f6b2a], ['building', 0xc9b79c], ['house', 0xc9b79c],
  ['wall', 0xa89f91], ['barrier', 0xe05020], ['cone', 0xff7010], ['checkpoint', 0x30d0ff],
  ['pedestrian', 0xe0b080], ['people', 0xe0b080], ['walker', 0xe0b080],
  ['traffic', 0x3070d0], ['car', 0xd03030], ['lamp', 0xfff0a0], ['light', 0xfff0a0],
];
// Clips that are sound effects; every other clip is a voice prompt and is also captioned.
const EFFECTS = /engine|horn|indicator|click|button|btn|music|tick|crash|brake|coin|skid|beep|door|ambient|traffic|whoosh|start|gear|reverse/i;
const DRIVE_KEYS = new Set(['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'KeyW', 'KeyA', 'KeyS', 'KeyD', 'Space']);
const BUTTON_KEYS = '1234567890FGHJKLZXCVBNMRTYUIOPQE';

// ---- state ------------------------------------------------------------------------------------
const objects = new Map();  // id -> node
let cameraId = 0;
let scheme = 0;
let ws = null;
const stats = { frames: 0, bytes: 0, messages: 0, scene: '', frame: 0, time: 0, events: 0,
  connected: false, quit: false, errors: [], frameMs: 0, renderer: '' };
window.dsState = stats;
window.dsEvents = [];  // every event the game sent, for tests and the curious
// The first object of that name as the page shows it: active in the hierarchy, and where it
// stands in the game's own coordinates.
window.dsObject = (name) => {
  for (const n of objects.values()) {
    if (n.name !== name) continue;
    const p = new THREE.Vector3();
    n.group.getWorldPosition(p);
    return { id: n.id, active: activeInHierarchy(n), position: [p.x, p.y, -p.z] };
  }
  return null;
};
// The player's vehicle as the page shows it: the active player-controlled one.
window.dsPlayer = () => {
  for (const n of objects.values()) {
    if (!has(n, 'VehicleController') || !fieldOf(n, 'VehicleController', 'playerControlled', true) || !activeInHierarchy(n)) continue;
    return window.dsObject(n.name);
  }
  return null;
};

// ---- 3D world ---------------------------------------------------------------------------------
const container = document.getElementById('world');
const renderer = new THREE.WebGLRenderer({ antialias: true });
renderer.setPixelRatio(Math.min(window.devicePixelRatio, 2));
container.appendChild(renderer.domElement);
const scene = new THREE.Scene();
scene.background = new THREE.Color(0x9cc7ea);
scene.fog = new THREE.Fog(0x9cc7ea, 150, 600);
scene.add(new THREE.HemisphereLight(0xffffff, 0x556644, 1.4));
const sun = new THREE.DirectionalLight(0xffffff, 1.6);
sun.position.set(40, 80, 30);
scene.add(sun);
const ground = new THREE.Mesh(new THREE.PlaneGeometry(4000, 4000),
  new THREE.MeshLambertMaterial({ color: 0x6e9b52 }));
ground.rotation.x = -Math.PI / 2;
ground.position.y = -0.05;
scene.add(ground);
const worldRoot = new THREE.Group();
scene.add(worldRoot);
const lineRoot = new THREE.Group();
scene.add(lineRoot);
const camera = new THREE.PerspectiveCamera(60, 16 / 9, 0.3, 1000);
camera.position.set(0, 5, 12);
try {
  const gl = renderer.getContext();
  stats.renderer = String(gl.getParameter(gl.RENDERER));
} catch (e) { stats.renderer = 'unknown'; }

// The game's space is left-handed (+X right, +Y up, +Z forward); three.js is right-handed.
// Mirroring Z maps one onto the other: positions (x, y, -z), rotations (-x, -y, z, w).
const setPos = (o, p) => o.position.set(p[0], p[1], -p[2]);
const setRot = (o, q) => o.quaternion.set(-q[0], -q[1], q[2], q[3]);

const boxGeometry = new THREE.BoxGeometry(1, 1, 1);
const wheelGeometry = new THREE.CylinderGeometry(1, 1, 0.25, 16).rotateZ(Math.PI / 2);
const materials = new Map();
function material(colour, opacity = 1) {
  const key = colour + ':' + opacity;
  if (!materials.has(key)) {
    materials.set(key, new THREE.MeshLambertMaterial({ color: colour, transparent: opacity < 1,
      opacity, depthWrite: opacity >= 1 }));
  }
  return materials.get(key);
}
function surfaceColour(node, materialNames) {
  const words = (node.name + ' ' + node.tag + ' ' + (materialNames || []).join(' ')).toLowerCase();
  for (const [w, c] of SURFACES) if (words.includes(w)) return c;
  for (const colour of ['red', 'green', 'yellow', 'blue', 'white', 'black', 'orange'])
    if (words.includes(colour)) return new THREE.Color(colour).getHex();
  return 0xa0a4a8;
}
function box(size, center, colour, opacity) {
  const m = new THREE.Mesh(boxGeometry, material(colour, opacity));
  m.scale.set(Math.max(size[0], 0.01), Math.max(size[1], 0.01), Math.max(size[2], 0.01));
  m.position.set(center[0], center[1], -center[2]);
  return m;
}
function fieldOf(node, type, name, fallback) {
  const c = node.components.find((k) => k.type === type);
  return c && c.fields && c.fields[name] !== undefined ? c.fields[name] : fallback;
}
function has(node, type) { return node.components.some((c) => c.type === type); }

function buildVisual(node) {
  const g = node.group;
  const zoneTag = ZONE_COLOURS[node.tag] !== undefined ? node.tag
    : ZONE_COLOURS[node.name] !== undefined ? node.name : null;
  for (const c of node.components) {
    const f = c.fields || {};
    if (c.type === 'BoxCollider') {
      if (has(node, 'VehicleController')) continue;  // the car is drawn whole below
      const size = f.size || [1, 1, 1], center = f.center || [0, 0, 0];
      if (f.isTrigger) {
        if (zoneTag) {
          // A flat marking on the road, and a faint volume so a standing zone reads as one.
          const mark = box([size[0], 0.04, size[2]], [center[0], center[1] - size[1] / 2 + 0.03, center[2]],
            ZONE_COLOURS[zoneTag], 0.55);
          mark.userData.zone = zoneTag;
          g.add(mark);
          g.add(box(size, center, ZONE_COLOURS[zoneTag], 0.12));
        }
      } else if (!has(node, 'Renderer')) {
        g.add(box(size, center, surfaceColour(node), 1));
      }
    } else if (c.type === 'Renderer') {
      g.add(box(f.boundsSize || [1, 1, 1], f.boundsCenter || [0, 0, 0], surfaceColour(node, f.materials), 1));
    } else if (c.type === 'VehicleController') {
      buildCar(node, f);
    } else if (c.type === 'SpriteRenderer') {
      const s = new THREE.Mesh(new THREE.PlaneGeometry(0.6, 0.6),
        new THREE.MeshBasicMaterial({ color: 0xffffff, side: THREE.DoubleSide }));
      node.sprite = s;
      g.add(s);
    }
  }
}
function buildCar(node, f) {
  // The body where its collider is (the vehicle makes one like this when the scene has none).
  const size = fieldOf(node, 'BoxCollider', 'size', f.chassisSize || [1.8, 1.3, 4.2]);
  const c = fieldOf(node, 'BoxCollider', 'center', [0, (f.connectionHeight ?? 0.5) + size[1] * 0.5 - 0.2, 0]);
  const player = f.playerControlled !== false;
  const body = box([size[0], size[1] * 0.55, size[2]], [c[0], c[1] - size[1] * 0.2, c[2]], player ? 0xd23c2c : 0x3c6fd2, 1);
  const cabin = box([size[0] * 0.85, size[1] * 0.45, size[2] * 0.5], [c[0], c[1] + size[1] * 0.27, c[2] - size[2] * 0.05], 0x263040, 1);
  node.group.add(body, cabin);
  const wb = f.wheelbase || 2.6, tr = f.track || 1.6, r = f.wheelRadius || 0.35;
  node.wheels = [];
  const x0 = Math.max(tr / 2, size[0] / 2) + 0.05;
  for (const [x, z, front] of [[-x0, wb / 2, true], [x0, wb / 2, true], [-x0, -wb / 2, false], [x0, -wb / 2, false]]) {
    const w = new THREE.Mesh(wheelGeometry, material(0x111111));
    w.scale.set(1, r, r);
    w.position.set(x, (f.connectionHeight ?? 0.5) - 0.3, -z);
    w.userData.front = front;
    node.group.add(w);
    node.wheels.push(w);
  }
  // Lamps and indicators are the car's child objects: drawn by their own components.
}

function makeNode(d) {
  const node = { id: d.id, parent: d.parent, name: d.name, tag: d.tag, layer: d.layer,
    active: d.active, components: d.components || [], group: new THREE.Group(), ui: null, el: null,
    widget: d.ui || null };
  node.group.name = d.name;
  setPos(node.group, d.p);
  setRot(node.group, d.q);
  node.group.scale.set(d.s[0], d.s[1], d.s[2]);
  node.group.visible = d.active;
  objects.set(d.id, node);
  const parent = objects.get(d.parent);
  (parent ? parent.group : worldRoot).add(node.group);
  buildVisual(node);
  buildUi(node);
  return node;
}
function removeNode(id) {
  const n = objects.get(id);
  if (!n) return;
  n.group.removeFromParent();
  if (n.el) n.el.remove();
  objects.delete(id);
}
function clearAll() {
  for (const id of [...objects.keys()]) removeNode(id);
  worldRoot.clear();
  lineRoot.clear();
  uiRoot.replaceChildren();
  stopAllSounds();
}

// ---- UI overlay -------------------------------------------------------------------------------
const uiRoot = document.getElementById('ui');
const WIDGETS = ['Text', 'Image', 'Button', 'Slider', 'InputField'];
function isUi(node) {
  if (node.layer === 5) return true;
  let p = objects.get(node.parent);
  while (p) { if (p.layer === 5) return true; p = objects.get(p.parent); }
  return false;
}
function uiParentEl(node) {
  let p = objects.get(node.parent);
  // A button's label is its child's text: shown inside the button, in place of its name.
  if (p && p.button && node.components.length === 1 && node.components[0].type === 'Text') {
    p.buttonLabel.hidden = true;
    return p.button;
  }
  while (p && !p.el) p = objects.get(p.parent);
  return p ? p.el : uiRoot;
}
function buildUi(node) {
  if (!isUi(node)) return;
  const hasWidget = node.components.some((c) => WIDGETS.includes(c.type));
  const parentEl = uiParentEl(node);
  const el = document.createElement(hasWidget ? 'div' : 'div');
  el.className = parentEl === uiRoot ? 'canvas' : hasWidget ? 'node' : 'layer nested';
  // Panels (pause, fine, reward, completion, ...) are named so: drawn over a backdrop.
  if (!hasWidget && parentEl !== uiRoot && /panel|pnl/i.test(node.name)) el.classList.add('panel');
  el.dataset.object = node.name;
  el.dataset.id = node.id;
  node.el = el;
  if (parentEl !== uiRoot) placeUi(node);
  parentEl.appendChild(el);
  if (hasWidget) buildWidgets(node);
  refreshActive(node);
  applyWidget(node);
}
// A UI object the designer placed (a position other than the origin) stands there: canvas
// pixels from its parent's centre, +Y up, scaled with the window; the others flow.
function placeUi(node) {
  const el = node.el;
  const p = node.group.position;  // z mirrored; UI uses x and y only
  const placed = Math.abs(p.x) > 0.5 || Math.abs(p.y) > 0.5;
  el.classList.toggle('placed', placed);
  if (!placed) return;
  el.style.left = `calc(50% + ${p.x.toFixed(1)} * var(--ui-scale) * 1px)`;
  el.style.top = `calc(50% - ${p.y.toFixed(1)} * var(--ui-scale) * 1px)`;
}
function buildWidgets(node) {
  const types = node.components.map((c) => c.type);
  if (types.includes('Button')) {
    const b = document.createElement('button');
    b.type = 'button';
    b.className = 'w button';
    b.dataset.object = node.name;
    const label = document.createElement('span');
    label.textContent = humanize(node.name);
    const key = document.createElement('kbd');
    b.append(label, key);
    b.addEventListener('click', () => send({ t: 'press', name: node.name }));
    node.button = b;
    node.buttonLabel = label;
    node.buttonKey = key;
    node.el.appendChild(b);
  }
  if (types.includes('Text')) {
    const t = document.createElement('div');
    t.className = 'text';
    t.dataset.object = node.name;
    node.text = t;
    (node.button || node.el).appendChild(t);
    if (node.button) node.buttonLabel.hidden = true;  // the button's own text is its label
  }
  if (types.includes('Image') && !node.button) {
    const i = document.createElement('div');
    i.className = 'image';
    i.dataset.object = node.name;
    const fill = document.createElement('div');
    fill.className = 'fill';
    const caption = document.createElement('span');
    i.append(fill, caption);
    node.image = { el: i, fill, caption };
    node.el.appendChild(i);
  }
  if (types.includes('Slider')) {
    const l = document.createElement('label');
    l.className = 'w slider';
    const name = document.createElement('span');
    name.textContent = humanize(node.name) + ' ';
    const r = document.createElement('input');
    r.type = 'range'; r.min = '0'; r.max = '1'; r.step = '0.01';
    r.dataset.object = node.name;
    r.addEventListener('input', () => send({ t: 'slider', name: node.name, value: Number(r.value) }));
    l.append(name, r);
    node.slider = r;
    node.el.appendChild(l);
  }
  if (types.includes('InputField')) {
    const l = document.createElement('label');
    l.className = 'w input';
    const name = document.createElement('span');
    name.textContent = humanize(node.name) + ' ';
    const f = document.createElement('input');
    f.type = 'text'; f.maxLength = 64;
    f.dataset.object = node.name;
    f.addEventListener('change', () => send({ t: 'text', name: node.name, text: f.value }));
    f.addEventListener('keydown', (e) => e.stopPropagation());  // typing is not driving
    l.append(name, f);
    node.input = f;
    node.el.appendChild(l);
  }
}
function humanize(name) {
  return String(name).replace(/(Btn|Button|Bnt)$/i, '').replace(/([a-z])([A-Z])/g, '$1 $2').replace(/_/g, ' ').trim() || name;
}
const css = (c) => `rgba(${Math.round(255 * Math.min(c[0], 1))},${Math.round(255 * Math.min(c[1], 1))},${Math.round(255 * Math.min(c[2], 1))},${Math.min(c[3], 1)})`;
function applyWidget(node) {
  const w = node.widget;
  if (!w || !node.el) return;
  if (node.text && w.text !== undefined) {
    node.text.textContent = w.text;
    if (w.color) node.text.style.color = css(w.color);
  }
  if (node.button && w.button !== undefined) node.button.disabled = !w.button;
  if (node.image && w.sprite !== undefined) {
    node.image.caption.textContent = w.sprite;
    const tint = w.tint || [1, 1, 1, 1];
    const named = spriteColour(w.sprite);
    node.image.el.style.background = named || css(tint);
    node.image.fill.style.width = `${Math.round((w.fill ?? 1) * 100)}%`;
  }
  if (node.sprite && w.tint) node.sprite.material.color.setRGB(w.tint[0], w.tint[1], w.tint[2]);
  if (node.slider && w.slider !== undefined) {
    if (document.activeElement !== node.slider) node.slider.value = String(w.slider);
    node.slider.disabled = !w.sliderOn;
  }
  if (node.input && w.input !== undefined) {
    if (document.activeElement !== node.input) node.input.value = w.input;
    node.input.disabled = !w.inputOn;
  }
}
// Signal and lamp sprites are named by their colour.
function spriteColour(name) {
  const n = String(name || '').toLowerCase();
  for (const c of ['red', 'green', 'yellow', 'orange', 'blue'])
    if (n.includes(c)) return c;
  return null;
}
function activeInHierarchy(node) {
  for (let n = node; n; n = objects.get(n.parent)) if (!n.active) return false;
  return true;
}
function refreshActive(node) {
  node.group.visible = node.active;
  if (node.el) node.el.classList.toggle('off', !node.active);
}
function assignKeys() {
  const live = [];
  for (const n of objects.values()) if (n.button && activeInHierarchy(n) && !n.button.disabled) live.push(n);
  buttonByKey.clear();
  live.forEach((n, i) => {
    const k = BUTTON_KEYS[i];
    n.buttonKey.textContent = k || '';
    if (k) buttonByKey.set(k, n);
  });
  for (const n of objects.values()) if (n.button && !live.includes(n)) n.buttonKey.textContent = '';
}
const buttonByKey = new Map();

// ---- messages ---------------------------------------------------------------------------------
function send(m) {
  if (ws && ws.readyState === WebSocket.OPEN) ws.send(JSON.stringify(m));
}
function applySnapshot(m) {
  clearAll();
  stats.scene = m.scene;
  for (const d of m.objects || []) makeNode(d);
  for (const n of objects.values()) if (n.widget) applyWidget(n);
  if (m.ads) ads.restore(m.ads);
  applyCommon(m);
  assignKeys();
}
function applyFrame(m) {
  for (const id of m.del || []) removeNode(id);
  for (const d of m.add || []) makeNode(d);
  for (const t of m.tr || []) {
    const n = objects.get(t[0]);
    if (!n) continue;
    n.group.position.set(t[1] / 1e3, t[2] / 1e3, -t[3] / 1e3);
    n.group.quaternion.set(-t[4] / 1e4, -t[5] / 1e4, t[6] / 1e4, t[7] / 1e4).normalize();
    n.group.scale.set(t[8] / 1e3, t[9] / 1e3, t[10] / 1e3);
    if (n.el && !n.el.classList.contains('canvas')) placeUi(n);
  }
  let keys = (m.add && m.add.length) || (m.del && m.del.length);
  for (const [id, on] of m.on || []) {
    const n = objects.get(id);
    if (!n) continue;
    n.active = !!on;
    refreshActive(n);
    keys = true;
  }
  for (const [id, parent] of m.par || []) {
    const n = objects.get(id);
    if (!n) continue;
    n.parent = parent;
    const p = objects.get(parent);
    (p ? p.group : worldRoot).add(n.group);
    if (n.el) uiParentEl(n).appendChild(n.el);
  }
  for (const [id, w] of m.ui || []) {
    const n = objects.get(id);
    if (!n) continue;
    n.widget = w;
    applyWidget(n);
    keys = true;
  }
  applyCommon(m);
  if (keys) assignKeys();
}
function applyCommon(m) {
  stats.frame = m.frame;
  stats.time = m.time;
  if (m.camera !== undefined) cameraId = m.camera;
  if (m.scheme !== undefined) { scheme = m.scheme; showControls(); }
  for (const [id, steer] of m.veh || []) {
    const n = objects.get(id);
    if (!n || !n.wheels) continue;
    for (const w of n.wheels) if (w.userData.front) w.rotation.y = -steer * Math.PI / 180;
  }
  for (const [id, width, pts] of m.lines || []) drawLine(id, width, pts);
  for (const e of m.events || []) onEvent(e);
  showControls();
}
function drawLine(id, width, pts) {
  const old = lineRoot.getObjectByName('line' + id);
  if (old) lineRoot.remove(old);
  if (pts.length < 6) return;
  const v = [];
  for (let i = 0; i + 2 < pts.length; i += 3) v.push(new THREE.Vector3(pts[i], pts[i + 1] + 0.08, -pts[i + 2]));
  const g = new THREE.BufferGeometry().setFromPoints(v);
  const line = new THREE.Line(g, new THREE.LineBasicMaterial({ color: 0x30ff60 }));
  line.name = 'line' + id;
  lineRoot.add(line);
  // Arrows along the line: a small cone every few points, pointing the way.
  for (let i = 1; i < v.length; i += 3) {
    const cone = new THREE.Mesh(new THREE.ConeGeometry(Math.max(width, 0.3), 0.8, 8), material(0x30ff60, 0.8));
    cone.position.copy(v[i]);
    cone.lookAt(v[i - 1]);
    cone.rotateX(-Math.PI / 2);
    line.add(cone);
  }
}

// ---- events: sound, captions, ads, the driving report -------------------------------------------
function onEvent(e) {
  stats.events++;
  window.dsEvents.push(e);
  if (window.dsEvents.length > 5000) window.dsEvents.splice(0, 1000);
  if (e.type === 'scene') report.onScene(e);
  else if (e.type === 'audio') onAudio(e);
  else if (e.type === 'ad') ads.onEvent(e);
  else if (e.type === 'text') report.onText(e);
  else if (e.type === 'level') report.onLevel(e);
  else if (e.type === 'pref') report.onPref(e);
  else if (e.type === 'vibrate' && navigator.vibrate) navigator.vibrate(80);
  else if (e.type === 'url' && /^https?:\/\//.test(e.url)) window.open(e.url, '_blank', 'noopener');
}

let audio = null;
const sounds = new Map();  // object path + clip -> { stop() }
function ensureAudio() {
  if (!audio) {
    const Ctx = window.AudioContext || window.webkitAudioContext;
    if (Ctx) audio = new Ctx();
  }
  if (audio && audio.state === 'suspended') audio.resume();
}
function tone(type, freq, gain, duration, loop) {
  if (!audio) return null;
  const o = audio.createOscillator(), g = audio.createGain();
  o.type = type;
  o.frequency.value = freq;
  g.gain.value = gain;
  o.connect(g).connect(audio.destination);
  const t = audio.currentTime;
  o.start(t);
  if (!loop) {
    g.gain.setTargetAtTime(0, t + duration * 0.7, duration * 0.1);
    o.stop(t + duration);
  }
  return { osc: o, gain: g, stop() { try { o.stop(); } catch (x) { /* ended already */ } } };
}
// Generated clips: the game names its sounds; the page makes something that fits the name.
function playClip(clip, volume, loop) {
  const c = clip.toLowerCase(), v = 0.15 * (volume ?? 1);
  if (c.includes('engine')) return tone('sawtooth', 55, v * 0.6, 0, true);
  if (c.includes('horn')) { const a = tone('square', 392, v, 0.6, loop), b = tone('square', 494, v, 0.6, loop); return { stop() { a?.stop(); b?.stop(); } }; }
  if (c.includes('indicator') || c.includes('tick')) return tone('square', 1200, v * 0.5, 0.05, false);
  if (c.includes('click')) return tone('triangle', 880, v, 0.08, false);
  if (c.includes('music')) return tone('sine', 220, v * 0.3, 0, loop);
  if (c.includes('coin')) return tone('triangle', 1320, v, 0.25, false);
  return tone('sine', 660, v * 0.6, 0.3, false);
}
function stopAllSounds() {
  for (const s of sounds.values()) s?.stop();
  sounds.clear();
}
function onAudio(e) {
  const key = e.object + '|' + (e.clip || '');
  if (e.action === 'play' || e.action === 'oneshot') {
    if (e.action === 'play') { sounds.get(key)?.stop(); }
    if (!e.mute) {
      const s = playClip(e.clip || '', e.volume, e.action === 'play');
      if (e.action === 'play') sounds.set(key, s);
    }
    if (e.clip && (/voice|prompt/i.test(e.clip) || !EFFECTS.test(e.clip))) caption(e.clip);
  } else if (e.action === 'stop' || e.action === 'end') {
    sounds.get(key)?.stop();
    sounds.delete(key);
  }
}
const captionsEl = document.getElementById('captions');
function caption(clip) {
  const d = document.createElement('div');
  d.className = 'caption';
  d.textContent = captionText(clip);
  captionsEl.appendChild(d);
  while (captionsEl.children.length > 3) captionsEl.firstChild.remove();
  setTimeout(() => d.remove(), 4000);
}
// "DontU_turnVoice" -> "Don't U-turn"; "stop_prompt" -> "Stop".
function captionText(clip) {
  let t = String(clip).replace(/(voice|sound|prompt|clip|audio)$/i, '').replace(/_turn/gi, '-turn')
    .replace(/_/g, ' ').replace(/([a-z])([A-Z])/g, '$1 $2').replace(/^Dont\b/i, "Don't").trim();
  return t ? t[0].toUpperCase() + t.slice(1) : clip;
}

const ads = {
  banners: new Map(),
  up: null,  // the full-screen ad on screen: { kind, ad, since }
  el: document.getElementById('fullad'),
  onEvent(e) {
    if (e.call === 'CreateBanner') this.banner(e.ad, e.position || 'bottom', e.size || '');
    else if (e.event === 'banner_loaded' && e.visible !== false) this.show(e.ad, true);
    else if (e.call === 'ShowBanner') this.show(e.ad, true);
    else if (e.call === 'HideBanner') this.show(e.ad, false);
    else if (e.call === 'DestroyBanner') { this.banners.get(e.ad)?.remove(); this.banners.delete(e.ad); }
    else if (e.event === 'impression' && e.kind !== 'banner') this.open(e.kind, e.ad);
    else if (e.event === 'closed' && this.up && this.up.ad === e.ad) this.close();
  },
  banner(id, position, size) {
    let b = this.banners.get(id);
    if (!b) {
      b = document.createElement('div');
      b.className = 'banner';
      b.hidden = true;
      document.getElementById('banners').appendChild(b);
      this.banners.set(id, b);
    }
    b.classList.toggle('top', String(position).toLowerCase().includes('top'));
    b.classList.toggle('bottom', !String(position).toLowerCase().includes('top'));
    b.textContent = `Ad ${size}`.trim();
  },
  show(id, on) { const b = this.banners.get(id); if (b) b.hidden = !on; },
  // A snapshot says what is on screen: banners and the full-screen ad, whatever came before.
  restore(state) {
    for (const b of this.banners.values()) b.remove();
    this.banners.clear();
    for (const b of state.banners || []) { this.banner(b.ad, b.position, b.size); this.show(b.ad, true); }
    if (state.screen) { if (!this.up || this.up.ad !== state.screen.ad) this.open(state.screen.kind, state.screen.ad); }
    else if (this.up) this.close();
  },
  open(kind, ad) {
    this.up = { kind, ad, since: performance.now() };
    document.getElementById('fulladkind').textContent =
      kind === 'rewarded' ? 'Rewarded ad: watch it to the end for the reward' : `${kind.replace('_', ' ')} ad`;
    document.getElementById('fulladbar').style.width = '0';
    this.el.hidden = false;
  },
  close() { this.up = null; this.el.hidden = true; },
  tick() {
    if (!this.up) return;
    const p = Math.min(1, (performance.now() - this.up.since) / 5000);
    document.getElementById('fulladbar').style.width = `${p * 100}%`;
    // A rewarded ad that has played to its end has been watched: it pays, then closes.
    if (p >= 1 && this.up.kind === 'rewarded' && !this.up.watched) { this.up.watched = true; send({ t: 'ad', action: 'watch' }); }
  },
};
document.getElementById('fulladclose').addEventListener('click', () => send({ t: 'ad', action: 'close' }));

// The driving report: what a level's panels said, gathered as they said it.
const report = {
  el: document.getElementById('report'),
  reset() { this.kept = []; this.broken = []; this.start = null; this.end = null; this.outcome = ''; this.before = null; this.after = null; },
  onScene(e) {
    this.reset();
    if (e.name === 'GamePlay' || e.name === 'ParkingGamePlay') this.start = stats.time;
    this.el.hidden = true;
  },
  onText(e) {
    const who = String(e.object || '').split('/').pop();
    if (this.start === null || !e.text) return;
    if (who === 'RewardText') this.kept.push(e.text);
    if (who === 'FineText') this.broken.push(e.text);
  },
  onPref(e) {
    if (e.key !== 'TotalScore') return;
    if (this.before === null) this.before = e.value;
    this.after = e.value;
  },
  // The game publishes a level's outcome once, as its panel opens.
  onLevel(e) {
    if (this.start === null || this.outcome) return;
    this.outcome = e.outcome;
    this.end = e.time;
    setTimeout(() => this.show(), 1500);
  },
  show() {
    document.getElementById('reporthead').textContent =
      `Level ${this.outcome} in ${(this.end - this.start).toFixed(1)} s`;
    const body = document.getElementById('reportbody');
    body.replaceChildren();
    const list = (title, items, cls) => {
      const h = document.createElement('h3');
      h.textContent = `${title} (${items.length})`;
      const ul = document.createElement('ul');
      for (const t of items) { const li = document.createElement('li'); li.className = cls; li.textContent = t; ul.appendChild(li); }
      body.append(h, ul);
    };
    list('Rules kept', this.kept, 'kept');
    list('Rules broken', this.broken, 'broken');
    const p = document.createElement('p');
    p.textContent = this.after !== null ? `Total points: ${this.after}` : 'No points booked yet';
    body.appendChild(p);
    this.el.hidden = false;
  },
};
report.reset();
document.getElementById('reportclose').addEventListener('click', () => { report.el.hidden = true; });

// ---- controls -----------------------------------------------------------------------------------
const held = { gas: false, brake: false, left: false, right: false, handbrake: false };
const keysDown = new Set();
let tilt = 0, deviceTilt = null, wheelAngle = 0, wheelHeld = false;
const WHEEL_LOCK = 270;
let lastDrive = '';
function hasPlayerCar() {
  for (const n of objects.values())
    if (has(n, 'VehicleController') && fieldOf(n, 'VehicleController', 'playerControlled', true) && activeInHierarchy(n)) return true;
  return false;
}
function showControls() {
  const on = hasPlayerCar();
  document.getElementById('controls').hidden = !on;
  document.getElementById('touch').hidden = scheme !== 0;
  document.getElementById('tilt').hidden = scheme !== 1;
  document.getElementById('wheel').hidden = scheme !== 2;
}
function driveState() {
  const kLeft = keysDown.has('ArrowLeft') || keysDown.has('KeyA');
  const kRight = keysDown.has('ArrowRight') || keysDown.has('KeyD');
  const s = {
    t: 'drive',
    gas: held.gas || keysDown.has('ArrowUp') || keysDown.has('KeyW'),
    brake: held.brake || keysDown.has('ArrowDown') || keysDown.has('KeyS'),
    left: held.left || (scheme === 0 && kLeft),
    right: held.right || (scheme === 0 && kRight),
    handbrake: keysDown.has('Space'),
    tilt: 0, wheel: 0,
  };
  // Keyboard steering speaks the scheme's own language: a full tilt, a wheel at full lock.
  if (scheme === 1) s.tilt = kLeft ? -1 : kRight ? 1 : deviceTilt ?? 0;
  if (scheme === 2) s.wheel = kLeft ? -WHEEL_LOCK : kRight ? WHEEL_LOCK : wheelAngle;
  s.tilt = Math.round(Math.max(-1, Math.min(1, s.tilt)) * 100) / 100;
  s.wheel = Math.round(Math.max(-WHEEL_LOCK, Math.min(WHEEL_LOCK, s.wheel)));
  return s;
}
function sendDrive() {
  const s = driveState();
  const k = JSON.stringify(s);
  if (k !== lastDrive) { lastDrive = k; send(s); }
  document.getElementById('tiltmark').style.left = `${106 + s.tilt * 106}px`;
  document.getElementById('wheelrim').style.transform = `rotate(${s.wheel}deg)`;
  for (const id of ['gas', 'brake', 'left', 'right']) document.getElementById(id).classList.toggle('held', s[id]);
}
for (const el of document.querySelectorAll('[data-control]')) {
  const c = el.dataset.control;
  const on = (e) => { e.preventDefault(); ensureAudio(); held[c] = true; el.setPointerCapture?.(e.pointerId); sendDrive(); };
  const off = () => { held[c] = false; sendDrive(); };
  el.addEventListener('pointerdown', on);
  el.addEventListener('pointerup', off);
  el.addEventListener('pointercancel', off);
  el.addEventListener('lostpointercapture', off);
}
window.addEventListener('deviceorientation', (e) => {
  if (e.gamma === null || e.gamma === undefined) return;
  deviceTilt = Math.max(-1, Math.min(1, e.gamma / 45));
  if (scheme === 1) sendDrive();
});
{
  const rim = document.getElementById('wheelrim');
  let lastAngle = 0;
  const angleOf = (e) => {
    const r = rim.getBoundingClientRect();
    return Math.atan2(e.clientX - (r.left + r.width / 2), -(e.clientY - (r.top + r.height / 2))) * 180 / Math.PI;
  };
  rim.addEventListener('pointerdown', (e) => { e.preventDefault(); ensureAudio(); wheelHeld = true; lastAngle = angleOf(e); rim.setPointerCapture(e.pointerId); });
  rim.addEventListener('pointermove', (e) => {
    if (!wheelHeld) return;
    const a = angleOf(e);
    let d = a - lastAngle;
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    lastAngle = a;
    wheelAngle = Math.max(-WHEEL_LOCK, Math.min(WHEEL_LOCK, wheelAngle + d));
    sendDrive();
  });
  const release = () => { wheelHeld = false; };
  rim.addEventListener('pointerup', release);
  rim.addEventListener('pointercancel', release);
}
window.addEventListener('keydown', (e) => {
  ensureAudio();
  if (DRIVE_KEYS.has(e.code)) { e.preventDefault(); keysDown.add(e.code); sendDrive(); return; }
  if (e.code === 'Escape' && ads.up) { send({ t: 'ad', action: 'close' }); return; }
  if (e.repeat) return;
  const k = e.key.length === 1 ? e.key.toUpperCase() : '';
  const n = buttonByKey.get(k);
  if (n) { e.preventDefault(); send({ t: 'press', name: n.name }); }
});
window.addEventListener('keyup', (e) => { if (keysDown.delete(e.code)) sendDrive(); });
window.addEventListener('blur', () => { keysDown.clear(); for (const k in held) held[k] = false; sendDrive(); });
window.addEventListener('pointerdown', ensureAudio);
// The page hidden and shown again is the app's trip to the background and back.
document.addEventListener('visibilitychange', () => send({ t: 'app', paused: document.hidden }));

// ---- connection -------------------------------------------------------------------------------
const statusEl = document.getElementById('status');
function connect() {
  const token = new URLSearchParams(location.search).get('token') || '';
  ws = new WebSocket(`ws://${location.host}/ws?token=${encodeURIComponent(token)}`);
  ws.onopen = () => { stats.connected = true; statusEl.textContent = 'connected'; lastDrive = ''; sendDrive(); };
  ws.onclose = (e) => {
    stats.connected = false;
    statusEl.textContent = stats.quit ? 'The game has ended.' : `disconnected (${e.code}); reload to play again`;
  };
  ws.onmessage = (e) => {
    stats.messages++;
    stats.bytes += e.data.length;
    let m;
    try { m = JSON.parse(e.data); } catch (x) { return; }
    if (m.t === 'snapshot') applySnapshot(m);
    else if (m.t === 'frame') { stats.frames++; applyFrame(m); }
    else if (m.t === 'error') stats.errors.push(m.why);
    else if (m.t === 'quit') { stats.quit = true; statusEl.textContent = 'The game has ended.'; }
  };
}
connect();

// ---- render loop ------------------------------------------------------------------------------
const camPos = new THREE.Vector3(), camQuat = new THREE.Quaternion();
let last = performance.now();
function resize() {
  const w = window.innerWidth, h = window.innerHeight;
  uiRoot.style.setProperty('--ui-scale', String(Math.min(w / 1280, h / 720)));
  renderer.setSize(w, h, false);
  camera.aspect = w / Math.max(h, 1);
  camera.updateProjectionMatrix();
}
window.addEventListener('resize', resize);
resize();
function render(now) {
  const dt = now - last;
  last = now;
  stats.frameMs = stats.frameMs ? stats.frameMs * 0.95 + dt * 0.05 : dt;
  const cam = objects.get(cameraId);
  if (cam) {
    cam.group.updateWorldMatrix(true, false);
    cam.group.matrixWorld.decompose(camPos, camQuat, new THREE.Vector3());
    camera.position.copy(camPos);
    camera.quaternion.copy(camQuat);
    const fov = fieldOf(cam, 'Camera', 'fieldOfView', 60);
    if (camera.fov !== fov) { camera.fov = fov; camera.updateProjectionMatrix(); }
  }
  ads.tick();
  renderer.render(scene, camera);
  requestAnimationFrame(render);
}
requestAnimationFrame(render);
