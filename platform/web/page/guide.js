// What the page says around the screen: that it is loading, the help for
// the screen the program shows, short notes (a paste, the kept copy), and
// how the program ended.
const Guide = (() => {
  const touch = matchMedia('(pointer: coarse)').matches;
  const HELP = {
    loading: 'Loading the program… Keys count once the menu shows.',
    menu: touch
      ? 'Menu: tap an item to choose it, or use the buttons (8 and 2 move the arrow, s chooses).'
      : 'Menu: 8 and 2 move the arrow, s chooses; or click an item.',
    form: touch
      ? 'Form: tap the screen to type your answer, then Enter. The buttons erase, and copy from your last answer.'
      : 'Form: type your answer, then Enter. Backspace erases a character, Esc the line; Ctrl+D and Ctrl+F copy one or all the rest of your last answer. Pasting types into the answer.',
    information: touch ? 'Information: tap the screen or Any key to go back to the menu.' : 'Information: any key goes back to the menu.',
    busy: '',
  };
  const FOCUS = touch ? '' : ' Tab leaves the screen for the buttons; click the screen to come back.';

  const help = $('help');
  const note = $('note');
  let noteTimer = null;

  function show(screen) {
    if (screen === 'end') {
      help.hidden = true;
      return;
    }
    const text = HELP[screen];
    if (text === undefined || (text === '' && screen === 'busy')) return;
    help.textContent = text + (screen === 'loading' ? '' : FOCUS);
    document.body.dataset.screen = screen;
    Layout.update();
  }
  Program.watch(show);

  function say(text, keepMs = 8000) {
    note.textContent = text;
    note.hidden = false;
    if (noteTimer !== null) clearTimeout(noteTimer);
    noteTimer = keepMs > 0 ? setTimeout(() => { note.hidden = true; }, keepMs) : null;
    Layout.update();
  }

  let heldSaid = false;
  function heldKey() {
    if (heldSaid || Program.screen !== 'loading') return;
    heldSaid = true;
    say('Still loading: that key was not passed on. Keys count once the menu shows.');
  }

  // The end in plain words, the exit code in small print. A picture fault
  // is the cause only of an end that a quit or a break did not make: after
  // an empty picture the program goes on, and its quit is still a quit.
  function finish(code, report, faults) {
    const named = faults.map(([file, why]) => `${file} ${why}`).join('; ');
    let words;
    if (code === 0) {
      words = 'The program has ended: you chose quit.';
    } else if (code === 255) {
      words = 'The program has ended: it was broken off with Break.';
    } else if (faults.length > 0) {
      words = `The program stopped: ${named}.`;
    } else {
      words = 'The program has ended with an error.';
    }
    if (faults.length > 0 && (code === 0 || code === 255)) words += ` On the way: ${named}.`;
    $('ended').textContent = words;
    $('code').textContent = `exit code ${code}`;
    $('report').textContent = report.replace(/\r?\n$/, '');
    $('report').hidden = report === '';
    $('end').hidden = false;
    $('break').disabled = true;
    Program.set('end');
    Layout.update();
    $('again').focus({ preventScroll: true });
  }
  $('again').addEventListener('click', () => location.reload());

  show(Program.screen);
  return { note: say, heldKey, finish };
})();
