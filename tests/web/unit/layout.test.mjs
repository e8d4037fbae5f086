// The page's layout maths and hit test: the same answers as the game's (src/platform/widgets/rect.h).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { checkPress, fitCanvas, layOut, placeRect, pressChecker } from '../../../web/src/layout.js';
import { SceneModel } from '../../../web/src/connection.js';

test('the rectangle follows the anchors, pivot, size and position', () => {
  const parent = { x: 100, y: 50, w: 400, h: 200 };
  const cases = [
    [{ size: [80, 40] }, { x: 260, y: 130, w: 80, h: 40 }],
    [{ anchorMin: [0, 0], anchorMax: [1, 1], size: [0, 0] }, { x: 100, y: 50, w: 400, h: 200 }],
    [{ anchorMin: [1, 1], anchorMax: [1, 1], pivot: [1, 1], size: [60, 30], position: [-10, -5] }, { x: 430, y: 215, w: 60, h: 30 }],
    [{ anchorMin: [0, 1], anchorMax: [1, 1], pivot: [0.5, 1], size: [0, 40] }, { x: 100, y: 210, w: 400, h: 40 }],
    [{ anchorMin: [0.25, 0], anchorMax: [0.75, 1], size: [20, 0] }, { x: 190, y: 50, w: 220, h: 200 }],
  ];
  for (const [fields, want] of cases) assert.deepEqual(placeRect(fields, parent), want, JSON.stringify(fields));
});

test('the canvas scales with the screen and widens on a phone held sideways', () => {
  assert.deepEqual(fitCanvas(1280, 720), { scale: 1, w: 1280, h: 720 });
  const phone = fitCanvas(844, 390);
  assert.equal(phone.h, 720);
  assert.ok(Math.abs(phone.w - 844 * 720 / 390) < 1e-9);
  assert.equal(phone.scale, 390 / 720);
  assert.deepEqual(fitCanvas(0, 0), { scale: 1, w: 1280, h: 720 });
});

// A menu as the game sends it: a canvas, a card with its label, a second card under a lock.
const full = { anchorMin: [0, 0], anchorMax: [1, 1], size: [0, 0] };
function menu() {
  const model = new SceneModel();
  let id = 1;
  const add = (name, parent, components, extra = {}) => model.add({ id: id++, parent, name, tag: 'Untagged',
    layer: 5, active: true, p: [0, 0, 0], q: [0, 0, 0, 1], s: [1, 1, 1], components, ...extra });
  const rect = (fields) => ({ type: 'RectTransform', enabled: true, fields });
  const canvas = add('Canvas', 0, [rect(full)]);
  add('World', 0, [{ type: 'BoxCollider', enabled: true, fields: {} }], { layer: 0 });
  const drive = add('DrivingTestButton', canvas.id, [rect({ size: [440, 320], position: [-250, 0] }), { type: 'Button', enabled: true }], { ui: { button: true } });
  add('Label', drive.id, [rect(full), { type: 'Text', enabled: true }]);
  const park = add('ParkingButton', canvas.id, [rect({ size: [440, 320], position: [250, 0] }), { type: 'Button', enabled: true }], { ui: { button: true } });
  const lock = add('ParkingAdLock', canvas.id, [rect({ size: [440, 320], position: [250, 0] }), { type: 'Image', enabled: true, fields: {} }]);
  const unlock = add('UnlockModeButton', lock.id, [rect({ size: [240, 76], position: [0, -90] }), { type: 'Button', enabled: true }], { ui: { button: true } });
  return { model, drive, park, lock, unlock };
}

test('only the canvases are laid out, in draw order, below what is active', () => {
  const { model, lock } = menu();
  assert.deepEqual(layOut(model).map((p) => p.node.name),
    ['Canvas', 'DrivingTestButton', 'Label', 'ParkingButton', 'ParkingAdLock', 'UnlockModeButton']);
  lock.active = false;
  assert.deepEqual(layOut(model).map((p) => p.node.name), ['Canvas', 'DrivingTestButton', 'Label', 'ParkingButton']);
});

test('a press gets through a label but not through a lock, and the lock offers its own button', () => {
  const { model, drive, park, lock, unlock } = menu();
  assert.equal(checkPress(model, drive), null);
  const refused = checkPress(model, park);
  assert.equal(refused.refused, 'covered');
  assert.equal(refused.by, lock);
  assert.equal(checkPress(model, unlock), null);
  lock.components[1].fields = { raycastTarget: false };
  assert.equal(checkPress(model, park), null, 'a picture that lets presses through');
  lock.components[1].fields = {};
  lock.active = false;
  assert.equal(checkPress(model, park), null, 'unlocked');
  park.widget = { button: false };
  assert.equal(checkPress(model, park).refused, 'not_interactable');
  park.active = false;
  assert.equal(checkPress(model, park).refused, 'inactive');
});

test('a switched-off card under its lock is still known to be covered, so the lock alone is drawn', () => {
  const { model, drive, park, lock } = menu();
  park.widget = { button: false };
  const check = pressChecker(model);
  assert.equal(check(park).refused, 'not_interactable', 'the game refuses it for its own flag first');
  assert.equal(check(park, true).by, lock);
  assert.equal(check(drive, true), null);
  lock.active = false;
  assert.equal(pressChecker(model)(park, true), null, 'unlocked: nothing over it');
});

test('the transform moves a rectangle, as the game moves the brake button', () => {
  const { model, drive } = menu();
  drive.p = [30, -20, 0];
  const r = layOut(model).find((p) => p.node === drive).rect;
  assert.deepEqual(r, { x: 1280 / 2 - 250 - 220 + 30, y: 720 / 2 - 160 - 20, w: 440, h: 320 });
});
