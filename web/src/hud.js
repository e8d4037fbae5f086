// The driving HUD the page adds over the game's own: speed in km/h, the gear, and a small map
// of the level (its route, the finish and the car), all from the scene data. Shown only while
// the game shows its driving controls.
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
  const ctx = map.getContext('2d');
  let last = null, speed = 0, gear = 0, player = null, finish = null;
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
    clear() { last = null; speed = 0; gear = 0; player = finish = null; },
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
      gearEl.textContent = gear ? 'R' : 'D';
      draw(routeOf(model), car);
    },
  };
}
