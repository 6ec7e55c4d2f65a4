// The program's imports: thin calls into the page (page.js, the global kxPage).
// kx_web_wait and kx_web_end sleep through Asyncify, so the program's blocking
// waits give the browser back its thread.
mergeInto(LibraryManager.library, {
  kx_web_wait: function (ms, wakeOnKey, awaits, lineLength) {
    return Asyncify.handleSleep(function (wakeUp) {
      kxPage.wait(ms, wakeOnKey !== 0, awaits, lineLength, function () { wakeUp(0); });
    });
  },
  kx_web_end: function () {
    return Asyncify.handleSleep(function () {});
  },
  kx_web_next_event: function (code, codeSize, key, keySize) {
    var e = kxPage.nextEvent();
    if (!e) return -1;
    if (e.brk) return -2;
    if (e.text !== undefined) {
      stringToUTF8(e.text, key, keySize);
      return -3;
    }
    stringToUTF8(e.code, code, codeSize);
    stringToUTF8(e.key, key, codeSize);
    return e.mods;
  },
  kx_web_typed: function (typed, noKey, overLimit, cut) {
    kxPage.typed(typed, noKey, overLimit, cut !== 0);
  },
  kx_web_text: function (rows, cursorX, cursorY, lineLength) {
    kxPage.text(UTF8ToString(rows), cursorX, cursorY, lineLength);
  },
  kx_web_menu: function (found, item, y0, y1, y2, y3, y4, y5) {
    kxPage.menu(found ? { item: item, plates: [[y0, y1], [y2, y3], [y4, y5]] } : null);
  },
  kx_web_mode: function (width, height) {
    kxPage.mode(width, height);
  },
  kx_web_blit: function (pixels, x, y, w, h, frameHeight) {
    kxPage.blit(new Uint8ClampedArray(HEAPU8.buffer, pixels, 640 * frameHeight * 4), x, y, w, h, frameHeight);
  },
  kx_web_cursor: function (col, row, rgb, shown) {
    kxPage.cursor(col, row, rgb, shown !== 0);
  },
  kx_web_tone: function (hz) {
    kxPage.tone(hz);
  },
  kx_web_beep: function (hz, ms) {
    kxPage.beep(hz, ms);
  },
  kx_web_file_closed__deps: ['$FS'],
  kx_web_file_closed: function (path) {
    var name = UTF8ToString(path);
    var bytes = null;
    try {
      bytes = FS.readFile(name);
    } catch (e) {
      return;
    }
    kxPage.fileClosed(name, bytes);
  },
  kx_web_finish: function (kind, code, report) {
    kxPage.finish(kind, code, UTF8ToString(report));
  },
});
