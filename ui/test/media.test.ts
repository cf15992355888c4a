// Checks the committed sounds and picture with the system's media tools.

import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { readFrames } from './support/mp3-frames';

const publicFile = (name: string) => fileURLToPath(new URL(`../public/${name}`, import.meta.url));
const tool = (cmd: string, args: string[]) => execFileSync(cmd, args, { encoding: 'utf8' });

describe.each([
  { name: 'fireplace.mp3', version: 1, kbps: 256, sampleRate: 44100, frames: 24130, seconds: 630.3 },
  { name: 'work_end.mp3', version: 1, kbps: 256, sampleRate: 44100, frames: 1300, seconds: 33.96 },
  { name: 'break_end.mp3', version: 2, kbps: 160, sampleRate: 24000, frames: 295, seconds: 7.08 },
])('$name', ({ name, version, kbps, sampleRate, frames, seconds }) => {
  const bytes = readFileSync(publicFile(name));

  it('is constant-rate joint-stereo Layer III from its first byte to its last', () => {
    const headers = readFrames(bytes);
    expect(headers).toHaveLength(frames);
    const kinds = new Set(headers.map((h) => JSON.stringify([h.version, h.layer, h.kbps, h.sampleRate, h.mode])));
    expect([...kinds]).toEqual([JSON.stringify([version, 3, kbps, sampleRate, 'joint stereo'])]);
  });

  it('carries no tag block and no info frame', () => {
    const text = bytes.toString('latin1');
    expect(text.slice(0, 3)).not.toBe('ID3');
    expect(text.slice(-128, -125)).not.toBe('TAG');
    // An encoder's info header sits in the first frame, which would then carry no audio.
    expect(text.slice(0, readFrames(bytes)[0].length)).not.toMatch(/Xing|Info/);
  });

  it('plays for the expected length', () => {
    const probe = JSON.parse(
      tool('ffprobe', [
        '-v',
        'error',
        '-show_entries',
        'stream=codec_name,sample_rate,channels:format=duration',
        '-of',
        'json',
        publicFile(name),
      ]),
    );
    expect(probe.streams[0]).toMatchObject({ codec_name: 'mp3', sample_rate: String(sampleRate), channels: 2 });
    expect(Number(probe.format.duration)).toBeCloseTo(seconds, 1);
  });
});

describe('fireplace.gif', () => {
  const info = tool('gifsicle', ['--info', publicFile('fireplace.gif')]);
  const images = info.split('\n  + image ').slice(1);

  it('is a looping 549x745 picture with one 256-colour palette', () => {
    expect(readFileSync(publicFile('fireplace.gif')).toString('latin1', 0, 6)).toBe('GIF89a');
    expect(info).toContain('logical screen 549x745');
    expect(info).toContain('global color table [256]');
    expect(info).toContain('loop forever');
    expect(info).not.toContain('local color table');
  });

  it('has 48 frames of 40 ms: a full first frame, then partial transparent frames left in place', () => {
    expect(images).toHaveLength(48);
    expect(images[0]).toMatch(/^#0 549x745\n/);
    for (const image of images) expect(image).toMatch(/delay 0\.04s/);
    for (const image of images.slice(1)) {
      expect(image).toMatch(/transparent \d+/);
      expect(image).toMatch(/disposal (asis|none)/);
      expect(image).not.toMatch(/^#\d+ 549x745\n/);
    }
    const delays = tool('identify', ['-format', '%T %W %H\n', publicFile('fireplace.gif')])
      .trim()
      .split('\n');
    expect(new Set(delays)).toEqual(new Set(['4 549 745']));
  });
});
