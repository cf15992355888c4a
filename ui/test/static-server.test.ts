// The test server answers Range requests as the app's own server does, so the page's Chromium test
// plays its sounds against the same answers.

import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { serveFolder } from '../tools/static-server.mjs';

const sound = Buffer.from(Array.from({ length: 3004 }, (_, i) => (i * 7) % 256));
let folder: string;
let server: Awaited<ReturnType<typeof serveFolder>>;

beforeAll(async () => {
  folder = mkdtempSync(join(tmpdir(), 'talvo-static-'));
  writeFileSync(join(folder, 'index.html'), '<p>start</p>');
  writeFileSync(join(folder, 'fire.mp3'), sound);
  writeFileSync(join(folder, 'empty.txt'), '');
  server = await serveFolder(folder);
});

afterAll(async () => {
  await server?.close();
  rmSync(folder, { recursive: true, force: true });
});

async function get(path: string, range?: string) {
  const response = await fetch(`${server.url}${path}`, { headers: range === undefined ? {} : { Range: range } });
  return {
    status: response.status,
    acceptRanges: response.headers.get('accept-ranges'),
    contentRange: response.headers.get('content-range'),
    body: Buffer.from(await response.arrayBuffer()),
  };
}

describe('the test server', () => {
  it.each([
    ['bytes=1000-1999', 206, 'bytes 1000-1999/3004', 1000, 2000],
    ['bytes=1000-', 206, 'bytes 1000-3003/3004', 1000, 3004],
    ['bytes=-500', 206, 'bytes 2504-3003/3004', 2504, 3004],
    ['bytes=3000-99999', 206, 'bytes 3000-3003/3004', 3000, 3004],
    ['bytes=-99999', 206, 'bytes 0-3003/3004', 0, 3004],
    ['BYTES=3003-3003', 206, 'bytes 3003-3003/3004', 3003, 3004],
    ['bytes=3004-', 416, 'bytes */3004', 0, 0],
    ['bytes=99999999999999999999999-', 416, 'bytes */3004', 0, 0],
    ['bytes=-0', 416, 'bytes */3004', 0, 0],
    [undefined, 200, null, 0, 3004],
    ['bytes=0-1,5-6', 200, null, 0, 3004],
    ['bytes=5-3', 200, null, 0, 3004],
    ['bytes=-', 200, null, 0, 3004],
    ['items=0-5', 200, null, 0, 3004],
  ])('answers Range %s with %i', async (range, status, contentRange, first, end) => {
    const answer = await get('/fire.mp3', range);
    expect(answer).toEqual({ status, acceptRanges: 'bytes', contentRange, body: sound.subarray(first, end) });
  });

  it('finds no byte to start from in an empty file', async () => {
    expect(await get('/empty.txt', 'bytes=0-')).toMatchObject({ status: 416, contentRange: 'bytes */0' });
  });
});
