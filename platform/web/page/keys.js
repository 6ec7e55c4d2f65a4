// The keyboard: keys go to the program while the screen has the focus; the
// browser keeps its own (zoom, find, reload, the address bar, print, the
// developer tools), and Tab moves the focus out of the screen to the
// page's controls.
const Keys = (() => {
  let leftAlt = false;
  let rightAlt = false;

  // Keys that only modify or compose.
  const MODIFIERS = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'OS', 'CapsLock', 'NumLock',
    'Dead', 'Process', 'Unidentified', 'Compose']);
  // The browser's, whatever the screen: reload, the address bar, full
  // screen, the developer tools, find again.
  const BROWSER_CODES = new Set(['F3', 'F5', 'F6', 'F11', 'F12', 'BrowserBack', 'BrowserForward', 'BrowserRefresh']);
  // With Ctrl alone: reload, the address bar, print, the source, find
  // again, zoom. Ctrl+F is find except where the form copies with it.
  const BROWSER_CTRL = new Set(['KeyR', 'KeyL', 'KeyP', 'KeyU', 'KeyG', 'Equal', 'Minus', 'Digit0', 'NumpadAdd',
    'NumpadSubtract', 'Numpad0']);
  const ZOOM_KEYS = new Set(['+', '=', '-', '0']);
  // With Ctrl and Shift: the developer tools, and reload.
  const BROWSER_CTRL_SHIFT = new Set(['KeyI', 'KeyJ', 'KeyC', 'KeyR']);

  function browsers(e, ctrl) {
    if (e.metaKey || BROWSER_CODES.has(e.code)) return true;
    if (ctrl && !e.altKey) {
      if (e.shiftKey && BROWSER_CTRL_SHIFT.has(e.code)) return true;
      if (BROWSER_CTRL.has(e.code) || ZOOM_KEYS.has(e.key)) return true;
      if (e.code === 'KeyF' && Program.screen !== 'form') return true;
      // Paste, which the form takes as text (typing.js).
      if (e.code === 'KeyV' && Program.screen === 'form') return true;
    }
    // Alt+D is the address bar, Shift+Insert pastes.
    if (e.altKey && leftAlt && !ctrl && e.code === 'KeyD') return true;
    if (e.shiftKey && e.code === 'Insert' && Program.screen === 'form') return true;
    return false;
  }

  // Whether the key is meant for the screen: the focus is on it, or on
  // nothing in particular; the page's buttons and links keep theirs.
  function onScreen(target) {
    return target === document.body || target === document.documentElement || target === Screen.canvas ||
      target === $('typing') || !target;
  }

  document.addEventListener('keydown', (e) => {
    if (e.code === 'AltLeft') leftAlt = true;
    if (e.code === 'AltRight') rightAlt = true;
    if (Program.ended || e.isComposing || !onScreen(e.target)) return;
    Speaker.start();
    // AltGr: the browser says so, or it comes as Ctrl with the right Alt
    // (as on Windows); its character is typed, it is not Ctrl.
    const altGraph = (e.getModifierState && e.getModifierState('AltGraph')) || (e.ctrlKey && e.altKey && rightAlt && !leftAlt);
    const ctrl = e.ctrlKey && !altGraph;
    if (MODIFIERS.has(e.key) || browsers(e, ctrl)) return;
    if (e.code === 'Tab' && !ctrl && !e.altKey) return; // the focus moves on
    e.preventDefault();
    if (!Program.takesKeys) {
      Guide.heldKey();
      return;
    }
    if (e.altKey && leftAlt && (e.code === 'Enter' || e.code === 'NumpadEnter')) {
      toggleFullScreen();
      return;
    }
    const mods = (e.shiftKey ? 1 : 0) | (ctrl ? 2 : 0) | (e.altKey && leftAlt && !altGraph ? 4 : 0);
    Program.push({ code: e.code, key: e.key, mods });
  });
  document.addEventListener('keyup', (e) => {
    if (e.code === 'AltLeft') leftAlt = false;
    if (e.code === 'AltRight') rightAlt = false;
    // Alt alone would move the focus to the browser's menu.
    if (!Program.ended && e.key === 'Alt' && onScreen(e.target)) e.preventDefault();
  });
  window.addEventListener('blur', () => {
    leftAlt = false;
    rightAlt = false;
  });

  function toggleFullScreen() {
    const box = $('box');
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else if (box.requestFullscreen) box.requestFullscreen().catch(() => {});
  }

  // A key as the keyboard would give it, from the page's own controls.
  function press(code, key, mods = 0) {
    if (!Program.takesKeys) return;
    Speaker.start();
    Program.push({ code, key, mods });
  }

  return { press, onScreen };
})();
