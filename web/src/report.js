// Why a level was failed, in a player's words: the countdown at zero, else the last rule broken.
export function failReason({ timeUp, broken }) {
  if (timeUp) return 'Time ran out';
  if (broken && broken.length) return `Rule broken: ${broken[broken.length - 1]}`;
  return 'The test was stopped';
}

// The driving report: what a level's panels said, gathered as they said it, shown once the
// game has published the level's outcome.
export function createReport(stats) {
  const el = document.getElementById('report');
  const report = {
    reset() { this.kept = []; this.broken = []; this.start = null; this.end = null; this.outcome = ''; this.before = null; this.after = null; this.timeUp = false; },
    onScene(e) {
      this.reset();
      if (e.name === 'GamePlay' || e.name === 'ParkingGamePlay') this.start = stats.time;
      el.hidden = true;
    },
    onText(e) {
      const who = String(e.object || '').split('/').pop();
      if (this.start === null || !e.text) return;
      if (who === 'RewardText') this.kept.push(e.text);
      if (who === 'FineText') this.broken.push(e.text);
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
      list('Rules kept', this.kept, 'kept');
      list('Rules broken', this.broken, 'broken');
      const p = document.createElement('p');
      p.textContent = this.after !== null ? `Total points: ${this.after}` : 'No points booked yet';
      body.appendChild(p);
      el.hidden = false;
    },
  };
  report.reset();
  document.getElementById('reportclose').addEventListener('click', () => { el.hidden = true; });
  return report;
}
