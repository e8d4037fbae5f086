// The driving report says why a level was failed, and marks each rule on the level's map.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { failReason, markAt, reportMarks } from '../../../web/src/report.js';

test('a failed level names its reason', () => {
  const cases = [
    [{ timeUp: true, broken: ['You crossed the double line'] }, 'Time ran out'],
    [{ timeUp: false, broken: ['Signal first', 'You ran a red light'] }, 'Rule broken: You ran a red light'],
    [{ timeUp: false, broken: [] }, 'The test was stopped'],
  ];
  for (const [state, want] of cases) assert.equal(failReason(state), want);
});

test("the report's map marks each rule where the car was, and a tap picks the nearest mark", () => {
  const route = [[0, 0], [0, 100]];
  const marks = [
    { kind: 'kept', text: 'Well done', time: 20, at: [0, 0.5, 50] },
    { kind: 'broken', text: 'You did not stop', time: 2, at: [0, 0.5, 100] },
  ];
  const placed = reportMarks(route, marks, 200);
  assert.deepEqual(placed.map((m) => [m.kind, m.x, m.y]), [['kept', 100, 100], ['broken', 100, 8]],
    'halfway up the route, and at its far end (+z is up)');
  assert.deepEqual(placed.map((m) => m.from), [17, 0], 'replayed from 3 s before, never before the start');
  assert.equal(markAt(placed, 104, 96, 10).text, 'Well done');
  assert.equal(markAt(placed, 100, 14, 10).kind, 'broken');
  assert.equal(markAt(placed, 150, 150, 10), null, 'a tap away from every mark picks none');
  assert.deepEqual(reportMarks([], [], 200), [], 'nothing to place');
});
