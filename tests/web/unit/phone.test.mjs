// A phone buzzes on a fine: the fine label showing a text, and nothing else.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { isFine } from '../../../web/src/phone.js';

test('only a fine label with a text is a fine', () => {
  const cases = [
    [{ type: 'text', object: 'Canvas/HUD/FineText', text: 'Fine: ran the red light' }, true],
    [{ type: 'text', object: 'Canvas/HUD/FineText', text: '' }, false],
    [{ type: 'text', object: 'Canvas/HUD/RewardText', text: 'Stopped at the line' }, false],
    [{ type: 'active', object: 'Canvas/HUD/FineText', active: true }, false],
  ];
  for (const [e, fine] of cases) assert.equal(isFine(e), fine, JSON.stringify(e));
});
