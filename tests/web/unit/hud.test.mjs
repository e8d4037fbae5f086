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

test('the rule ahead is the nearest rule zone in front of the car, in a player\'s words', async () => {
  const { ruleAhead, rulePrompt } = await import('../../../web/src/hud.js');
  assert.equal(rulePrompt({ tag: 'stoplz', name: 'StopLine' }), 'Stop line ahead: stop and wait');
  assert.equal(rulePrompt({ tag: 'Untagged', name: 'NotUTurn' }), 'No U-turn here');
  assert.equal(rulePrompt({ tag: 'Untagged', name: 'Tree' }), null);
  const zones = [{ words: 'far', at: [0, 0, 60] }, { words: 'near', at: [2, 0, 20] },
    { words: 'behind', at: [0, 0, -10] }, { words: 'aside', at: [40, 0, 10] }];
  const cases = [
    [[0, 0, 0], [0, 1], 'near'],
    [[0, 0, 30], [0, 1], 'far'],
    [[0, 0, 30], [0, -1], 'near'],  // turned round: what was behind is ahead
    [[0, 0, 63], [0, 1], null],  // past the last one
    [[10, 0, 10], [1, 0], 'aside'],
    [[0, 0, 0], null, null],
  ];
  for (const [car, fwd, want] of cases) assert.equal(ruleAhead(zones, car, fwd), want, `${car} ${fwd}`);
});

test('the car\'s lamps are its lamp objects that are on', async () => {
  const { lampsOf, headingOf } = await import('../../../web/src/hud.js');
  const part = (id, name, active) => ({ id, parent: 1, name, layer: 0, active, components: [] });
  const m = new SceneModel();
  m.applySnapshot({ scene: 'GamePlay', objects: [
    { id: 1, parent: 0, name: 'Car0', layer: 0, active: true, components: [] },
    part(2, 'IndicatorLightsLeft', true), part(3, 'IndicatorLightsRight', false),
    part(4, 'HeadLightDim', false), part(5, 'HeadLightDark', true), part(6, 'BrakeLight', true),
  ] });
  assert.deepEqual(lampsOf(m, m.get(1)), { left: true, right: false, dim: false, dark: true });
  m.applyFrame({ on: [[2, 0], [4, 1], [5, 0]] });
  assert.deepEqual(lampsOf(m, m.get(1)), { left: false, right: false, dim: true, dark: false });
  const [x, z] = headingOf([0, Math.sin(Math.PI / 4), 0, Math.cos(Math.PI / 4)]);  // 90° about y
  assert.ok(Math.abs(x - 1) < 1e-9 && Math.abs(z) < 1e-9, 'a quarter turn heads along +x');
});
