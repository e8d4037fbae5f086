// The scene model: what a snapshot and the frames after it leave, in the game's order.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { SceneModel } from '../../../web/src/connection.js';

const object = (id, parent, name, extra = {}) => ({ id, parent, name, tag: 'Untagged', layer: 5, active: true,
  p: [0, 0, 0], q: [0, 0, 0, 1], s: [1, 1, 1], components: [], ...extra });

test('a snapshot then frames: objects, order, flags, parents, widgets and the game state', () => {
  const seen = [];
  const model = new SceneModel({ add: (n) => seen.push('add ' + n.name), remove: (n) => seen.push('remove ' + n.name),
    active: (n) => seen.push(`active ${n.name} ${n.active}`), widget: (n) => seen.push('widget ' + n.name),
    text: (n) => seen.push(`text ${n.name} ${n.widget.text}`) });
  model.applySnapshot({ t: 'snapshot', scene: 'GamePlay', frame: 3, time: 0.05, camera: 2, scheme: 0, controls: 0, wheelLock: 270,
    objects: [object(1, 0, 'Canvas'), object(2, 1, 'playerbtn', { active: false }), object(3, 2, 'PauseBtn'),
      object(4, 1, 'pausepanel')] });
  assert.equal(model.scene, 'GamePlay');
  assert.equal(model.controls, false);
  assert.equal(model.wheelLock, 270);
  assert.deepEqual(model.children(model.get(1)).map((n) => n.name), ['playerbtn', 'pausepanel']);
  assert.equal(model.activeInHierarchy(model.get(3)), false);

  model.applyFrame({ t: 'frame', frame: 4, on: [[2, 1]], controls: 1, ui: [[3, { button: true }]],
    tr: [[4, 1000, -2000, 0, 0, 0, 0, 10000, 1000, 1000, 1000]] });
  assert.equal(model.controls, true);
  assert.equal(model.activeInHierarchy(model.get(3)), true);
  assert.deepEqual(model.get(4).p, [1, -2, 0]);
  assert.deepEqual(model.get(3).widget, { button: true });

  model.applyFrame({ t: 'frame', frame: 5, del: [4], add: [object(5, 1, 'failpanel')], par: [[3, 1]] });
  assert.deepEqual(model.children(model.get(1)).map((n) => n.name), ['playerbtn', 'failpanel', 'PauseBtn']);
  assert.deepEqual(model.children(model.get(2)), []);
  assert.equal(model.controls, true, 'kept while a frame does not say otherwise');
  assert.deepEqual(seen, ['add Canvas', 'add playerbtn', 'add PauseBtn', 'add pausepanel', 'active playerbtn true',
    'widget PauseBtn', 'remove pausepanel', 'add failpanel']);
  assert.equal(model.isUi(model.get(3)), true);
});

test('a label\'s new text is told once, from its widget state', () => {
  const seen = [];
  // Told with the time of the frame that changed it (the driving report marks when).
  const model = new SceneModel({ text: (n) => seen.push(`${n.widget.text}@${model.time}`) });
  model.applySnapshot({ t: 'snapshot', scene: 'GamePlay', time: 1, objects: [object(1, 0, 'FineText')] });
  model.applyFrame({ t: 'frame', time: 2, ui: [[1, { text: 'Stop at the line', color: [1, 0, 0, 1] }]] });
  model.applyFrame({ t: 'frame', time: 3, ui: [[1, { text: 'Stop at the line', color: [1, 1, 1, 1] }]] });
  model.applyFrame({ t: 'frame', time: 4, ui: [[1, { text: '', color: [1, 1, 1, 1] }]] });
  assert.deepEqual(seen, ['Stop at the line@2', '@4']);
});

test('a new snapshot replaces everything', () => {
  const model = new SceneModel();
  model.applySnapshot({ t: 'snapshot', scene: 'Mainmenu', objects: [object(1, 0, 'Canvas'), object(2, 1, 'Title')] });
  model.applySnapshot({ t: 'snapshot', scene: 'GamePlay', objects: [object(1, 0, 'HUD')] });
  assert.deepEqual([...model.nodes.values()].map((n) => n.name), ['HUD']);
  assert.deepEqual(model.roots().map((n) => n.name), ['HUD']);
});

test('a scrolled texture keeps the offset the game sent, from the snapshot on', () => {
  const model = new SceneModel();
  model.applySnapshot({ t: 'snapshot', scene: 'GamePlay', objects: [object(1, 0, 'Stream', { layer: 0 })], uv: [[1, 0, 0]] });
  assert.deepEqual(model.get(1).uv, [0, 0]);
  model.applyFrame({ t: 'frame', frame: 2, uv: [[1, 7500, 125]] });
  assert.deepEqual(model.get(1).uv, [0.75, 0.0125]);
  model.applyFrame({ t: 'frame', frame: 3 });
  assert.deepEqual(model.get(1).uv, [0.75, 0.0125], 'kept while no frame moves it');
});
