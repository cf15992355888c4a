"""Draws the looping fireplace animation as a 48-frame GIF with one 256-colour palette.

usage: fireplace_gif.py OUT.gif

The flames are two layers of tileable noise that rise through the fire's shape;
each layer moves a whole number of tiles in 48 frames, so the loop is seamless.
"""

import sys

import numpy as np
from PIL import Image

W, H, FRAMES = 549, 745, 48
RNG = np.random.default_rng(3)
Y, X = np.mgrid[0:H, 0:W].astype(np.float32)

ARCH_LEFT, ARCH_RIGHT, ARCH_TOP, FLOOR = 70, 479, 190, 622
FIRE_CX, FIRE_BASE = W / 2, 585


def tile_noise(height, width, scale):
    """Noise that repeats with the given size in both directions (filtered in the frequency domain)."""
    fy = np.fft.fftfreq(height)[:, None]
    fx = np.fft.fftfreq(width)[None, :]
    radius = np.sqrt(fy**2 + fx**2) * scale
    spectrum = np.fft.fft2(RNG.standard_normal((height, width))) / (1 + radius**2) ** 1.6
    spectrum[0, 0] = 0
    noise = np.real(np.fft.ifft2(spectrum))
    return ((noise - noise.mean()) / noise.std()).astype(np.float32)


def smoothstep(lo, hi, x):
    t = np.clip((x - lo) / (hi - lo), 0, 1)
    return t * t * (3 - 2 * t)


def inside_arch():
    half = (ARCH_RIGHT - ARCH_LEFT) / 2
    cx = (ARCH_LEFT + ARCH_RIGHT) / 2
    top = ARCH_TOP + half * 0.55
    in_rect = (X > ARCH_LEFT) & (X < ARCH_RIGHT) & (Y > top) & (Y < FLOOR)
    in_round = ((X - cx) / half) ** 2 + ((Y - top) / (half * 0.55)) ** 2 < 1
    return (in_rect | in_round) & (Y < FLOOR)


def bricks():
    row_h, brick_w = 26, 62
    row = (Y // row_h).astype(int)
    offset = (row % 2) * brick_w / 2
    bx = ((X + offset) % brick_w)
    by = Y % row_h
    mortar = (bx < 3) | (by < 3)
    brick_id = row * 97 + ((X + offset) // brick_w).astype(int)
    tint = (np.sin(brick_id * 12.9898) * 43758.5453) % 1.0
    grain = tile_noise(H, W, 60) * 0.06
    base = np.stack([0.42 + 0.12 * tint, 0.16 + 0.05 * tint, 0.10 + 0.03 * tint], axis=-1)
    base = base * (1 + grain[..., None])
    base[mortar] = [0.17, 0.13, 0.11]
    return base


def scene():
    """The still parts: brick surround lit by the fire, the dark firebox, the hearth and the logs."""
    img = bricks()
    glow = np.exp(-(((X - FIRE_CX) / 260) ** 2 + ((Y - FIRE_BASE + 120) / 300) ** 2))
    img = img * (0.25 + 0.95 * glow[..., None])
    box = inside_arch()
    depth = smoothstep(FLOOR, ARCH_TOP, Y)
    firebox = np.stack([0.10 + 0.12 * (1 - depth), 0.04 + 0.04 * (1 - depth), 0.03 + 0.01 * (1 - depth)], axis=-1)
    img[box] = firebox[box]
    # steady firelight on the back wall; only the flames move, so a frame
    # changes as few pixels as possible
    img[box] = img[box] * 0.85 + np.array([0.05, 0.017, 0.0])
    # sooty rim around the opening
    rim = inside_arch_dilated(box) & ~box
    img[rim] = img[rim] * 0.45
    hearth = Y >= FLOOR
    stone = 0.30 + 0.05 * tile_noise(H, W, 30)
    img[hearth] = (np.stack([stone * 1.05, stone * 0.9, stone * 0.8], axis=-1) * (0.5 + 0.6 * glow[..., None]))[hearth]
    img[(Y >= FLOOR) & (Y < FLOOR + 6)] *= 0.6
    return img


def inside_arch_dilated(box, r=10):
    out = box.copy()
    for dy in (-r, 0, r):
        for dx in (-r, 0, r):
            out |= np.roll(np.roll(box, dy, axis=0), dx, axis=1)
    return out


LOGS = [  # centre x, centre y, half length, half thickness, slope
    (FIRE_CX - 70, 600, 120, 20, 0.12),
    (FIRE_CX + 75, 598, 115, 19, -0.10),
    (FIRE_CX, 578, 105, 17, 0.0),
]


def log_masks():
    masks = []
    for cx, cy, half_len, half_thick, slope in LOGS:
        u = (X - cx) + slope * (Y - cy)
        v = (Y - cy) - slope * (X - cx)
        masks.append((u / half_len) ** 2 + (v / half_thick) ** 2 ** 1 < 1)
    return masks


def flame_shape():
    """Where flames can be, as tongues of different heights rising from the logs."""
    shape = np.zeros((H, W), dtype=np.float32)
    for dx, height, width in [(-90, 190, 47), (-45, 270, 60), (0, 330, 72), (48, 260, 60), (94, 180, 43)]:
        rise = np.clip((FIRE_BASE - Y) / height, 0, None)
        across = np.exp(-(((X - FIRE_CX - dx) / (width * (1.05 - 0.6 * np.clip(rise, 0, 1)))) ** 2))
        shape = np.maximum(shape, across * np.clip(1 - rise, 0, 1) ** 0.8 * (Y < FIRE_BASE + 12))
    return shape


FIRE_RAMP = np.array(
    [[0.0, 0.35, 0.04, 0.0], [0.3, 0.75, 0.16, 0.02], [0.55, 1.0, 0.45, 0.05], [0.8, 1.0, 0.78, 0.25], [1.0, 1.0, 0.96, 0.75]]
)


def fire_colour(heat):
    return np.stack([np.interp(heat, FIRE_RAMP[:, 0], FIRE_RAMP[:, c]) for c in (1, 2, 3)], axis=-1)


def frames():
    still = scene()
    shape = flame_shape()
    coarse, fine = tile_noise(384, W, 45), tile_noise(192, W, 16)
    wobble = tile_noise(384, W, 40)
    logs = log_masks()
    ember_noise = tile_noise(H, W, 10)
    yi = np.arange(H)
    for f in range(FRAMES):
        sway = wobble[(yi + 8 * f) % 384][:, np.clip(X[0].astype(int), 0, W - 1)]
        xs = np.clip((X + 14 * sway * (1 - shape)).astype(int), 0, W - 1)
        n1 = coarse[((Y + 8 * f).astype(int)) % 384, xs]
        n2 = fine[((Y + 8 * f).astype(int)) % 192, xs]
        heat = shape * (0.8 + 0.3 * n1 + 0.1 * n2) - 0.3 * (1 - shape)
        heat = np.clip(heat, 0, 1)
        alpha = smoothstep(0.12, 0.45, heat)[..., None]
        img = still * (1 - alpha) + fire_colour(heat) * alpha
        for i, mask in enumerate(logs):
            cx, cy, _, half_thick, _ = LOGS[i]
            # lit from above: lighter top edge, dark underside
            shade = np.clip(0.9 - (Y - cy + half_thick) / (2 * half_thick), 0.2, 0.9)[..., None]
            bark = np.array([0.22, 0.12, 0.06]) * shade * (0.8 + 0.2 * ember_noise[..., None])
            embers = smoothstep(0.9, 1.6, ember_noise)[..., None] * 0.8 * np.array([1.0, 0.4, 0.06])
            img = np.where(mask[..., None], bark + embers, img)
        yield np.clip(img, 0, 1)


def main():
    images = [Image.fromarray((frame * 255 + 0.5).astype(np.uint8), "RGB") for frame in frames()]
    mosaic = Image.new("RGB", (W, H * 4))
    for i, pick in enumerate((0, 12, 24, 36)):
        mosaic.paste(images[pick], (0, H * i))
    palette = mosaic.quantize(colors=256, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
    indexed = [im.quantize(palette=palette, dither=Image.Dither.NONE) for im in images]
    indexed[0].save(sys.argv[1], save_all=True, append_images=indexed[1:], duration=40, loop=0, optimize=False)


if __name__ == "__main__":
    main()
