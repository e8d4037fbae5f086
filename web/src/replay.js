// A replay (`drivingschool play --replay FILE`): the game plays a recorded drive again and the
// page watches it, with pause and restart; the page's own driving and taps are off meanwhile.
// The report's marks restart it a few seconds before the moment they mark.

// Which page messages a replay lets through: only its own requests.
export const replayPasses = (m) => m.t === 'replay';

export function createReplay(stats, send) {
  const bar = document.getElementById('replaybar');
  const pauseBtn = document.getElementById('replaypause');
  const pauseWord = document.getElementById('replaypauseword');
  const timeEl = document.getElementById('replaytime');
  const replay = {
    active: false,
    state: '',  // playing, paused or ended
    // The game's word on the replay: after each snapshot and whenever its state changes.
    onMessage(m) {
      this.active = true;
      this.state = m.state;
      stats.replay = m.state;
      document.documentElement.classList.add('replaying');
      bar.hidden = false;
      pauseWord.textContent = m.state === 'playing' ? 'Pause' : m.state === 'paused' ? 'Play' : 'Ended';
      pauseBtn.disabled = m.state === 'ended';
    },
    tick() { if (this.active) timeEl.textContent = `${stats.time.toFixed(1)} s`; },
    toggle() { if (this.active && this.state !== 'ended') send({ t: 'replay', action: this.state === 'paused' ? 'play' : 'pause' }); },
    restart(at = 0) { if (this.active) send({ t: 'replay', action: 'restart', at: Math.max(0, at) }); },
  };
  pauseBtn.addEventListener('click', () => replay.toggle());
  document.getElementById('replayrestart').addEventListener('click', () => replay.restart(0));
  return replay;
}
