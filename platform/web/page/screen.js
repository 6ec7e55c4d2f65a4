// The program's screen: one canvas at the native frame (640 x 350 for the
// menu, 640 x 400 for text), with the text cursor over it.
const Screen = (() => {
  const canvas = $('screen');
  const ctx = canvas.getContext('2d', { alpha: false });
  let graphics = false;

  function mode(width, height) {
    canvas.width = width;
    canvas.height = height;
    graphics = height !== 400;
    Program.modeChanged();
  }

  // The text cursor over the canvas, on its cell's lines 13 and 14 of 16,
  // blinking here on the window's clock (every 8 frames of 70 Hz, shown in
  // the even ticks of performance.now()), so that the program sleeps
  // meanwhile. Only what changed is set: a blink changes the visibility alone.
  const BLINK_MS = 8000 / 70;
  const cursorBox = $('cursor');
  const cursorShown = {};
  let blinkTimer = null;
  function setCursor(want) {
    for (const k in want) {
      if (cursorShown[k] !== want[k]) cursorBox.style[k] = cursorShown[k] = want[k];
    }
  }
  function blink() {
    const now = performance.now();
    const tick = Math.floor(now / BLINK_MS);
    setCursor({ visibility: tick % 2 === 0 ? 'visible' : 'hidden' });
    blinkTimer = setTimeout(blink, (tick + 1) * BLINK_MS - now + 1);
  }
  function cursor(col, row, rgb, on) {
    setCursor({
      left: (col * 100) / 80 + '%',
      top: ((row * 16 + 13) * 100) / 400 + '%',
      background: '#' + rgb.toString(16).padStart(6, '0'),
    });
    if (blinkTimer !== null) clearTimeout(blinkTimer);
    blinkTimer = null;
    if (on) blink();
    else setCursor({ visibility: 'hidden' });
  }

  const loading = $('loading');
  function blit(pixels, x, y, w, h, frameHeight) {
    if (!loading.hidden) loading.hidden = true;
    ctx.putImageData(new ImageData(pixels, 640, frameHeight), 0, 0, x, y, w, h);
  }

  // A point of the page in the frame's pixels, or null off the screen.
  function framePoint(clientX, clientY) {
    const r = canvas.getBoundingClientRect();
    const x = ((clientX - r.left) / r.width) * canvas.width;
    const y = ((clientY - r.top) / r.height) * canvas.height;
    return x >= 0 && y >= 0 && x < canvas.width && y < canvas.height ? { x, y } : null;
  }

  return { canvas, mode, cursor, blit, framePoint, get graphics() { return graphics; } };
})();
