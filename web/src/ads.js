// Ads as the ad network's events show them: banners at their place while shown, full-screen
// ads from their impression until closed; a rewarded ad left up for 5 s has been watched.
export function createAds(send) {
  const el = document.getElementById('fullad');
  const banners = new Map();
  const ads = {
    up: null,  // the full-screen ad on screen: { kind, ad, since }
    onEvent(e) {
      if (e.call === 'CreateBanner') this.banner(e.ad, e.position || 'bottom', e.size || '');
      else if (e.event === 'banner_loaded' && e.visible !== false) this.show(e.ad, true);
      else if (e.call === 'ShowBanner') this.show(e.ad, true);
      else if (e.call === 'HideBanner') this.show(e.ad, false);
      else if (e.call === 'DestroyBanner') { banners.get(e.ad)?.remove(); banners.delete(e.ad); }
      else if (e.event === 'impression' && e.kind !== 'banner') this.open(e.kind, e.ad);
      else if (e.event === 'closed' && this.up && this.up.ad === e.ad) this.close();
    },
    banner(id, position, size) {
      let b = banners.get(id);
      if (!b) {
        b = document.createElement('div');
        b.className = 'banner';
        b.hidden = true;
        document.getElementById('banners').appendChild(b);
        banners.set(id, b);
      }
      b.classList.toggle('top', String(position).toLowerCase().includes('top'));
      b.classList.toggle('bottom', !String(position).toLowerCase().includes('top'));
      b.textContent = `Ad ${size}`.trim();
    },
    show(id, on) { const b = banners.get(id); if (b) b.hidden = !on; },
    // A snapshot says what is on screen: banners and the full-screen ad, whatever came before.
    restore(state) {
      for (const b of banners.values()) b.remove();
      banners.clear();
      for (const b of state.banners || []) { this.banner(b.ad, b.position, b.size); this.show(b.ad, true); }
      if (state.screen) { if (!this.up || this.up.ad !== state.screen.ad) this.open(state.screen.kind, state.screen.ad); }
      else if (this.up) this.close();
    },
    open(kind, ad) {
      this.up = { kind, ad, since: performance.now() };
      document.getElementById('fulladkind').textContent =
        kind === 'rewarded' ? 'Rewarded ad: watch it to the end for the reward' : `${kind.replace('_', ' ')} ad`;
      document.getElementById('fulladbar').style.width = '0';
      el.hidden = false;
    },
    close() { this.up = null; el.hidden = true; },
    tick() {
      if (!this.up) return;
      const p = Math.min(1, (performance.now() - this.up.since) / 5000);
      document.getElementById('fulladbar').style.width = `${p * 100}%`;
      // A rewarded ad that has played to its end has been watched: it pays, then closes.
      if (p >= 1 && this.up.kind === 'rewarded' && !this.up.watched) { this.up.watched = true; send({ t: 'ad', action: 'watch' }); }
    },
  };
  document.getElementById('fulladclose').addEventListener('click', () => send({ t: 'ad', action: 'close' }));
  return ads;
}
