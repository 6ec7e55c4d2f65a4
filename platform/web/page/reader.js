// What the screen shows, as page text for screen readers, hidden from
// sight: each question as it appears and the answer as it is typed, the
// information screen's rows, and the menu item under the arrow. All of it
// is read from the machine (the text screen's cells, the menu as drawn).
const Reader = (() => {
  const said = $('said');       // a log, read out as lines are added
  const answer = $('answer');   // the answer being typed, read out as it changes
  const rowsBox = $('screentext');
  const ITEMS = ['Apply', 'Information', 'Quit'];
  const KEEP = 6;

  let rows = [];
  let cursor = 0; // the cursor's place in the rows read as one run of 80-cell rows
  let afterAnswer = null; // the screen just after an answer was entered
  let menuItem = -1;

  function say(text) {
    if (!text) return;
    const p = document.createElement('p');
    p.textContent = text;
    said.append(p);
    while (said.childElementCount > KEEP) said.firstElementChild.remove();
  }

  const padded = () => rows.map((r) => r.padEnd(80, ' ')).join('');
  const lines = (run) => (run.match(/.{1,80}/g) || []).map((r) => r.trim()).filter((r) => r !== '');

  // How many rows the screen has scrolled since `before`, whose cursor was
  // on row `row`: the rows above it moved up as a whole.
  function scrolled(before, row) {
    for (let s = 0; s < row; s++) {
      let same = true;
      for (let i = 0; i + s < row && same; i++) same = before[i + s] === rows[i];
      if (same) return s;
    }
    return row;
  }

  // A line read begins: what was written since the last answer (or since
  // the screen was cleared) is the question.
  function question() {
    let from = 0;
    if (afterAnswer) {
      const row = Math.floor(afterAnswer.cursor / 80);
      from = Math.max(0, afterAnswer.cursor - 80 * scrolled(afterAnswer.rows, row));
    }
    say(lines(padded().slice(from, cursor)).join(' '));
    answer.textContent = '';
  }

  let reading = false;
  function text(screenRows, x, y, lineLength) {
    rows = screenRows.split('\n');
    cursor = y * 80 + x;
    rowsBox.replaceChildren(...rows.filter((r) => r.trim() !== '').map((r) => {
      const p = document.createElement('p');
      p.textContent = r;
      return p;
    }));
    if (reading && lineLength < 0) {
      // Entered: the answer as it stands is said once more.
      reading = false;
      say(`Answer: ${answer.textContent || 'none'}`);
      afterAnswer = { rows: rows.slice(), cursor };
    } else if (reading) {
      answer.textContent = padded().slice(cursor - lineLength, cursor).trimEnd();
    }
  }

  Program.watch((screen, was) => {
    if (screen === 'information') say(lines(padded()).join('\n'));
    if (screen === 'menu') {
      afterAnswer = null;
      menuItem = -1;
      announceMenu();
    }
    if (was === 'form' && screen !== 'form') reading = false;
  });

  // Called at each wait for a key: a line read that starts is a question.
  function waiting() {
    if (Program.screen === 'form' && !reading && Program.lineLength === 0) {
      reading = true;
      question();
    }
  }

  let map = null;
  function announceMenu() {
    if (!map || map.item < 0 || Program.screen !== 'menu' || map.item === menuItem) return;
    menuItem = map.item;
    const name = ITEMS[map.item];
    Screen.canvas.setAttribute('aria-label', `Menu: the arrow points at ${name}. 8 and 2 move it, s chooses.`);
    say(`Menu: ${name}, ${map.item + 1} of 3. 8 and 2 move the arrow, s chooses.`);
  }
  function menu(m) {
    map = m;
    announceMenu();
  }

  return { text, menu, waiting, say };
})();
