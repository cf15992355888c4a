// Serves a folder on 127.0.0.1, answering unknown paths with index.html as the app's own server does.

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

/** @param {string} root @returns {Promise<{ url: string, close(): Promise<void> }>} */
export async function serveFolder(root) {
  const server = createServer(async (request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url ?? '/', 'http://x').pathname)).replace(
      /^(\.\.[/\\])+/,
      '',
    );
    const file = path === '/' ? '/index.html' : path;
    const found = await readFile(join(root, file)).catch(() => null);
    response.writeHead(200, {
      'Content-Type': found ? (TYPES[extname(file)] ?? 'application/octet-stream') : 'text/html',
    });
    response.end(found ?? (await readFile(join(root, 'index.html'))));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(undefined)));
  const address = server.address();
  if (!address || typeof address === 'string') throw new Error('server has no port');
  return {
    url: `http://127.0.0.1:${address.port}`,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}
