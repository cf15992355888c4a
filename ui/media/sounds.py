"""Synthesises the page's three sounds as 16-bit WAV files.

usage: sounds.py OUT_DIR

Everything is drawn from fixed seeds, so the same files come out every time.
Each WAV is sized so that, after MP3 encoding and trimming to the wanted frame
count, the decoded stream ends exactly where the audio content ends.
"""

import sys
from pathlib import Path

import numpy as np
from scipy import fft, signal
from scipy.io import wavfile

# An MP3 decoder starts with this many samples of encoder and filter-bank delay.
CODEC_DELAY = 576 + 529


def lowpass(x, cutoff, rate, order=2):
    sos = signal.butter(order, cutoff, "lowpass", fs=rate, output="sos")
    return signal.sosfilt(sos, x, axis=0)


def shaped_noise(rng, length, rate, gain_of_freq):
    """White noise shaped in the frequency domain; the result loops seamlessly."""
    spectrum = fft.rfft(rng.standard_normal(length).astype(np.float32))
    freqs = np.fft.rfftfreq(length, 1.0 / rate).astype(np.float32)
    spectrum *= gain_of_freq(freqs)
    out = fft.irfft(spectrum, n=length).astype(np.float32)
    return out / np.sqrt(np.mean(out**2))


def periodic_wobble(rng, length, cycles, depth):
    """A slow random-looking envelope that repeats exactly every `length` samples."""
    t = np.arange(length, dtype=np.float64) / length
    env = np.zeros(length, dtype=np.float64)
    for k in cycles:
        env += np.cos(2 * np.pi * k * t + rng.uniform(0, 2 * np.pi)) / len(cycles)
    return (1.0 + depth * env).astype(np.float32)


def add_wrapped(track, start, burst):
    idx = (start + np.arange(burst.shape[0])) % track.shape[0]
    np.add.at(track, idx, burst)


def crackle(rng, rate, size):
    """One crackle: a short decaying burst of noise, crisp for small ones, thuddier for big ones."""
    length = int(rate * rng.uniform(0.002, 0.006 + 0.02 * size))
    tau = rate * rng.uniform(0.0004, 0.0012 + 0.004 * size)
    burst = rng.standard_normal(length) * np.exp(-np.arange(length) / tau)
    if size < 0.5:
        burst = np.diff(burst, prepend=0.0)
    return burst


def fireplace(rate, length, seed=7):
    rng = np.random.default_rng(seed)
    seconds = length / rate

    def rumble_gain(f):
        return 1.0 / np.sqrt(1.0 + (f / 90.0) ** 2) * (f > 25)

    def hiss_gain(f):
        return np.exp(-(((np.log2(np.maximum(f, 1.0)) - np.log2(1800.0)) / 1.2) ** 2))

    a, b = (shaped_noise(rng, length, rate, rumble_gain) for _ in range(2))
    rumble = np.stack([a + 0.5 * b, b + 0.5 * a], axis=1)
    del a, b
    a, b = (shaped_noise(rng, length, rate, hiss_gain) for _ in range(2))
    breath = periodic_wobble(rng, length, [3, 7, 11, 19, 31], 0.6)
    hiss = np.stack([a, b], axis=1) * breath[:, None]
    del a, b

    flicker = periodic_wobble(rng, length, [5, 13, 23, 41, 67, 97], 0.9)
    crackles = np.zeros((length, 2), dtype=np.float32)
    # A crackle sits right at the loop point, so the decoder's few milliseconds
    # of start-up silence are masked when the sound wraps around.
    starts = [0]
    starts += list(rng.uniform(0, length, int(seconds * 9)).astype(np.int64))
    for start in starts:
        if rng.uniform() > flicker[start] * 0.8 and start != 0:
            continue
        size = rng.uniform() ** 4
        amp = 0.12 + 0.6 * size * rng.uniform(0.5, 1.0)
        burst = crackle(rng, rate, size) * amp
        pan = rng.uniform(0.2, 0.8)
        add_wrapped(crackles, start, np.stack([burst * (1 - pan), burst * pan], axis=1).astype(np.float32))
        # big pops throw a few sparks after them
        for _ in range(int(size * 6)):
            delay = int(rate * rng.uniform(0.01, 0.25))
            spark = crackle(rng, rate, 0.1) * amp * rng.uniform(0.2, 0.5)
            add_wrapped(crackles, start + delay, np.stack([spark * (1 - pan), spark * pan], axis=1).astype(np.float32))
    crackles = lowpass(crackles, 7000, rate).astype(np.float32)

    mix = 0.05 * rumble + 0.015 * hiss + crackles
    return mix / np.max(np.abs(mix)) * 0.7


def bell(rate, length, freq, start, loud, partials, pan):
    """A soft struck bell: inharmonic partials, each with its own decay, and a gentle attack."""
    n = np.arange(length - int(start * rate)) / rate
    tone = np.zeros_like(n)
    for ratio, amp, decay in partials:
        for detune in (1.0, 1.0017):  # a faint beat makes the tone shimmer
            tone += amp * np.exp(-n / decay) * np.sin(2 * np.pi * freq * ratio * detune * n)
    attack = np.minimum(n / 0.012, 1.0)
    tone *= loud * (0.5 - 0.5 * np.cos(np.pi * attack))
    out = np.zeros((length, 2))
    out[int(start * rate) :, 0] = tone * (1 - pan)
    out[int(start * rate) :, 1] = tone * pan
    return out


def reverb(rng, x, rate, seconds, wet):
    ir_len = int(rate * seconds)
    ir = rng.standard_normal((ir_len, 2)) * np.exp(-np.arange(ir_len) / (rate * seconds / 6))[:, None]
    ir = lowpass(ir, 4000, rate)
    ir /= np.sqrt(np.sum(ir**2, axis=0))
    tail = np.stack([signal.fftconvolve(x[:, c], ir[:, c])[: x.shape[0]] for c in range(2)], axis=1)
    return x + wet * tail


def chime(rate, length, notes, partials, seed):
    rng = np.random.default_rng(seed)
    out = np.zeros((length, 2))
    for start, freq, loud, pan in notes:
        out += bell(rate, length, freq, start, loud, partials, pan)
    out = reverb(rng, out, rate, 2.5, 0.35)
    fade = np.minimum((length - np.arange(length)) / (rate * 0.5), 1.0)
    out *= fade[:, None]
    return out / np.max(np.abs(out)) * 0.6


GLASS = [(1.0, 1.0, 3.5), (2.0, 0.3, 2.4), (2.76, 0.14, 1.6), (4.07, 0.06, 0.9), (5.4, 0.03, 0.5)]
WOOD = [(1.0, 1.0, 1.4), (3.0, 0.12, 0.45), (4.0, 0.18, 0.35), (9.9, 0.02, 0.08)]

C5, E5, G5, C6, A4, D5, FS5 = 523.25, 659.26, 783.99, 1046.5, 440.0, 587.33, 739.99


def work_end(rate, length):
    notes = [(0.0, C5, 1.0, 0.4), (0.45, E5, 0.9, 0.5), (0.9, G5, 0.85, 0.6), (1.35, C6, 0.8, 0.5),
             (4.5, G5, 0.45, 0.6), (4.95, C6, 0.4, 0.4)]
    return chime(rate, length, notes, GLASS, seed=11)


def break_end(rate, length):
    notes = [(0.0, FS5, 1.0, 0.6), (0.5, D5, 0.9, 0.4), (1.0, A4, 0.85, 0.5), (1.0, D5, 0.35, 0.5)]
    return chime(rate, length, notes, WOOD, seed=13)


def write(path, rate, x):
    wavfile.write(path, rate, np.round(np.clip(x, -1, 1) * 32767).astype(np.int16))


def main():
    out = Path(sys.argv[1])
    # frames per file: fireplace 24130, work end 1300 (1152 samples each),
    # break end 295 (576 samples each)
    write(out / "fireplace.wav", 44100, fireplace(44100, 24130 * 1152 - CODEC_DELAY))
    write(out / "work_end.wav", 44100, work_end(44100, 1300 * 1152 - CODEC_DELAY))
    write(out / "break_end.wav", 24000, break_end(24000, 295 * 576 - CODEC_DELAY))


if __name__ == "__main__":
    main()
