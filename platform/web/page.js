// The page around kxapp: loads the seven pictures into the program's current
// directory, passes the keyboard and the Break button on, shows the screen,
// sounds the speaker, offers KXNET.APP for download and says when the
// program has ended. The program itself is kxapp.js and kxapp.wasm.
'use strict';

(function () {
  const PICTURES = ['QUIT.krx', 'INFO.KRX', 'APPLY.KRX', 'Korax.krx', 'select.krx', 'black.krx', 'Arrow.krx'];
  const HOME = '/kx';
  const STORE = 'kxapp.KXNET.APP';
  // The speaker: a square wave's loudness, its ramps at start and stop, how
  // far ahead of the audio clock the changes are placed, and how long the
  // audio stays open in silence.
  const VOLUME = 0.12;
  const RAMP_S = 0.0015;
  const LEAD_S = 0.03;
  const AUDIO_KEEP_MS = 1500;

  const $ = (id) => document.getElementById(id);
  const canvas = $('screen');
  const ctx = canvas.getContext('2d', { alpha: false });

  // Start every picture's fetch at once, beside the program's own.
  const pictures = PICTURES.map((name) =>
    fetch(name, { cache: 'no-cache' })
      .then((r) => (r.ok ? r.arrayBuffer() : null))
      .then((b) => (b ? [name, new Uint8Array(b)] : null))
      .catch(() => null));

  // --- keys ---------------------------------------------------------------
  const events = [];
  let waker = null;
  let ended = false;
  let leftAlt = false;

  function wake() {
    if (waker) waker();
  }

  // What the browser keeps: keys that only modify or compose, F11 (its full
  // screen) and anything with the Meta key (the system's own shortcuts).
  const BROWSER_KEYS = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'OS', 'CapsLock', 'NumLock',
    'Dead', 'Process', 'Unidentified', 'Compose']);

  document.addEventListener('keydown', (e) => {
    if (e.code === 'AltLeft') leftAlt = true;
    if (ended || e.isComposing) return;
    startAudio();
    if (e.metaKey || e.code === 'F11' || BROWSER_KEYS.has(e.key)) return;
    e.preventDefault();
    if (e.altKey && leftAlt && (e.code === 'Enter' || e.code === 'NumpadEnter')) {
      toggleFullScreen();
      return;
    }
    const altGraph = e.getModifierState && e.getModifierState('AltGraph');
    const mods = (e.shiftKey ? 1 : 0) | (e.ctrlKey && !altGraph ? 2 : 0) | (e.altKey && leftAlt && !altGraph ? 4 : 0);
    events.push({ code: e.code, key: e.key, mods });
    wake();
  });
  document.addEventListener('keyup', (e) => {
    if (e.code === 'AltLeft') leftAlt = false;
    // Alt alone would move the focus to the browser's menu.
    if (!ended && e.key === 'Alt') e.preventDefault();
  });
  window.addEventListener('blur', () => { leftAlt = false; });

  $('break').addEventListener('click', () => {
    if (ended) return;
    startAudio();
    events.push({ brk: true });
    wake();
    canvas.focus();
  });

  function toggleFullScreen() {
    const box = $('box');
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else if (box.requestFullscreen) box.requestFullscreen().catch(() => {});
  }

  // --- speaker --------------------------------------------------------------
  // Browsers let a page sound only after the user has done something: the
  // audio starts at the first key. Without audio the program stays silent.
  let audio = null;
  let audioFailed = false;
  let anchor = null; // the audio clock against performance.now(), while sounding
  let closeTimer = null;

  function startAudio() {
    if (audio || audioFailed) return;
    try {
      const Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) throw new Error('no WebAudio');
      const ac = new Context();
      const gain = ac.createGain();
      gain.gain.value = 0;
      gain.connect(ac.destination);
      const osc = ac.createOscillator();
      osc.type = 'square';
      osc.connect(gain);
      osc.start();
      audio = { ac, gain, osc, hz: 0 };
      // Running audio wakes the page all the time: it sleeps until a sound.
      ac.suspend().catch(() => {});
    } catch (err) {
      audioFailed = true;
    }
  }

  // The audio time for the program's time `ms`: each change lands as long
  // after the previous as the program let it be.
  function audioTime(ms) {
    const ac = audio.ac;
    if (!anchor || anchor.ac + (ms - anchor.ms) / 1000 < ac.currentTime) {
      anchor = { ms, ac: ac.currentTime + LEAD_S };
    }
    return anchor.ac + (ms - anchor.ms) / 1000;
  }

  function sound(hz, ms) {
    const { ac, gain, osc } = audio;
    const t = audioTime(ms);
    gain.gain.cancelScheduledValues(t);
    if (hz > 0) {
      if (ac.state !== 'running') ac.resume().catch(() => {});
      if (closeTimer !== null) clearTimeout(closeTimer);
      closeTimer = null;
      osc.frequency.setValueAtTime(hz, t);
      gain.gain.setValueAtTime(0, t);
      gain.gain.linearRampToValueAtTime(VOLUME, t + RAMP_S);
    } else {
      gain.gain.setValueAtTime(VOLUME, t);
      gain.gain.linearRampToValueAtTime(0, t + RAMP_S);
      if (closeTimer !== null) clearTimeout(closeTimer);
      closeTimer = setTimeout(() => {
        closeTimer = null;
        anchor = null;
        ac.suspend().catch(() => {});
      }, AUDIO_KEEP_MS);
    }
  }

  function tone(hz) {
    if (!audio) return;
    try {
      const now = performance.now();
      if (hz > 0 || audio.hz > 0) sound(hz, now);
      audio.hz = hz;
    } catch (err) {
      // Silence is never a failure.
    }
  }

  // The page's own sounds (the bell, a full key queue), unless the program's
  // tone is sounding.
  function beep(hz, ms) {
    if (!audio || audio.hz > 0) return;
    try {
      const now = performance.now();
      sound(hz, now);
      sound(0, now + ms);
    } catch (err) {
      // As above.
    }
  }

  // --- screen ---------------------------------------------------------------
  let graphics = false;
  let menuMarked = false;

  function mode(width, height) {
    canvas.width = width;
    canvas.height = height;
    graphics = height !== 400;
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

  function blit(pixels, x, y, w, h, frameHeight) {
    ctx.putImageData(new ImageData(pixels, 640, frameHeight), 0, 0, x, y, w, h);
  }

  // --- waits ----------------------------------------------------------------
  function wait(ms, onKey, wakeUp) {
    if (onKey && events.length > 0) {
      wakeUp();
      return;
    }
    // The menu is drawn whole when the program first waits for its key.
    if (graphics && onKey && ms < 0 && !menuMarked) {
      menuMarked = true;
      performance.mark('kx-menu');
    }
    let timer = null;
    const done = () => {
      if (timer !== null) clearTimeout(timer);
      timer = null;
      waker = null;
      wakeUp();
    };
    if (ms >= 0) timer = setTimeout(done, ms);
    waker = onKey ? done : null;
  }

  function nextEvent() {
    return events.shift() || null;
  }

  // --- the application file -------------------------------------------------
  function latin1(bytes) {
    let s = '';
    for (let i = 0; i < bytes.length; i += 4096) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 4096));
    return s;
  }

  function offer(bytes, when) {
    const link = $('download');
    if (link.href) URL.revokeObjectURL(link.href);
    link.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    $('filewhen').textContent = when;
    $('filesize').textContent = String(bytes.length);
    $('file').hidden = false;
  }

  function fileClosed(path, bytes) {
    if (path.toUpperCase() !== 'KXNET.APP') return;
    const when = new Date();
    offer(bytes, 'written ' + when.toLocaleString());
    try {
      localStorage.setItem(STORE, JSON.stringify({ when: when.toISOString(), bytes: latin1(bytes) }));
    } catch (err) {
      // No storage (private mode, full): the download is still offered.
    }
  }

  function restore() {
    try {
      const saved = JSON.parse(localStorage.getItem(STORE) || 'null');
      if (!saved || typeof saved.bytes !== 'string') return;
      const bytes = new Uint8Array(saved.bytes.length);
      for (let i = 0; i < bytes.length; i++) bytes[i] = saved.bytes.charCodeAt(i) & 0xff;
      offer(bytes, 'kept from ' + new Date(saved.when).toLocaleString());
    } catch (err) {
      // Nothing usable kept.
    }
  }

  // --- the end --------------------------------------------------------------
  function finish(kind, code, report) {
    ended = true;
    waker = null;
    $('ended').textContent = 'The program has ended: exit code ' + code + '.';
    $('report').textContent = report.replace(/\r?\n$/, '');
    $('report').hidden = report === '';
    $('end').hidden = false;
    $('help').hidden = true;
    $('break').disabled = true;
    cursor(0, 0, 0, false);
    $('again').focus();
  }

  $('again').addEventListener('click', () => location.reload());

  window.kxPage = { wait, nextEvent, mode, blit, cursor, tone, beep, fileClosed, finish };

  restore();

  window.Module = {
    preRun: [function () {
      const FS = Module.FS;
      FS.mkdir(HOME);
      FS.chdir(HOME);
      Module.addRunDependency('pictures');
      Promise.all(pictures).then((list) => {
        // A picture the site lacks is missing from the directory, as on a disk.
        for (const entry of list) if (entry) FS.writeFile(entry[0], entry[1]);
        Module.removeRunDependency('pictures');
      });
    }],
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
  };
  canvas.focus();
})();
