// kxapp's web page in a real headless Chromium, driven with real key events
// through the DevTools protocol: what an applicant sees and gets.
import assert from 'node:assert/strict';
import { cpSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  PHONE, SITE, accessibleText, canvasPixels, composeMenu, ending, firstDifference, launch, menuDrawn, openPage, screenText,
  serve, serveFaulty, sendKeys, siteWith, waitFor, waitForPrompt,
} from './support.mjs';
import { PICTURES as PICTURE_FILES, gather } from '../../tools/gather_pictures.mjs';

let browser;
let site;

before(async () => {
  site = await serve();
  browser = await launch();
});
after(async () => {
  await browser?.close();
  site?.stop();
});

async function menuShows(page, items) {
  const want = composeMenu(items);
  return waitFor(`the menu with its arrow at ${items.at(-1)}`, async () => {
    const c = await canvasPixels(page);
    return c.w === 640 && c.h === 350 && firstDifference(c.rgba, want, 640) === null;
  });
}

function endsWith(page, code) {
  return waitFor(`the end with exit code ${code}`, async () => {
    const e = await ending(page);
    return e && e.code === `exit code ${code}` ? e : null;
  });
}

// The program's tones and the page's own beeps as the audio log shows them:
// each frequency set, with the time its sound was ramped down.
function sounds(log) {
  const out = [];
  for (const e of log) {
    if (e.param === 'frequency') out.push({ hz: e.value, on: e.time, off: null });
    else if (e.method === 'setValueAtTime' && e.value > 0 && out.length > 0 && out.at(-1).off === null) out.at(-1).off = e.time;
  }
  return out;
}

describe('the menu', () => {
  test('is the picture files pixel for pixel, on a 4:3 screen with sharp pixels', async () => {
    const page = await openPage(browser, site.url);
    const c = await canvasPixels(page);
    assert.deepEqual([c.w, c.h], [640, 350]);
    assert.equal(firstDifference(c.rgba, composeMenu([0]), 640), null);
    const shown = await page.evaluate(() => {
      const s = document.getElementById('screen');
      const r = s.getBoundingClientRect();
      return { ratio: r.width / r.height, rendering: getComputedStyle(s).imageRendering, width: r.width };
    });
    assert.ok(Math.abs(shown.ratio - 4 / 3) < 0.01, `ratio ${shown.ratio}`);
    assert.ok(shown.width > 640, `shown ${shown.width} wide in a 1024-pixel page`);
    assert.equal(shown.rendering, 'pixelated');
    assert.deepEqual(page.kxErrors, []);
    await page.browserContext().close();
  });

  test('refuses a key with a 262 Hz square wave as long as the program let it sound, ramped', async () => {
    const page = await openPage(browser, site.url);
    await page.keyboard.press('x');
    const log = await waitFor('the beep to end', () =>
      page.evaluate(() => (window.kxAudioLog.filter((e) => e.param === 'gain').length >= 4 ? window.kxAudioLog : null)));
    const freq = log.filter((e) => e.param === 'frequency' && e.method === 'setValueAtTime');
    assert.equal(freq.length, 1);
    assert.ok(Math.abs(freq[0].value - 1193181 / 4554) < 1e-6, `frequency ${freq[0].value}`);
    const [on, up, off, down] = log.filter((e) => e.param === 'gain');
    assert.deepEqual([on.method, on.value, up.method, off.method, down.method, down.value],
      ['setValueAtTime', 0, 'linearRampToValueAtTime', 'setValueAtTime', 'linearRampToValueAtTime', 0]);
    assert.equal(on.time, freq[0].time);
    for (const ramp of [up.time - on.time, down.time - off.time]) assert.ok(ramp >= 0.001 && ramp <= 0.002, `ramp ${ramp}`);
    // The program paused 50 ms (or a little more, as the browser's timers
    // allow) between its start and stop: the audio clock keeps that span.
    const asked = (off.at - on.at) / 1000;
    assert.ok(asked >= 0.0495 && asked < 1, `the program's tone lasted ${asked} s`);
    assert.ok(Math.abs(off.time - on.time - asked) < 0.001, `${off.time - on.time} s sounded for ${asked} s`);
    assert.equal(off.value, up.value);
    await page.browserContext().close();
  });

  test("the page's own beep never cuts the program's tone short", async () => {
    const page = await openPage(browser, site.url);
    // Keys faster than the refusals take them: the 15-key queue fills while
    // a refusal sounds, and the keys dropped would beep.
    const keys = Array.from({ length: 40 }, () => ['KeyX', 'x']);
    await sendKeys(page, keys);
    const log = await waitFor('the refusals to end', async () => {
      const l = await page.evaluate(() => window.kxAudioLog);
      await new Promise((r) => setTimeout(r, 300));
      return l.length === (await page.evaluate(() => window.kxAudioLog.length)) ? l : null;
    }, 20000);
    const heard = sounds(log);
    const tones = heard.filter((t) => Math.abs(t.hz - 1193181 / 4554) < 1e-6);
    assert.ok(tones.length > 0 && tones.length < keys.length, `${tones.length} refusals of ${keys.length} keys`);
    for (const t of tones) assert.ok(t.off - t.on >= 0.0495, `a refusal sounded ${t.off - t.on} s`);
    await page.browserContext().close();
  });
});

describe('keys', () => {
  // Records whether the page kept each key from the browser, then keeps it
  // itself, so that the browser does not reload or zoom under the test.
  async function prevented(page, presses) {
    await page.evaluate(() => {
      const first = !window.kxSeen;
      window.kxSeen = [];
      if (first) window.addEventListener('keydown', (e) => {
        if (!/^(Control|Alt|Shift)/.test(e.code)) window.kxSeen.push([e.code, e.defaultPrevented]);
        e.preventDefault();
      });
    });
    for (const [code, mods] of presses) {
      for (const m of mods) await page.keyboard.down(m);
      await page.keyboard.press(code);
      for (const m of mods) await page.keyboard.up(m);
    }
    return page.evaluate(() => window.kxSeen);
  }

  test("the program's keys are kept from the browser, the browser's own go to it", async () => {
    const page = await openPage(browser, site.url);
    // [code, modifiers, kept from the browser]
    const menu = [
      ['Backspace', [], true], ['F1', [], true], ['KeyD', ['Control'], true], ['KeyS', ['Alt'], true],
      ['F5', [], false], ['F6', [], false], ['F11', [], false], ['F12', [], false], ['KeyR', ['Control'], false],
      ['KeyL', ['Control'], false], ['KeyP', ['Control'], false], ['Equal', ['Control'], false],
      ['Minus', ['Control'], false], ['Digit0', ['Control'], false], ['KeyI', ['Control', 'Shift'], false],
      ['KeyF', ['Control'], false],
    ];
    assert.deepEqual(await prevented(page, menu), menu.map(([code, , kept]) => [code, kept]));
    // On the form Ctrl+F is the line editor's, and Ctrl+V pastes.
    await page.keyboard.press('s');
    await waitForPrompt(page, 'HANDLE:');
    const form = [['KeyF', ['Control'], true], ['KeyA', ['Control'], true], ['KeyV', ['Control'], false], ['F5', [], false]];
    assert.deepEqual(await prevented(page, form), form.map(([code, , kept]) => [code, kept]));
    await page.browserContext().close();
  });

  test('Tab leaves the screen for Break and the buttons, Shift+Tab comes back; the program sees neither', async () => {
    const page = await openPage(browser, site.url);
    const focused = () => page.evaluate(() => document.activeElement.id);
    assert.equal(await focused(), 'screen');
    await page.keyboard.press('Tab');
    assert.equal(await focused(), 'break');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Up: 8');
    // Keys on a button are the button's: Enter presses it, which is 2's.
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    await menuShows(page, [0, 1]);
    await page.keyboard.down('Shift');
    for (let i = 0; i < 3; i++) await page.keyboard.press('Tab');
    await page.keyboard.up('Shift');
    assert.equal(await focused(), 'screen');
    assert.match(await page.$eval('#help', (p) => p.textContent), /Tab leaves the screen/);
    // No key reached the program but the button's: no beep was sounded.
    assert.deepEqual(await page.evaluate(() => window.kxAudioLog.filter((e) => e.param === 'frequency')), []);
    await page.browserContext().close();
  });
});

describe('the text screen', () => {
  test('has its cursor under the next character, blinking', async () => {
    const page = await openPage(browser, site.url);
    await page.keyboard.press('s');
    await waitForPrompt(page, 'HANDLE:');
    const cursorIs = (visibility) => waitFor(`the cursor ${visibility}`, () => page.evaluate((want) => {
      const s = document.getElementById('screen').getBoundingClientRect();
      const c = document.getElementById('cursor');
      const r = c.getBoundingClientRect();
      const cell = [(r.left - s.left) / (s.width / 80), (r.top - s.top) / (s.height / 400)];
      return getComputedStyle(c).visibility === want ? cell : null;
    }, visibility));
    // "HANDLE:" ends in column 7 of row 3; the cursor takes lines 13-14.
    const [col, line] = await cursorIs('visible');
    assert.ok(Math.abs(col - 7) < 0.01 && Math.abs(line - (3 * 16 + 13)) < 0.01, `cursor at ${col}, line ${line}`);
    await cursorIs('hidden');
    await cursorIs('visible');
    await page.browserContext().close();
  });
});

describe('keys from other layouts', () => {
  test('AltGr types its character, the left Alt gives a scan code, a dead key composes', async () => {
    const page = await openPage(browser, site.url);
    await page.keyboard.press('s');
    await waitForPrompt(page, 'HANDLE:');
    await sendKeys(page, [
      // German AltGr+Q; the page sees Alt held, but on the right.
      ['AltRight', 'Alt', 1, 'down'], ['KeyQ', '@', 1], ['AltRight', 'Alt', 0, 'up'],
      // Alt+X is 0 and a scan code, which the line editor ignores.
      ['AltLeft', 'Alt', 1, 'down'], ['KeyX', 'x', 1], ['AltLeft', 'Alt', 0, 'up'],
      // A French board's circumflex, then e.
      ['BracketLeft', 'Dead'], ['KeyE', 'ê'],
      // Ctrl+A (Q's place on AZERTY) erases the line; then it is typed again.
      ['ControlLeft', 'Control', 2, 'down'], ['KeyQ', 'a', 2], ['ControlLeft', 'Control', 0, 'up'],
      ['KeyW', 'z'], ['AltRight', 'Alt', 1, 'down'], ['KeyQ', '@', 1], ['AltRight', 'Alt', 0, 'up'],
      ['BracketLeft', 'Dead'], ['KeyE', 'ê'],
      // AltGr as Windows gives it: Ctrl and the right Alt held, the
      // character in the key; it is no Ctrl key.
      ['ControlLeft', 'Control', 2, 'down'], ['AltRight', 'AltGraph', 3, 'down'], ['KeyQ', '@', 3],
      ['AltRight', 'AltGraph', 2, 'up'], ['ControlLeft', 'Control', 0, 'up'],
    ]);
    await waitFor('the typed line', async () => (await screenText(page))[3].trimEnd() === 'HANDLE:z@\x88@');
    await page.browserContext().close();
  });
});

describe('the apply road', () => {
  const answers = [
    ['HANDLE:', 'Night Owl'], ['REAL NAME:', 'René Roy'], ['BOARD NAME:', 'Dark Side'], ['BBS MAILER NODE:', ''],
    ['BBS PROG:', 'Telegard'], ['CITY/STATE:', 'Boise/ID'], ['VOICE NUMBER:', '555-0142'],
    ['1:', 'Acme, Inc'], ['2:', 'Bits'], ['3:', 'Bytes'], ['1:', 'NetA'], ['2:', 'NetB'], ['3:', 'NetC'],
    ['MODEM/TYPE:', '14400/USR'], ['HOW MANY TIMES A WEEK DO YOU POLL:', '7'], ['AFFILIATIONS:', 'none'],
    ['MAILER TYPE:', 'FrontDoor'], ['1:', 'I run a BBS.'], ['2:', 'Call anytime'], ['3:', 'Bye.'],
  ];
  const expected = Buffer.from(
    'HANDLE:Night Owl\r\nREAL NAME:Ren\x82 Roy\r\nBOARD NAME:Dark Side\r\nBBS MAILER NODE:\r\n' +
    'BBS PROG:Telegard\r\nCITY/STATE:Boise/ID\r\nVOICE NUMBER:555-0142\r\n\r\nTHREE CO\'S:\r\n' +
    'Acme, Inc,Bits,Bytes\r\n\r\nTHREE NETS:\r\nNetA,NetB,NetC\r\n\r\nMODEM SPEED/TYPE:14400/USR\r\n' +
    'POLL:7\r\nAFFILIATIONS:none\r\nMAILER:FrontDoor\r\n\r\nESSAY:\r\n\r\nI run a BBS.\r\nCall anytime\r\nBye.\r\n',
    'latin1');
  let page;
  let downloads;

  before(async () => {
    downloads = mkdtempSync(join(tmpdir(), 'kxdownloads-'));
    page = await openPage(browser, site.url, { downloads });
  });
  after(async () => {
    await page.browserContext().close();
    rmSync(downloads, { recursive: true, force: true });
  });

  test('writes KXNET.APP, é typed as 130, and offers it as a download of its exact bytes', async () => {
    await page.keyboard.press('s');
    for (const [prompt, typed] of answers) {
      await waitForPrompt(page, prompt);
      for (const ch of typed) {
        if (ch === 'é') await sendKeys(page, [['Digit2', 'é']]); // a French board
        else await page.keyboard.type(ch);
      }
      await page.keyboard.press('Enter');
    }
    await menuShows(page, [0]);

    const link = await page.waitForSelector('#file:not([hidden]) #download');
    assert.equal(await link.evaluate((a) => a.getAttribute('download')), 'KXNET.APP');
    assert.match(await page.$eval('#file', (p) => p.textContent), /Upload it to the net's home board/);
    await link.click();
    const file = await waitFor('the download', () => {
      const names = readdirSync(downloads);
      return names.includes('KXNET.APP') ? join(downloads, 'KXNET.APP') : null;
    });
    await waitFor('the whole file', () => readFileSync(file).length === expected.length);
    assert.deepEqual(readFileSync(file), expected);
    assert.deepEqual(page.kxErrors, []);
  });

  test('a reload keeps the last KXNET.APP', async () => {
    await page.reload();
    await menuDrawn(page);
    const bytes = await page.evaluate(async () => {
      const a = document.querySelector('#file:not([hidden]) #download');
      if (!a) return null;
      return Array.from(new Uint8Array(await (await fetch(a.href)).arrayBuffer()));
    });
    assert.deepEqual(Buffer.from(bytes ?? []), expected);
  });
});

describe('the information road', () => {
  test('shows the screen and carries its key back to the menu', async () => {
    const page = await openPage(browser, site.url);
    await page.keyboard.press('2');
    await page.keyboard.press('s');
    const rows = await waitFor('the information screen', async () => {
      const r = await screenText(page);
      return r && r[9].trimEnd() === 'Press Enter...' ? r : null;
    });
    assert.equal(rows[0].trimEnd(), `${' '.repeat(29)}KoRAX`);
    // "2" ends the wait and is still there for the menu, which moves down.
    await page.keyboard.press('2');
    await menuShows(page, [0, 1]);
    await page.browserContext().close();
  });
});

describe('the end', () => {
  test('quit: said in plain words with the code in small print, the last screen kept, a new start in view', async () => {
    const page = await openPage(browser, site.url, { viewport: { width: 1366, height: 768 } });
    for (const k of ['2', '2', 's']) await page.keyboard.press(k);
    const end = await endsWith(page, 0);
    assert.equal(end.text, 'The program has ended: you chose quit.');
    assert.equal(end.report, '');
    const rows = await screenText(page);
    assert.equal(rows[0].trimEnd(), `${' '.repeat(26)}APP by TorvandQ`);
    const view = await page.evaluate(() => {
      const again = document.getElementById('again').getBoundingClientRect();
      const screen = document.getElementById('screen').getBoundingClientRect();
      return { again: again.bottom, screen: screen.bottom, height: innerHeight, scrolled: scrollY,
        tall: document.documentElement.scrollHeight, focus: document.activeElement.id };
    });
    assert.ok(view.again <= view.height && view.screen <= view.height && view.scrolled === 0, JSON.stringify(view));
    assert.equal(view.focus, 'again');
    await page.click('#again');
    await menuDrawn(page);
    assert.equal(await ending(page), null);
    await page.browserContext().close();
  });

  const breaks = [
    ['Ctrl+Pause in the menu', false, async (page) => {
      await page.keyboard.down('Control');
      await page.keyboard.press('Pause');
      await page.keyboard.up('Control');
    }],
    ['Ctrl+ScrollLock in the form', true, async (page) => {
      await page.keyboard.down('Control');
      await page.keyboard.press('ScrollLock');
      await page.keyboard.up('Control');
    }],
    ['the Break button in the form', true, (page) => page.click('#break')],
  ];
  for (const [name, inForm, press] of breaks) {
    test(`the break, ${name}: exit code 255`, async () => {
      const page = await openPage(browser, site.url);
      if (inForm) {
        await page.keyboard.press('s');
        await waitForPrompt(page, 'HANDLE:');
      }
      const place = () => page.$eval('#break', (b) => JSON.stringify(b.getBoundingClientRect()));
      const before = await place();
      await press(page);
      const end = await endsWith(page, 255);
      assert.equal(end.text, 'The program has ended: it was broken off with Break.');
      assert.equal(end.report, '');
      if (inForm) assert.ok((await screenText(page)).some((r) => r.startsWith('HANDLE:^C')));
      assert.equal(await place(), before, 'the Break button stayed where it was');
      await page.browserContext().close();
    });
  }
});

describe('faults of the site', () => {
  async function faultSaid(faults) {
    const server = await serveFaulty(faults);
    try {
      const page = await openPage(browser, server.url, { waitForMenu: false });
      const said = await waitFor('the fault named', () =>
        page.$eval('#fault', (p) => (p.hidden ? null : p.textContent)));
      await page.browserContext().close();
      return said;
    } finally {
      server.stop();
    }
  }

  for (const file of ['kxapp.wasm', 'kxapp.js', 'page.js']) {
    test(`${file} missing, truncated or a web page: named`, async () => {
      for (const [kind, why] of [['missing', /missing|could not be loaded/], ['truncated', /incomplete|could not be loaded/],
        ['html', /web page|damaged/]]) {
        const said = await faultSaid({ [file]: kind });
        assert.ok(said.includes(`The page cannot run: ${file} `), `${kind}: ${said}`);
        assert.match(said, why, `${kind}: ${said}`);
      }
    });
  }

  // [fault, the program's exit code or null when it goes on, what the page says]
  const pictures = [
    ['missing', 2, /Korax\.krx is missing from the site/],
    ['html', 2, /Korax\.krx came as a web page/],
    ['truncated', 100, /Korax\.krx came incomplete/],
    ['empty', null, /Korax\.krx is empty/],
  ];
  // A host without the gathered copy: the seven files make the first drawing.
  for (const [kind, code, said] of pictures) {
    test(`a picture ${kind}, no gathered copy: ends as such a file on a disk would, the file named`, async () => {
      const server = await serveFaulty({ 'Korax.krx': kind, 'pictures.pack': 'missing' });
      try {
        const page = await openPage(browser, server.url, { waitForMenu: code === null });
        if (code === null) {
          // As an empty file on a disk: not drawn, and the menu goes on;
          // a quit then is a quit, with the file still named.
          assert.match(await page.$eval('#note', (p) => p.textContent), said);
          assert.equal(await ending(page), null);
          for (const k of ['2', '2', 's']) await page.keyboard.press(k);
          const end = await endsWith(page, 0);
          assert.match(end.text, /^The program has ended: you chose quit\. On the way: Korax\.krx is empty/);
        } else {
          const end = await endsWith(page, code);
          assert.match(end.text, said);
          assert.match(end.report, new RegExp(`^Runtime error ${String(code).padStart(3, '0')} at [0-9A-F]{4}:[0-9A-F]{4}\\.$`));
        }
        await page.browserContext().close();
      } finally {
        server.stop();
      }
    });
  }
});

describe('the pictures gathered in one file', () => {
  // Korax.krx with other pixels, as a host may replace it.
  const korax = readFileSync(join(SITE, 'Korax.krx'));
  const replaced = Buffer.from(korax.map((b, i) => (i >= 4 && i < 2000 ? b ^ 0x5a : b)));
  const frame = async (page) => (await canvasPixels(page)).rgba;

  // From the menu to the information screen and back: the menu's next
  // drawing, which reads every picture again.
  async function drawAgain(page) {
    await page.keyboard.press('2');
    await page.keyboard.press('s');
    await waitFor('the information screen', async () => ((await screenText(page)) || [])[9]?.trimEnd() === 'Press Enter...');
    // The key is the menu's too: the arrow moves to information.
    await page.keyboard.press('2');
  }

  test('start the program before the seven files come; a picture replaced on the site is drawn from the next drawing', async () => {
    const site2 = siteWith({ 'Korax.krx': replaced });
    const server = await serveFaulty({}, site2.dir, PICTURE_FILES);
    try {
      // The seven files' preloads hold the page's load event.
      const page = await openPage(browser, server.url, { waitUntil: 'domcontentloaded' });
      // Drawn while the seven files are still on their way: from the copy.
      assert.equal(firstDifference(await frame(page), composeMenu([0]), 640), null);
      server.release();
      await drawAgain(page);
      await waitFor('the replaced picture', async () =>
        firstDifference(await frame(page), composeMenu([0, 1], site2.dir), 640) === null);
      assert.ok(firstDifference(composeMenu([0, 1], site2.dir), composeMenu([0, 1]), 640) !== null, 'the picture differs');
      assert.equal(await page.$eval('#note', (p) => p.hidden), true);
      await page.browserContext().close();
    } finally {
      server.stop();
      site2.remove();
    }
  });

  // The copy stands in only for a file still on its way: one that came
  // before the program starts is what the first drawing reads.
  test('a picture replaced on the site and come before the program starts: the first drawing is the file, not its copy', async () => {
    const site2 = siteWith({ 'Korax.krx': replaced });
    // The program's WebAssembly held until the page has read the seven
    // files and the copy to their ends (eight bodies).
    const server = await serveFaulty({}, site2.dir, ['kxapp.wasm']);
    const context = await browser.createBrowserContext();
    try {
      const page = await context.newPage();
      await page.evaluateOnNewDocument(() => {
        window.kxBodiesRead = 0;
        const read = ReadableStreamDefaultReader.prototype.read;
        ReadableStreamDefaultReader.prototype.read = async function () {
          const r = await read.call(this);
          if (r.done) window.kxBodiesRead++;
          return r;
        };
      });
      await page.goto(server.url, { waitUntil: 'domcontentloaded' });
      await waitFor('the pictures read', () => page.evaluate(() => window.kxBodiesRead >= 8));
      server.release();
      await menuDrawn(page);
      assert.equal(firstDifference(await frame(page), composeMenu([0], site2.dir), 640), null);
    } finally {
      await context.close();
      server.stop();
      site2.remove();
    }
  });

  // The gathered copy wrong: refused, and the seven files alone make the
  // first drawing. Korax.krx, replaced on the site, is answered only once
  // the page has refused the copy, whose old picture a copy taken wrongly
  // would draw first.
  const whole = readFileSync(join(SITE, 'pictures.pack'));
  const copies = [
    ['missing', { 'pictures.pack': 'missing' }, null, 'is missing (the server answered 404)'],
    ['a web page', { 'pictures.pack': 'html' }, null, 'is not a gathered file'],
    ['cut off', { 'pictures.pack': 'truncated' }, null, 'came incomplete'],
    ['cut short on the host', {}, whole.subarray(0, whole.length - 100), 'is cut short'],
    ['without one of the seven', {}, gather(PICTURE_FILES.slice(1).map((name) => [name, readFileSync(join(SITE, name))])),
      `lacks ${PICTURE_FILES[0]}`],
  ];
  for (const [kind, faults, pack, why] of copies) {
    test(`the gathered copy ${kind}: refused, and the first drawing is the seven files'`, async () => {
      const site2 = siteWith({ 'Korax.krx': replaced, ...(pack ? { 'pictures.pack': pack } : {}) });
      const server = await serveFaulty(faults, site2.dir, ['Korax.krx']);
      try {
        const page = await openPage(browser, server.url, { waitForMenu: false, waitUntil: 'domcontentloaded' });
        await waitFor('the copy refused', () => page.kxConsole.some((t) => t.startsWith(`pictures.pack ${why}:`)));
        server.release();
        await menuDrawn(page);
        assert.equal(firstDifference(await frame(page), composeMenu([0], site2.dir), 640), null);
        assert.deepEqual(page.kxErrors, []);
        await page.browserContext().close();
      } finally {
        server.stop();
        site2.remove();
      }
    });
  }

  // A picture file wrong beside a whole copy: named when it comes, and the
  // menu's next drawing reads it as a disk would; one whose transfer broke
  // off leaves the copy, which came whole, and is named all the same.
  const files = [
    ['missing', 2, /Korax\.krx is missing from the site/],
    ['html', 2, /Korax\.krx came as a web page/],
    ['empty', null, /Korax\.krx is empty/],
    ['truncated', null, /Korax\.krx came incomplete \(\d+ bytes of \d+\); its copy in pictures\.pack is drawn instead/],
  ];
  for (const [kind, code, said] of files) {
    test(`a picture ${kind} beside a whole copy: named, and the next drawing reads ${kind === 'truncated' ? 'the copy' : 'it as a disk would'}`, async () => {
      // Korax.krx answered once the menu is drawn from the copy.
      const server = await serveFaulty({ 'Korax.krx': kind }, SITE, ['Korax.krx']);
      const empty = kind === 'empty' ? siteWith({ 'Korax.krx': Buffer.alloc(0) }) : null;
      try {
        const page = await openPage(browser, server.url, { waitUntil: 'domcontentloaded' });
        assert.equal(firstDifference(await frame(page), composeMenu([0]), 640), null);
        server.release();
        await waitFor('the file named', async () => said.test(await page.$eval('#note', (p) => p.textContent)));
        await drawAgain(page);
        if (code !== null) {
          const end = await endsWith(page, code);
          assert.match(end.text, said);
          assert.match(end.report, new RegExp(`^Runtime error ${String(code).padStart(3, '0')} at [0-9A-F]{4}:[0-9A-F]{4}\\.$`));
        } else {
          const want = composeMenu([0, 1], empty ? empty.dir : SITE);
          await waitFor('the menu drawn again', async () => firstDifference(await frame(page), want, 640) === null);
          assert.equal(await ending(page), null);
        }
        await page.browserContext().close();
      } finally {
        server.stop();
        empty?.remove();
      }
    });
  }
});

// Touch only: taps (real touch events) and text put in the way an on-screen
// keyboard, an IME or dictation puts it.
async function tap(page, selectorOrPoint) {
  let x;
  let y;
  if (typeof selectorOrPoint === 'string') {
    const r = await page.$eval(selectorOrPoint, (el) => JSON.parse(JSON.stringify(el.getBoundingClientRect())));
    [x, y] = [r.x + r.width / 2, r.y + r.height / 2];
  } else {
    [x, y] = await page.evaluate(([fx, fy]) => {
      const r = document.getElementById('screen').getBoundingClientRect();
      return [r.left + (fx / 640) * r.width, r.top + (fy / 350) * r.height];
    }, selectorOrPoint);
  }
  await page.touchscreen.tap(x, y);
}
async function insertText(page, text) {
  const cdp = await page.createCDPSession();
  await cdp.send('Input.insertText', { text });
  await cdp.detach();
}
const plate = (item) => [520, [117, 187, 252][item]];

describe('a phone without a keyboard', () => {
  test('applies by taps and the on-screen keyboard, and gets the file byte for byte', async () => {
    const page = await openPage(browser, site.url, { viewport: PHONE });
    const width = await page.evaluate(() => [document.getElementById('screen').getBoundingClientRect().width, innerWidth]);
    assert.equal(width[0], width[1], 'the screen fills the width');
    await tap(page, plate(0));
    await waitForPrompt(page, 'HANDLE:');
    await tap(page, [320, 200]);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'typing');
    const answers = [['Night Owl', 'HANDLE:'], ['René Roy', 'REAL NAME:']];
    for (const [text, prompt] of answers) {
      await waitForPrompt(page, prompt);
      await insertText(page, text);
      await tap(page, '#screenkeys button:first-child'); // Enter
    }
    // The rest empty but the first comment: the keys of the bar, each a tap.
    for (let i = 2; i < 20; i++) {
      if (i === 17) {
        await insertText(page, 'Hi!x');
        await tap(page, '#screenkeys [aria-label="Backspace"]');
      }
      await tap(page, '#screenkeys button:first-child');
    }
    await menuShows(page, [0]);
    const bytes = await page.evaluate(async () => {
      const a = document.querySelector('#file:not([hidden]) #download');
      return a ? Array.from(new Uint8Array(await (await fetch(a.href)).arrayBuffer())) : null;
    });
    const want = 'HANDLE:Night Owl\r\nREAL NAME:Ren\x82 Roy\r\nBOARD NAME:\r\nBBS MAILER NODE:\r\nBBS PROG:\r\n' +
      'CITY/STATE:\r\nVOICE NUMBER:\r\n\r\nTHREE CO\'S:\r\n,,\r\n\r\nTHREE NETS:\r\n,,\r\n\r\nMODEM SPEED/TYPE:\r\n' +
      'POLL:\r\nAFFILIATIONS:\r\nMAILER:\r\n\r\nESSAY:\r\n\r\nHi!\r\n\r\n\r\n';
    assert.deepEqual(Buffer.from(bytes ?? []), Buffer.from(want, 'latin1'));
    assert.deepEqual(page.kxErrors, []);
    await page.browserContext().close();
  });

  test('a tap on a plate moves the arrow there and chooses it; the information screen goes back by a tap', async () => {
    const page = await openPage(browser, site.url, { viewport: PHONE });
    await tap(page, plate(1));
    await waitFor('the information screen', async () => ((await screenText(page)) || [])[9]?.trimEnd() === 'Press Enter...');
    await tap(page, '#screenkeys button');
    await menuShows(page, [0]);
    await tap(page, plate(2));
    await endsWith(page, 0);
    await page.browserContext().close();
  });

  test('the screen fills the height in landscape', async () => {
    const page = await openPage(browser, site.url, { viewport: { ...PHONE, width: 844, height: 390 } });
    const [h, H] = await page.evaluate(() => [document.getElementById('screen').getBoundingClientRect().height, innerHeight]);
    assert.ok(Math.abs(h - H) <= 1, `${h} of ${H}`);
    await page.browserContext().close();
  });
});

describe('screen readers', () => {
  test('hear the menu item under the arrow, each question, the typed answer and the information text', async () => {
    const page = await openPage(browser, site.url);
    const hears = (what, re) => waitFor(what, async () => re.test(await accessibleText(page)));
    await hears('the menu at apply', /Menu: Apply, 1 of 3/);
    await page.keyboard.press('2');
    await hears('the menu at information', /Menu: Information, 2 of 3/);
    await page.keyboard.press('s');
    await hears('the information text', /KoRAX[\s\S]*Press Enter\.\.\./);
    await page.keyboard.press('Escape');
    await page.keyboard.press('s');
    await hears('the first question', /HANDLE:/);
    await page.keyboard.type('Owl');
    await hears('the answer as typed', /^Owl$/m);
    await page.keyboard.press('Enter');
    await hears('the answer entered and the next question', /Answer: Owl[\s\S]*REAL NAME:/);
    await page.browserContext().close();
  });
});

describe('paste and inserted text', () => {
  const answerRow = async (page) => (await screenText(page))[3].trimEnd();
  const note = (page) => waitFor('a note', () => page.$eval('#note', (p) => (p.hidden ? null : p.textContent)));

  async function onForm() {
    const page = await openPage(browser, site.url);
    await page.keyboard.press('s');
    await waitForPrompt(page, 'HANDLE:');
    return page;
  }
  const paste = (page, text) => page.evaluate((t) => {
    const data = new DataTransfer();
    data.setData('text/plain', t);
    document.getElementById('screen').dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true }));
  }, text);

  test('a paste types its first line only and says what was left out', async () => {
    const page = await onForm();
    await paste(page, 'Night Owl €\nREAL NAME answer');
    await waitFor('the pasted line', async () => (await answerRow(page)) === 'HANDLE:Night Owl');
    assert.match(await note(page), /1 that no key of the PC types; everything after the first line/);
    // It answered nothing: the form still waits on the first question.
    assert.equal((await screenText(page))[4].trim(), '');
    await page.browserContext().close();
  });

  test('a long paste is kept whole up to the 126 an answer holds', async () => {
    const page = await onForm();
    await page.keyboard.type('ab');
    await paste(page, 'x'.repeat(130));
    const want = 'HANDLE:ab' + 'x'.repeat(124);
    await waitFor('the long answer', async () => {
      const rows = await screenText(page);
      return (rows[3] + rows[4]).trimEnd() === want;
    });
    assert.match(await note(page), /^Left out: 6 past the 126 characters an answer holds\.$/);
    await page.browserContext().close();
  });

  test('Ctrl+V pastes from the clipboard; text inserted as an IME does is typed', async () => {
    const page = await onForm();
    await page.browserContext().overridePermissions(site.url, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
    await page.evaluate(() => navigator.clipboard.writeText('Owl'));
    await page.keyboard.down('Control');
    await page.keyboard.press('KeyV');
    await page.keyboard.up('Control');
    await waitFor('the pasted answer', async () => (await answerRow(page)) === 'HANDLE:Owl');
    await page.focus('#typing');
    await insertText(page, ' ç');
    await waitFor('the inserted text', async () => (await answerRow(page)) === 'HANDLE:Owl \x87');
    await page.browserContext().close();
  });
});

describe('zoom', () => {
  test('never makes the screen smaller, which stays the largest 4:3 beside the bar', async () => {
    const page = await openPage(browser, site.url, { viewport: { width: 1366, height: 768 } });
    let last = 0;
    for (const zoom of [1, 1.5, 2, 3]) {
      // What zooming does to a page: fewer CSS pixels, each of more device pixels.
      await page.setViewport({ width: Math.round(1366 / zoom), height: Math.round(768 / zoom), deviceScaleFactor: zoom });
      const shown = await waitFor(`the layout at ${zoom * 100} %`, () => page.evaluate(() => new Promise((done) =>
        requestAnimationFrame(() => requestAnimationFrame(() => {
          const s = document.getElementById('screen').getBoundingClientRect();
          const k = document.getElementById('keys').getBoundingClientRect();
          // Words running past the column's edge, the window's edge cutting them.
          const over = [...document.querySelectorAll('#head *, #bar *, #about *')]
            .filter((e) => e.clientWidth > 0 && e.scrollWidth > e.clientWidth + 1).map((e) => e.textContent.slice(0, 20));
          done({ w: s.width * devicePixelRatio, h: s.height * devicePixelRatio, bottom: s.bottom, vh: innerHeight,
            keys: k.bottom <= innerHeight && k.right <= innerWidth, over });
        })))));
      assert.ok(shown.w >= last - 1, `${zoom * 100} %: ${shown.w} device pixels wide, ${last} before`);
      assert.ok(Math.abs(shown.w / shown.h - 4 / 3) < 0.01 && shown.bottom <= shown.vh && shown.keys, JSON.stringify(shown));
      assert.deepEqual(shown.over, [], `${zoom * 100} %: words cut off`);
      last = shown.w;
    }
    assert.ok(last >= 1020, `the screen is ${last} device pixels wide`);
    await page.browserContext().close();
  });
});

describe('a slow link', () => {
  test('says it is loading and holds keys until the menu is drawn', async () => {
    const page = await openPage(browser, site.url, { waitForMenu: false, link: 'Slow 3G', waitUntil: 'domcontentloaded' });
    const loading = await page.evaluate(() => [!document.getElementById('loading').hidden,
      document.getElementById('help').textContent]);
    assert.deepEqual(loading, [true, 'Loading the program… Keys count once the menu shows.']);
    await page.focus('#screen');
    for (const k of ['2', '2', 's']) await page.keyboard.press(k);
    await page.waitForFunction(() => performance.getEntriesByName('kx-menu').length > 0, { timeout: 30000 });
    await menuShows(page, [0]);
    assert.equal(await ending(page), null);
    assert.equal(await page.$eval('#loading', (p) => p.hidden), true);
    assert.match(await page.$eval('#note', (p) => p.textContent), /that key was not passed on/);
    await page.browserContext().close();
  });
});

describe('the kept copy', () => {
  async function applyEmpty(page, first = '') {
    await page.keyboard.press('s');
    await waitForPrompt(page, 'HANDLE:');
    await page.keyboard.type(first);
    for (let i = 0; i < 20; i++) await page.keyboard.press('Enter');
    await page.waitForSelector('#file:not([hidden])');
    return page.$eval('#filekept', (p) => p.textContent);
  }

  test('with storage full, says so, and a reload never offers the older copy', async () => {
    const page = await openPage(browser, site.url);
    assert.match(await applyEmpty(page, 'old'), /keeps a copy/);
    await page.evaluate(() => {
      // Full to the last character: pieces ever smaller, each size until it no longer fits.
      let i = 0;
      for (let n = 512 * 1024; n >= 1; n >>= 1) {
        for (;;) {
          try {
            localStorage.setItem(`fill${i++}`, 'x'.repeat(n));
          } catch (err) {
            break;
          }
        }
      }
    });
    await menuShows(page, [0]);
    assert.match(await applyEmpty(page, 'a longer answer than the one kept before'), /no room to keep a copy/);
    await page.reload();
    await menuDrawn(page);
    assert.equal(await page.$eval('#file', (p) => p.hidden), true);
    await page.browserContext().close();
  });

  test('with storage off, says so', async () => {
    const blocked = await launch({ noStorage: true });
    try {
      const page = await openPage(blocked, site.url);
      assert.match(await applyEmpty(page), /keeps no copy here/);
    } finally {
      await blocked.close();
    }
  });

  test("another tab's copy says when and where it was written", async () => {
    const first = await openPage(browser, site.url);
    await applyEmpty(first, 'one');
    const second = await openPage(browser, site.url, { context: first.browserContext() });
    assert.match(await second.$eval('#filewhen', (p) => p.textContent), /^kept from .+, written in this browser, perhaps in another tab$/);
    await first.reload();
    await menuDrawn(first);
    assert.match(await first.$eval('#filewhen', (p) => p.textContent), /^kept from .+, written in this tab$/);
    await first.browserContext().close();
  });
});

describe('offline and installed', () => {
  // A host may lack the gathered copy of the pictures: the rest is kept.
  for (const withCopy of [true, false]) {
    test(`works offline once visited, and is installable${withCopy ? '' : ', without the gathered pictures'}`, async () => {
      const copy = withCopy ? null : siteWith({});
      if (copy) rmSync(join(copy.dir, 'pictures.pack'));
      const server = copy ? await serve(copy.dir) : site;
      // A browser's own profile: a private window's pages cannot be installed.
      const own = await launch();
      try {
        const page = await openPage(own, server.url, { context: own.defaultBrowserContext() });
        await page.evaluate(() => navigator.serviceWorker.ready);
        await waitFor('the worker in control', () => page.evaluate(() => !!navigator.serviceWorker.controller));
        const cdp = await page.createCDPSession();
        assert.deepEqual((await cdp.send('Page.getInstallabilityErrors')).installabilityErrors, []);
        await page.setOfflineMode(true);
        await page.reload();
        await menuDrawn(page);
        await menuShows(page, [0]);
      } finally {
        await own.close();
        if (copy) {
          server.stop();
          copy.remove();
        }
      }
    });
  }

  test('a picture replaced on the server alone shows from the next visit, from its first drawing', async () => {
    // Its gathered copy left as it was, as a host may leave it.
    const copy = siteWith({});
    const server = await serve(copy.dir);
    const korax = readFileSync(join(copy.dir, 'Korax.krx'));
    const replaced = Buffer.from(korax.map((b, i) => (i >= 4 && i < 2000 ? b ^ 0x5a : b)));
    const frame = async (page) => (await canvasPixels(page)).rgba;
    try {
      const page = await openPage(browser, server.url);
      await page.evaluate(() => navigator.serviceWorker.ready);
      await waitFor('the worker in control', () => page.evaluate(() => !!navigator.serviceWorker.controller));
      writeFileSync(join(copy.dir, 'Korax.krx'), replaced);
      // This visit is served the kept files, and keeps the new one; it
      // neither reads the gathered copy nor asks for it (a preload it would
      // not use).
      const asked = [];
      page.on('request', (r) => asked.push(new URL(r.url()).pathname.slice(1)));
      await page.reload();
      await menuDrawn(page);
      assert.ok(asked.includes('Korax.krx') && !asked.includes('pictures.pack'), asked.join(' '));
      assert.equal(firstDifference(await frame(page), composeMenu([0]), 640), null);
      await waitFor('the new picture kept', () => page.evaluate(async (want) => {
        const r = await caches.match('Korax.krx');
        return !!r && btoa(String.fromCharCode(...new Uint8Array(await r.arrayBuffer()))) === want;
      }, replaced.toString('base64')));
      await page.reload();
      await menuDrawn(page);
      const want = composeMenu([0], copy.dir);
      assert.ok(firstDifference(want, composeMenu([0]), 640) !== null, 'the picture differs');
      assert.equal(firstDifference(await frame(page), want, 640), null);
      await page.browserContext().close();
    } finally {
      server.stop();
      copy.remove();
    }
  });

  test('a new version of the site replaces the old on the next visit', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'kxsite-'));
    cpSync(SITE, dir, { recursive: true });
    const copy = await serve(dir);
    try {
      const page = await openPage(browser, copy.url);
      await page.evaluate(() => navigator.serviceWorker.ready);
      const edit = (file, from, to) => writeFileSync(join(dir, file), readFileSync(join(dir, file), 'utf8').replace(from, to));
      edit('index.html', '<h1>KoRAX net application</h1>', '<h1>KoRAX net application, new</h1>');
      edit('sw.js', /const VERSION = '[^']*'/, "const VERSION = 'new'");
      await page.reload();
      await menuDrawn(page);
      // The new worker has taken over once the old one's files are gone.
      await waitFor('the new worker', () => page.evaluate(async () => {
        const r = await navigator.serviceWorker.getRegistration();
        return !r.installing && !r.waiting && (await caches.keys()).join() === 'kxapp-new';
      }));
      await page.reload();
      await menuDrawn(page);
      assert.equal(await page.$eval('h1', (h) => h.textContent), 'KoRAX net application, new');
      await page.browserContext().close();
    } finally {
      copy.stop();
      rmSync(dir, { recursive: true, force: true });
    }
  });
});

describe('the server', () => {
  test('sends validators, answers 304 to them, and gzips', async () => {
    const first = await fetch(`${site.url}kxapp.wasm`, { headers: { 'Accept-Encoding': 'gzip' } });
    const body = Buffer.from(await first.arrayBuffer());
    assert.deepEqual(body, readFileSync(join(SITE, 'kxapp.wasm')));
    const etag = first.headers.get('etag');
    assert.ok(etag && first.headers.get('last-modified'), 'validators sent');
    assert.equal(first.headers.get('content-encoding'), 'gzip');
    const again = await fetch(`${site.url}kxapp.wasm`, { headers: { 'If-None-Match': etag } });
    assert.equal(again.status, 304);
    const since = await fetch(`${site.url}kxapp.wasm`, { headers: { 'If-Modified-Since': first.headers.get('last-modified') } });
    assert.equal(since.status, 304);
  });

  test('serves its folder given with or without a trailing slash, and nothing outside it', async () => {
    for (const dir of [SITE.replace(/\/+$/, ''), `${SITE.replace(/\/+$/, '')}/`]) {
      const server = await serve(dir);
      try {
        for (const [path, status] of [['', 200], ['page.js', 200], ['..%2fsw.js', 403], ['..%2f..%2fkx', 403]]) {
          assert.equal((await fetch(`${server.url}${path}`)).status, status, `${dir}: ${path}`);
        }
      } finally {
        server.stop();
      }
    }
  });
});
