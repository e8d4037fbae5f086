import { mapFrame } from './hud.js';

// Why a level was failed, in a player's words: the countdown at zero, else the last rule broken.
export function failReason({ timeUp, broken }) {
  if (timeUp) return 'Time ran out';
  if (broken && broken.length) return `Rule broken: ${broken[broken.length - 1]}`;
  return 'The test was stopped';
}

// The report's map: each rule kept or broken, [x, y] on a `size` square map of the level's route
// ([x, z] points) and where the car was, with the moment `lead` seconds before it to replay from.
export function reportMarks(route, marks, size, lead = 3) {
  const to = mapFrame([...route, ...marks.map((m) => [m.at[0], m.at[2]])], size);
  if (!to) return [];
  return marks.map((m) => {
    const [x, y] = to([m.at[0], m.at[2]]);
    return { x, y, kind: m.kind, text: m.text, time: m.time, from: Math.max(0, m.time - lead) };
  });
}
// The mark a tap at (x, y) lands on: the nearest within `reach`, else null.
export function markAt(placed, x, y, reach) {
  let best = null, bestD = reach;
  for (const m of placed) {
    const d = Math.hypot(m.x - x, m.y - y);
    if (d <= bestD) { best = m; bestD = d; }
  }
  return best;
}

// The driving report: what a level's panels said, gathered as they said it, shown once the
// game has published the level's outcome.
// `where()` is the player's car's position now, `route()` the level's route, `replay` the replay
// that a tap on a mark restarts (inactive in a live game: the marks only show then).
export function createReport(stats, { route, where, replay } = {}) {
  const el = document.getElementById('report');
  const map = document.getElementById('reportmap');
  let placed = [];
  const report = {
    reset() { this.kept = []; this.broken = []; this.marks = []; this.route = []; this.start = null; this.end = null; this.outcome = ''; this.before = null; this.after = null; this.timeUp = false; },
    onScene(e) {
      this.reset();
      if (e.name === 'GamePlay' || e.name === 'ParkingGamePlay') this.start = stats.time;
      el.hidden = true;
    },
    onText(e) {
      const who = String(e.object || '').split('/').pop();
      if (this.start === null || !e.text) return;
      const kind = who === 'RewardText' ? 'kept' : who === 'FineText' ? 'broken' : null;
      // A replay shows the moments it replays again: each is counted once.
      if (kind && !this.marks.some((m) => m.time === e.time && m.text === e.text)) {
        (kind === 'kept' ? this.kept : this.broken).push(e.text);
        const at = where && where();
        if (at) this.marks.push({ kind, text: e.text, time: e.time, at });
        if (route && !this.route.length) this.route = route();
      }
      if (who === 'TimerText') this.timeUp = /^0+:0+$/.test(e.text.trim());
    },
    onPref(e) {
      if (e.key !== 'TotalScore') return;
      if (this.before === null) this.before = e.value;
      this.after = e.value;
    },
    // The game publishes a level's outcome once, as its panel opens.
    onLevel(e) {
      if (this.start === null || this.outcome) return;
      this.outcome = e.outcome;
      this.end = e.time;
      setTimeout(() => this.show(), 1500);
    },
    show() {
      document.getElementById('reporthead').textContent = this.outcome === 'failed'
        ? `Level failed: ${failReason(this)}`
        : `Level completed in ${(this.end - this.start).toFixed(1)} s`;
      const body = document.getElementById('reportbody');
      body.replaceChildren();
      const list = (title, items, cls) => {
        const h = document.createElement('h3');
        h.textContent = `${title} (${items.length})`;
        const ul = document.createElement('ul');
        for (const t of items) { const li = document.createElement('li'); li.className = cls; li.textContent = t; ul.appendChild(li); }
        body.append(h, ul);
      };
      this.drawMap();
      list('Rules kept', this.kept, 'kept');
      list('Rules broken', this.broken, 'broken');
      const p = document.createElement('p');
      p.textContent = this.after !== null ? `Total points: ${this.after}` : 'No points booked yet';
      body.appendChild(p);
      el.hidden = false;
    },
    // The route, and a mark where each rule was kept (green) or broken (red).
    drawMap() {
      const size = map.width, ctx = map.getContext('2d');
      ctx.clearRect(0, 0, size, size);
      placed = reportMarks(this.route, this.marks, size);
      map.hidden = !placed.length;
      map.classList.toggle('replays', !!(replay && replay.active));
      map.title = replay && replay.active ? 'Tap a mark to watch that moment again' : 'Where each rule was kept or broken';
      const to = mapFrame([...this.route, ...this.marks.map((m) => [m.at[0], m.at[2]])], size);
      if (to && this.route.length) {
        ctx.strokeStyle = 'rgba(255,255,255,.8)';
        ctx.lineWidth = size / 40;
        ctx.beginPath();
        this.route.forEach((p, i) => { const [x, y] = to(p); if (i) ctx.lineTo(x, y); else ctx.moveTo(x, y); });
        ctx.stroke();
      }
      for (const m of placed) {
        ctx.fillStyle = m.kind === 'kept' ? '#3cdc5a' : '#ff4040';
        ctx.beginPath();
        ctx.arc(m.x, m.y, size / 28, 0, 7);
        ctx.fill();
      }
    },
  };
  // A tap on a mark watches its moment again, from a few seconds before.
  map.addEventListener('click', (ev) => {
    if (!replay || !replay.active) return;
    const r = map.getBoundingClientRect();
    const k = map.width / r.width;
    const m = markAt(placed, (ev.clientX - r.left) * k, (ev.clientY - r.top) * k, map.width / 10);
    if (!m) return;
    el.hidden = true;
    report.outcome = '';  // the level's end, replayed, reports again
    replay.restart(m.from);
  });
  report.reset();
  document.getElementById('reportclose').addEventListener('click', () => { el.hidden = true; });
  return report;
}
