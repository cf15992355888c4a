// The built page in Chromium, with the stand-in bridge: a whole run at a fast pace.

import { copyFileSync, existsSync, mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchChromium } from '../../tools/chromium.mjs';
import { serveFolder } from '../../tools/static-server.mjs';

const dist = fileURLToPath(new URL('../../../dist', import.meta.url));
const artifacts = fileURLToPath(new URL('../../../test-artifacts', import.meta.url));
const readmeScreenshot = fileURLToPath(new URL('../../../docs/screen.png', import.meta.url));
const standIn = fileURLToPath(new URL('./bridge-stand-in.js', import.meta.url));
// The page's four console texts; a failed chime start is reported with its reason after the text.
const pageConsoleTexts = [
  '✅ work_end stopped by timeout',
  '✅ break_end stopped by timeout',
  '❌ work end failed',
  '❌ break end failed',
];

let browser: Awaited<ReturnType<typeof launchChromium>>;
let server: Awaited<ReturnType<typeof serveFolder>>;
let page: Page;
const consoleLines: string[] = [];
const pageErrors: string[] = [];

beforeAll(async () => {
  if (!existsSync(`${dist}/index.html`)) throw new Error('build the page first: npm run build');
  server = await serveFolder(dist);
  browser = await launchChromium();
  page = await browser.context.newPage();
  page.on('console', (message) => consoleLines.push(message.text()));
  page.on('pageerror', (error) => pageErrors.push(String(error)));
  await page.addInitScript({ path: standIn });
  // Records every sound the page makes: its address, whether it played, and media errors.
  await page.addInitScript(() => {
    const PageAudio = window.Audio;
    const sounds: { src: string; played: boolean; errors: number }[] = [];
    (window as any).__sounds = sounds;
    (window as any).Audio = function (src?: string) {
      const element = new PageAudio(src);
      const sound = { src: element.src, played: false, errors: 0 };
      element.addEventListener('playing', () => (sound.played = true));
      element.addEventListener('error', () => (sound.errors += 1));
      sounds.push(sound);
      return element;
    };
  });
  await page.goto(`${server.url}/index.html`);
}, 60_000);

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

/** Everything the screen shows, as a person reads it (CSS upper-casing applied). */
async function readScreen() {
  return page.evaluate(() => {
    const text = (selector: string) => (document.querySelector(selector) as HTMLElement).innerText;
    const disabled = (selector: string) => (document.querySelector(selector) as HTMLButtonElement).disabled;
    const inputs = [...document.querySelectorAll<HTMLInputElement>('.settings input')];
    return {
      label: text('.clock-label'),
      clock: text('.clock-time'),
      counter: text('.clock-sessions').replace(/\s/g, ''),
      start: text('.start'),
      pauseDisabled: disabled('.pause'),
      resumeDisabled: disabled('.resume'),
      fields: inputs.map((i) => i.value),
      fieldsDisabled: inputs.map((i) => i.disabled),
      volume: text('.volume label'),
    };
  });
}

const waitForLabel = (label: string) =>
  page.waitForFunction((want) => (document.querySelector('.clock-label') as HTMLElement).innerText === want, label, {
    timeout: 10_000,
    polling: 5,
  });

const commandCalls = () => page.evaluate(() => (window as any).__standIn.calls as { command: string; args: object }[]);

describe('the timer screen in Chromium', () => {
  it('shows a fresh page', async () => {
    expect(await page.title()).toBe('Talvo Pomodoro');
    expect(await readScreen()).toEqual({
      label: 'START',
      clock: '00:00',
      counter: '',
      start: 'START',
      pauseDisabled: true,
      resumeDisabled: true,
      fields: ['1', '1', '4'],
      fieldsDisabled: [false, false, false],
      volume: '🔊 Volume: 30%',
    });
    expect(await page.locator('h2').innerText()).toBe('🍅 TALVO POMODORO');
    expect(await page.locator('.screen').getAttribute('data-drag-region')).toBe('true');
    const listens = (await commandCalls()).filter((c) => c.command === 'plugin:event|listen');
    expect(listens.map((c) => (c.args as { event: string }).event)).toEqual(['session', 'tick', 'finished', 'phase']);
  });

  it('fits the 700x700 window with nothing cut off', async () => {
    const overflow = await page.evaluate(() => {
      const root = document.documentElement;
      const outside = [...document.querySelectorAll('#root *')].filter((el) => {
        const r = el.getBoundingClientRect();
        return r.width > 0 && (r.left < 0 || r.top < 0 || r.right > 700 || r.bottom > 700);
      });
      return {
        width: root.scrollWidth,
        height: root.scrollHeight,
        outside: outside.map((el) => el.outerHTML.slice(0, 60)),
      };
    });
    expect(overflow).toEqual({ width: 700, height: 700, outside: [] });
  });

  it('draws the colours, blur and layering', async () => {
    const styles = await page.evaluate(() => {
      const style = (selector: string) => getComputedStyle(document.querySelector(selector)!);
      return {
        start: style('.start').backgroundColor,
        pause: style('.pause').backgroundColor,
        resume: style('.resume').backgroundColor,
        stop: style('.stop').backgroundColor,
        text: style('.clock').color,
        settingsBlur: style('.settings').backdropFilter,
        overlayLayer: style('.overlay').zIndex,
        cardLayers: ['.settings', '.buttons', '.volume'].map((s) => style(s).zIndex),
        background: style('.screen').backgroundImage.replace(location.origin, ''),
        inlineBackground: (document.querySelector('.screen') as HTMLElement).style.backgroundImage,
        fileReferences: [...document.styleSheets].flatMap((sheet) =>
          [...sheet.cssRules].map((rule) => rule.cssText).filter((text) => text.includes('url(')),
        ),
        clockChildren: [...document.querySelector('.clock')!.children].map((child) => child.tagName),
      };
    });
    expect(styles).toEqual({
      start: 'oklch(0.5 0.134 242.749)',
      pause: 'oklch(0.577 0.245 27.325)',
      resume: 'oklch(0.627 0.194 149.214)',
      stop: 'oklch(0.627 0.194 149.214)',
      text: 'rgb(255, 255, 255)',
      settingsBlur: 'blur(8px)',
      overlayLayer: '10',
      cardLayers: ['50', '50', '50'],
      background: 'url("/fireplace.gif")',
      inlineBackground: 'url("/fireplace.gif")',
      fileReferences: [],
      clockChildren: ['SPAN', 'DIV', 'DIV'],
    });
  });

  it('runs, pauses, resumes, ends, restarts and stops', async () => {
    await page.evaluate(() => {
      const label = document.querySelector('.clock-label')!;
      const seen: string[] = ((window as any).__labels = [label.textContent!]);
      new MutationObserver(() => seen.at(-1) !== label.textContent && seen.push(label.textContent!)).observe(label, {
        subtree: true,
        childList: true,
        characterData: true,
      });
    });
    await page.fill('.settings label:nth-child(1) input', '0.2');
    await page.fill('.settings label:nth-child(2) input', '0.1');
    await page.fill('.settings label:nth-child(3) input', '2');
    await page.click('.start');
    await waitForLabel('FOCUS');
    const start = (await commandCalls()).find((c) => c.command === 'start_pomodoro');
    expect(start?.args).toEqual({ workSeconds: 12, breakSeconds: 6, sessions: 2 });
    expect(await readScreen()).toMatchObject({
      counter: '1/2',
      pauseDisabled: false,
      fieldsDisabled: [true, true, true],
    });

    await page.click('.pause');
    await page.waitForFunction(() => (document.querySelector('.resume') as HTMLButtonElement).disabled === false);
    const paused = await readScreen();
    await page.waitForTimeout(300);
    expect(await readScreen()).toEqual(paused);
    expect(paused).toMatchObject({ label: 'FOCUS', pauseDisabled: true, resumeDisabled: false });
    mkdirSync(artifacts, { recursive: true });
    await page.screenshot({ path: `${artifacts}/screen.png` });
    if (process.env.UPDATE_README_SCREENSHOT) copyFileSync(`${artifacts}/screen.png`, readmeScreenshot);

    await page.click('.resume');
    await waitForLabel('END');
    expect(await page.evaluate(() => (window as any).__labels)).toEqual([
      'Start',
      'Focus',
      'Break',
      'Focus',
      'Break',
      'End',
    ]);
    expect(await readScreen()).toMatchObject({
      clock: '00:00',
      counter: '2/2',
      start: 'RESTART',
      pauseDisabled: true,
      resumeDisabled: true,
      fieldsDisabled: [false, false, false],
    });

    await page.click('.start');
    await page.waitForFunction(() =>
      (document.querySelector('.clock-sessions') as HTMLElement).innerText.includes('1'),
    );
    await waitForLabel('FOCUS');
    await page.click('.stop');
    await waitForLabel('START');
    expect(await readScreen()).toMatchObject({ clock: '00:00', counter: '', start: 'START', pauseDisabled: true });
  });

  it('hands keyboard focus to the button that takes over, and announces each step once', async () => {
    await page.evaluate(() => {
      const said: string[] = ((window as any).__said = []);
      new MutationObserver((records) =>
        records.forEach((record) => record.addedNodes.forEach((node) => said.push(node.textContent!))),
      ).observe(document.querySelector('.announcer')!, { childList: true });
    });
    const said = () => page.evaluate(() => (window as any).__said as string[]);
    const waitForFocus = (button: string) =>
      page.waitForFunction((want) => document.activeElement?.className === want, button, { timeout: 10_000 });
    const startDisabled = () => page.getAttribute('.start', 'aria-disabled');

    await page.focus('.start');
    await page.keyboard.press('Enter');
    await waitForFocus('pause');
    expect(await startDisabled()).toBe('true');
    await page.waitForFunction(() => (window as any).__said.includes('Focus'));
    await page.keyboard.press('Space');
    await waitForFocus('resume');
    await page.keyboard.press('Enter');
    await waitForFocus('pause');
    await waitForLabel('END');
    await waitForFocus('start');
    expect(await startDisabled()).toBeNull();
    expect(await said()).toEqual([
      'Session 1 of 2',
      'Focus',
      'Paused',
      'Resumed',
      'Break',
      'Session 2 of 2',
      'Focus',
      'Break',
      'End',
    ]);
    expect(await page.getAttribute('.clock-sessions', 'aria-label')).toBe('Session 2 of 2');
  });

  it('shows the volume as it moves, and 0 for a cleared field', async () => {
    await page.locator('.volume input').fill('0.8');
    await page.fill('.settings label:nth-child(1) input', '');
    expect(await readScreen()).toMatchObject({ volume: '🔊 Volume: 80%', fields: ['0', '0.1', '2'] });
    expect(await page.getAttribute('.volume input', 'aria-valuetext')).toBe('80 %');
  });

  it('played each sound from its own address and wrote nothing unexpected to the console', async () => {
    const sounds = await page.evaluate(
      () => (window as any).__sounds as { src: string; played: boolean; errors: number }[],
    );
    const played = new Set(sounds.filter((s) => s.played).map((s) => new URL(s.src).pathname));
    expect([...played].sort()).toEqual(['/break_end.mp3', '/fireplace.mp3', '/work_end.mp3']);
    expect(sounds.every((s) => new URL(s.src).origin === server.url && s.errors === 0)).toBe(true);
    expect(pageErrors).toEqual([]);
    expect(consoleLines.filter((line) => !pageConsoleTexts.some((text) => line.startsWith(text)))).toEqual([]);
  });
});
