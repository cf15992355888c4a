"""The window on a screen too small for 700 pixels and a title bar (1280 x 720,
as many laptops' scaled screens are): the whole window stays on the screen,
smaller and still square, and the page is zoomed by the same factor, so that
its layout is unchanged and every button is inside the window."""

import contextlib
import os
import re
import time
import unittest

import app_under_test
from app_under_test import x
from own_screen import own_screen

SCREEN = (1280, 720)


def absolute_frame(window):
    """(left, top, right, bottom) of the window with the manager's frame."""
    info = x("xwininfo", "-id", window)
    field = lambda name: int(re.search(rf"{name}: +(-?\d+)", info)[1])
    left, top = field("Absolute upper-left X"), field("Absolute upper-left Y")
    width, height = field("Width"), field("Height")
    extents = x("xprop", "-id", window, "_NET_FRAME_EXTENTS").split("=", 1)[1]
    frame_left, frame_right, frame_top, frame_bottom = (int(v) for v in extents.split(","))
    return (left - frame_left, top - frame_top, left + width + frame_right,
            top + height + frame_bottom)


class SmallScreenTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # A screen of its own, with its own window manager, for this module.
        cls._screen = contextlib.ExitStack()
        cls._screen.enter_context(own_screen(*SCREEN))
        cls._app = app_under_test.launch(os.environ["TALVO_APP"])
        app = cls._app.__enter__()
        cls.window = app.window
        cls.session = app.session

    @classmethod
    def tearDownClass(cls):
        cls._app.__exit__(None, None, None)
        cls._screen.close()

    def settled_frame(self):
        """The frame once the manager has framed and placed the window."""
        previous, frame = None, absolute_frame(self.window)
        deadline = time.monotonic() + 5
        while frame != previous and time.monotonic() < deadline:
            time.sleep(0.3)
            previous, frame = frame, absolute_frame(self.window)
        return frame

    def test_whole_window_is_on_the_screen_and_square(self):
        left, top, right, bottom = self.settled_frame()
        self.assertGreaterEqual(left, 0)
        self.assertGreaterEqual(top, 0)
        self.assertLessEqual(right, SCREEN[0])
        self.assertLessEqual(bottom, SCREEN[1])
        info = x("xwininfo", "-id", self.window)
        width = int(re.search(r"Width: (\d+)", info)[1])
        height = int(re.search(r"Height: (\d+)", info)[1])
        self.assertEqual(width, height)
        self.assertLess(height, 700)
        # As large as fits: the frame fills the screen's height.
        self.assertEqual(bottom - top, SCREEN[1])

    def test_page_keeps_its_700_pixel_layout_with_every_button_inside(self):
        self.settled_frame()
        layout = self.session.execute("""
            const outside = [...document.querySelectorAll('#root *')].filter((el) => {
              const r = el.getBoundingClientRect();
              return r.width > 0 && (r.left < 0 || r.top < 0 || r.right > innerWidth || r.bottom > innerHeight);
            });
            return {
              viewport: [innerWidth, innerHeight],
              buttons: document.querySelectorAll('button').length,
              outside: outside.map((el) => el.outerHTML.slice(0, 60)),
            };
        """)
        self.assertEqual(layout["viewport"], [700, 700])
        self.assertGreater(layout["buttons"], 0)
        self.assertEqual(layout["outside"], [])


if __name__ == "__main__":
    unittest.main()
