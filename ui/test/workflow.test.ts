// The hosted CI's workflow files pass the schema of its workflow syntax (the pinned validator), name
// only scripts that exist, and use actions pinned to a major version. The workflow itself runs
// only where that CI does.

import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const root = fileURLToPath(new URL('../../', import.meta.url));
const workflows = join(root, '.github/workflows');
const validator = fileURLToPath(new URL('../node_modules/@action-validator/cli/cli.mjs', import.meta.url));
const files = readdirSync(workflows).filter((name) => /\.ya?ml$/.test(name));

function validate(path: string) {
  const run = spawnSync(process.execPath, [validator, path], { encoding: 'utf8' });
  return { status: run.status, errors: run.stderr };
}

describe('the hosted CI workflows', () => {
  it.each(files)('%s passes the workflow schema', (name) => {
    expect(validate(join(workflows, name))).toEqual({ status: 0, errors: '' });
  });

  it('are checked: a job with a misspelt key fails the schema', () => {
    const folder = mkdtempSync(join(tmpdir(), 'talvo-workflow-'));
    try {
      const broken = join(folder, 'broken.yml');
      writeFileSync(broken, readFileSync(join(workflows, files[0]), 'utf8').replace('runs-on:', 'run-on:'));
      expect(validate(broken).status).not.toBe(0);
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  });

  it("runs the Debian job's steps in the checkout through .ci/debian-job, every step in its order", () => {
    const workflow = readFileSync(join(workflows, 'windows.yml'), 'utf8');
    const job = /\n {2}debian:\n([\s\S]*?)\n {2}\w+:\n/.exec(workflow)?.[1] ?? '';
    const afterCheckout = job.slice(job.indexOf('uses: actions/checkout@'));
    const runs = [...afterCheckout.matchAll(/\brun: (.+)/g)].map((m) => m[1].trim());
    const script = readFileSync(join(root, '.ci/debian-job'), 'utf8');
    const steps = /\|\| steps=\(([^)]*)\)/.exec(script)?.[1].split(/\s+/) ?? [];
    expect(steps.length).toBeGreaterThan(0);
    expect(runs).toEqual(steps.map((step) => `.ci/debian-job ${step}`));
  });

  it.each(files)('%s names scripts of the checkout and actions pinned to a major version', (name) => {
    const text = readFileSync(join(workflows, name), 'utf8');
    const actions = [...text.matchAll(/uses:\s*(\S+)/g)].map((m) => m[1]);
    expect(actions.filter((action) => !/^actions\/[\w-]+@v\d+$/.test(action))).toEqual([]);
    // Paths into the Windows artifact's copy of the checkout (ci/source/) and into the checkout itself.
    const scripts = [...text.matchAll(/(?:\.\/ci\/source\/|run: (?:bash )?)((?:\.ci|scripts)\/[\w./-]+)/g)].map(
      (m) => m[1],
    );
    expect(scripts.length).toBeGreaterThan(0);
    expect(scripts.filter((script) => !existsSync(join(root, script)))).toEqual([]);
  });
});
