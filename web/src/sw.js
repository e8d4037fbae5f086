// Keeps the page's own files so the page starts without a network once it has loaded; the game
// itself is the executable that serves it, reached over the WebSocket, which this never touches.
const CACHE = 'drivingschool-page-v2';
const FILES = ['./', 'index.html', 'style.css', 'main.js', 'connection.js', 'layout.js', 'widgets.js',
  'world.js', 'scenery.js', 'looks.js', 'vehicles.js', 'controls.js', 'audio.js', 'ads.js', 'report.js', 'hud.js',
  'phone.js', 'replay.js',
  'three.module.js', 'three.core.js', 'manifest.json', 'icon.svg', 'icon-192.png', 'icon-512.png'];

self.addEventListener('install', (e) => {
  e.waitUntil(caches.open(CACHE).then((c) => c.addAll(FILES)).then(() => self.skipWaiting()));
});
self.addEventListener('activate', (e) => {
  e.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k !== CACHE).map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});
// The network first, so a rebuilt page is seen at once; the kept copy when there is none.
// The token in the page's address differs each run, so the kept copy is found without it.
self.addEventListener('fetch', (e) => {
  const url = new URL(e.request.url);
  if (e.request.method !== 'GET' || url.origin !== self.location.origin || url.pathname.endsWith('/ws')) return;
  e.respondWith(fetch(e.request).then((res) => {
    if (res.ok) {
      const copy = res.clone();
      caches.open(CACHE).then((c) => c.put(url.pathname, copy));
    }
    return res;
  }).catch(() => caches.match(url.pathname, { ignoreSearch: true })
    .then((hit) => hit || caches.match('./', { ignoreSearch: true }))));
});
