// The driving controls: live only while the game shows its own, in the scheme it has chosen.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { NEUTRAL, changes, driveState } from '../../../web/src/controls.js';

const none = { gas: false, brake: false, left: false, right: false, handbrake: false };
const state = (over) => driveState({ live: true, held: none, keys: new Set(), scheme: 0, deviceTilt: null, wheel: 0, wheelLock: 270, ...over });

test('nothing held drives while the game does not show its driving controls', () => {
  const held = { ...none, gas: true, left: true };
  const keys = new Set(['ArrowUp', 'Space']);
  assert.deepEqual(state({ live: false, held, keys, scheme: 2, wheel: 90 }), { ...NEUTRAL });
  const live = state({ held, keys });
  assert.equal(live.gas, true);
  assert.equal(live.left, true);
  assert.equal(live.handbrake, true);
});

test('the keys speak each scheme\'s language', () => {
  const left = new Set(['ArrowLeft']), right = new Set(['KeyD']);
  assert.equal(state({ keys: left }).left, true);
  assert.equal(state({ keys: left, scheme: 1 }).left, false);
  assert.equal(state({ keys: left, scheme: 1 }).tilt, -1);
  assert.equal(state({ scheme: 1, deviceTilt: 0.333 }).tilt, 0.33);
  assert.equal(state({ keys: right, scheme: 2 }).wheel, 270);
  assert.equal(state({ scheme: 2, wheel: -900 }).wheel, -270);
  assert.equal(state({ keys: right, scheme: 2, wheelLock: 180 }).wheel, 180, 'the lock the game sent');
  assert.equal(state({ scheme: 2, wheel: 200, wheelLock: 180 }).wheel, 180);
  assert.equal(state({ keys: new Set(['KeyS']) }).brake, true);
  assert.equal(state({ held: { ...none, handbrake: true } }).handbrake, true, 'the handbrake pad, for touch');
});

test('a drive message goes only when it changes, and again after a reconnection', () => {
  const sent = [];
  const out = changes((m) => sent.push(m));
  assert.equal(out.send(state({})), true);
  assert.equal(out.send(state({})), false);
  assert.equal(out.send(state({ keys: new Set(['ArrowUp']) })), true);
  out.forget();
  assert.equal(out.send(state({ keys: new Set(['ArrowUp']) })), true);
  assert.equal(sent.length, 3);
});
