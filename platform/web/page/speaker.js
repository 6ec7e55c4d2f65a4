// The PC speaker: a square wave through WebAudio. Browsers let a page sound
// only after the visitor has done something, so it starts at the first key
// or tap; without WebAudio the program stays silent.
const Speaker = (() => {
  // A square wave's loudness, its ramps at start and stop, how far ahead of
  // the audio clock the changes are placed, and how long the audio stays
  // open in silence.
  const VOLUME = 0.12;
  const RAMP_S = 0.0015;
  const LEAD_S = 0.03;
  const AUDIO_KEEP_MS = 1500;

  let audio = null;
  let failed = false;
  let anchor = null; // the audio clock against performance.now(), while sounding
  let closeTimer = null;

  function start() {
    if (audio || failed) return;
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
      failed = true;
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
      osc.frequency.setValueAtTime(hz, t);
      gain.gain.setValueAtTime(0, t);
      gain.gain.linearRampToValueAtTime(VOLUME, t + RAMP_S);
      // Placed first, woken after: waking the audio takes its time on a
      // busy machine, and the tone's start is already where it belongs.
      if (ac.state !== 'running') ac.resume().catch(() => {});
      if (closeTimer !== null) clearTimeout(closeTimer);
      closeTimer = null;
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

  // The program's tone, on (hz) or off (0).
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

  // The page's own sounds (the bell, a full key queue), unless the
  // program's tone is sounding: they never cut it short.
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

  return { start, tone, beep };
})();
