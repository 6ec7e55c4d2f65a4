// The program's side of the page: what kxapp.wasm calls (library.js reaches
// it as the global kxPage), its pictures put in its current directory, and
// its start.
const PICTURES = ['QUIT.krx', 'INFO.KRX', 'APPLY.KRX', 'Korax.krx', 'select.krx', 'black.krx', 'Arrow.krx'];
const HOME = '/kx';

// The fetches began with the page (index.html preloads every file): these
// take the preloaded answers.
const pictures = PICTURES.map((name) => Faults.picture(name));
const faults = [];
const fault = (file, why) => {
  faults.push([file, why]);
  Guide.note(`${file} ${why}.`, 0);
};

let menuShown = false;
function wait(ms, onKey, awaits, lineLength, wakeUp) {
  Program.waiting(Screen.graphics, awaits, lineLength);
  Reader.waiting();
  if (onKey && Program.pending() > 0) {
    wakeUp();
    return;
  }
  // The menu is drawn whole when the program first waits for its key.
  if (Program.screen === 'menu' && !menuShown) {
    menuShown = true;
    performance.mark('kx-menu');
    Offline.start();
  }
  let timer = null;
  const done = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    Program.setWaker(null);
    wakeUp();
  };
  if (ms >= 0) timer = setTimeout(done, ms);
  Program.setWaker(onKey ? done : null);
}

$('break').addEventListener('click', () => {
  if (!Program.takesKeys) return;
  Speaker.start();
  Program.push({ brk: true });
});

window.kxPage = {
  wait,
  nextEvent: () => Program.next(),
  mode: Screen.mode,
  blit: Screen.blit,
  cursor: Screen.cursor,
  tone: Speaker.tone,
  beep: Speaker.beep,
  text: Reader.text,
  menu(m) {
    Touch.menu(m);
    Reader.menu(m);
  },
  typed: Typing.typed,
  fileClosed(path, bytes) {
    if (path.toUpperCase() === 'KXNET.APP') Keep.closed(bytes);
  },
  finish(kind, code, report) {
    Program.setWaker(null);
    Screen.cursor(0, 0, 0, false);
    Guide.finish(code, report, faults.filter(([file]) => PICTURES.includes(file)));
  },
};

// An answer half typed is lost with the page: the browser asks first.
window.addEventListener('beforeunload', (e) => {
  if (Program.screen === 'form') {
    e.preventDefault();
    e.returnValue = '';
  }
});

Keep.restore();

window.Module = {
  preRun: [function () {
    const FS = Module.FS;
    FS.mkdir(HOME);
    FS.chdir(HOME);
    Module.addRunDependency('pictures');
    Promise.all(pictures).then((list) => {
      for (const p of list) {
        if (p.fault) fault(p.name, p.fault);
        // A picture that did not come is missing from the directory, as on
        // a disk; one that came short reads short, as a disk's would.
        if (!p.bytes) continue;
        FS.writeFile(p.name, p.bytes);
        if (p.size !== undefined) sayLarger(FS, p.name, p.size);
      }
      Module.removeRunDependency('pictures');
    });
  }],
  instantiateWasm(imports, done) {
    Faults.program(imports).then((r) => done(r.instance, r.module), () => {});
    return {};
  },
  print: (text) => console.log(text),
  printErr: (text) => console.warn(text),
};

// The file says it holds `size` bytes, more than it does.
function sayLarger(FS, name, size) {
  const node = FS.lookupPath(name).node;
  const ops = Object.assign({}, node.node_ops);
  const getattr = ops.getattr;
  ops.getattr = (n) => Object.assign(getattr(n), { size });
  node.node_ops = ops;
}

Screen.canvas.focus({ preventScroll: true });
window.kxPageReady = true;
