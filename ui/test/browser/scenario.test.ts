// The scenario that CI runs against the installed Windows program, run here against the built page
// in Chromium with the stand-in bridge, so that the script is known to work before it meets the
// real runtime; and the facts it reads from the program's source.

import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { openChromiumTarget } from '../../scenario/chromium-target.mjs';
import {
  browserArgumentsFrom,
  programFacts,
  trayFactsFrom,
  trayItemsFrom,
  windowsPageOriginFrom,
} from '../../scenario/program-facts.mjs';
import { runScenario } from '../../scenario/scenario.mjs';

const screenshots = fileURLToPath(new URL('../../../test-artifacts/scenario', import.meta.url));

describe('the Windows scenario', () => {
  it('passes against the page in Chromium, skipping by name what needs the program', async () => {
    const lines: string[] = [];
    const target = await openChromiumTarget({ screenshots });
    let results;
    try {
      results = await runScenario(target, (line) => lines.push(line));
    } finally {
      await target.close();
    }
    expect(lines.filter((line) => line.startsWith('FAIL'))).toEqual([]);
    expect(results.skipped).toEqual([
      'the close button hides the window',
      "the hidden window's page turns hidden",
      'the timer events still arrive while the window is hidden',
      "the tray's Show brings back the same page, visible",
      'the page comes back after its render process is ended from outside',
      'the run after the page came back',
      "the tray's Quit ends the program with exit code 0",
    ]);
    expect(lines.at(-1)).toBe(`${results.passed} passed, 0 failed, 7 skipped`);
    expect(results.passed).toBe(lines.filter((line) => line.startsWith('PASS')).length);
  }, 60_000);

  it("reads the program's facts from its source", () => {
    const facts = programFacts();
    expect(facts.pageOrigin).toMatch(/^https?:\/\/[a-z]+\.localhost$/);
    expect(facts.browserArguments.split(' ').every((argument) => argument.startsWith('--'))).toBe(true);
    expect(facts.windowClass).toMatch(/^\w+$/);
    expect(facts.trayClass).toMatch(/^\w+$/);
    expect(facts.trayCallbackMessage).toBeGreaterThanOrEqual(0x8000);
    expect(facts.trayIconId).toBeGreaterThan(0);
    expect(facts.trayItems).toHaveLength(2);
  });

  it('joins the wide string literals of the browser arguments, and says what it cannot find', () => {
    const header = 'inline constexpr std::wstring_view kBrowserArguments =\n    L"--a=1 "\n    L"--b";\n';
    expect(browserArgumentsFrom(header)).toBe('--a=1 --b');
    expect(() => browserArgumentsFrom('kBrowserArguments = kOther;')).toThrow(/no longer names its browser arguments/);
    const origin = '#ifdef _WIN32\nconstexpr auto kPageOrigin = "http://x.localhost";\n#else\nkPageOrigin = "y://z";';
    expect(windowsPageOriginFrom(origin)).toBe('http://x.localhost');
    const tray = 'kTrayClass[] = L"Tray";\nconstexpr UINT kTrayCallback = WM_APP + 10;\nconstexpr UINT kIconId = 3;';
    expect(trayFactsFrom(tray)).toEqual({ trayClass: 'Tray', trayCallbackMessage: 0x800a, trayIconId: 3 });
    const menu = 'make_menu_item(std::string(kShowId), "Show It", true);\nmake_menu_item(kQuitId, "Quit It", true);';
    expect(trayItemsFrom(menu)).toEqual(['Show It', 'Quit It']);
    expect(() => trayItemsFrom('make_menu({})')).toThrow(/no longer names the tray menu's items/);
  });
});
