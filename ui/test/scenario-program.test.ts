// The Windows scenario's hold on the program's process, with Node running a small script for the
// program: whatever fails once the program has started ends it and prints its standard error and
// the last lines of its web view runtime's log.

import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { launchProgram, runWithProgram } from '../scenario/program-process.mjs';

const program = `process.stderr.write('the page host failed\\n'); setInterval(() => {}, 1000);`;
const folders: string[] = [];

function launch() {
  const folder = mkdtempSync(join(tmpdir(), 'talvo-scenario-program-'));
  folders.push(folder);
  const runtimeLog = join(folder, 'webview2.log');
  writeFileSync(runtimeLog, Array.from({ length: 100 }, (_, i) => `log line ${i + 1}`).join('\r\n'));
  return launchProgram({ program: process.execPath, args: ['-e', program], runtimeLog });
}

async function started(launched: ReturnType<typeof launch>) {
  for (let waited = 0; !launched.stderr() && waited < 10_000; waited += 50) {
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

afterEach(() => {
  for (const folder of folders.splice(0)) rmSync(folder, { recursive: true, force: true });
});

describe('the program under the scenario', () => {
  it.each([
    ['a failed check', async () => 1],
    [
      'a connection that throws',
      async () => {
        throw new Error('the web view opened no debugging port within 60 s');
      },
    ],
  ])("%s ends the program and prints its standard error and the log's last lines", async (_, body) => {
    const launched = launch();
    await started(launched);
    const lines: string[] = [];
    expect(await runWithProgram(launched, body, (line) => lines.push(line))).toBe(1);
    expect(launched.exitCode()).not.toBeUndefined();
    const printed = lines.join('\n').split('\n');
    expect(printed).toContain('the page host failed');
    expect(printed).toContain('log line 100');
    expect(printed).toContain('log line 61');
    expect(printed).not.toContain('log line 60');
  });

  it('ends the program after a passing run too, printing no diagnostics', async () => {
    const launched = launch();
    await started(launched);
    const lines: string[] = [];
    expect(
      await runWithProgram(
        launched,
        async () => 0,
        (line) => lines.push(line),
      ),
    ).toBe(0);
    expect(launched.exitCode()).not.toBeUndefined();
    expect(lines.join('\n')).not.toContain('log line');
  });

  it('says so when the program cannot start or the runtime wrote no log', async () => {
    const launched = launchProgram({
      program: '/nonexistent/talvo-pomodoro.exe',
      runtimeLog: '/nonexistent/webview2.log',
    });
    const lines: string[] = [];
    await runWithProgram(
      launched,
      async () => 1,
      (line) => lines.push(line),
    );
    const printed = lines.join('\n');
    expect(printed).toContain('could not start /nonexistent/talvo-pomodoro.exe');
    expect(printed).toContain('(no log at /nonexistent/webview2.log)');
  });
});
