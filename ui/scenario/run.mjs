// Runs the scenario and prints one line per check, then "N passed, M failed, K skipped"; exits
// with 1 on any failure.
//   node scenario/run.mjs --program "<install folder>\talvo-pomodoro.exe" --out <folder>
//       the installed Windows program in its WebView2
//   node scenario/run.mjs --chromium [--out <folder>]
//       the built page in this machine's Chromium with the stand-in bridge
// --out receives transcript.txt, the screenshots and the web view runtime's log (webview2.log); a
// failure once the program has started ends the program and prints its standard error and the
// log's last lines.

import { appendFileSync, mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { openChromiumTarget } from './chromium-target.mjs';
import { failuresOf, runWithProgram } from './program-process.mjs';
import { runScenario } from './scenario.mjs';
import { connectToProgram, launchInstalledProgram } from './windows-target.mjs';

const { values } = parseArgs({
  options: { program: { type: 'string' }, chromium: { type: 'boolean' }, out: { type: 'string' } },
});
if (Boolean(values.program) === Boolean(values.chromium)) {
  console.error('usage: run.mjs --program <talvo-pomodoro.exe> | --chromium  [--out <folder>]');
  process.exit(2);
}

const transcript = values.out ? join(values.out, 'transcript.txt') : null;
if (values.out) {
  mkdirSync(values.out, { recursive: true });
  writeFileSync(transcript, '');
}
const log = (line) => {
  console.log(line);
  if (transcript) appendFileSync(transcript, `${line}\n`);
};
const screenshots = values.out ? join(values.out, 'screenshots') : undefined;

let failed = 1;
if (values.program) {
  const logFolder = values.out ?? mkdtempSync(join(tmpdir(), 'talvo-scenario-'));
  const runtimeLog = join(logFolder, 'webview2.log');
  const program = await launchInstalledProgram({ program: values.program, runtimeLog, log });
  failed = await runWithProgram(
    program,
    async () => (await runScenario(await connectToProgram(program, { screenshots, log }), log)).failed,
    log,
  );
} else {
  let target;
  try {
    failed = await failuresOf(async () => {
      target = await openChromiumTarget({ screenshots });
      return (await runScenario(target, log)).failed;
    }, log);
  } finally {
    await target?.close().catch(() => undefined);
  }
}
// Connections to a program that has ended may keep the loop alive.
process.exit(failed === 0 ? 0 : 1);
