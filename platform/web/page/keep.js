// The application file: offered as a download when the form closes it, and
// kept in this browser so that a reload still offers it. When it cannot be
// kept the page says so, and an older copy is never offered as the latest.
const Keep = (() => {
  const STORE = 'kxapp.KXNET.APP';
  // Which tab wrote a kept copy, so that another tab's is told apart.
  let tab = null;
  try {
    tab = sessionStorage.getItem('kxapp.tab');
    if (!tab) {
      tab = Math.random().toString(36).slice(2);
      sessionStorage.setItem('kxapp.tab', tab);
    }
  } catch (err) {
    tab = null;
  }

  function latin1(bytes) {
    let s = '';
    for (let i = 0; i < bytes.length; i += 4096) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 4096));
    return s;
  }

  function offer(bytes, when, kept) {
    const link = $('download');
    if (link.href) URL.revokeObjectURL(link.href);
    link.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    $('filewhen').textContent = when;
    $('filesize').textContent = String(bytes.length);
    $('filekept').textContent = kept;
    $('file').hidden = false;
    Layout.update();
  }

  const time = (d) => d.toLocaleString();

  function closed(bytes) {
    const when = new Date();
    let kept;
    try {
      localStorage.setItem(STORE, JSON.stringify({ when: when.toISOString(), tab, bytes: latin1(bytes) }));
      kept = 'This browser keeps a copy, so a reload still offers it.';
    } catch (err) {
      // The copy kept before is older than this one: it must not be
      // offered again as the latest.
      try {
        localStorage.removeItem(STORE);
      } catch (err2) {
        // Storage is off altogether.
      }
      kept = err && err.name === 'QuotaExceededError'
        ? 'This browser has no room to keep a copy: download it now, a reload will not offer it again.'
        : 'This browser keeps no copy here (its storage is off, as in some private windows): download it now, a reload will not offer it again.';
    }
    offer(bytes, `written ${time(when)} in this tab`, kept);
  }

  function restore() {
    let saved;
    try {
      saved = JSON.parse(localStorage.getItem(STORE) || 'null');
    } catch (err) {
      return;
    }
    if (!saved || typeof saved.bytes !== 'string') return;
    const bytes = new Uint8Array(saved.bytes.length);
    for (let i = 0; i < bytes.length; i++) bytes[i] = saved.bytes.charCodeAt(i) & 0xff;
    const where = saved.tab && saved.tab === tab ? 'in this tab' : 'in this browser, perhaps in another tab';
    offer(bytes, `kept from ${time(new Date(saved.when))}, written ${where}`, 'The last one this browser kept.');
  }

  return { closed, restore };
})();
