"""The window at 150 % (144 DPI) on a 1366 x 768 screen, where 700 logical
pixels and the frame do not fit: the whole window stays on the screen,
smaller and still square."""

import contextlib
import os
import re
import subprocess
import sys
import time
import unittest
from pathlib import Path

from wine_app import WINE_RUN, running

# The Linux end-to-end tests' helpers, one folder up.
sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
from own_screen import own_screen  # noqa: E402

SCREEN = (1366, 768)
DESKTOP_KEY = r"HKCU\Control Panel\Desktop"


def wine(*arguments):
    subprocess.run([str(WINE_RUN), *arguments], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-w"], check=False)


def frame_of(window):
    """(left, top, right, bottom) of the window with the manager's frame, and
    the client's (width, height)."""
    info = subprocess.run(["xwininfo", "-id", window], check=True, capture_output=True,
                          text=True).stdout
    field = lambda name: int(re.search(rf"{name}: +(-?\d+)", info)[1])
    left, top = field("Absolute upper-left X"), field("Absolute upper-left Y")
    width, height = field("Width"), field("Height")
    extents = subprocess.run(["xprop", "-id", window, "_NET_FRAME_EXTENTS"], capture_output=True,
                             text=True).stdout
    frame = [int(v) for v in extents.split("=", 1)[1].split(",")] if "=" in extents else [0] * 4
    return ((left - frame[0], top - frame[2], left + width + frame[1], top + height + frame[3]),
            (width, height))


class HighDpiSmallScreenTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # A screen of its own and a window manager on it; the prefix's scale is
        # set for this module only.
        cls.outer_wine_display = os.environ["TALVO_WINE_DISPLAY"]
        cls._screen = contextlib.ExitStack()
        os.environ["TALVO_WINE_DISPLAY"] = cls._screen.enter_context(own_screen(*SCREEN))
        wine("reg", "add", DESKTOP_KEY, "/v", "LogPixels", "/t", "REG_DWORD", "/d", "144", "/f")

    @classmethod
    def tearDownClass(cls):
        wine("reg", "delete", DESKTOP_KEY, "/v", "LogPixels", "/f")
        subprocess.run(["wineserver", "-k"], check=False)
        cls._screen.close()
        os.environ["TALVO_WINE_DISPLAY"] = cls.outer_wine_display

    def test_whole_window_is_on_the_screen_and_square(self):
        with running() as (_, window):
            previous, (frame, client) = None, frame_of(window)
            deadline = time.monotonic() + 5
            while (frame, client) != previous and time.monotonic() < deadline:
                time.sleep(0.3)
                previous, (frame, client) = (frame, client), frame_of(window)
            left, top, right, bottom = frame
            self.assertGreaterEqual(left, 0)
            self.assertGreaterEqual(top, 0)
            self.assertLessEqual(right, SCREEN[0])
            self.assertLessEqual(bottom, SCREEN[1])
            width, height = client
            self.assertEqual(width, height)
            # Smaller than 700 logical pixels at 150 % (1050), but scaled: more
            # than 700 device pixels.
            self.assertLess(height, 1050)
            self.assertGreater(height, 700)


if __name__ == "__main__":
    unittest.main()
