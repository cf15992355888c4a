// The scenario's target on Windows: the installed program, started with WebView2's remote
// debugging port for this run only, its page reached over the DevTools protocol, and its windows,
// tray and processes driven from outside (win32-window.ps1, taskkill).

import { execFile } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { createServer } from 'node:net';
import { release } from 'node:os';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { chromium } from 'playwright-core';
import { programFacts } from './program-facts.mjs';
import { launchProgram } from './program-process.mjs';

const run = promisify(execFile);
const windowHelper = fileURLToPath(new URL('./win32-window.ps1', import.meta.url));

/** A port free on the loopback address just now. */
async function freePort() {
  const server = createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(undefined)));
  const address = server.address();
  await new Promise((resolve) => server.close(() => resolve(undefined)));
  if (!address || typeof address === 'string') throw new Error('no free port');
  return address.port;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * The installed program, started with WebView2's remote debugging port for this run only, and its
 * runtime's log written to `runtimeLog`.
 * @param {{ program: string, runtimeLog: string, log?: (line: string) => void }} options
 */
export async function launchInstalledProgram({ program, runtimeLog, log = console.log }) {
  const facts = programFacts();
  const port = await freePort();
  // The variable replaces the arguments the program gives its environment rather than adding to
  // them, so the program's own go first. The runtime logs to a file and, by its design, to a
  // console window of its own.
  const browserArguments = [
    facts.browserArguments,
    `--remote-debugging-port=${port}`,
    `--enable-logging --v=0 --log-file="${runtimeLog}"`,
  ].join(' ');
  log(`starting ${program} with WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS=${browserArguments}`);
  const launched = launchProgram({
    program,
    env: { ...process.env, WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS: browserArguments },
    runtimeLog,
  });
  return { ...launched, facts, endpoint: `http://127.0.0.1:${port}` };
}

/**
 * The scenario's target in the launched program: its page over the DevTools protocol, and its
 * windows, tray and processes driven from outside.
 * @param {Awaited<ReturnType<typeof launchInstalledProgram>>} program
 * @param {{ screenshots?: string, log?: (line: string) => void }} options
 * @returns {Promise<import('./scenario.mjs').Target>}
 */
export async function connectToProgram(program, { screenshots, log = console.log }) {
  const { facts, endpoint } = program;
  async function connect() {
    const deadline = Date.now() + 60_000;
    while (
      !(await fetch(`${endpoint}/json/version`).then(
        (r) => r.ok,
        () => false,
      ))
    ) {
      if (program.exitCode() !== undefined) throw new Error(`the program ended with code ${program.exitCode()}`);
      if (Date.now() > deadline) throw new Error('the web view opened no debugging port within 60 s');
      await sleep(250);
    }
    return chromium.connectOverCDP(endpoint);
  }
  /** The page at the program's origin, once its screen is drawn; `fresh` asks for a new document. */
  async function findPage(browser, fresh) {
    const deadline = Date.now() + 30_000;
    for (;;) {
      for (const page of browser.contexts().flatMap((context) => context.pages())) {
        if (!page.url().startsWith(facts.pageOrigin)) continue;
        const drawn = await page
          .evaluate(() => ({
            drawn: Boolean(document.querySelector('.clock-label')),
            recorded: Boolean(/** @type {any} */ (window).__scenario),
          }))
          .catch(() => null);
        if (drawn?.drawn && !(fresh && drawn.recorded)) return page;
      }
      if (Date.now() > deadline) throw new Error(`no drawn page at ${facts.pageOrigin} within 30 s`);
      await sleep(250);
    }
  }

  /** @type {{ path: string, status: number }[]} */
  const mediaResponses = [];
  function watch(page) {
    page.on('response', (response) => {
      if (response.request().resourceType() === 'media') {
        mediaResponses.push({ path: new URL(response.url()).pathname, status: response.status() });
      }
    });
  }

  let browser = await connect();
  log(`Windows ${release()}, WebView2 Runtime ${browser.version()}`);
  let page = await findPage(browser, false);
  watch(page);
  if (screenshots) mkdirSync(screenshots, { recursive: true });

  const helper = async (action, extra = []) => {
    const { stdout } = await run('powershell.exe', [
      ...['-NoProfile', '-NonInteractive', '-ExecutionPolicy', 'Bypass', '-File', windowHelper],
      ...['-Action', action, '-ProcessId', String(program.pid)],
      ...['-WindowClass', facts.windowClass, '-TrayClass', facts.trayClass],
      ...['-TrayMessage', String(facts.trayCallbackMessage), '-TrayIconId', String(facts.trayIconId)],
      ...extra,
    ]);
    return stdout.trim();
  };

  const target = {
    get page() {
      return page;
    },
    origin: facts.pageOrigin,
    mediaResponses,
    host: {
      windowVisible: async () => (await helper('visible')) === 'True',
      closeWindow: async () => void (await helper('close')),
      chooseTrayItem: async (index) =>
        log(`  ${await helper('tray-item', ['-Item', String(index), '-ItemName', facts.trayItems[index]])}`),
      async rendererProcessIds() {
        const session = await browser.newBrowserCDPSession();
        try {
          const { processInfo } = await session.send('SystemInfo.getProcessInfo');
          return processInfo.filter((p) => p.type === 'renderer').map((p) => p.id);
        } finally {
          await session.detach();
        }
      },
      endProcess: async (id) => void (await run('taskkill', ['/F', '/PID', String(id)])),
      // A connection of its own to the page loaded again: the old one's page went with its process.
      async pageAfterLoss() {
        browser = await connect();
        page = await findPage(browser, true);
        watch(page);
        return page;
      },
      exitCode: (timeoutMs) => program.waitForExit(timeoutMs),
    },
    async screenshot(name) {
      if (screenshots) await page.screenshot({ path: `${screenshots}/${name}.png`, timeout: 10_000 });
    },
  };
  return target;
}
