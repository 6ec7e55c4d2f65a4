// Without a keyboard: taps on the menu's plates choose them by the keys 8,
// 2 and s; a tap on a text screen raises the on-screen keyboard (the form)
// or goes back (the information screen); and a bar of the keys that matter
// on each screen.
const Touch = (() => {
  // The keys of each screen's bar: [label, what it says, code, key, Ctrl].
  const BARS = {
    menu: [['↑ 8', 'Up: 8', 'Digit8', '8'], ['↓ 2', 'Down: 2', 'Digit2', '2'], ['✓ s', 'Choose: s', 'KeyS', 's']],
    form: [['Enter', 'Enter', 'Enter', 'Enter'], ['⌫', 'Backspace', 'Backspace', 'Backspace'], ['Esc', 'Esc: erase the line', 'Escape', 'Escape'],
      ['Ctrl+D', 'Ctrl+D: copy one character of the last answer', 'KeyD', 'd', true],
      ['Ctrl+F', 'Ctrl+F: copy the rest of the last answer', 'KeyF', 'f', true]],
    information: [['Any key', 'Any key: back to the menu', 'Enter', 'Enter']],
  };
  const bar = $('screenkeys');
  let map = null; // the menu as the program drew it (web_frontend.cpp)
  let item = -1; // where its arrow was last seen: a redraw erases it for a moment

  function showBar(screen) {
    const keys = BARS[screen] || [];
    bar.replaceChildren(...keys.map(([label, name, code, key, ctrl]) => {
      const b = document.createElement('button');
      b.type = 'button';
      b.textContent = label;
      b.setAttribute('aria-label', name);
      b.addEventListener('click', () => Keys.press(code, key, ctrl ? 2 : 0));
      return b;
    }));
  }
  Program.watch((screen) => showBar(screen));

  // Buttons keep the focus where it was, so that an on-screen keyboard
  // stays up while its keys are used.
  for (const el of [bar, $('break')]) {
    el.addEventListener('mousedown', (e) => {
      if (document.activeElement === Typing.field) e.preventDefault();
    });
  }

  // The menu item for a point of the frame: the plate nearest to its row,
  // from the arrow's columns rightwards.
  function itemAt(p) {
    if (!map || p.x < 300) return -1;
    const [first, , last] = map.plates;
    if (p.y < first[0] - 30 || p.y > last[1] + 30) return -1;
    let best = -1;
    let bestDistance = Infinity;
    map.plates.forEach(([y0, y1], i) => {
      const d = p.y < y0 ? y0 - p.y : p.y > y1 ? p.y - y1 : 0;
      if (d < bestDistance) {
        bestDistance = d;
        best = i;
      }
    });
    return best;
  }

  function choose(target) {
    // Keys on their way would move the arrow from elsewhere.
    if (item < 0 || Program.pending() > 0) return;
    // Counted first: each key wakes the program, which moves the arrow at once.
    const [code, key] = target < item ? ['Digit8', '8'] : ['Digit2', '2'];
    const moves = Math.abs(target - item);
    for (let i = 0; i < moves; i++) Keys.press(code, key);
    Keys.press('KeyS', 's');
  }

  Screen.canvas.addEventListener('click', (e) => {
    if (!Program.takesKeys) return;
    const p = Screen.framePoint(e.clientX, e.clientY);
    if (Program.screen === 'menu') {
      if (p) {
        const target = itemAt(p);
        if (target >= 0) choose(target);
      }
    } else if (Program.screen === 'form') {
      Typing.focus();
    } else if (Program.screen === 'information') {
      Keys.press('Enter', 'Enter');
    }
  });

  function menu(m) {
    map = m;
    if (m && m.item >= 0) item = m.item;
  }
  Program.watch((screen) => {
    if (screen !== 'menu') item = -1;
  });

  return { menu };
})();
