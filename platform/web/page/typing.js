// Text that comes whole rather than as key presses: a paste, and what an
// on-screen keyboard, an IME, dictation or autocorrect put into the
// typing field over the screen. The program gets it as the keys that type
// it; what cannot be typed is left out, and the page says so.
const Typing = (() => {
  const field = $('typing');
  // More than any answer can take; the rest is left out before it reaches
  // the program.
  const MOST = 4096;
  // The field always holds one character, so that an on-screen keyboard's
  // Backspace has something to delete, and so reaches the page.
  const FILLER = ' ';
  // For each text on its way to the program: whether it was pasted, and
  // how much of it was left out here already.
  const sent = [];

  function reset() {
    field.value = FILLER;
    field.setSelectionRange(FILLER.length, FILLER.length);
  }

  function put(text, pasted) {
    if (!text || !Program.takesKeys) return;
    if (Program.screen !== 'form') {
      if (pasted) Guide.note('Pasting types into an answer of the form; here it does nothing.');
      else for (const ch of text) Keys.press('', ch);
      return;
    }
    Speaker.start();
    // A first line longer than any answer is cut here, what follows it with
    // it; the program cuts at the line break itself.
    const line = [...text.split(/[\r\n]/, 1)[0]];
    const beyond = Math.max(0, line.length - MOST);
    sent.push({ pasted, beyond, cut: beyond > 0 && line.length < text.length });
    Program.push({ text: beyond > 0 ? line.slice(0, MOST).join('') : text });
  }

  // What the program made of it (web_frontend.cpp): said when something
  // was left out, or always for a paste.
  function typed(count, noKey, overLimit, cut) {
    const here = sent.shift() || { pasted: false, beyond: 0, cut: false };
    const { pasted, beyond } = here;
    cut = cut || here.cut;
    const left = [];
    if (overLimit + beyond > 0) left.push(`${overLimit + beyond} past the 126 characters an answer holds`);
    if (noKey > 0) left.push(`${noKey} that no key of the PC types`);
    if (cut) left.push('everything after the first line, since an answer is one line');
    if (left.length > 0) Guide.note(`Left out: ${left.join('; ')}.`);
    else if (pasted) Guide.note(`Pasted ${count} character${count === 1 ? '' : 's'}.`);
  }

  field.addEventListener('beforeinput', (e) => {
    if (e.inputType === 'insertCompositionText') return; // composing: taken at its end
    e.preventDefault();
    switch (e.inputType) {
      case 'insertText':
      case 'insertReplacementText':
        put(e.data ?? (e.dataTransfer && e.dataTransfer.getData('text/plain')), false);
        break;
      case 'insertFromPaste':
      case 'insertFromDrop':
      case 'insertFromYank':
        put(e.dataTransfer && e.dataTransfer.getData('text/plain'), true);
        break;
      case 'insertLineBreak':
      case 'insertParagraph':
        Keys.press('Enter', 'Enter');
        break;
      case 'deleteContentBackward':
      case 'deleteWordBackward':
      case 'deleteSoftLineBackward':
        Keys.press('Backspace', 'Backspace');
        break;
      default:
        break;
    }
    reset();
  });
  field.addEventListener('compositionend', (e) => {
    put(e.data, false);
    reset();
  });
  field.addEventListener('input', (e) => {
    if (!e.isComposing) reset();
  });

  // A paste anywhere on the screen (Ctrl+V, Shift+Insert, the browser's
  // menu).
  document.addEventListener('paste', (e) => {
    if (!Keys.onScreen(e.target) || !Program.takesKeys) return;
    e.preventDefault();
    put(e.clipboardData ? e.clipboardData.getData('text/plain') : '', true);
  });

  reset();

  // The field takes the focus where typing is wanted, which raises an
  // on-screen keyboard.
  function focus() {
    field.focus({ preventScroll: true });
  }

  return { typed, focus, field };
})();
