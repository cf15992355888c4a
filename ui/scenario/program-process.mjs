// The program under the scenario as a process: started with its standard error kept, ended by
// whatever fails after it started, and then reported with its standard error and the last lines
// of the log its web view's runtime writes.

import { spawn } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';

const LOG_LINES = 40;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** The last `count` lines of a text file, or why there are none. */
export function lastLines(path, count = LOG_LINES) {
  if (!existsSync(path)) return `(no log at ${path})`;
  const lines = readFileSync(path, 'utf8').trimEnd().split(/\r?\n/);
  return lines.slice(-count).join('\n');
}

/**
 * @param {{ program: string, args?: string[], env?: NodeJS.ProcessEnv, runtimeLog: string }} options
 */
export function launchProgram({ program, args = [], env = process.env, runtimeLog }) {
  const child = spawn(program, args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk) => (stderr += chunk));
  /** @type {number | null | undefined} */
  let exitCode;
  /** @type {Promise<number | null>} */
  const exited = new Promise((resolve) => {
    child.on('exit', (code) => resolve((exitCode = code)));
    // A program that cannot start ends here rather than with an exit.
    child.on('error', (error) => {
      stderr += `could not start ${program}: ${error.message}\n`;
      resolve((exitCode = null));
    });
  });
  return {
    pid: child.pid,
    stderr: () => stderr,
    /** undefined while the program runs. */
    exitCode: () => exitCode,
    /** The exit code, or null when the program has not ended within `timeoutMs`. */
    waitForExit: (timeoutMs) => Promise.race([exited, sleep(timeoutMs).then(() => null)]),
    async end() {
      if (exitCode !== undefined) return;
      child.kill();
      await Promise.race([exited, sleep(5_000)]);
    },
    diagnostics: () =>
      [
        `the program's standard error:\n${stderr.trimEnd() || '(empty)'}`,
        `the last lines of the web view runtime's log:\n${lastLines(runtimeLog)}`,
      ].join('\n'),
  };
}

/**
 * Runs `body` against a launched program and ends the program afterwards, whatever happened. On a
 * failure, thrown or counted, prints its standard error and the runtime log's last lines.
 * @param {ReturnType<typeof launchProgram>} program
 * @param {() => Promise<number>} body gives the number of failed checks
 * @param {(line: string) => void} log
 */
export async function runWithProgram(program, body, log) {
  const failed = await failuresOf(body, log);
  await program.end();
  if (failed > 0) log(program.diagnostics());
  else if (program.stderr()) log(`the program's standard error:\n${program.stderr().trimEnd()}`);
  return failed;
}

/** The failed checks `body` counts; one that throws is one failure, printed as the totals' line. */
export async function failuresOf(body, log) {
  try {
    return await body();
  } catch (error) {
    log(`FAIL the scenario could not run: ${error instanceof Error ? error.stack : error}`);
    log('0 passed, 1 failed');
    return 1;
  }
}
