import { describe, expect, it } from 'vitest';
import { SOURCE_RELOADS, reloadFailedSources } from '../src/source-reload';

const sourceFailure = new DOMException('The operation is not supported.', 'NotSupportedError');
const interrupted = new DOMException('The operation was aborted.', 'AbortError');

/** A media element whose loads fail with the source error a given number of times. */
class FlakyMedia {
  error: { code: number } | null = null;
  loads = 0;
  starts = 0;

  constructor(
    private sourceFailuresLeft: number,
    private readonly otherFailure: DOMException | null = null,
  ) {}

  load(): void {
    this.loads += 1;
    this.error = null;
  }

  play(): Promise<void> {
    this.starts += 1;
    if (this.otherFailure) return Promise.reject(this.otherFailure);
    if (this.sourceFailuresLeft === 0) return Promise.resolve();
    this.sourceFailuresLeft -= 1;
    this.error = { code: 4 };
    return Promise.reject(sourceFailure);
  }
}

describe('reloadFailedSources', () => {
  it.each([
    { case: 'a source that loads at once', sourceFailures: 0, loads: 0 },
    { case: 'a source that fails its first load', sourceFailures: 1, loads: 1 },
    { case: 'a source that fails until the last reload', sourceFailures: SOURCE_RELOADS, loads: SOURCE_RELOADS },
  ])('starts $case, loading it again after each failure', async ({ sourceFailures, loads }) => {
    const media = new FlakyMedia(sourceFailures);
    reloadFailedSources(media);
    await expect(media.play()).resolves.toBeUndefined();
    expect(media.loads).toBe(loads);
    expect(media.starts).toBe(loads + 1);
  });

  it('gives up with the failure when every reload fails', async () => {
    const media = new FlakyMedia(Infinity);
    reloadFailedSources(media);
    await expect(media.play()).rejects.toBe(sourceFailure);
    expect(media.loads).toBe(SOURCE_RELOADS);
  });

  it('leaves a start interrupted by a pause failed, without reloading', async () => {
    const media = new FlakyMedia(0, interrupted);
    reloadFailedSources(media);
    await expect(media.play()).rejects.toBe(interrupted);
    expect(media.loads).toBe(0);
    expect(media.starts).toBe(1);
  });

  it('gives every later start its own reloads', async () => {
    const media = new FlakyMedia(SOURCE_RELOADS + 1);
    reloadFailedSources(media);
    await expect(media.play()).rejects.toBe(sourceFailure);
    await expect(media.play()).resolves.toBeUndefined();
  });
});
