// The site's service worker: keeps every file of the site, so that a
// reload is served at once and the page works offline once visited. A new
// build of the site is a new sw.js (its version names every file's bytes):
// it installs beside the old one, and the next visit gets the new site.
// Pictures replaced on the server alone are fetched again in the background
// and shown from the next visit. The pictures' gathered copy, pictures.pack,
// is not kept: a visit served from here takes the seven files alone.
'use strict';

const VERSION = '@KX_SITE_VERSION@';
const CACHE = `kxapp-${VERSION}`;
const FILES = [@KX_SITE_FILES@];
const PICTURE = /\.krx$/i;

self.addEventListener('install', (e) => {
  e.waitUntil(caches.open(CACHE).then((c) => c.addAll(FILES.map((f) => new Request(f, { cache: 'no-cache' }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (e) => {
  e.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k.startsWith('kxapp-') && k !== CACHE).map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (e) => {
  const url = new URL(e.request.url);
  if (e.request.method !== 'GET' || url.origin !== self.location.origin) return;
  const scope = new URL(self.registration.scope);
  let path = url.pathname.startsWith(scope.pathname) ? url.pathname.slice(scope.pathname.length) : null;
  if (path === null) return;
  if (path === '' || e.request.mode === 'navigate') path = 'index.html';
  if (!FILES.includes(path)) return;
  e.respondWith(caches.open(CACHE).then(async (cache) => {
    const kept = await cache.match(path);
    const fresh = fetch(new Request(path, { cache: 'no-cache' })).then((r) => {
      if (r.ok && PICTURE.test(path)) cache.put(path, r.clone()).catch(() => {});
      return r;
    });
    if (!kept) return fresh;
    if (PICTURE.test(path)) e.waitUntil(fresh.catch(() => {}));
    return kept;
  }));
});
