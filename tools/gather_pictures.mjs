// Gathers the menu's seven pictures of a web site into one file, so that a
// first visit fetches them in one request beside the program's own files:
//   node tools/gather_pictures.mjs SITE
// writes SITE/pictures.pack from SITE's seven picture files. Run it again
// after replacing a picture on a site; the page checks the gathered copy
// against the seven files and uses the files where they differ.
//
// The file: the 8 bytes "KXPACK1\n", then for each picture its name's
// length (one byte), its name (ASCII), its size (4 bytes, little-endian)
// and its bytes, and nothing after the last.
import { readFileSync, renameSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

export const PACK = 'pictures.pack';
export const MAGIC = 'KXPACK1\n';
export const PICTURES = ['QUIT.krx', 'INFO.KRX', 'APPLY.KRX', 'Korax.krx', 'select.krx', 'black.krx', 'Arrow.krx'];

export function gather(files) {
  const parts = [Buffer.from(MAGIC, 'latin1')];
  for (const [name, bytes] of files) {
    const head = Buffer.alloc(1 + name.length + 4);
    head[0] = name.length;
    head.write(name, 1, 'latin1');
    head.writeUInt32LE(bytes.length, 1 + name.length);
    parts.push(head, bytes);
  }
  return Buffer.concat(parts);
}

if (process.argv[1] && import.meta.url === pathToFileURL(resolve(process.argv[1])).href) {
  const [site] = process.argv.slice(2);
  if (!site) {
    console.error('usage: node tools/gather_pictures.mjs SITE');
    process.exit(2);
  }
  try {
    const pack = gather(PICTURES.map((name) => [name, readFileSync(join(site, name))]));
    // Under a temporary name first: a failed write leaves the old file whole.
    const out = join(site, PACK);
    writeFileSync(`${out}.tmp`, pack);
    renameSync(`${out}.tmp`, out);
  } catch (err) {
    console.error(`gather_pictures: ${err.message}`);
    process.exit(1);
  }
}
