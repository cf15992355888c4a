"""One frame of an animated GIF or PNG as a still PNG, to hold an animation
at a chosen point of its cycle."""

import subprocess


def animation_frame(path, index):
    """Frame `index` (from 0) as the animation shows it, earlier frames composed in."""
    return subprocess.run(
        ["ffmpeg", "-v", "error", "-i", str(path), "-vf", f"select=eq(n\\,{index})",
         "-frames:v", "1", "-f", "image2pipe", "-vcodec", "png", "-"],
        check=True, capture_output=True,
    ).stdout
