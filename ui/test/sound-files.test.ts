import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { blobSoundFiles } from '../src/sound-files';
import { deferred, settle } from './support/fakes';

class StubAudio {
  src = '';
  error = null;
  /** The source each start was made with. */
  startedWith: string[] = [];
  load() {}
  pause() {}
  async play() {
    this.startedWith.push(this.src);
  }
}

beforeEach(() => vi.stubGlobal('Audio', StubAudio));
afterEach(() => vi.unstubAllGlobals());

const ok = (text: string) => new Response(text, { status: 200, headers: { 'Content-Type': 'text/html' } });

describe('blobSoundFiles', () => {
  it('fetches each chime once ahead and gives new elements its blob URL at once', async () => {
    const fetchFile = vi.fn(async (path: string) => ok(path));
    const files = blobSoundFiles(fetchFile as unknown as typeof fetch);
    files.preload();
    files.preload();
    await settle();
    expect(fetchFile.mock.calls.map(([path]) => path).sort()).toEqual(['/break_end.mp3', '/work_end.mp3']);
    const first = files.createAudio('/work_end.mp3') as unknown as StubAudio;
    const second = files.createAudio('/work_end.mp3') as unknown as StubAudio;
    expect(first.src).toMatch(/^blob:/);
    expect(second.src).toBe(first.src);
    expect(fetchFile).toHaveBeenCalledTimes(2);
  });

  it('leaves the fireplace file until an element needs it, then fetches it once', async () => {
    const fetchFile = vi.fn(async (path: string) => ok(path));
    const files = blobSoundFiles(fetchFile as unknown as typeof fetch);
    files.preload();
    await settle();
    expect(fetchFile).not.toHaveBeenCalledWith('/fireplace.mp3');
    const fire = files.createAudio('/fireplace.mp3') as unknown as StubAudio;
    await settle();
    expect(fire.src).toMatch(/^blob:/);
    expect(files.createAudio('/fireplace.mp3')).toMatchObject({ src: fire.src });
    expect(fetchFile.mock.calls.filter(([path]) => path === '/fireplace.mp3')).toHaveLength(1);
  });

  it('hands the blob over as audio whatever type the server gave it', async () => {
    const files = blobSoundFiles((async () => ok('x')) as unknown as typeof fetch);
    files.preload();
    await settle();
    const audio = files.createAudio('/break_end.mp3') as unknown as StubAudio;
    const blob = await (await fetch(audio.src)).blob();
    expect(blob.type).toBe('audio/mpeg');
  });

  it('sets the source of an element made before its file arrived', async () => {
    const response = deferred<Response>();
    const files = blobSoundFiles((() => response.promise) as unknown as typeof fetch);
    const audio = files.createAudio('/fireplace.mp3') as unknown as StubAudio;
    expect(audio.src).toBe('');
    response.resolve(ok('fire'));
    await settle();
    expect(audio.src).toMatch(/^blob:/);
  });

  it('holds a start asked for before the file arrived until the source is set', async () => {
    const response = deferred<Response>();
    const files = blobSoundFiles((() => response.promise) as unknown as typeof fetch);
    const audio = files.createAudio('/fireplace.mp3') as unknown as StubAudio;
    const started = audio.play();
    await settle();
    expect(audio.startedWith).toEqual([]);
    response.resolve(ok('fire'));
    await expect(started).resolves.toBeUndefined();
    expect(audio.startedWith).toEqual([expect.stringMatching(/^blob:/)]);
  });

  it('cancels a held start when the element is paused before the file arrived', async () => {
    const response = deferred<Response>();
    const files = blobSoundFiles((() => response.promise) as unknown as typeof fetch);
    const audio = files.createAudio('/fireplace.mp3') as unknown as StubAudio;
    const started = audio.play();
    audio.pause();
    const startedAgain = audio.play();
    response.resolve(ok('fire'));
    await expect(started).rejects.toMatchObject({ name: 'AbortError' });
    await expect(startedAgain).resolves.toBeUndefined();
    expect(audio.startedWith).toHaveLength(1);
  });

  it('falls back to the plain path when the file cannot be fetched, and tries again later', async () => {
    const fetchFile = vi.fn(async () => new Response('', { status: 500 }));
    const files = blobSoundFiles(fetchFile as unknown as typeof fetch);
    const audio = files.createAudio('/work_end.mp3') as unknown as StubAudio;
    await settle();
    expect(audio.src).toBe('/work_end.mp3');
    files.createAudio('/work_end.mp3');
    expect(fetchFile).toHaveBeenCalledTimes(2);
  });
});
