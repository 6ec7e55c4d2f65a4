// The program's side of the page: what kxapp.wasm calls (library.js reaches
// it as the global kxPage), its pictures put in its current directory, and
// its start.
const PICTURES = ['QUIT.krx', 'INFO.KRX', 'APPLY.KRX', 'Korax.krx', 'select.krx', 'black.krx', 'Arrow.krx'];
const PACK = 'pictures.pack';
const HOME = '/kx';

// The fetches began with the page (index.html preloads every file): these
// take the preloaded answers. The gathered copy comes in the first round of
// requests and starts the program; the seven files, a round later, are
// what the site serves, and replace the copy wherever they differ. Under
// the site's worker the seven are kept and come at once: they alone, so
// that a picture replaced on the server shows from the next visit's first
// drawing (index.html preloads the copy only for a visit the worker does
// not serve).
const pictures = PICTURES.map((name) => Faults.picture(name));
const gathered = document.querySelector(`link[rel=preload][href="${PACK}"]`)
  ? Faults.gathered(PACK, PICTURES) : Promise.resolve({});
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
    const inPlace = new Set();
    const fromSite = new Set();
    let copies = null;
    // The program starts once each of the seven is in its directory.
    const place = (name) => {
      if (inPlace.has(name)) return;
      inPlace.add(name);
      if (inPlace.size === PICTURES.length) Module.removeRunDependency('pictures');
    };
    // A file's answer from the site, unless the link broke it off and the
    // gathered copy came whole.
    const served = (p) => {
      if (p.cutOff && copies) {
        Guide.note(`${p.name} ${p.fault}; its copy in ${PACK} is drawn instead.`, 0);
        return;
      }
      fromSite.add(p.name);
      if (p.fault) fault(p.name, p.fault);
      putPicture(FS, p);
      place(p.name);
    };
    // The files first: one already come is what the program reads from its
    // first drawing, the copy standing in only for those on their way. A
    // broken-off answer waits for the copy, which it yields to.
    for (const p of pictures) p.then((r) => (r.cutOff ? gathered.then(() => served(r)) : served(r)));
    gathered.then((g) => {
      if (!g.files) {
        if (g.why) console.warn(`${PACK} ${g.why}: the pictures come from their own files`);
        return;
      }
      copies = g.files;
      for (const name of PICTURES) {
        if (fromSite.has(name)) continue;
        putPicture(FS, { name, bytes: copies.get(name) });
        place(name);
      }
    });
  }],
  instantiateWasm(imports, done) {
    Faults.program(imports).then((r) => done(r.instance, r.module), () => {});
    return {};
  },
  print: (text) => console.log(text),
  printErr: (text) => console.warn(text),
};

// One picture in the program's directory as `p` says: none when no bytes
// came (a missing file, as on a disk), and a file that says it holds
// `p.size` bytes when only some came (it reads short, as a disk's would).
function putPicture(FS, p) {
  if (FS.analyzePath(p.name).exists) FS.unlink(p.name);
  if (!p.bytes) return;
  FS.writeFile(p.name, p.bytes);
  if (p.size !== undefined) sayLarger(FS, p.name, p.size);
}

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
