// kxapp's web page in a real headless Chromium, driven with real key events
// through the DevTools protocol: what an applicant sees and gets.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  canvasPixels, composeMenu, ending, firstDifference, launch, menuDrawn, openPage, screenText, serve, serveWithout,
  sendKeys, waitFor, waitForPrompt,
} from './support.mjs';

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
    return e && e.text.includes(`exit code ${code}.`) ? e : null;
  });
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
});

describe('keys that the program takes do not reach the browser', () => {
  test('prevented or left to the browser', async () => {
    const page = await openPage(browser, site.url);
    await page.evaluate(() => {
      window.kxSeen = [];
      window.addEventListener('keydown', (e) => window.kxSeen.push([e.code, e.defaultPrevented]));
    });
    const cases = [
      ['Backspace', [], true], ['F5', [], true], ['F1', [], true], ['Tab', [], true], ['KeyD', ['Control'], true],
      ['KeyS', ['Alt'], true], ['F11', [], false],
    ];
    for (const [code, mods] of cases) {
      for (const m of mods) await page.keyboard.down(m);
      await page.keyboard.press(code);
      for (const m of mods) await page.keyboard.up(m);
    }
    const seen = await page.evaluate(() => window.kxSeen.filter(([code]) => !/^(Control|Alt)/.test(code)));
    assert.deepEqual(seen, cases.map(([code, , prevented]) => [code, prevented]));
    // F5 did not reload: the menu's first frame is still the only one.
    assert.equal(await page.evaluate(() => performance.getEntriesByName('kx-menu').length), 1);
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
    ]);
    await waitFor('the typed line', async () => (await screenText(page))[3].trimEnd() === 'HANDLE:z@\x88');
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
  test('quit: exit code 0, the last screen kept, and a new start offered', async () => {
    const page = await openPage(browser, site.url);
    for (const k of ['2', '2', 's']) await page.keyboard.press(k);
    const end = await endsWith(page, 0);
    assert.equal(end.report, '');
    const rows = await screenText(page);
    assert.equal(rows[0].trimEnd(), `${' '.repeat(26)}APP by TorvandQ`);
    await page.click('#again');
    await menuDrawn(page);
    assert.equal(await ending(page), null);
    await page.browserContext().close();
  });

  test('a missing picture: the report and exit code 2', async () => {
    const lacking = await serveWithout(['Korax.krx']);
    try {
      const page = await openPage(browser, lacking.url, { waitForMenu: false });
      const end = await endsWith(page, 2);
      assert.match(end.report, /^Runtime error 002 at [0-9A-F]{4}:[0-9A-F]{4}\.$/);
      await page.browserContext().close();
    } finally {
      lacking.stop();
    }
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
      await press(page);
      const end = await endsWith(page, 255);
      assert.equal(end.report, '');
      if (inForm) assert.ok((await screenText(page)).some((r) => r.startsWith('HANDLE:^C')));
      await page.browserContext().close();
    });
  }
});
