// The words and keys a player reads: button keys that stay put, sprite files by name, field
// captions, and what the page says about its connection.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fieldCaption, spriteUrl, stableKeys } from '../../../web/src/widgets.js';
import { connectionNotice } from '../../../web/src/connection.js';

test('a button keeps its key while others appear and go', () => {
  let keys = stableKeys(new Map(), [10, 11, 12]);
  assert.deepEqual([...keys], [[10, '1'], [11, '2'], [12, '3']]);
  // A button appears before the others in draw order: it takes the first free key.
  keys = stableKeys(keys, [9, 10, 11, 12]);
  assert.deepEqual([...keys], [[10, '1'], [11, '2'], [12, '3'], [9, '4']]);
  // One goes: its key is free again, the rest keep theirs.
  keys = stableKeys(keys, [9, 10, 12, 13]);
  assert.deepEqual([...keys], [[9, '4'], [10, '1'], [12, '3'], [13, '2']]);
  // More buttons than keys: the last go without one.
  assert.equal(stableKeys(new Map(), [1, 2, 3], 'AB').size, 2);
});

test('sprites are files of the game by plain names only', () => {
  const cases = [['lock', 'sprites/lock.svg'], ['flag_gb', 'sprites/flag_gb.svg'], ['', null],
    [undefined, null], ['../secret', null], ['a b', null], ['x.svg', null]];
  for (const [name, want] of cases) assert.equal(spriteUrl(name), want, String(name));
});

test('a slider or field is captioned in words, not by its object name', () => {
  const cases = [['MusicVolume', 'Music volume'], ['SettingsSoundVolume', 'Sound volume'],
    ['NameInput', 'Name'], ['AgeInput', 'Age']];
  for (const [name, want] of cases) assert.equal(fieldCaption(name), want);
});

test('the connection notice says what a player can do', () => {
  assert.equal(connectionNotice({ connected: true, opened: true }), null);
  assert.match(connectionNotice({ connected: false, opened: false }), /Connecting/);
  // Refused because another tab drives: told so, never a close code.
  const second = connectionNotice({ connected: false, opened: false, otherTab: true, code: 1006 });
  assert.match(second, /open in another tab/);
  assert.doesNotMatch(second, /1006/);
  assert.match(connectionNotice({ connected: false, opened: false, code: 1006 }), /another tab or window/);
  assert.match(connectionNotice({ connected: false, opened: true, code: 1006 }), /lost/);
  assert.equal(connectionNotice({ connected: false, opened: true, quit: true, code: 1000 }), 'The game has ended.');
});

test('a button with release bindings is held; the held one bound to a brake is the brake', async () => {
  const { isBrake, isHeld } = await import('../../../web/src/widgets.js');
  const button = (onClick, onRelease) => ({ components: [{ type: 'Button', fields: { onClick, onRelease } }] });
  const cases = [
    [button([{ op: 'BrakeStart' }], [{ op: 'BrakeEnd' }]), true, true],
    [button([{ op: 'Brakestart' }], [{ op: 'BrakeEnd' }]), true, true],
    [button([{ op: 'Horn' }], [{ op: 'HornEnd' }]), true, false],
    [button([{ op: 'BrakeStart' }], []), false, false],
    [button([{ op: 'Pause' }], undefined), false, false],
    [{ components: [{ type: 'Image', fields: {} }] }, false, false],
  ];
  for (const [node, held, brake] of cases) {
    assert.equal(isHeld(node), held, JSON.stringify(node));
    assert.equal(isBrake(node), brake, JSON.stringify(node));
  }
});
