"""The window on a screen too small for 700 pixels and a title bar (1280 x 720,
as many laptops' scaled screens are): the whole window stays on the screen,
smaller and still square, and the page is zoomed by the same factor, so that
its layout is unchanged and every button is inside the window. The same at
twice the scale on a 1080p screen, compared with the page unfitted. And on a
wide screen split into two monitors: the window fitted when it was first
shown goes where the user drags it and stays there, partly off the screen
too."""

import contextlib
import os
import re
import time
import unittest

import app_under_test
from app_under_test import WAYLAND, needs_x, x
from own_screen import own_screen

SCREEN = (1280, 720)


def frame_extents(window):
    """(left, right, top, bottom): what the manager's frame adds around the window."""
    extents = x("xprop", "-id", window, "_NET_FRAME_EXTENTS").split("=", 1)[1]
    return tuple(int(v) for v in extents.split(","))


def absolute_frame(window):
    """(left, top, right, bottom) of the window with the manager's frame."""
    info = x("xwininfo", "-id", window)
    field = lambda name: int(re.search(rf"{name}: +(-?\d+)", info)[1])
    left, top = field("Absolute upper-left X"), field("Absolute upper-left Y")
    width, height = field("Width"), field("Height")
    frame_left, frame_right, frame_top, frame_bottom = frame_extents(window)
    return (left - frame_left, top - frame_top, left + width + frame_right,
            top + height + frame_bottom)


def settle(probe):
    """What `probe` gives once it gives the same twice in a row, 0.3 s apart."""
    previous, value = None, probe()
    deadline = time.monotonic() + 5
    while value != previous and time.monotonic() < deadline:
        time.sleep(0.3)
        previous, value = value, probe()
    return value


class OwnScreenTest(unittest.TestCase):
    """The program on a screen of the class's own, with its own window manager."""

    SCREEN = SCREEN
    MONITORS = ()

    @classmethod
    def setUpClass(cls):
        cls._screen = contextlib.ExitStack()
        # On Wayland the compositor's output is the screen (TALVO_WAYLAND_SCREEN).
        if not WAYLAND:
            cls._screen.enter_context(own_screen(*cls.SCREEN, cls.MONITORS))
        cls._app = app_under_test.launch(os.environ["TALVO_APP"])
        app = cls._app.__enter__()
        cls.window = app.window
        cls.session = app.session

    @classmethod
    def tearDownClass(cls):
        cls._app.__exit__(None, None, None)
        cls._screen.close()

    def settled_frame(self):
        """The frame once the manager and the program have stopped moving it."""
        if WAYLAND:
            # No frame to read back: the size GTK gave the window, as the page sees it.
            return settle(lambda: self.session.execute("return [outerWidth, outerHeight]"))
        return settle(lambda: absolute_frame(self.window))


class SmallScreenTest(OwnScreenTest):
    def test_window_is_shrunk_to_fit_and_stays_square_on_wayland(self):
        if not WAYLAND:
            self.skipTest("the Wayland run's check; on X the frame is read back below")
        self.assertEqual(self.session.execute("return [screen.width, screen.height]"), list(SCREEN),
                         "run with TALVO_WAYLAND_SCREEN=1280x720")
        width, height = self.settled_frame()
        self.assertEqual(width, height)
        # Room is left for the title bar the toolkit draws above the page.
        self.assertLess(height, SCREEN[1] - 30)

    @needs_x("the frame's place on the screen (xwininfo, xprop): a Wayland client is not told it")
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


# Each block of the screen and each text in it: its box and its lines.
LAYOUT = """
const lines = (el) => {
  const text = document.createRange();
  text.selectNodeContents(el);
  return new Set([...text.getClientRects()].map((line) => Math.round(line.top))).size;
};
return Object.fromEntries(arguments[0].map((selector) => {
  const el = document.querySelector(selector);
  const box = el.getBoundingClientRect();
  return [selector, {box: [box.left, box.top, box.width, box.height], lines: lines(el)}];
}));
"""
BLOCKS = [".title-card", ".title-card h2", ".title-card h3", ".clock", ".settings", ".buttons",
          ".volume", ".footer", ".footer > div:first-child", ".footer > div:nth-child(2)",
          ".footer-rule"]


@needs_x("the toolkit's scale (GDK_SCALE) and a screen of the test's own (Xvfb)")
class ScaledScreenTest(unittest.TestCase):
    """At twice the scale on a 1920 x 1080 screen, 960 x 540 logical pixels,
    the window is fitted smaller than 700 and the page zoomed to match: its
    layout is the one the page has unfitted, made smaller."""

    @classmethod
    def setUpClass(cls):
        with app_under_test.launch(os.environ["TALVO_APP"]) as app:
            cls.unfitted = app.session.execute(LAYOUT, BLOCKS)
        os.environ["GDK_SCALE"] = "2"
        try:
            with own_screen(1920, 1080), app_under_test.launch(os.environ["TALVO_APP"]) as app:
                cls.window_width = settle(lambda: int(re.search(r"Width: (\d+)",
                                                                x("xwininfo", "-id", app.window))[1]))
                cls.fitted = app.session.execute(LAYOUT, BLOCKS)
                cls.viewport = app.session.execute("return [innerWidth, innerHeight, devicePixelRatio]")
        finally:
            del os.environ["GDK_SCALE"]

    def test_window_is_fitted_smaller_than_700_logical_pixels(self):
        self.assertEqual(self.viewport, [700, 700, 2])
        self.assertLess(self.window_width, 2 * 700)

    def test_every_text_keeps_its_lines_and_every_block_its_place(self):
        for selector in BLOCKS:
            with self.subTest(selector):
                fitted, unfitted = self.fitted[selector], self.unfitted[selector]
                self.assertEqual(fitted["lines"], unfitted["lines"])
                left, top, width, height = fitted["box"]
                self.assertGreaterEqual(left, 0)
                self.assertGreaterEqual(top, 0)
                self.assertLessEqual(left + width, 700)
                self.assertLessEqual(top + height, 700)
                # Glyphs and the slider drawn at another size are a few percent
                # larger or smaller; a line more or less moves a block by 18
                # pixels.
                was_left, was_top, was_width, was_height = unfitted["box"]
                self.assertAlmostEqual(left, was_left, delta=12)
                self.assertAlmostEqual(top, was_top, delta=12)
                self.assertAlmostEqual(width, was_width, delta=max(12, was_width * 0.05))
                self.assertAlmostEqual(height, was_height, delta=max(12, was_height * 0.05))

    def test_heading_is_one_line_and_the_footer_rule_whole(self):
        self.assertEqual(self.fitted[".title-card h2"]["lines"], 1)
        footer, rule = self.fitted[".footer"]["box"], self.fitted[".footer-rule"]["box"]
        self.assertAlmostEqual(rule[2], footer[2], delta=0.5)
        self.assertAlmostEqual(rule[3], 2, delta=0.1)


@needs_x("monitors of the test's own (Xvfb, xrandr) and a drag by the pointer (xdotool)")
class DragTest(OwnScreenTest):
    """Two monitors side by side; the window starts on the left one."""

    SCREEN = (2560, 1024)
    MONITORS = (("left", 0, 0, 1280, 1024), ("right", 1280, 0, 1280, 1024))

    def drag_title_bar(self, to_left, to_top):
        """Drags the window by its title bar as a user does, pressing the
        button, moving the pointer in steps and letting go, so that its frame's
        top left corner ends at (to_left, to_top)."""
        left, top, _, _ = self.settled_frame()
        frame_left, _, frame_top, _ = frame_extents(self.window)
        # On the title, clear of the window menu's icon at its left.
        grab_x, grab_y = left + frame_left + 100, top + frame_top // 2
        x("xdotool", "mousemove", "--sync", str(grab_x), str(grab_y), "mousedown", "1")
        steps = 10
        for step in range(1, steps + 1):
            x("xdotool", "mousemove", "--sync", str(grab_x + (to_left - left) * step // steps),
              str(grab_y + (to_top - top) * step // steps))
            time.sleep(0.05)
        x("xdotool", "mouseup", "1")

    def test_window_stays_where_it_is_dropped(self):
        # Each drop is away from the screen's edges and the monitors' border,
        # where the manager would snap the window.
        drops = [
            ("across the border, mostly onto the right monitor", (1000, 100)),
            ("partly off the right edge of the screen", (2200, 80)),
            ("back onto the left monitor", (500, 150)),
        ]
        for name, dropped in drops:
            with self.subTest(name):
                self.drag_title_bar(*dropped)
                self.assertEqual(self.settled_frame()[:2], dropped)
                # A fit that came late would move it a while after the drop.
                time.sleep(1)
                self.assertEqual(absolute_frame(self.window)[:2], dropped)
        self.assertEqual(self.session.execute("return innerWidth"), 700, "the page was zoomed")

    def test_a_restarted_window_manager_leaves_the_window_where_it_was_dropped(self):
        # Partly off the screen: a fit that placed the window anew, as for its
        # first showing, would move it back inside.
        dropped = (2200, 80)
        self.drag_title_bar(*dropped)
        self.assertEqual(self.settled_frame()[:2], dropped)
        x("openbox", "--restart")
        # The frame goes while the manager restarts, and comes back.
        time.sleep(2)
        self.assertEqual(self.settled_frame()[:2], dropped)
        time.sleep(1)
        self.assertEqual(absolute_frame(self.window)[:2], dropped)


if __name__ == "__main__":
    unittest.main()
