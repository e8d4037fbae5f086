// Sound and captions: the game's audio events played through Web Audio with sounds made to fit
// each clip's name, and the voice prompts shown as captions too.

// Clips that are sound effects; every other clip is a voice prompt and is also captioned.
const EFFECTS = /engine|horn|indicator|click|button|btn|music|tick|crash|brake|coin|skid|beep|door|ambient|traffic|whoosh|start|gear|reverse|checkpoint|_end$/i;

export const isVoice = (clip) => /voice|prompt/i.test(clip) || !EFFECTS.test(clip);

// "DontU_turnVoice" -> "Don't U-turn"; "stop_prompt" -> "Stop".
export function captionText(clip) {
  const t = String(clip).replace(/(voice|sound|prompt|clip|audio)$/i, '').replace(/_turn/gi, '-turn')
    .replace(/_/g, ' ').replace(/([a-z])([A-Z])/g, '$1 $2').replace(/^Dont\b/i, "Don't").trim();
  return t ? t[0].toUpperCase() + t.slice(1) : clip;
}

// The captions on screen: a text already shown is kept up longer rather than shown twice (a
// prompt replayed while its caption is up), and at most `max` are up at once, oldest out first.
export function createCaptionBoard({ add, remove, schedule, cancel, max = 3, lifetime = 4000 }) {
  const shown = new Map();  // text -> { el, timer }, oldest first
  function drop(text) {
    const c = shown.get(text);
    if (!c) return;
    cancel(c.timer);
    remove(c.el);
    shown.delete(text);
  }
  return {
    show(text) {
      const c = shown.get(text);
      if (c) {
        cancel(c.timer);
        shown.delete(text);  // re-inserted below, so it counts as the newest
        c.timer = schedule(() => drop(text), lifetime);
        shown.set(text, c);
        return;
      }
      while (shown.size >= max) drop(shown.keys().next().value);
      shown.set(text, { el: add(text), timer: schedule(() => drop(text), lifetime) });
    },
    texts: () => [...shown.keys()],
  };
}

export function createAudio(captionsEl) {
  let audio = null;
  const sounds = new Map();  // object path + clip -> { stop() }
  function ensure() {
    if (!audio) {
      const Ctx = window.AudioContext || window.webkitAudioContext;
      if (Ctx) audio = new Ctx();
    }
    if (audio && audio.state === 'suspended') audio.resume();
  }
  function tone(type, freq, gain, duration, loop) {
    if (!audio) return null;
    const o = audio.createOscillator(), g = audio.createGain();
    o.type = type;
    o.frequency.value = freq;
    g.gain.value = gain;
    o.connect(g).connect(audio.destination);
    const t = audio.currentTime;
    o.start(t);
    if (!loop) {
      g.gain.setTargetAtTime(0, t + duration * 0.7, duration * 0.1);
      o.stop(t + duration);
    }
    return { osc: o, gain: g, stop() { try { o.stop(); } catch (x) { /* ended already */ } } };
  }
  // Generated clips: the game names its sounds; the page makes something that fits the name.
  function playClip(clip, volume, loop) {
    const c = clip.toLowerCase(), v = 0.15 * (volume ?? 1);
    if (c.includes('engine')) return tone('sawtooth', 55, v * 0.6, 0, true);
    if (c.includes('horn')) { const a = tone('square', 392, v, 0.6, loop), b = tone('square', 494, v, 0.6, loop); return { stop() { a?.stop(); b?.stop(); } }; }
    if (c.includes('indicator') || c.includes('tick')) return tone('square', 1200, v * 0.5, 0.05, false);
    if (c.includes('click')) return tone('triangle', 880, v, 0.08, false);
    if (c.includes('music')) return tone('sine', 220, v * 0.3, 0, loop);
    if (c.includes('coin')) return tone('triangle', 1320, v, 0.25, false);
    return tone('sine', 660, v * 0.6, 0.3, false);
  }
  const captions = createCaptionBoard({
    add(text) {
      const d = document.createElement('div');
      d.className = 'caption';
      d.textContent = text;
      captionsEl.appendChild(d);
      return d;
    },
    remove: (d) => d.remove(),
    schedule: (fn, ms) => setTimeout(fn, ms),
    cancel: (t) => clearTimeout(t),
  });
  const caption = (clip) => captions.show(captionText(clip));
  return {
    ensure,
    stopAll() {
      for (const s of sounds.values()) s?.stop();
      sounds.clear();
    },
    onEvent(e) {
      const key = e.object + '|' + (e.clip || '');
      if (e.action === 'play' || e.action === 'oneshot') {
        if (e.action === 'play') sounds.get(key)?.stop();
        if (!e.mute) {
          const s = playClip(e.clip || '', e.volume, e.action === 'play');
          if (e.action === 'play') sounds.set(key, s);
        }
        if (e.clip && isVoice(e.clip)) caption(e.clip);
      } else if (e.action === 'stop' || e.action === 'end') {
        sounds.get(key)?.stop();
        sounds.delete(key);
      }
    },
  };
}
