// Files of the site that did not come as they should: named on the page.
// The page's first lines (in index.html) catch the scripts that fail; this
// checks the program's WebAssembly and its pictures.
const Faults = (() => {
  // An HTML page where a file should be: a host that answers every path
  // with its index page.
  function looksLikeHtml(bytes, type) {
    if (/^text\/html/i.test(type || '')) return true;
    let i = 0;
    while (i < bytes.length && i < 64 && (bytes[i] === 32 || (bytes[i] >= 9 && bytes[i] <= 13))) i++;
    const head = String.fromCharCode.apply(null, bytes.subarray(i, i + 9)).toLowerCase();
    return head.startsWith('<!doctype') || head.startsWith('<html');
  }

  // The whole body, or as much as came before the connection failed.
  async function readAll(response) {
    const chunks = [];
    let length = 0;
    let complete = true;
    try {
      const reader = response.body.getReader();
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        chunks.push(value);
        length += value.length;
      }
    } catch (err) {
      complete = false;
    }
    const bytes = new Uint8Array(length);
    let at = 0;
    for (const c of chunks) {
      bytes.set(c, at);
      at += c.length;
    }
    return { bytes, complete };
  }

  // One picture file as the program's directory gets it: `bytes` to
  // write (none: the file is missing), `size` when the file is to say it
  // is larger than what came, and `fault` for the page to say; `cutOff`
  // when the link failed before the server's answer was whole.
  async function picture(name) {
    let response;
    try {
      response = await fetch(name);
    } catch (err) {
      return { name, cutOff: true, fault: 'could not be fetched from the site' };
    }
    if (!response.ok) return { name, fault: `is missing from the site (the server answered ${response.status})` };
    const { bytes, complete } = await readAll(response);
    if (looksLikeHtml(bytes, response.headers.get('content-type'))) {
      return { name, fault: 'came as a web page from the server, not as a picture' };
    }
    if (!complete) {
      // What a disk gives for a file shorter than its size: a short read.
      const said = response.headers.get('content-encoding') ? NaN : Number(response.headers.get('content-length'));
      const size = Number.isFinite(said) && said > bytes.length ? said : bytes.length + 1;
      return { name, bytes, size, cutOff: true, fault: `came incomplete (${bytes.length} bytes of ${size})` };
    }
    if (bytes.length === 0) return { name, bytes, fault: 'is empty, so it is not drawn' };
    const w = bytes.length >= 4 ? (bytes[0] | (bytes[1] << 8)) + 1 : 0;
    const h = bytes.length >= 4 ? (bytes[2] | (bytes[3] << 8)) + 1 : 0;
    if (bytes.length < 4 + h * 4 * ((w + 7) >> 3)) {
      return { name, bytes, fault: 'is shorter than its picture, so it is not drawn' };
    }
    return { name, bytes };
  }

  // The seven pictures gathered in one file by the site's build
  // (tools/gather_pictures.mjs): `files`, a Map from name to bytes, when it
  // came whole and holds every one of `names`; otherwise `why` not, and the
  // page takes the seven files alone.
  async function gathered(file, names) {
    let response;
    try {
      response = await fetch(file);
    } catch (err) {
      return { why: 'could not be fetched' };
    }
    if (!response.ok) return { why: `is missing (the server answered ${response.status})` };
    const { bytes, complete } = await readAll(response);
    if (!complete) return { why: 'came incomplete' };
    const magic = 'KXPACK1\n';
    if (String.fromCharCode.apply(null, bytes.subarray(0, magic.length)) !== magic) return { why: 'is not a gathered file' };
    const files = new Map();
    let at = magic.length;
    while (at < bytes.length) {
      const n = bytes[at];
      if (at + 1 + n + 4 > bytes.length) return { why: 'is cut short' };
      const name = String.fromCharCode.apply(null, bytes.subarray(at + 1, at + 1 + n));
      const view = new DataView(bytes.buffer, bytes.byteOffset + at + 1 + n, 4);
      const size = view.getUint32(0, true);
      at += 1 + n + 4;
      if (at + size > bytes.length) return { why: 'is cut short' };
      files.set(name, bytes.slice(at, at + size));
      at += size;
    }
    const lacking = names.filter((name) => !files.has(name));
    if (lacking.length > 0) return { why: `lacks ${lacking.join(', ')}` };
    return { files };
  }

  // The program's WebAssembly, compiled, or a named fault.
  async function program(imports) {
    const name = 'kxapp.wasm';
    let response;
    try {
      response = await fetch(name, { credentials: 'same-origin' });
    } catch (err) {
      throw kxFault(name, 'could not be fetched from the site');
    }
    if (!response.ok) throw kxFault(name, `is missing from the site (the server answered ${response.status})`);
    const { bytes, complete } = await readAll(response);
    if (!complete) throw kxFault(name, 'came incomplete');
    if (looksLikeHtml(bytes, response.headers.get('content-type'))) {
      throw kxFault(name, 'came as a web page from the server, not as the program');
    }
    if (bytes.length < 4 || bytes[0] !== 0 || bytes[1] !== 0x61 || bytes[2] !== 0x73 || bytes[3] !== 0x6d) {
      throw kxFault(name, 'is not the program (not WebAssembly)');
    }
    try {
      return await WebAssembly.instantiate(bytes, imports);
    } catch (err) {
      throw kxFault(name, `is damaged or incomplete (${err.message})`);
    }
  }

  return { picture, gathered, program };
})();
