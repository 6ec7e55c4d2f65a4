// The screen as the largest 4:3 that fits beside or below the page's bar,
// whichever gives the larger screen; measured in CSS pixels, so that
// zooming in makes the page's text larger and never the screen smaller
// while the bar still fits beside it.
const Layout = (() => {
  const body = document.body;
  const box = $('box');
  const head = $('head');
  const bar = $('bar');
  let pending = false;

  function apply() {
    pending = false;
    const w = document.documentElement.clientWidth;
    const h = window.innerHeight;
    const em = parseFloat(getComputedStyle(body).fontSize) || 15;
    // Beside: a column of at least 7em for the bar.
    const beside = Math.min(w - 7 * em, (h * 4) / 3);
    // Below: the heading and the bar take their own height at full width.
    body.classList.remove('side');
    body.classList.add('below');
    box.style.width = `${w}px`;
    const taken = head.offsetHeight + bar.offsetHeight;
    const under = Math.min(w, ((h - taken) * 4) / 3);
    const side = beside > under;
    const width = Math.max(160, Math.floor(side ? beside : under));
    body.classList.toggle('side', side);
    body.classList.toggle('below', !side);
    box.style.width = `${width}px`;
    box.style.height = `${Math.floor((width * 3) / 4)}px`;
    document.documentElement.style.setProperty('--screen', `${width}px`);
  }

  function update() {
    if (pending) return;
    pending = true;
    requestAnimationFrame(apply);
  }

  window.addEventListener('resize', update);
  apply();
  return { update };
})();
