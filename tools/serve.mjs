// A static web server for the built site, for a browser on this machine:
//   node tools/serve.mjs DIR [PORT] [HOST]
// PORT 0 takes a free one. Prints the address once it listens; serves
// until stopped. Each answer carries validators (ETag, Last-Modified), so
// that a browser asks again with a 304 for an answer, and comes gzipped to
// a browser that takes it. Any static server that does the same serves a
// net's own site.
import { createHash } from 'node:crypto';
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, isAbsolute, join, relative, resolve, sep } from 'node:path';
import { gzipSync } from 'node:zlib';

const [dir = 'build-web/site', port = '8080', host = '127.0.0.1'] = process.argv.slice(2);
const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};
// Already compressed; the rest gains from gzip.
const COMPRESSED = new Set(['.png']);
// Absolute and without a trailing slash, however DIR was given.
const root = resolve(dir);

// Each file as last read, by path: its modification time and size say when
// to read it again.
const files = new Map();
async function load(file) {
  const st = await stat(file);
  if (!st.isFile()) throw new Error('not a file');
  const known = files.get(file);
  if (known && known.mtimeMs === st.mtimeMs && known.size === st.size) return known;
  const body = await readFile(file);
  const entry = {
    mtimeMs: st.mtimeMs,
    size: st.size,
    body,
    gzip: COMPRESSED.has(extname(file).toLowerCase()) ? null : gzipSync(body, { level: 9 }),
    etag: `"${createHash('sha256').update(body).digest('base64url').slice(0, 22)}"`,
    modified: new Date(Math.floor(st.mtimeMs / 1000) * 1000).toUTCString(),
  };
  files.set(file, entry);
  return entry;
}

function fresh(req, f) {
  const match = req.headers['if-none-match'];
  if (match) return match.split(',').some((t) => t.trim().replace(/^W\//, '') === f.etag);
  const since = Date.parse(req.headers['if-modified-since'] || '');
  return Number.isFinite(since) && Math.floor(f.mtimeMs / 1000) * 1000 <= since;
}

const server = createServer(async (req, res) => {
  let path;
  try {
    path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
  } catch {
    res.writeHead(400).end();
    return;
  }
  if (path.endsWith('/')) path += 'index.html';
  const file = join(root, path);
  const inside = relative(root, file);
  if (inside === '..' || inside.startsWith(`..${sep}`) || isAbsolute(inside)) {
    res.writeHead(403).end();
    return;
  }
  let f;
  try {
    f = await load(file);
  } catch {
    res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
    return;
  }
  const headers = {
    'Content-Type': TYPES[extname(file).toLowerCase()] || 'application/octet-stream',
    // Kept, but asked about again at each use: a changed file shows at once.
    'Cache-Control': 'no-cache',
    ETag: f.etag,
    'Last-Modified': f.modified,
    Vary: 'Accept-Encoding',
  };
  if (fresh(req, f)) {
    res.writeHead(304, headers).end();
    return;
  }
  const gzip = f.gzip && /\bgzip\b/.test(req.headers['accept-encoding'] || '');
  const body = gzip ? f.gzip : f.body;
  if (gzip) headers['Content-Encoding'] = 'gzip';
  headers['Content-Length'] = body.length;
  res.writeHead(200, headers);
  res.end(req.method === 'HEAD' ? undefined : body);
});
server.listen(Number(port), host, () => {
  const a = server.address();
  console.log(`http://${a.address}:${a.port}/`);
});
