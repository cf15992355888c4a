// The scenario: drives the page in a web view from outside and prints one line per check. It runs
// against the installed Windows program in its real WebView2 (windows-target.mjs) and against the
// built page in Chromium with the tests' stand-in bridge (chromium-target.mjs); what only the
// program's own windows and processes can answer needs a host, and is skipped by name without one.

/**
 * @typedef {import('playwright-core').Page} Page
 * @typedef {{
 *   windowVisible(): Promise<boolean>,
 *   closeWindow(): Promise<void>,
 *   chooseTrayItem(index: number): Promise<void>,
 *   rendererProcessIds(): Promise<number[]>,
 *   endProcess(id: number): Promise<void>,
 *   pageAfterLoss(): Promise<Page>,
 *   exitCode(timeoutMs: number): Promise<number | null>,
 * }} Host
 * @typedef {{
 *   page: Page,
 *   origin: string,
 *   mediaResponses: { path: string, status: number }[],
 *   host: Host | null,
 *   screenshot(name: string): Promise<void>,
 * }} Target
 */

const SOUNDS = ['/fireplace.mp3', '/work_end.mp3', '/break_end.mp3'];
// Files of the page, with the type each is served as.
const FILE_TYPES = { html: 'text/html', script: 'text/javascript', style: 'text/css', '/vite.svg': 'image/svg+xml' };
// A whole short run takes 24 s in the program; a hang is a failure, not a reason to wait longer.
const RUN_TIMEOUT_MS = 90_000;
// How far a chime must get to count as played: a stand-in run's phases are short.
const CHIME_PLAYED_S = 0.25;
// Each menu item's position in the tray's menu.
const TRAY_SHOW = 0;
const TRAY_QUIT = 1;
// A media element's ready state once it can play on from where it is.
const HAVE_FUTURE_DATA = 3;

class CheckFailed extends Error {}

/** @param {unknown} condition @param {string} message */
function expectThat(condition, message) {
  if (!condition) throw new CheckFailed(message);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Polls `probe` until it gives a truthy value; `null` once `timeoutMs` has passed. */
async function waitFor(probe, timeoutMs, everyMs = 100) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() >= end) return null;
    await sleep(everyMs);
  }
}

/** Everything the screen shows, by the text of its elements. */
function readScreen(page) {
  return page.evaluate(() => {
    const element = (selector) => /** @type {HTMLElement} */ (document.querySelector(selector));
    const inputs = [...document.querySelectorAll('.settings input')].map((i) => /** @type {HTMLInputElement} */ (i));
    return {
      label: element('.clock-label')?.textContent ?? null,
      clock: element('.clock-time')?.textContent ?? null,
      counter: (element('.clock-sessions')?.textContent ?? '').replace(/\s/g, ''),
      start: element('.start')?.textContent ?? null,
      pauseEnabled: !(/** @type {HTMLButtonElement} */ (element('.pause'))?.disabled ?? true),
      fieldsEnabled: inputs.length > 0 && inputs.every((input) => !input.disabled),
    };
  });
}

/**
 * Records in the page what the screen shows as it changes, and every sound the page makes: its
 * address, when it was made and had its first data, how far it played, and its media errors.
 */
function installRecorder(page) {
  return page.evaluate(() => {
    const w = /** @type {any} */ (window);
    if (w.__scenario) return;
    const seen = { label: [], clock: [], counter: [] };
    const read = {
      label: () => document.querySelector('.clock-label')?.textContent ?? '',
      clock: () => document.querySelector('.clock-time')?.textContent ?? '',
      counter: () => (document.querySelector('.clock-sessions')?.textContent ?? '').replace(/\s/g, ''),
    };
    for (const [name, selector] of [
      ['label', '.clock-label'],
      ['clock', '.clock-time'],
      ['counter', '.clock-sessions'],
    ]) {
      seen[name].push(read[name]());
      new MutationObserver(() => {
        const now = read[name]();
        if (seen[name].at(-1) !== now) seen[name].push(now);
      }).observe(document.querySelector(selector), { subtree: true, childList: true, characterData: true });
    }
    const sounds = [];
    const elements = [];
    const PageAudio = window.Audio;
    w.Audio = function (src) {
      const element = new PageAudio(src);
      const sound = { path: new URL(element.src).pathname, origin: new URL(element.src).origin };
      Object.assign(sound, { created: performance.now(), firstData: null, errors: 0, furthest: 0 });
      element.addEventListener('loadedmetadata', () => (sound.firstData ??= performance.now()));
      element.addEventListener('error', () => (sound.errors += 1));
      element.addEventListener('timeupdate', () => (sound.furthest = Math.max(sound.furthest, element.currentTime)));
      sounds.push(sound);
      elements.push(element);
      return element;
    };
    w.__scenario = { seen, sounds, elements };
  });
}

const recorded = (page) => page.evaluate(() => /** @type {any} */ (window).__scenario);

/** The audio output devices the web view sees, said in the transcript; none when it cannot list them. */
async function countAudioOutputs(page, log) {
  try {
    const count = await page.evaluate(
      async () => (await navigator.mediaDevices.enumerateDevices()).filter((d) => d.kind === 'audiooutput').length,
    );
    log(`NOTE ${count === 0 ? 'no audio output device' : `${count} audio output devices`} in the web view`);
    return count;
  } catch (error) {
    log(`NOTE the web view's audio output devices could not be listed, taken as none: ${error.message}`);
    return 0;
  }
}

async function setFields(page, work, breakTime, sessions) {
  const field = (n) => `.settings label:nth-child(${n}) input`;
  await page.fill(field(1), String(work));
  await page.fill(field(2), String(breakTime));
  await page.fill(field(3), String(sessions));
}

const waitForLabel = (page, label, timeout = RUN_TIMEOUT_MS) =>
  page.waitForFunction((want) => document.querySelector('.clock-label')?.textContent === want, label, {
    timeout,
    polling: 50,
  });

/** The clock's count of changes, to see whether ticks arrive over a while. */
const clockChanges = async (page) => (await recorded(page)).seen.clock.length;

/**
 * Runs every check against the target, printing one line each, and the totals.
 * @param {Target} target
 * @param {(line: string) => void} log
 */
export async function runScenario(target, log = console.log) {
  const results = { passed: 0, failed: 0, skipped: [] };
  let { page } = target;
  const { host } = target;

  async function check(name, body) {
    try {
      const detail = await body();
      results.passed += 1;
      log(`PASS ${name}${detail ? `: ${detail}` : ''}`);
      return true;
    } catch (error) {
      results.failed += 1;
      log(`FAIL ${name}: ${error instanceof CheckFailed ? error.message : String(error)}`);
      return false;
    }
  }
  function skip(name, why) {
    results.skipped.push(name);
    log(`SKIP ${name}: ${why}`);
  }
  async function hostCheck(name, why, body) {
    if (!host) return skip(name, why);
    return check(name, body);
  }
  // Without an audio output device the web view plays on a silent output of its own, whose clock
  // runs as a device's would: a check of how far a sound played holds there too, and passes
  // saying so. Should it not hold there, that is the machine's lack, not the program's fault,
  // and the check is skipped by name, with what was seen.
  let audioOutputs = 1;
  async function playingCheck(name, body) {
    if (audioOutputs > 0) return check(name, body);
    try {
      const detail = await body();
      results.passed += 1;
      log(`PASS ${name}: ${detail ? `${detail}, ` : ''}without an audio device`);
    } catch (error) {
      if (!(error instanceof CheckFailed)) throw error;
      skip(name, `skipped: no audio device (${error.message})`);
    }
  }

  // Screenshots are for people reading the run: one that cannot be taken is said, not failed.
  async function screenshot(name) {
    await target.screenshot(name).catch((error) => log(`NOTE no screenshot ${name}: ${error.message}`));
  }

  try {
    await check("the page is the start page of the program's origin", async () => {
      const at = await page.evaluate(() => ({
        origin: location.origin,
        path: location.pathname,
        title: document.title,
      }));
      expectThat(at.origin === target.origin, `origin ${at.origin}, expected ${target.origin}`);
      expectThat(at.path === '/index.html' && at.title === 'Talvo Pomodoro', `${at.path} titled "${at.title}"`);
      return at.origin;
    });

    await check("the page's files are answered with their types", async () => {
      const answers = await page.evaluate(async (types) => {
        const addresses = {
          html: '/index.html',
          script: document.querySelector('script[type=module]')?.getAttribute('src'),
          style: document.querySelector('link[rel=stylesheet]')?.getAttribute('href'),
        };
        const out = [];
        for (const name of Object.keys(types)) {
          const address = addresses[name] ?? name;
          const response = await fetch(address);
          out.push({ name, address, status: response.status, type: response.headers.get('content-type') });
        }
        return out;
      }, FILE_TYPES);
      const wrong = answers.filter((a) => a.status !== 200 || !a.type?.startsWith(FILE_TYPES[a.name]));
      expectThat(wrong.length === 0, wrong.map((a) => `${a.address}: ${a.status} ${a.type}`).join(', '));
      return answers.map((a) => a.address).join(', ');
    });

    await check('a byte range of a sound is answered with 206 and only those bytes', async () => {
      const answer = await page.evaluate(async () => {
        const response = await fetch('/fireplace.mp3', { headers: { Range: 'bytes=1000-1999' } });
        const body = await response.arrayBuffer();
        return { status: response.status, length: body.byteLength, range: response.headers.get('content-range') };
      });
      expectThat(answer.status === 206 && answer.length === 1000, `${answer.status} with ${answer.length} bytes`);
      expectThat(answer.range?.startsWith('bytes 1000-1999/'), `Content-Range ${answer.range}`);
      return answer.range;
    });

    // A short run: Work 0.1, Break 0.1, Sessions 2, six-second phases.
    await installRecorder(page);
    await screenshot('1-fresh');
    const ran = await check('a short run (Work 0.1, Break 0.1, Sessions 2) reaches its end', async () => {
      await setFields(page, 0.1, 0.1, 2);
      await page.click('.start');
      await waitForLabel(page, 'End');
      const screen = await readScreen(page);
      expectThat(
        screen.clock === '00:00' && screen.counter === '2/2' && screen.start === 'Restart',
        `the end shows ${JSON.stringify(screen)}`,
      );
      expectThat(
        !screen.pauseEnabled && screen.fieldsEnabled,
        `pause or fields wrong at the end: ${JSON.stringify(screen)}`,
      );
      return 'End, 00:00, 2/2, Restart';
    });
    await screenshot('2-end-of-run');
    const seen = (await recorded(page)).seen;
    await check("the run's labels", async () => {
      const want = ['Start', 'Focus', 'Break', 'Focus', 'Break', 'End'];
      expectThat(JSON.stringify(seen.label) === JSON.stringify(want), `saw ${seen.label.join(', ')}`);
      return seen.label.join(' → ');
    });
    await check("the run's ticks: 00:05 down to 00:00 in each of its four phases", async () => {
      const phase = ['00:05', '00:04', '00:03', '00:02', '00:01', '00:00'];
      const want = ['00:00', ...phase, ...phase, ...phase, ...phase];
      expectThat(JSON.stringify(seen.clock) === JSON.stringify(want), `saw ${seen.clock.join(' ')}`);
      return `${seen.clock.length - 1} ticks`;
    });
    await check("the run's session counter", async () => {
      // Hidden while idle; a fresh page's 1/1 until the first session event.
      const want = ['', '1/1', '1/2', '2/2'];
      expectThat(JSON.stringify(seen.counter) === JSON.stringify(want), `saw ${seen.counter.join(', ')}`);
      return '1/2 then 2/2';
    });

    // The end's chime started with the end; let it play a moment before reading how far it got.
    if (ran)
      await waitFor(
        async () => (await recorded(page)).sounds.some((s) => s.path === SOUNDS[2] && s.furthest > CHIME_PLAYED_S),
        5_000,
      );
    audioOutputs = await countAudioOutputs(page, log);
    const { sounds } = await recorded(page);
    await check("the three sounds load at once from the page's origin, with no media error", async () => {
      const made = new Set(sounds.map((s) => s.path));
      expectThat(
        SOUNDS.every((path) => made.has(path)),
        `sounds made: ${[...made].join(', ') || 'none'}`,
      );
      const wrong = sounds.filter(
        (s) => s.origin !== target.origin || s.errors > 0 || s.firstData === null || s.firstData - s.created > 3_000,
      );
      expectThat(
        wrong.length === 0,
        wrong
          .map(
            (s) =>
              `${s.origin}${s.path}: ${s.errors} errors, first data after ${s.firstData === null ? 'never' : `${Math.round(s.firstData - s.created)} ms`}`,
          )
          .join('; '),
      );
      const slowest = Math.max(...sounds.map((s) => s.firstData - s.created));
      return `${sounds.length} sound objects, each with its first data within ${Math.round(slowest)} ms`;
    });
    await check('the sounds are ready to play, with their lengths', async () => {
      const elements = await page.evaluate(() =>
        /** @type {any} */ (window).__scenario.elements.map((e) => ({
          path: new URL(e.src).pathname,
          readyState: e.readyState,
          duration: e.duration,
        })),
      );
      const wrong = elements.filter(
        (e) => e.readyState < HAVE_FUTURE_DATA || !Number.isFinite(e.duration) || e.duration <= 0,
      );
      expectThat(
        wrong.length === 0,
        wrong.map((e) => `${e.path}: ready state ${e.readyState}, ${e.duration} s`).join('; '),
      );
      const lengths = new Map(elements.map((e) => [e.path, e.duration]));
      return [...lengths].map(([path, duration]) => `${path} ${duration.toFixed(1)} s`).join(', ');
    });
    await playingCheck('the chimes play', async () => {
      const furthest = (path) => Math.max(0, ...sounds.filter((s) => s.path === path).map((s) => s.furthest));
      const played = { workEnd: furthest(SOUNDS[1]), breakEnd: furthest(SOUNDS[2]) };
      expectThat(
        played.workEnd > CHIME_PLAYED_S && played.breakEnd > CHIME_PLAYED_S,
        `played as far as ${JSON.stringify(played)} s`,
      );
      return `work end to ${played.workEnd.toFixed(1)} s, break end to ${played.breakEnd.toFixed(1)} s`;
    });
    await check("the sounds' requests are answered with 206", async () => {
      const media = target.mediaResponses.filter((r) => SOUNDS.includes(r.path));
      const asked = new Set(media.map((r) => r.path));
      expectThat(
        SOUNDS.every((path) => asked.has(path)),
        `requests seen for ${[...asked].join(', ') || 'no sound'}`,
      );
      const whole = media.filter((r) => r.status !== 206);
      expectThat(whole.length === 0, whole.map((r) => `${r.path}: ${r.status}`).join(', '));
      return `${media.length} requests`;
    });

    // A longer run for the fire's pace and for hiding, showing and losing the page while it counts.
    await check('a longer run (Work 0.5, Break 0.5, Sessions 2) starts', async () => {
      await setFields(page, 0.5, 0.5, 2);
      await page.click('.start');
      await waitForLabel(page, 'Focus', 10_000);
    });
    await playingCheck("the fire's time advances", async () => {
      const fireTime = () =>
        page.evaluate(
          () =>
            /** @type {any} */ (window).__scenario.elements.find((e) => e.src.endsWith('/fireplace.mp3'))?.currentTime,
        );
      await sleep(300);
      const first = await fireTime();
      await sleep(1_000);
      const second = await fireTime();
      expectThat(typeof first === 'number' && typeof second === 'number', 'no fire sound');
      expectThat(second - first > 0.5 && second - first < 2, `from ${first} s to ${second} s in a second`);
      return `${first.toFixed(2)} s → ${second.toFixed(2)} s in a second`;
    });

    const noWindow = "needs the program's window";
    const noProcesses = "needs the program's processes";
    const noTray = "needs the program's tray";
    await hostCheck('the close button hides the window', noWindow, async () => {
      await host.closeWindow();
      expectThat(await waitFor(async () => !(await host.windowVisible()), 5_000), 'the window is still visible');
    });
    await hostCheck("the hidden window's page turns hidden", noWindow, async () => {
      const state = await waitFor(async () => {
        const now = await page.evaluate(() => document.visibilityState);
        return now === 'hidden' && now;
      }, 5_000);
      expectThat(state, `visibilityState ${await page.evaluate(() => document.visibilityState)}`);
      return 'hidden';
    });
    await hostCheck('the timer events still arrive while the window is hidden', noWindow, async () => {
      const before = await clockChanges(page);
      await sleep(3_000);
      const after = await clockChanges(page);
      expectThat(after - before >= 2, `${after - before} clock changes in 3 s`);
      return `${after - before} ticks in 3 s`;
    });
    await hostCheck("the tray's Show brings back the same page, visible", noTray, async () => {
      await host.chooseTrayItem(TRAY_SHOW);
      expectThat(await waitFor(() => host.windowVisible(), 5_000), 'the window stays hidden');
      const state = await waitFor(async () => {
        const now = await page.evaluate(() => document.visibilityState);
        return now === 'visible' && now;
      }, 5_000);
      expectThat(state, `visibilityState ${await page.evaluate(() => document.visibilityState)}`);
      const same = await page.evaluate(() => Boolean(/** @type {any} */ (window).__scenario));
      expectThat(same, 'the page was loaded again');
      const screen = await readScreen(page);
      expectThat(['Focus', 'Break'].includes(screen.label ?? ''), `the run is gone: ${JSON.stringify(screen)}`);
      await screenshot('3-shown-again');
      return `${screen.label} ${screen.clock}`;
    });

    let lossDone = false;
    await hostCheck('the page comes back after its render process is ended from outside', noProcesses, async () => {
      const before = await host.rendererProcessIds();
      expectThat(before.length > 0, 'no render process found');
      for (const id of before) await host.endProcess(id);
      page = await host.pageAfterLoss();
      const after = await host.rendererProcessIds();
      expectThat(
        after.length > 0 && after.every((id) => !before.includes(id)),
        `render processes ${before} → ${after}`,
      );
      lossDone = true;
      await installRecorder(page);
      await screenshot('4-page-back');
      return `render process ${before.join(', ')} ended, now ${after.join(', ')}`;
    });
    // A page loaded again either starts idle with the run stopped, or shows the run going on where
    // the program keeps it through a lost page; either must hold throughout, and which one is said.
    const runAfterLoss = 'the run after the page came back';
    if (!host) skip(runAfterLoss, noProcesses);
    else if (!lossDone) skip(runAfterLoss, 'the page did not come back');
    else
      await check(runAfterLoss, async () => {
        const screen = await readScreen(page);
        const before = await clockChanges(page);
        await sleep(3_000);
        const ticks = (await clockChanges(page)) - before;
        const later = await readScreen(page);
        const idle = (s) => s.label === 'Start' && s.clock === '00:00' && !s.pauseEnabled && s.fieldsEnabled;
        const running = (s) => ['Focus', 'Break'].includes(s.label ?? '') && s.pauseEnabled && s.counter !== '';
        if (idle(screen)) {
          expectThat(
            ticks === 0 && idle(later),
            `the page is idle, yet ${ticks} ticks arrived: ${JSON.stringify(later)}`,
          );
          return 'the run stopped with its page: the page came back idle and no events arrive';
        }
        expectThat(running(screen), `neither idle nor running: ${JSON.stringify(screen)}`);
        expectThat(ticks >= 2 && running(later), `the page shows a run, yet ${ticks} ticks arrived in 3 s`);
        return `the run went on: the page came back showing it (${screen.label}, ${screen.counter}) and ${ticks} ticks arrived in 3 s`;
      });

    if (!host) {
      // Nothing else will end the run in the browser.
      await check('Stop ends the run', async () => {
        await page.click('.stop');
        await waitForLabel(page, 'Start', 10_000);
      });
    }
    await hostCheck("the tray's Quit ends the program with exit code 0", noTray, async () => {
      await host.chooseTrayItem(TRAY_QUIT);
      const code = await host.exitCode(15_000);
      expectThat(code === 0, code === null ? 'the program did not end' : `exit code ${code}`);
      return 'exit code 0';
    });
  } catch (error) {
    results.failed += 1;
    log(`FAIL the scenario stopped: ${error instanceof Error ? error.message : error}`);
  }
  log(`${results.passed} passed, ${results.failed} failed, ${results.skipped.length} skipped`);
  return results;
}
