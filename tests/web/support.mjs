// Helpers for driving kxapp's web page in Debian's Chromium: a server for the
// built site, the browser, real key events, and readers for what the page
// shows (the canvas as text, the menu composed from the picture files).
import { spawn } from 'node:child_process';
import { accessSync, constants, cpSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { delimiter, join } from 'node:path';
import { gunzipSync } from 'node:zlib';
import puppeteer from 'puppeteer-core';

export const ROOT = new URL('../../', import.meta.url).pathname;
export const SITE = process.env.KX_WEB_SITE || join(ROOT, 'build-web/site');

// --- the server ---------------------------------------------------------------

// Serves `dir` on a port the system picks; resolves to { url, stop }.
export function serve(dir = SITE) {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [join(ROOT, 'tools/serve.mjs'), dir, '0', '127.0.0.1'],
      { stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/^(http:\S+)\n/);
      if (m) resolve({ url: m[1], stop: () => child.kill() });
    });
    child.on('exit', (code) => reject(new Error(`server ended with ${code}: ${out}`)));
  });
}

// A server of the site in `dir` whose files in `faults` come wrong, as hosts
// get them wrong: 'missing' (404), 'html' (the index page, with 200),
// 'empty', 'truncated' (half the bytes, then the connection drops); the
// files named in `held` are answered only once `release()` is called, as a
// slow link answers late. Resolves to { url, stop, release }.
export function serveFaulty(faults, dir = SITE, held = []) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
  let release;
  const released = new Promise((r) => { release = r; });
  const server = createServer(async (req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname).slice(1) || 'index.html';
    if (held.includes(name)) await released;
    let body;
    try {
      body = readFileSync(join(dir, name));
    } catch {
      res.writeHead(404).end();
      return;
    }
    const type = types[name.slice(name.lastIndexOf('.'))] || 'application/octet-stream';
    switch (faults[name]) {
      case 'missing':
        res.writeHead(404, { 'Content-Type': 'text/html' }).end('<!doctype html><title>Not found</title>');
        return;
      case 'html':
        res.writeHead(200, { 'Content-Type': 'text/html' }).end(readFileSync(join(dir, 'index.html')));
        return;
      case 'empty':
        res.writeHead(200, { 'Content-Type': type, 'Content-Length': 0 }).end();
        return;
      case 'truncated':
        res.writeHead(200, { 'Content-Type': type, 'Content-Length': body.length });
        res.write(body.subarray(0, body.length >> 1), () => setTimeout(() => res.destroy(), 50));
        return;
      default:
        res.writeHead(200, { 'Content-Type': type, 'Cache-Control': 'no-store' }).end(body);
    }
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => {
    resolve({
      url: `http://127.0.0.1:${server.address().port}/`,
      stop: () => {
        release();
        server.close();
      },
      release,
    });
  }));
}

// A copy of the site with some files changed: `files` maps a name to its
// new bytes. Resolves to { dir, remove }.
export function siteWith(files) {
  const dir = mkdtempSync(join(tmpdir(), 'kxsite-'));
  cpSync(SITE, dir, { recursive: true });
  for (const [name, bytes] of Object.entries(files)) writeFileSync(join(dir, name), bytes);
  return { dir, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

// --- the browser --------------------------------------------------------------

export function findChromium() {
  for (const dir of (process.env.PATH || '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const p = join(dir, name);
      try {
        accessSync(p, constants.X_OK);
        return p;
      } catch {
        // not here
      }
    }
  }
  throw new Error('no chromium on PATH');
}

// Headless Chromium for a closed network, with a profile of its own; with
// `noStorage`, the profile blocks sites' storage as a visitor can.
export async function launch({ noStorage = false } = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'kxchromium-'));
  if (noStorage) {
    mkdirSync(join(profile, 'Default'));
    writeFileSync(join(profile, 'Default', 'Preferences'),
      JSON.stringify({ profile: { default_content_setting_values: { cookies: 2 } } }));
  }
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`];
  // Chromium's sandbox cannot run as root.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: findChromium(), headless: true, args, pipe: true });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}

// Records what the page asks of WebAudio: every AudioParam change, named
// after its node ("frequency", "gain"), with the page's clock when asked
// (`at`, ms), in window.kxAudioLog.
function recordAudio() {
  window.kxAudioLog = [];
  const name = (param, what) => { Object.defineProperty(param, 'kxName', { value: what }); return param; };
  const C = window.AudioContext;
  if (!C) return;
  const osc = C.prototype.createOscillator;
  C.prototype.createOscillator = function () { const o = osc.call(this); name(o.frequency, 'frequency'); return o; };
  const gain = C.prototype.createGain;
  C.prototype.createGain = function () { const g = gain.call(this); name(g.gain, 'gain'); return g; };
  for (const method of ['setValueAtTime', 'linearRampToValueAtTime']) {
    const orig = AudioParam.prototype[method];
    AudioParam.prototype[method] = function (value, time) {
      window.kxAudioLog.push({ param: this.kxName || '?', method, value, time, at: performance.now() });
      return orig.call(this, value, time);
    };
  }
}

// Chromium's own presets of a slow link (DevTools' network throttling).
export const LINKS = {
  'Slow 3G': { offline: false, latency: 2000, downloadThroughput: (400 * 1000) / 8, uploadThroughput: (400 * 1000) / 8 },
  'Fast 3G': { offline: false, latency: 562.5, downloadThroughput: (1440 * 1000) / 8, uploadThroughput: (675 * 1000) / 8 },
};

// A phone without a keyboard: touch only.
export const PHONE = { width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 1 };

// A page of its own (its own storage) at `url`, once the menu is drawn
// (what it throws in kxErrors, what it writes to its console in kxConsole);
// downloads go to the folder `downloads`; `link` names one of LINKS;
// `context` shares one browser context (its storage) between pages.
export async function openPage(browser, url,
  { waitForMenu = true, downloads = null, viewport = { width: 1024, height: 800 }, link = null, context = null,
    waitUntil = 'load' } = {}) {
  const ctx = context || await browser.createBrowserContext(
    downloads ? { downloadBehavior: { policy: 'allow', downloadPath: downloads } } : {});
  const page = await ctx.newPage();
  page.kxErrors = [];
  page.on('pageerror', (e) => page.kxErrors.push(e.message));
  page.kxConsole = [];
  page.on('console', (m) => page.kxConsole.push(m.text()));
  await page.setViewport(viewport);
  await page.evaluateOnNewDocument(recordAudio);
  if (link) {
    page.kxCdp = await page.createCDPSession();
    await page.kxCdp.send('Network.enable');
    await page.kxCdp.send('Network.emulateNetworkConditions', LINKS[link]);
  }
  await page.goto(url, { waitUntil, timeout: 60000 });
  if (waitForMenu) await menuDrawn(page);
  return page;
}

// Polled on a timer: a tab behind another gets no animation frames, which
// puppeteer's default polling waits for.
export function menuDrawn(page) {
  return page.waitForFunction(() => performance.getEntriesByName('kx-menu').length > 0, { timeout: 10000, polling: 50 });
}

// --- keys -----------------------------------------------------------------------

// Key events as any layout makes them, which puppeteer's US board cannot:
// each of `keys` is [code, key, modifiers] (the protocol's bits: Alt 1,
// Ctrl 2, Shift 8), pressed and released in turn; a key of one character
// types it. [code, key, modifiers, 'down'] or 'up' only presses or releases.
export async function sendKeys(page, keys) {
  const cdp = await page.createCDPSession();
  for (const [code, key, modifiers = 0, only] of keys) {
    const text = [...key].length === 1 ? key : '';
    if (only !== 'up') {
      await cdp.send('Input.dispatchKeyEvent',
        { type: text ? 'keyDown' : 'rawKeyDown', code, key, text, unmodifiedText: text, modifiers });
    }
    if (only !== 'down') await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', code, key, modifiers });
  }
  await cdp.detach();
}

// --- what the page shows ----------------------------------------------------------

export async function canvasPixels(page) {
  const { w, h, b64 } = await page.evaluate(() => {
    const c = document.getElementById('screen');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let s = '';
    for (let i = 0; i < d.length; i += 0x8000) s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
    return { w: c.width, h: c.height, b64: btoa(s) };
  });
  return { w, h, rgba: Buffer.from(b64, 'base64') };
}

// The console font from Debian's console-data, read here on its own: 256
// glyphs of 16 rows.
let glyphs = null;
function font() {
  if (glyphs) return glyphs;
  const d = gunzipSync(readFileSync('/usr/share/consolefonts/default8x16.psf.gz'));
  if (d[0] !== 0x36 || d[1] !== 0x04 || d[3] !== 16) throw new Error('not an 8 x 16 PSF1 font');
  glyphs = [];
  for (let g = 0; g < 256; g++) glyphs.push(d.subarray(4 + g * 16, 4 + g * 16 + 16));
  return glyphs;
}

// The text screen read back from the canvas: 25 rows of code page 437 bytes
// as latin1 strings. On this program's screens the background is black, so
// a cell's lit pixels are its glyph; the cursor's two lines are left out.
export async function screenText(page) {
  const { w, h, rgba } = await canvasPixels(page);
  if (w !== 640 || h !== 400) return null;
  const g = font();
  const rows = [];
  for (let row = 0; row < 25; row++) {
    let line = '';
    for (let col = 0; col < 80; col++) {
      const bits = [];
      for (let y = 0; y < 16; y++) {
        let b = 0;
        for (let x = 0; x < 8; x++) {
          const i = ((row * 16 + y) * 640 + col * 8 + x) * 4;
          if (rgba[i] | rgba[i + 1] | rgba[i + 2]) b |= 0x80 >> x;
        }
        bits.push(b);
      }
      let found = -1;
      for (const skipCursor of [false, true]) {
        for (let c = 32; c < 256 + 32 && found < 0; c++) {
          const ch = c & 255;
          let same = true;
          for (let y = 0; y < 16 && same; y++) {
            if (skipCursor && (y === 13 || y === 14)) continue;
            same = g[ch][y] === bits[y];
          }
          if (same) found = ch;
        }
        if (found >= 0) break;
      }
      line += found < 0 ? '?' : String.fromCharCode(found);
    }
    rows.push(line);
  }
  return rows;
}

export async function waitFor(what, fn, timeoutMs = 10000) {
  const end = Date.now() + timeoutMs;
  let last;
  for (;;) {
    last = await fn();
    if (last) return last;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}

// Waits until the screen's cursor row ends with `prompt` (the program waits
// there for its answer).
export function waitForPrompt(page, prompt) {
  return waitFor(`the prompt "${prompt}"`, async () => {
    const rows = await screenText(page);
    if (!rows) return null;
    let last = 24;
    while (last > 0 && rows[last].trim() === '') last--;
    return rows[last].trimEnd().endsWith(prompt) ? rows : null;
  });
}

// --- the menu as the picture files make it --------------------------------------------

const PALETTE = [0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
  0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff];

// Draws one picture file (W-1, H-1, then for each row four bit strips,
// colour bit 3 first) into a 640 x 350 frame of colour numbers.
function drawPicture(frame, bytes, x0, y0) {
  // An empty file is not drawn.
  if (bytes.length < 4) return;
  const w = (bytes[0] | (bytes[1] << 8)) + 1;
  const h = (bytes[2] | (bytes[3] << 8)) + 1;
  const strip = (w + 7) >> 3;
  for (let y = 0; y < h && y0 + y < 350; y++) {
    const row = 4 + y * 4 * strip;
    for (let x = 0; x < w; x++) {
      let c = 0;
      for (let plane = 0; plane < 4; plane++) {
        if ((bytes[row + plane * strip + (x >> 3)] >> (7 - (x & 7))) & 1) c |= 8 >> plane;
      }
      frame[(y0 + y) * 640 + x0 + x] = c;
    }
  }
}

// The menu as drawn afresh and then with its arrow at each item of `items`
// in turn (0 apply, 1 information, 2 quit), as RGBA, from the picture files
// in `dir`.
export function composeMenu(items, dir = SITE) {
  const frame = new Uint8Array(640 * 350);
  const draw = (name, x, y) => drawPicture(frame, readFileSync(join(dir, name)), x, y);
  draw('QUIT.krx', 400, 230);
  draw('INFO.KRX', 400, 160);
  draw('APPLY.KRX', 400, 90);
  draw('Korax.krx', 417, 0);
  draw('select.krx', 0, 0);
  const erasers = [[[300, 140]], [[300, 80], [300, 210]], [[300, 140]]];
  for (const item of items) {
    for (const [x, y] of erasers[item]) draw('black.krx', x, y);
    draw('Arrow.krx', 300, [80, 150, 210][item]);
  }
  const rgba = Buffer.alloc(640 * 350 * 4);
  for (let i = 0; i < frame.length; i++) {
    const c = PALETTE[frame[i]];
    rgba[i * 4] = c >> 16;
    rgba[i * 4 + 1] = (c >> 8) & 255;
    rgba[i * 4 + 2] = c & 255;
    rgba[i * 4 + 3] = 255;
  }
  return rgba;
}

// The first pixel where two frames differ, or null.
export function firstDifference(a, b, width) {
  if (a.length !== b.length) return `sizes ${a.length} and ${b.length}`;
  for (let i = 0; i < a.length; i += 4) {
    if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) {
      const p = i / 4;
      return `pixel (${p % width}, ${Math.floor(p / width)})`;
    }
  }
  return null;
}

// What the page says at the end: { text, code, report } once it has ended.
export function ending(page) {
  return page.evaluate(() => {
    const end = document.getElementById('end');
    if (end.hidden) return null;
    const report = document.getElementById('report');
    return {
      text: document.getElementById('ended').textContent,
      code: document.getElementById('code').textContent,
      report: report.hidden ? '' : report.textContent,
    };
  });
}

// Every name, value and text in the page's accessibility tree, as screen
// readers get it, one a line.
export async function accessibleText(page) {
  const cdp = await page.createCDPSession();
  const { nodes } = await cdp.send('Accessibility.getFullAXTree');
  await cdp.detach();
  const out = [];
  for (const n of nodes) {
    if (n.ignored) continue;
    for (const v of [n.name, n.value]) if (v && v.value) out.push(String(v.value));
  }
  return out.join('\n');
}
