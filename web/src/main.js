// The page of `drivingschool play`: draws the game's scene in 3D and its UI objects as an
// overlay, plays its sounds, shows its ads and sends the player's input back. The game runs in
// the executable; this page only mirrors what it is sent (docs/web.md).
//
//   connection.js  the WebSocket and the scene model      layout.js    UI layout maths, hit test
//   world.js       the 3D world                            widgets.js   the UI overlay, its keys
//   controls.js    pedals, steering, tilt, driving keys    audio.js     sound and captions
//   ads.js         banners and full-screen ads             report.js    the driving report
import { SceneModel, connect, connectionNotice, fieldOf, has } from './connection.js';
import { createWorld } from './world.js';
import { paints } from './vehicles.js';
import { BRAKE_KEY, createUi } from './widgets.js';
import { createControls } from './controls.js';
import { createAudio } from './audio.js';
import { createAds } from './ads.js';
import { createReport } from './report.js';
import { setupPhone } from './phone.js';
import { createHud, routeOf } from './hud.js';
import { createReplay, replayPasses } from './replay.js';

const stats = { frames: 0, bytes: 0, messages: 0, scene: '', frame: 0, time: 0, events: 0,
  connected: false, quit: false, errors: [], refused: [], controls: false, camera: null, frameMs: 0, renderer: '',
  calls: 0, triangles: 0, jsMessages: 0, jsFrames: [] };
window.dsState = stats;
window.dsEvents = [];  // every event the game sent, for tests and the curious

let sendToGame = () => {};
// While a replay plays, the game drives: only the replay's own requests go to it.
let replay = null;
const send = (m) => { if (!(replay && replay.active) || replayPasses(m)) sendToGame(m); };
const audio = createAudio(document.getElementById('captions'));
const ads = createAds((m) => send(m));
replay = createReplay(stats, send);
const report = createReport(stats, { route: () => routeOf(model), where: () => window.dsPlayer()?.position, replay });
const phone = setupPhone();
let keysDirty = true;
const held = { brake: null };  // the key holding the game's brake button

function onEvent(e) {
  stats.events++;
  window.dsEvents.push(e);
  if (window.dsEvents.length > 5000) window.dsEvents.splice(0, 1000);
  if (e.type === 'scene') report.onScene(e);
  else if (e.type === 'audio') audio.onEvent(e);
  else if (e.type === 'ad') ads.onEvent(e);
  else if (e.type === 'level') report.onLevel(e);
  else if (e.type === 'anim' && e.trigger) ui.fired(e.object);
  else if (e.type === 'pref') report.onPref(e);
  else if (e.type === 'vibrate' && navigator.vibrate) navigator.vibrate(80);
  else if (e.type === 'url' && /^https?:\/\//.test(e.url)) window.open(e.url, '_blank', 'noopener');
}

// The model tells each part what changed.
let world, ui, controls, hud;
const model = new SceneModel({
  clear() { world.clear(); ui.clear(); hud.clear(); audio.stopAll(); keysDirty = true; },
  add(n) { world.add(n); ui.add(n); hud.changed(); keysDirty = true; },
  remove(n) { world.remove(n); ui.remove(n); hud.changed(); keysDirty = true; },
  transform(n) { world.transform(n); ui.transform(n); },
  active(n) { world.active(n); ui.active(n); keysDirty = true; },
  parent(n) { world.parent(n); ui.parent(n); keysDirty = true; },
  widget(n) { world.widget(n); ui.widget(n); if (n.widget && 'button' in n.widget) keysDirty = true; },
  text(n) {
    const e = { type: 'text', object: n.name, text: n.widget.text, time: model.time };
    report.onText(e);
    phone.onEvent(e);
  },
  vehicle(n, steer, gear) { world.vehicle(n, steer, gear); hud.vehicle(n, gear); },
  line(id, width, pts) { world.line(id, width, pts); },
  event: onEvent,
  state(m) {
    stats.scene = m.scene;
    stats.frame = m.frame;
    stats.time = m.time;
    stats.controls = m.controls;
    const cam = model.get(model.camera);
    stats.camera = cam ? cam.name : null;  // the object the view is seen from
    controls.update();
    hud.update(m.time);
    if (keysDirty) { ui.assignKeys(); keysDirty = false; }
  },
});
world = createWorld(document.getElementById('world'), model, stats);
ui = createUi(document.getElementById('ui'), model, {
  press: (n) => send({ t: 'press', name: n.name }),
  release: (n) => { if (n) send({ t: 'release', name: n.name }); },
  send: (m) => send(m),
  refused: (n, why) => { stats.refused.push({ name: n.name, refused: why.refused, by: why.by ? why.by.name : undefined }); },
});
hud = createHud(model, world);
controls = createControls(model, (m) => send(m), () => audio.ensure());

// The first object of that name as the page shows it: active in the hierarchy, and where it
// stands in the game's own coordinates.
window.dsObject = (name) => {
  const n = model.find(name);
  return n ? { id: n.id, active: model.activeInHierarchy(n), position: world.position(n) } : null;
};
// The player's vehicle as the page shows it: the active player-controlled one.
window.dsPlayer = () => {
  for (const n of model.nodes.values())
    if (has(n, 'VehicleController') && fieldOf(n, 'VehicleController', 'playerControlled', true) && model.activeInHierarchy(n))
      return window.dsObject(n.name);
  return null;
};
// What the view shows: a grid of colours over the middle of the frame, the guide lines' points,
// and the paint of each vehicle look (for tests that judge the picture).
window.dsSample = (fraction, n) => world.sample(fraction, n);
window.dsLines = () => world.lines();
window.dsPaints = () => paints();
// Every object's and sprite's name in the scene: words a player should never be shown.
window.dsModelNames = () => {
  const names = [];
  for (const n of model.nodes.values()) {
    names.push(n.name);
    if (n.widget && n.widget.sprite) names.push(n.widget.sprite);
  }
  return names;
};
// Whether a press on the button of the first active object of that name would be sent: null,
// or why not ({ refused, by }), as the game would decide it.
window.dsCheckPress = (name) => {
  const named = [...model.nodes.values()].filter((x) => x.name === name);
  const n = named.find((x) => model.activeInHierarchy(x)) || named[0];
  if (!n) return { refused: 'missing' };
  const why = ui.check(n);
  return why ? { refused: why.refused, by: why.by ? why.by.name : undefined } : null;
};

// ---- input ------------------------------------------------------------------------------------
// Key hints only where there is a keyboard: not on a touch screen until a key is pressed.
const touchOnly = () => matchMedia('(pointer: coarse)').matches && !matchMedia('(any-pointer: fine)').matches;
document.documentElement.classList.toggle('nokeys', touchOnly());
const BRAKE_CODES = new Set(['ArrowDown', 'KeyS']);
window.addEventListener('keydown', (e) => {
  document.documentElement.classList.remove('nokeys');
  audio.ensure();
  if (replay.active && (e.code === 'KeyP' || e.code === 'KeyR')) {
    if (!e.repeat) { if (e.code === 'KeyP') replay.toggle(); else replay.restart(0); }
    e.preventDefault();
    return;
  }
  // ↓ and S hold the game's own brake button where the game shows one: one brake, not two.
  if (BRAKE_CODES.has(e.code) && (ui.hasBrake() || held.brake)) {
    e.preventDefault();
    if (!e.repeat && !held.brake && ui.pressKey(BRAKE_KEY)) held.brake = e.code;
    return;
  }
  if (controls.key(e.code, true)) { e.preventDefault(); return; }
  if (e.code === 'Escape' && ads.up) { send({ t: 'ad', action: 'close' }); return; }
  if (e.repeat || ads.up) return;  // a full-screen ad covers the game's buttons
  const k = e.key.length === 1 ? e.key.toUpperCase() : '';
  if (k && ui.pressKey(k)) e.preventDefault();
});
window.addEventListener('keyup', (e) => {
  if (held.brake === e.code) { held.brake = null; ui.releaseKey(BRAKE_KEY); return; }
  controls.key(e.code, false);
});
window.addEventListener('pointerdown', () => audio.ensure());
// The page hidden and shown again is the app's trip to the background and back.
document.addEventListener('visibilitychange', () => send({ t: 'app', paused: document.hidden }));

// ---- connection -------------------------------------------------------------------------------
// The game takes one page at a time; tabs of this browser tell each other which one drives, so
// a second tab can say so instead of only failing to connect.
const statusEl = document.getElementById('status');
const link = { connected: false, opened: false, otherTab: false, quit: false, code: undefined };
function showStatus() {
  const words = connectionNotice(link);
  statusEl.hidden = !words;
  statusEl.textContent = words || '';
}
showStatus();
const tabs = 'BroadcastChannel' in window ? new BroadcastChannel('drivingschool') : null;
if (tabs) {
  tabs.onmessage = (e) => {
    if (e.data === 'who' && link.connected) tabs.postMessage('here');
    else if (e.data === 'here') { link.otherTab = true; showStatus(); }
  };
  tabs.postMessage('who');
}
sendToGame = connect(location, {
  open() {
    stats.connected = link.connected = link.opened = true;
    showStatus();
    controls.reconnected();
  },
  close(code) {
    stats.connected = link.connected = false;
    link.code = code;
    showStatus();
  },
  bytes(n) { stats.messages++; stats.bytes += n; },
  message(m) {
    performance.mark('ds-js-start');
    handle(m);
    stats.jsMessages += performance.measure('ds-js-message', 'ds-js-start').duration;
  },
});
// A message from the game, applied to the model.
function handle(m) {
  if (m.t === 'snapshot') {
    model.applySnapshot(m);
    if (m.ads) ads.restore(m.ads);
  } else if (m.t === 'frame') {
    stats.frames++;
    model.applyFrame(m);
  } else if (m.t === 'replay') {
    replay.onMessage(m);
  } else if (m.t === 'error') {
    stats.errors.push(m.why);
  } else if (m.t === 'quit') {
    stats.quit = link.quit = true;
    showStatus();
  }
}

// ---- render loop ------------------------------------------------------------------------------
let last = performance.now();
function resize() {
  const w = window.innerWidth, h = window.innerHeight;
  ui.resize(w, h);
  world.resize(w, h);
  keysDirty = true;
}
window.addEventListener('resize', resize);
resize();
function render(now) {
  const dt = now - last;
  last = now;
  stats.frameMs = stats.frameMs ? stats.frameMs * 0.95 + dt * 0.05 : dt;
  // The page's own JavaScript in a frame: the messages since the last one and the update,
  // the WebGL draw excluded (bench/web reads these).
  performance.mark('ds-js-start');
  ads.tick();
  replay.tick();
  world.update();
  const js = performance.measure('ds-js-update', 'ds-js-start').duration + stats.jsMessages;
  stats.jsMessages = 0;
  stats.jsFrames.push(js);
  if (stats.jsFrames.length > 600) stats.jsFrames.splice(0, 300);
  performance.clearMeasures();
  world.draw();
  requestAnimationFrame(render);
}
requestAnimationFrame(render);
