// The driving report says why a level was failed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { failReason } from '../../../web/src/report.js';

test('a failed level names its reason', () => {
  const cases = [
    [{ timeUp: true, broken: ['You crossed the double line'] }, 'Time ran out'],
    [{ timeUp: false, broken: ['Signal first', 'You ran a red light'] }, 'Rule broken: You ran a red light'],
    [{ timeUp: false, broken: [] }, 'The test was stopped'],
  ];
  for (const [state, want] of cases) assert.equal(failReason(state), want);
});
