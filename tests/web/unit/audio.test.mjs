// Captions: a voice prompt's clip name as words; effects are not captioned.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { captionText, createCaptionBoard, isVoice } from '../../../web/src/audio.js';

test('clip names read as captions', () => {
  assert.equal(captionText('FastenSeatbeltVoice'), 'Fasten Seatbelt');
  assert.equal(captionText('DontU_turnVoice'), "Don't U-turn");
  assert.equal(captionText('stop_prompt'), 'Stop');
  assert.equal(isVoice('FastenSeatbeltVoice'), true);
  assert.equal(isVoice('engine_start'), false);
  assert.equal(isVoice('horn'), false);
  // The level's end sound and a checkpoint's chime are sounds, not words to caption.
  for (const clip of ['level_end', 'checkpoint']) assert.equal(isVoice(clip), false, clip);
  assert.equal(isVoice('speed_prompt'), true);
});

// A fake clock drives the board: timers fire when `advance` passes them.
function board(max = 3) {
  let now = 0, next = 1;
  const timers = new Map(), els = new Set();
  const b = createCaptionBoard({
    max,
    lifetime: 4000,
    add: (text) => { const el = { text }; els.add(el); return el; },
    remove: (el) => els.delete(el),
    schedule: (fn, ms) => { timers.set(next, { at: now + ms, fn }); return next++; },
    cancel: (id) => timers.delete(id),
  });
  const advance = (ms) => {
    now += ms;
    for (const [id, t] of [...timers]) if (t.at <= now) { timers.delete(id); t.fn(); }
  };
  return { b, advance, onScreen: () => [...els].map((e) => e.text) };
}

test('a prompt replayed while its caption is up shows one caption, kept up from the replay', () => {
  const { b, advance, onScreen } = board();
  b.show('Speed');
  advance(2000);
  b.show('Speed');
  assert.deepEqual(onScreen(), ['Speed']);
  advance(3000);  // 5 s after the first, 3 s after the replay
  assert.deepEqual(onScreen(), ['Speed']);
  advance(1000);
  assert.deepEqual(onScreen(), []);
});

test('at most three captions are up, the oldest goes first, a refreshed one counts as newest', () => {
  const { b, onScreen } = board();
  for (const t of ['Stop', 'Yield', 'Left']) b.show(t);
  b.show('Stop');
  b.show('Right');
  assert.deepEqual(onScreen().sort(), ['Left', 'Right', 'Stop']);
  assert.deepEqual(b.texts(), ['Left', 'Stop', 'Right']);
});
