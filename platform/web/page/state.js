// What the program is doing, as the page sees it, and the keys on their way
// to it. Every other part of the page reads the screen from here.
const $ = (id) => document.getElementById(id);

const Program = (() => {
  // 'loading' until the menu is drawn; then 'menu', 'form' (the line
  // editor reads an answer), 'information' (any key goes back), 'busy'
  // (between screens, the farewell) and 'end'.
  let screen = 'loading';
  let lineLength = -1;
  const watchers = [];
  const events = [];
  let waker = null;

  function set(next) {
    if (next === screen) return;
    const was = screen;
    screen = next;
    for (const w of watchers) w(next, was);
  }

  return {
    get screen() { return screen; },
    get lineLength() { return lineLength; },
    get ended() { return screen === 'end'; },
    // Keys count only once the visitor has seen what they act on.
    get takesKeys() { return screen !== 'loading' && screen !== 'end'; },
    watch(fn) { watchers.push(fn); },
    set,
    // The program waits: for what tells which screen it shows.
    waiting(graphics, awaits, length) {
      lineLength = length;
      if (awaits === 1) set(graphics ? 'menu' : 'form');
      else if (awaits === 2) set('information');
    },
    modeChanged() {
      if (screen !== 'loading' && screen !== 'end') set('busy');
    },
    push(e) {
      events.push(e);
      if (waker) waker();
    },
    pending() { return events.length; },
    next() { return events.shift() || null; },
    setWaker(fn) { waker = fn; },
  };
})();
