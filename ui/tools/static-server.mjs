// Serves a folder on 127.0.0.1 as the app's own server does: unknown paths get index.html, and one byte
// range is answered with 206 and only its bytes (416 past the end), so the page's player seeks and
// loops its sounds against the same answers it gets in the app.

import { readFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { extname, join, normalize } from 'node:path';

const TYPES = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.svg': 'image/svg+xml',
  '.gif': 'image/gif',
  '.mp3': 'audio/mpeg',
};

/**
 * What a Range header asks of a file of `size` bytes: `null` for the whole file (no header, several
 * ranges, another unit or anything malformed), `{ first, last }` for one range, `'unsatisfiable'` for
 * one past the end. A last byte past the end stands for the end.
 * @param {string | undefined} header @param {number} size
 * @returns {null | 'unsatisfiable' | { first: number, last: number }}
 */
export function rangeAsked(header, size) {
  const match = /^bytes=(\d*)-(\d*)$/i.exec((header ?? '').trim());
  if (!match || (match[1] === '' && match[2] === '')) return null;
  const [first, last] = [match[1], match[2]].map((digits) => (digits === '' ? null : BigInt(digits)));
  const end = BigInt(size) - 1n;
  if (first === null) {
    if (last === 0n || size === 0) return 'unsatisfiable';
    return { first: Number(last > end ? 0n : end + 1n - last), last: Number(end) };
  }
  if (last !== null && last < first) return null;
  if (first > end) return 'unsatisfiable';
  return { first: Number(first), last: Number(last === null || last > end ? end : last) };
}

/** @param {string} root @returns {Promise<{ url: string, close(): Promise<void> }>} */
export async function serveFolder(root) {
  const server = createServer(async (request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url ?? '/', 'http://x').pathname)).replace(
      /^(\.\.[/\\])+/,
      '',
    );
    const file = path === '/' ? '/index.html' : path;
    const found = await readFile(join(root, file)).catch(() => null);
    const body = found ?? (await readFile(join(root, 'index.html')));
    const headers = {
      'Content-Type': found ? (TYPES[extname(file)] ?? 'application/octet-stream') : 'text/html',
      'Accept-Ranges': 'bytes',
    };
    const range = rangeAsked(request.headers.range, body.length);
    if (range === 'unsatisfiable') {
      response.writeHead(416, { ...headers, 'Content-Range': `bytes */${body.length}` });
      response.end();
    } else if (range) {
      const part = body.subarray(range.first, range.last + 1);
      response.writeHead(206, {
        ...headers,
        'Content-Range': `bytes ${range.first}-${range.last}/${body.length}`,
        'Content-Length': part.length,
      });
      response.end(part);
    } else {
      response.writeHead(200, headers);
      response.end(body);
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(undefined)));
  const address = server.address();
  if (!address || typeof address === 'string') throw new Error('server has no port');
  return {
    url: `http://127.0.0.1:${address.port}`,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}
