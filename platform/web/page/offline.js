// Offline once visited, and installable: a service worker (sw.js) keeps the
// site, and the manifest names it and its icons. Both come once the program
// is running, so that they never take the first load's connections.
const Offline = (() => {
  let asked = false;
  function start() {
    if (asked) return;
    asked = true;
    const manifest = document.createElement('link');
    manifest.rel = 'manifest';
    manifest.href = 'kxapp.webmanifest';
    document.head.append(manifest);
    if (!('serviceWorker' in navigator)) return;
    navigator.serviceWorker.register('sw.js', { updateViaCache: 'none' }).catch(() => {
      // Without it the page still works, online.
    });
  }
  return { start };
})();
