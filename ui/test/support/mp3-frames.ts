// Walks an MP3 file frame by frame, reading each Layer III frame header.

const BITRATES: Record<1 | 2, number[]> = {
  1: [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320],
  2: [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160],
};
const RATES: Record<1 | 2, number[]> = { 1: [44100, 48000, 32000], 2: [22050, 24000, 16000] };
const MODES = ['stereo', 'joint stereo', 'dual channel', 'mono'];

export interface FrameHeader {
  version: 1 | 2;
  layer: number;
  kbps: number;
  sampleRate: number;
  mode: string;
  length: number;
}

export function readFrames(bytes: Uint8Array): FrameHeader[] {
  const frames: FrameHeader[] = [];
  let pos = 0;
  while (pos < bytes.length) {
    const [b0, b1, b2, b3] = bytes.subarray(pos, pos + 4);
    if (b0 !== 0xff || (b1 & 0xe0) !== 0xe0) throw new Error(`no frame sync at byte ${pos}`);
    if ((b1 & 0x18) === 0) throw new Error(`MPEG-2.5 frame at byte ${pos}`);
    const version = b1 & 0x08 ? 1 : 2;
    const layer = 4 - ((b1 >> 1) & 3);
    const kbps = BITRATES[version][b2 >> 4];
    const sampleRate = RATES[version][(b2 >> 2) & 3];
    const length = Math.floor(((version === 1 ? 144 : 72) * kbps * 1000) / sampleRate) + ((b2 >> 1) & 1);
    frames.push({ version, layer, kbps, sampleRate, mode: MODES[b3 >> 6], length });
    pos += length;
  }
  if (pos !== bytes.length) throw new Error('last frame runs past the end of the file');
  return frames;
}
