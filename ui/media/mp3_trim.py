"""Cuts an MP3 stream (no tags) to exactly COUNT frames.

usage: mp3_trim.py IN OUT COUNT
"""

import sys

BITRATES = {  # kbit/s by bitrate index, Layer III
    1: [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320],  # MPEG-1
    2: [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160],  # MPEG-2
}
RATES = {1: [44100, 48000, 32000], 2: [22050, 24000, 16000]}


def frame_length(header):
    if header[0] != 0xFF or header[1] & 0xE0 != 0xE0:
        raise ValueError("lost frame sync")
    version = 1 if header[1] & 0x08 else 2
    bitrate = BITRATES[version][header[2] >> 4] * 1000
    rate = RATES[version][(header[2] >> 2) & 3]
    padding = (header[2] >> 1) & 1
    return (144 if version == 1 else 72) * bitrate // rate + padding


def main():
    src, dst, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
    data = open(src, "rb").read()
    pos = 0
    for _ in range(count):
        if pos + 4 > len(data):
            sys.exit(f"{src}: only part of {count} frames present")
        pos += frame_length(data[pos : pos + 4])
    open(dst, "wb").write(data[:pos])


if __name__ == "__main__":
    main()
