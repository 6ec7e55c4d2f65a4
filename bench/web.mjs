// The web page's figures, measured in Debian's headless Chromium: the site's
// size gzipped beside an emulator core's, the first menu frame (on this
// machine, and cold and warm over Chromium's slow-link presets), and the
// page's renderer CPU in each of the program's waits. Prints one row a line:
//   figure TAB kxapp TAB reference TAB ratio TAB target TAB ok|MISSED|-
//   node bench/web.mjs [SITE]
import { cpSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { launch, openPage, screenText, serve, SITE, waitFor, waitForPrompt } from '../tests/web/support.mjs';

const site = process.argv[2] || SITE;
// The best-known DOS emulator for web pages: its core alone, gzipped, as
// measured from its npm package (the program's own files come on top).
const EMULATOR_CORE_GZ = 501 * 1000;
// With KXBENCH_QUICK=1 (kxbench --quick, the test command's short run): few
// loads, one round and short waits.
const QUICK = process.env.KXBENCH_QUICK === '1';
const LOADS = QUICK ? 3 : 11;
const IDLE_S = QUICK ? 1 : 10;
const ROUNDS = QUICK ? 1 : 3;

const rows = [];
function row(figure, have, reference, ratio, target, met) {
  rows.push([figure, have, reference, ratio, target, met === undefined ? '-' : met ? 'ok' : 'MISSED'].join('\t'));
}
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// 1: the whole site, each file as a server sends it gzipped.
let gz = 0;
for (const name of readdirSync(site)) gz += gzipSync(readFileSync(join(site, name)), { level: 9 }).length;

row('web: whole site gzipped (page, JS, WebAssembly, pictures)', `${(gz / 1000).toFixed(1)} KB`,
  `emulator core ${EMULATOR_CORE_GZ / 1000} KB`, (gz / EMULATOR_CORE_GZ).toFixed(3), '<= 150 KB', gz <= 150 * 1000);

// The CPU time of every renderer process of the browser, in nanoseconds
// (the scheduler's, summed over their threads).
function rendererNs(browserPid) {
  const parent = new Map();
  for (const pid of readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      parent.set(pid, stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
    } catch {
      // gone
    }
  }
  const descends = (pid) => {
    for (let p = pid, n = 0; p && p !== '1' && n < 64; p = parent.get(p), n++) if (p === String(browserPid)) return true;
    return false;
  };
  let ns = 0;
  for (const pid of parent.keys()) {
    if (!descends(pid)) continue;
    let cmd = '';
    try {
      cmd = readFileSync(`/proc/${pid}/cmdline`, 'utf8');
    } catch {
      continue;
    }
    if (!cmd.includes('--type=renderer')) continue;
    for (const tid of readdirSync(`/proc/${pid}/task`)) {
      try {
        ns += Number(readFileSync(`/proc/${pid}/task/${tid}/schedstat`, 'utf8').split(' ')[0]);
      } catch {
        // thread gone
      }
    }
  }
  return ns;
}

const server = await serve(site);
try {
  // 2: the first menu frame, from the start of the page's load, cold.
  {
    const browser = await launch();
    const times = [];
    for (let i = 0; i < LOADS; i++) {
      const page = await openPage(browser, server.url);
      times.push(await page.evaluate(() => performance.getEntriesByName('kx-menu')[0].startTime));
      await page.browserContext().close();
    }
    await browser.close();
    const m = median(times);
    row(`web: page load to first menu frame (median of ${LOADS})`, `${m.toFixed(1)} ms`,
      `min ${Math.min(...times).toFixed(1)}, max ${Math.max(...times).toFixed(1)} ms`, '', '<= 300 ms', m <= 300);
  }

  // 3: the first menu frame over a slow link, cold (a first visit) and warm
  // (a reload, served by the page's own worker), in a browser's own
  // profile, each round a fresh one.
  {
    const targets = { 'Slow 3G': [6000, 500], 'Fast 3G': [2000, 500] };
    const rounds = QUICK ? 1 : 5;
    for (const [link, [coldMs, warmMs]] of Object.entries(targets)) {
      const cold = [];
      const warm = [];
      for (let i = 0; i < rounds; i++) {
        const browser = await launch();
        const page = await openPage(browser, server.url, { link, context: browser.defaultBrowserContext() });
        cold.push(await page.evaluate(() => performance.getEntriesByName('kx-menu')[0].startTime));
        await page.evaluate(() => navigator.serviceWorker.ready);
        await waitFor('the worker in control', () => page.evaluate(() => !!navigator.serviceWorker.controller), 60000);
        await page.reload({ timeout: 60000 });
        await page.waitForFunction(() => performance.getEntriesByName('kx-menu').length > 0, { timeout: 60000 });
        warm.push(await page.evaluate(() => performance.getEntriesByName('kx-menu')[0].startTime));
        await browser.close();
      }
      for (const [what, times, target] of [['cold', cold, coldMs], ['warm reload', warm, warmMs]]) {
        const m = median(times);
        row(`web: first menu frame, ${what}, ${link} (median of ${rounds})`, `${m.toFixed(0)} ms`,
          `min ${Math.min(...times).toFixed(0)}, max ${Math.max(...times).toFixed(0)} ms`, '', `<= ${target} ms`, m <= target);
      }
    }
  }

  // 3b: a host without the gathered pictures (pictures.pack), where the
  // seven files come in a second round of requests: what it costs.
  if (!QUICK) {
    const copy = mkdtempSync(join(tmpdir(), 'kxsite-'));
    cpSync(site, copy, { recursive: true });
    rmSync(join(copy, 'pictures.pack'));
    const bare = await serve(copy);
    try {
      const browser = await launch();
      const cold = [];
      for (let i = 0; i < 3; i++) {
        const page = await openPage(browser, bare.url, { link: 'Slow 3G' });
        cold.push(await page.evaluate(() => performance.getEntriesByName('kx-menu')[0].startTime));
        await page.browserContext().close();
      }
      await browser.close();
      row('web: first menu frame, cold, Slow 3G, site without pictures.pack (median of 3)', `${median(cold).toFixed(0)} ms`,
        `min ${Math.min(...cold).toFixed(0)}, max ${Math.max(...cold).toFixed(0)} ms`, '', '', undefined);
    } finally {
      bare.stop();
      rmSync(copy, { recursive: true, force: true });
    }
  }

  // 4: the renderer's CPU in each wait, one browser with one page each.
  const waits = [
    ['menu', async () => {}],
    ['information screen', async (page) => {
      await page.keyboard.press('2');
      await page.keyboard.press('s');
      await waitFor('the information screen', async () => ((await screenText(page)) || [])[9]?.startsWith('Press Enter'));
    }],
    ['answer line', async (page) => {
      await page.keyboard.press('s');
      await waitForPrompt(page, 'HANDLE:');
    }],
  ];
  async function idlePct(browser) {
    await sleep(1000);
    const pid = browser.process().pid;
    const t0 = process.hrtime.bigint();
    const c0 = rendererNs(pid);
    await sleep(IDLE_S * 1000);
    const c1 = rendererNs(pid);
    return ((c1 - c0) / Number(process.hrtime.bigint() - t0)) * 100;
  }
  // What a text cursor's blink costs any page at the window's rate (every
  // 8000/70 ms), alone: a cell-sized box over a canvas as large as kxapp's,
  // shown and hidden by a timer.
  async function bareBlink() {
    const browser = await launch();
    const page = await browser.newPage();
    await page.setViewport({ width: 1024, height: 800 });
    await page.setContent(`<body style="margin:0;background:#000">
      <canvas width="640" height="400" style="width:930px;height:697px;image-rendering:pixelated"></canvas>
      <div id="c" style="position:absolute;left:12px;top:24px;width:12px;height:3px;background:#aaa"></div>
      <script>
        const c = document.getElementById('c');
        let shown = true;
        (function tick() {
          shown = !shown;
          c.style.visibility = shown ? 'visible' : 'hidden';
          setTimeout(tick, 8000 / 70);
        })();
      </script>`);
    const pct = await idlePct(browser);
    await browser.close();
    return pct;
  }
  async function kxapp(reach) {
    const browser = await launch();
    const page = await openPage(browser, server.url);
    await reach(page);
    const pct = await idlePct(browser);
    await browser.close();
    return pct;
  }
  // Rounds of each, interleaved, so that a busy spell of the machine falls
  // on all alike; the medians are shown.
  const figures = new Map(waits.map(([what]) => [what, []]));
  const blinks = [];
  for (let round = 0; round < ROUNDS; round++) {
    blinks.push(await bareBlink());
    for (const [what, reach] of waits) figures.get(what).push(await kxapp(reach));
  }
  const blink = median(blinks);
  for (const [what] of waits) {
    const pct = median(figures.get(what));
    const label = `web: renderer CPU waiting ${IDLE_S} s, ${what} (median of ${ROUNDS})`;
    if (what === 'menu') {
      row(label, `${pct.toFixed(3)} %`, '', '', '<= 0.5 % of a core', pct <= 0.5);
    } else {
      // The target leaves the cursor's blink out: what the page costs
      // beyond a bare page's blink.
      row(label, `${pct.toFixed(3)} %`, `a bare blink ${blink.toFixed(3)} %`, `${pct >= blink ? '+' : ''}${(pct - blink).toFixed(3)} %`,
        '<= 0.5 % beyond the blink', pct - blink <= 0.5);
    }
  }
} finally {
  server.stop();
}
console.log(rows.join('\n'));
