// Looks: which surface an object is drawn as, what a sign reads, a light's lamp, the pond's waves.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { lookOf, signFace, signalState, softwareRenderer, waveHeights } from '../../../web/src/looks.js';

test('objects get the look their materials, then name, then tag say', () => {
  const cases = [
    // [name, tag, materials, look]: the markings' materials hold "road" too, yet read as markings
    ['LineLeft', '', ['road_marking_white'], 'marking'],
    ['CentreLine0', '', ['road_marking_double'], 'marking'],
    ['Stripe3', '', ['road_marking_white'], 'marking'],
    ['Tarmac1', '', ['asphalt'], 'asphalt'],
    ['KerbInner0', '', ['kerb_concrete'], 'kerb'],
    ['PavementLeft', '', ['pavement'], 'pavement'],
    ['Crown', '', ['leaves'], 'crown'],
    ['Tree', '', ['bark'], 'trunk'],
    ['Building', '', ['brick'], 'building'],
    ['Head', '', ['signal_head'], 'signal'],
    ['Face', '', ['sign'], 'sign'],
    ['Water', '', ['water'], 'water'],
    ['TrafficCar', '', ['car_paint'], 'car'],
    ['Windows', '', ['car_glass'], 'glass'],
    ['Cloud', '', ['cloud'], 'cloud'],
    ['Road7', 'Untagged', [], 'asphalt'],
    ['Thing', 'Untagged', [], 'plain'],
  ];
  for (const [name, tag, mats, look] of cases) assert.equal(lookOf(name, tag, mats).look, look, name);
  assert.deepEqual(lookOf('RedBox', '', []), { look: 'plain', colour: 'red' });
});

test('signs read what their names say', () => {
  assert.equal(signFace(['Face', 'GiveWaySign1']).text, 'GIVE WAY');
  assert.equal(signFace(['Face', 'CarParkSign']).text, 'P');
  assert.equal(signFace(['Face', 'StopSign']).shape, 'octagon');
  assert.equal(signFace(['Face', 'Sign']).text, '!');
});

test('a traffic light shows the nearest active signal zone', () => {
  const zones = [
    { tag: 'FineSignal', active: true, p: [0, 0, 10] },
    { tag: 'RewardSignal', active: false, p: [0, 0, 5] },
    { tag: 'YellowSignal', active: true, p: [0, 0, 100] },
    { tag: 'stoplz', active: true, p: [0, 0, 1] },
  ];
  assert.equal(signalState([0, 0, 0], zones), 'red');
  zones[0].active = false;
  zones[1].active = true;
  assert.equal(signalState([0, 0, 0], zones), 'green');
  assert.equal(signalState([0, 0, 95], zones), 'amber');
  assert.equal(signalState([500, 0, 0], zones), null);
});

test('the pond waves inside its border and moves with the frames', () => {
  const a = waveHeights(11, 0.3, 0.015, 0.2, 0);
  const b = waveHeights(11, 0.3, 0.015, 0.2, 100);
  for (const i of [0, 5, 10, 11, 21, 110, 120]) assert.equal(a[i], 0, `border vertex ${i}`);
  const p = 1 / 60 + 12;
  assert.ok(Math.abs(a[12] - 0.3 * Math.sin(p) * Math.cos(p * 0.2)) < 1e-6);
  assert.ok(Math.max(...a.map(Math.abs)) > 0.05);
  assert.notEqual(a[60], b[60]);
});

test('flat surfaces keep their depth order and a field is drawn in cells', async () => {
  const { DEPTH_LAYER, topCells } = await import('../../../web/src/looks.js');
  assert.ok(DEPTH_LAYER.grass > DEPTH_LAYER.asphalt && DEPTH_LAYER.asphalt > DEPTH_LAYER.marking);
  // The levels' ground: 5200 m by 1000 m, no cell over 50 m.
  const [sx, sz] = topCells(5200, 1000);
  assert.ok(5200 / sx <= 50 && 1000 / sz <= 50);
  assert.deepEqual(topCells(7, 20), [1, 1]);
});

test('software WebGL is told from a GPU by its name', () => {
  assert.equal(softwareRenderer('ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero)), SwiftShader driver)'), true);
  assert.equal(softwareRenderer('llvmpipe (LLVM 15.0.7, 256 bits)'), true);
  assert.equal(softwareRenderer('ANGLE (Intel, Mesa Intel(R) UHD Graphics 620, OpenGL 4.6)'), false);
  assert.equal(softwareRenderer('Adreno (TM) 640'), false);
});
