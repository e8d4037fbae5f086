// Captions: a voice prompt's clip name as words; effects are not captioned.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { captionText, isVoice } from '../../../web/src/audio.js';

test('clip names read as captions', () => {
  assert.equal(captionText('FastenSeatbeltVoice'), 'Fasten Seatbelt');
  assert.equal(captionText('DontU_turnVoice'), "Don't U-turn");
  assert.equal(captionText('stop_prompt'), 'Stop');
  assert.equal(isVoice('FastenSeatbeltVoice'), true);
  assert.equal(isVoice('engine_start'), false);
  assert.equal(isVoice('horn'), false);
});
