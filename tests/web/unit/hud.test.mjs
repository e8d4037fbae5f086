// The page's driving HUD: the level's route from the scene data, speed, and the map's frame.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { kmh, mapFrame, routeOf } from '../../../web/src/hud.js';
import { SceneModel } from '../../../web/src/connection.js';

const route = (id, parent, active, points) => ({ id, parent, name: `Level${id}`, layer: 0, active,
  components: [{ type: 'LevelRoute', enabled: true, fields: { steps: points.map((p) => ({ point: p, speed: 30 })) } }] });

test('the route is the active level\'s', () => {
  const m = new SceneModel();
  m.applySnapshot({ scene: 'GamePlay', objects: [
    { id: 1, parent: 0, name: 'Levels', layer: 0, active: true, components: [] },
    route(2, 1, false, [[0, 0, 0], [0, 0, 10]]),
    route(3, 1, true, [[500, 0, 0], [500, 0, 10], [510, 0, 20]]),
  ] });
  assert.deepEqual(routeOf(m), [[500, 0], [500, 10], [510, 20]]);
  m.applyFrame({ on: [[3, 0]] });
  assert.deepEqual(routeOf(m), [], 'no level playing, no route');
});

test('speed is ground distance over time, in km/h', () => {
  const cases = [[[0, 0, 0], [0, 5, 10], 1, 36], [[0, 0, 0], [3, 0, 4], 0.5, 36], [[0, 0, 0], [1, 0, 0], 0, 0], [null, [1, 0, 0], 1, 0]];
  for (const [a, b, dt, want] of cases) assert.ok(Math.abs(kmh(a, b, dt) - want) < 1e-9, `${a} ${b} ${dt}`);
});

test('the map fits the route into its box with forward up', () => {
  const to = mapFrame([[0, 0], [0, 100], [50, 100]], 120, 10);
  const [bx, by] = to([0, 0]), [tx, ty] = to([0, 100]), [rx] = to([50, 100]);
  assert.ok(by > ty, 'forward is up');
  assert.ok(rx > tx, '+x is right');
  for (const v of [bx, by, tx, ty, rx]) assert.ok(v >= 10 - 1e-9 && v <= 110 + 1e-9, `inside the box: ${v}`);
  assert.equal(mapFrame([], 120), null);
});
