// The page as a phone's game: installable (manifest, icons, a service worker keeping the page's
// files), full screen and landscape from the first touch, a short buzz on a fine.

// A fine is the level's fine label showing a text.
export function isFine(e) {
  return e.type === 'text' && !!e.text && String(e.object || '').split('/').pop() === 'FineText';
}

export function setupPhone(win = window) {
  const nav = win.navigator;
  // Service workers run only in a secure context: the page on 127.0.0.1 or localhost.
  if ('serviceWorker' in nav && win.isSecureContext) nav.serviceWorker.register('sw.js').catch(() => {});
  const coarse = win.matchMedia && win.matchMedia('(pointer: coarse)').matches;
  const goFull = () => {
    const el = win.document.documentElement;
    if (!win.document.fullscreenElement && el.requestFullscreen) {
      el.requestFullscreen({ navigationUI: 'hide' })
        .then(() => win.screen.orientation && win.screen.orientation.lock && win.screen.orientation.lock('landscape'))
        .catch(() => {});
    }
  };
  // Browsers grant full screen only inside a user gesture; on a phone every first touch asks.
  if (coarse) win.addEventListener('pointerdown', goFull);
  return {
    onEvent(e) {
      if (isFine(e) && nav.vibrate) nav.vibrate(120);
    },
  };
}
