// Offline once visited: a service worker (sw.js) keeps the site, once the
// program is running, so that it never takes the first load's bandwidth.
const Offline = (() => {
  let asked = false;
  function start() {
    if (asked || !('serviceWorker' in navigator)) return;
    asked = true;
    navigator.serviceWorker.register('sw.js', { updateViaCache: 'none' }).catch(() => {
      // Without it the page still works, online.
    });
  }
  return { start };
})();
