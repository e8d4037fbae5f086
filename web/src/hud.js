// The driving HUD the page adds over the game's own: speed in km/h, the gear, the car's lamps
// (indicators and headlights, as its lamp objects are on), the rule ahead in one line, and a
// small map of the level (its route, the finish and the car), all from the scene data. Shown
// only while the game shows its driving controls.
import { fieldOf, has } from './connection.js';

// The route of the level being played: the points of the active LevelRoute, [x, z] each.
export function routeOf(model) {
  for (const n of model.nodes.values()) {
    if (!has(n, 'LevelRoute') || !model.activeInHierarchy(n)) continue;
    const steps = fieldOf(n, 'LevelRoute', 'steps', []);
    return steps.filter((s) => Array.isArray(s.point)).map((s) => [s.point[0], s.point[2]]);
  }
  return [];
}

// The rule a zone checks, in one line a player reads at a glance, by the zone's tag or name.
const RULES = [
  [/^(stoplz|stop|plzstoppanel)$/, 'Stop line ahead: stop and wait'],
  [/^(roadwalk|stoppeople|CrossingPrompt)$/, 'Pedestrian crossing ahead: stop for people crossing'],
  [/^(FineSignal|RewardSignal|YellowSignal|signalsinstration)$/, 'Traffic lights ahead: stop on red'],
  [/^(IndicatorSign|useleftInd)$/, 'Left turn ahead: signal left'],
  [/^(IndicatorRight|userightInd)$/, 'Right turn ahead: signal right'],
  [/^YieldInd$/, 'Give way ahead'],
  [/^(uturn|uturnReward)$/, 'U-turn ahead: signal and turn here'],
  [/^(uturnFine|NotUTurn)$/, 'No U-turn here'],
  [/^doubleline$/, 'Double line: do not cross it'],
  [/^finish$/, 'Finish ahead: slow down'],
  [/^Complete$/, 'Park in the marked bay'],
];
export function rulePrompt(node) {
  for (const [re, words] of RULES) if (re.test(node.tag) || re.test(node.name)) return words;
  return null;
}

// The nearest rule ahead of the car: `zones` [{ words, at: [x, y, z] }], the car at `car`
// heading along `forward` [x, z]; within `reach` metres ahead and `side` metres to either side.
export function ruleAhead(zones, car, forward, reach = 70, side = 14) {
  if (!car || !forward) return null;
  const len = Math.hypot(forward[0], forward[1]) || 1;
  const fx = forward[0] / len, fz = forward[1] / len;
  let best = null;
  for (const z of zones) {
    const dx = z.at[0] - car[0], dz = z.at[2] - car[2];
    const ahead = dx * fx + dz * fz, across = Math.abs(dx * fz - dz * fx);
    if (ahead < -2 || ahead > reach || across > side) continue;
    if (!best || ahead < best.ahead) best = { words: z.words, ahead };
  }
  return best ? best.words : null;
}

// The car's lamps from its lamp objects (docs/web.md, Vehicles): which are on.
export function lampsOf(model, car) {
  const on = { left: false, right: false, dim: false, dark: false };
  if (!car) return on;
  for (const c of model.children(car)) {
    if (!c.active) continue;
    if (/^Indicator\w*Left$/.test(c.name)) on.left = true;
    if (/^Indicator\w*Right$/.test(c.name)) on.right = true;
    if (/(^|Head)LightDim$/.test(c.name)) on.dim = true;
    if (/(^|Head)LightDark$/.test(c.name)) on.dark = true;
  }
  return on;
}

// The car's heading on the ground, [x, z], from its rotation (quaternion x, y, z, w).
export const headingOf = (q) => (q ? [2 * (q[0] * q[2] + q[3] * q[1]), 1 - 2 * (q[0] * q[0] + q[1] * q[1])] : null);

// km/h from two positions [x, y, z] in metres `dt` seconds apart (ground speed).
export function kmh(from, to, dt) {
  if (!from || !to || !(dt > 0)) return 0;
  return (Math.hypot(to[0] - from[0], to[2] - from[2]) / dt) * 3.6;
}

// Map coordinates: the bounds of the route and the car, kept square, into a `size` box.
export function mapFrame(points, size, margin = 8) {
  if (!points.length) return null;
  let x0 = Infinity, x1 = -Infinity, z0 = Infinity, z1 = -Infinity;
  for (const [x, z] of points) { x0 = Math.min(x0, x); x1 = Math.max(x1, x); z0 = Math.min(z0, z); z1 = Math.max(z1, z); }
  const span = Math.max(x1 - x0, z1 - z0, 20);
  const k = (size - 2 * margin) / span;
  const cx = (x0 + x1) / 2, cz = (z0 + z1) / 2;
  // +z (forward) is up on the map, +x right.
  return ([x, z]) => [size / 2 + (x - cx) * k, size / 2 - (z - cz) * k];
}

export function createHud(model, world) {
  const root = document.getElementById('hud');
  const speedEl = document.getElementById('hudspeed');
  const gearEl = document.getElementById('hudgear');
  const map = document.getElementById('hudmap');
  const ruleEl = document.getElementById('hudrule');
  const lampEls = { left: document.getElementById('lampleft'), right: document.getElementById('lampright'),
    head: document.getElementById('lamphead') };
  const ctx = map.getContext('2d');
  let last = null, speed = 0, gear = 0, player = null, finish = null, zones = null;
  const where = (n) => { try { return world.position(n); } catch (e) { return null; } };  // not drawn yet

  function findPlayer() {
    for (const n of model.nodes.values())
      if (has(n, 'VehicleController') && fieldOf(n, 'VehicleController', 'playerControlled', true) && model.activeInHierarchy(n)) return n;
    return null;
  }
  function findFinish() {
    for (const n of model.nodes.values()) {
      if (!model.activeInHierarchy(n) || !has(n, 'BoxCollider')) continue;
      if (/^(finish|Complete)$/.test(n.tag) || /^(finish|Complete)$/.test(n.name)) return n;
    }
    return null;
  }
  function draw(route, car) {
    const size = map.width;
    ctx.clearRect(0, 0, size, size);
    const fin = finish ? where(finish) : null;
    const pts = [...route];
    if (car) pts.push([car[0], car[2]]);
    if (fin) pts.push([fin[0], fin[2]]);
    const to = mapFrame(pts, size);
    if (!to) return;
    ctx.lineWidth = size / 30;
    ctx.lineJoin = 'round';
    ctx.strokeStyle = 'rgba(255,255,255,.85)';
    ctx.beginPath();
    route.forEach((p, i) => { const [x, y] = to(p); if (i) ctx.lineTo(x, y); else ctx.moveTo(x, y); });
    ctx.stroke();
    const dot = (p, colour, r) => { const [x, y] = to(p); ctx.fillStyle = colour; ctx.beginPath(); ctx.arc(x, y, r, 0, 7); ctx.fill(); };
    if (fin) dot([fin[0], fin[2]], '#3cdc5a', size / 18);
    if (car) dot([car[0], car[2]], '#ff4040', size / 22);
  }

  return {
    clear() { last = null; speed = 0; gear = 0; player = finish = zones = null; },
    // Objects came or went: the rule zones are looked up again.
    changed() { zones = null; },
    vehicle(node, g) { if (player && node.id === player.id) gear = g; },
    // After each message from the game: `time` is the game's clock in seconds.
    update(time) {
      const on = model.controls;
      root.hidden = !on;
      if (!on) { last = null; return; }
      if (!player || !model.activeInHierarchy(player)) player = findPlayer();
      if (!finish || !model.activeInHierarchy(finish)) finish = findFinish();
      const car = player ? where(player) : null;
      if (last && car && time > last.time + 0.2) {
        speed = speed * 0.5 + kmh(last.at, car, time - last.time) * 0.5;
        last = { at: car, time };
      } else if (!last && car) last = { at: car, time };
      speedEl.textContent = String(Math.round(speed));
      const lamps = lampsOf(model, player);
      lampEls.left.classList.toggle('lit', lamps.left);
      lampEls.right.classList.toggle('lit', lamps.right);
      lampEls.head.classList.toggle('lit', lamps.dim || lamps.dark);
      lampEls.head.classList.toggle('full', lamps.dark);
      const title = lamps.dark ? 'Full beam' : lamps.dim ? 'Dipped headlights' : 'Headlights off';
      if (lampEls.head.title !== title) lampEls.head.title = title;
      if (!zones) {
        zones = [];
        for (const n of model.nodes.values()) {
          if (!has(n, 'BoxCollider') || fieldOf(n, 'BoxCollider', 'isTrigger', false) !== true) continue;
          const words = rulePrompt(n);
          if (words) zones.push({ node: n, words });
        }
      }
      const live = zones.filter((z) => model.activeInHierarchy(z.node)).map((z) => ({ words: z.words, at: where(z.node) })).filter((z) => z.at);
      const ahead = ruleAhead(live, car, headingOf(player && player.q));
      if (ruleEl.textContent !== (ahead || '')) ruleEl.textContent = ahead || '';  // no relayout unless it changed
      if (ruleEl.hidden !== !ahead) ruleEl.hidden = !ahead;
      gearEl.textContent = gear ? 'R' : 'D';
      draw(routeOf(model), car);
    },
  };
}
