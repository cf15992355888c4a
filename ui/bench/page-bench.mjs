// Prints the sizes of the built script and stylesheet (raw and Brotli) and the
// time from navigation to first paint of the built page in Chromium, against
// a blank page measured in the same run. Run after `npm run build`.

import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliCompressSync, constants } from 'node:zlib';
import { launchChromium } from '../tools/chromium.mjs';
import { serveFolder } from '../tools/static-server.mjs';

const RUNS = 9;
const dist = fileURLToPath(new URL('../../dist', import.meta.url));
const standIn = fileURLToPath(new URL('../test/browser/bridge-stand-in.js', import.meta.url));

const brotli = (bytes) => brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function printSizes() {
  const assets = readdirSync(join(dist, 'assets'));
  for (const ext of ['.js', '.css']) {
    const name = assets.find((file) => file.endsWith(ext));
    if (!name) throw new Error(`no ${ext} file in dist/assets: build the page first`);
    const bytes = readFileSync(join(dist, 'assets', name));
    console.log(
      `${name.padEnd(24)} raw ${String(bytes.length).padStart(7)} B   brotli ${String(brotli(bytes)).padStart(6)} B`,
    );
  }
}

async function firstPaints(context, url) {
  const times = [];
  for (let i = 0; i < RUNS; i += 1) {
    const page = await context.newPage();
    await page.addInitScript({ path: standIn });
    await page.goto(url);
    const paint = await page.waitForFunction(() => performance.getEntriesByName('first-paint')[0]?.startTime);
    times.push(await paint.jsonValue());
    await page.close();
  }
  return median(times);
}

async function main() {
  printSizes();
  const blank = mkdtempSync(join(tmpdir(), 'talvo-blank-'));
  writeFileSync(join(blank, 'index.html'), '<!doctype html><html><body><div id="root">.</div></body></html>');
  const [pageServer, blankServer] = await Promise.all([serveFolder(dist), serveFolder(blank)]);
  const browser = await launchChromium();
  try {
    const baseline = await firstPaints(browser.context, `${blankServer.url}/index.html`);
    const built = await firstPaints(browser.context, `${pageServer.url}/index.html`);
    console.log(
      `first paint, median of ${RUNS}: blank page ${baseline.toFixed(1)} ms, timer page ${built.toFixed(1)} ms (${(built / baseline).toFixed(2)}x)`,
    );
  } finally {
    await browser.close();
    await Promise.all([pageServer.close(), blankServer.close()]);
    rmSync(blank, { recursive: true, force: true });
  }
}

await main();
