"""Checks that the committed theme icons are the current renders of the master.

Renders tomato.svg again at each size and compares pixels (not file bytes, which
depend on the PNG encoder's version)."""

import io
import subprocess
import sys
from pathlib import Path

from PIL import Image, ImageChops

SIZES = (16, 32, 48, 128)


def render(master, size):
    png = subprocess.run(
        ["rsvg-convert", "--width", str(size), "--height", str(size), "--format", "png", str(master)],
        check=True, capture_output=True,
    ).stdout
    return Image.open(io.BytesIO(png)).convert("RGBA")


def main(icon_dir):
    stale = []
    for size in SIZES:
        committed = Image.open(icon_dir / f"{size}x{size}.png").convert("RGBA")
        fresh = render(icon_dir / "tomato.svg", size)
        if committed.size != fresh.size or ImageChops.difference(committed, fresh).getbbox():
            stale.append(f"{size}x{size}.png")
    if stale:
        print(f"not the current render of tomato.svg: {', '.join(stale)}; run render-icons")
        return 1
    print(f"{len(SIZES)} icons match the master")
    return 0


if __name__ == "__main__":
    sys.exit(main(Path(sys.argv[1])))
