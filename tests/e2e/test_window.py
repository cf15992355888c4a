import os
import pathlib
import re
import subprocess
import time
import unittest

import app_under_test
from app_under_test import WAYLAND, needs_x, page_shown, process_alive, visible_window, x

ICON_FILE = pathlib.Path(__file__).resolve().parents[2] / "src" / "config" / "icons" / "icon.ico"


def geometry(window):
    info = x("xwininfo", "-id", window)
    return int(re.search(r"Width: (\d+)", info)[1]), int(re.search(r"Height: (\d+)", info)[1])


def prop(window, name):
    return x("xprop", "-id", window, name)


def icon_argb(window):
    """The window's _NET_WM_ICON as (width, height, [ARGB pixels])."""
    listed = x("xprop", "-id", window, "-f", "_NET_WM_ICON", "32c", "=$0+", "_NET_WM_ICON")
    values = [int(v) for v in listed.split("=", 1)[1].split(",")]
    return values[0], values[1], values[2 : 2 + values[0] * values[1]]


def expected_icon_argb():
    """The 16-pixel image of the program's icon file, as ARGB pixels."""
    frames = x("identify", "-format", "%w\n", str(ICON_FILE)).split()
    rgba = subprocess.run(
        ["convert", f"{ICON_FILE}[{frames.index('16')}]", "-depth", "8", "rgba:-"],
        check=True, capture_output=True,
    ).stdout
    return [
        (rgba[i + 3] << 24) | (rgba[i] << 16) | (rgba[i + 1] << 8) | rgba[i + 2]
        for i in range(0, len(rgba), 4)
    ]


def same_pixel(got, want):
    """Equal alpha; colours equal where opaque, within rounding where translucent."""
    channels = [((got >> s) & 0xFF, (want >> s) & 0xFF) for s in (24, 16, 8, 0)]
    (got_alpha, want_alpha), colours = channels[0], channels[1:]
    if got_alpha != want_alpha:
        return False
    if want_alpha == 0:
        return True
    slack = 0 if want_alpha == 255 else 3
    return all(abs(a - b) <= slack for a, b in colours)


def settle(probe, expected, timeout=5.0):
    deadline = time.monotonic() + timeout
    while (value := probe()) != expected and time.monotonic() < deadline:
        time.sleep(0.1)
    return value


class WindowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls._app = app_under_test.launch(os.environ["TALVO_APP"])
        app = cls._app.__enter__()
        cls.window = app.window
        cls.session = app.session

    @classmethod
    def tearDownClass(cls):
        cls._app.__exit__(None, None, None)

    @needs_x("the window's size read back and resized and maximized through the window manager "
             "(xwininfo, xdotool, wmctrl)")
    def test_content_area_is_700_by_700_and_stays_so(self):
        self.assertEqual(geometry(self.window), (700, 700))
        attempts = [
            ("resize", ["xdotool", "windowsize", self.window, "900", "500"]),
            ("maximize", ["wmctrl", "-i", "-r", self.window, "-b", "add,maximized_vert,maximized_horz"]),
        ]
        for name, command in attempts:
            with self.subTest(attempt=name):
                x(*command)
                time.sleep(0.5)
                self.assertEqual(geometry(self.window), (700, 700))

    def test_screen_fits_the_window_with_room_above_and_below(self):
        layout = self.session.execute("""
            const root = document.documentElement;
            const outside = [...document.querySelectorAll('#root *')].filter((el) => {
              const r = el.getBoundingClientRect();
              return r.width > 0 && (r.left < 0 || r.top < 0 || r.right > innerWidth || r.bottom > innerHeight);
            });
            // The column's blocks: the overlay and the live region take no place in it.
            const blocks = [...document.querySelector('.screen').children]
              .filter((el) => getComputedStyle(el).position !== 'absolute')
              .map((el) => el.getBoundingClientRect());
            return {
              viewport: [innerWidth, innerHeight],
              scroll: [root.scrollWidth, root.scrollHeight],
              outside: outside.map((el) => el.outerHTML.slice(0, 60)),
              above: Math.round(blocks[0].top),
              below: Math.round(innerHeight - blocks.at(-1).bottom),
            };
        """)
        self.assertEqual(layout["viewport"], [700, 700])
        self.assertEqual(layout["scroll"], [700, 700])
        self.assertEqual(layout["outside"], [])
        self.assertGreater(layout["above"], 0)
        self.assertLessEqual(abs(layout["above"] - layout["below"]), 1, "the column is not centred")

    @needs_x("the size hints and allowed actions the window manager reads (xprop)")
    def test_window_manager_may_minimize_and_close_but_not_resize_or_maximize(self):
        hints = prop(self.window, "WM_NORMAL_HINTS")
        self.assertIn("minimum size: 700 by 700", hints)
        self.assertIn("maximum size: 700 by 700", hints)
        actions = prop(self.window, "_NET_WM_ALLOWED_ACTIONS")
        for allowed in ("_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_CLOSE"):
            self.assertIn(allowed, actions)
        for refused in ("_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
                        "_NET_WM_ACTION_MAXIMIZE_VERT"):
            self.assertNotIn(refused, actions)

    def test_shown_and_focused(self):
        if WAYLAND:
            # What the compositor tells the program, as its page sees it.
            self.assertTrue(page_shown(self.session))
            self.assertTrue(self.session.execute("return document.hasFocus()"))
            return
        active = x("xprop", "-root", "_NET_ACTIVE_WINDOW")
        self.assertEqual(int(active.split("#")[1].split(",")[0], 16), int(self.window))

    @needs_x("the taskbar entry (xprop)")
    def test_taskbar_entry(self):
        self.assertNotIn("SKIP_TASKBAR", prop(self.window, "_NET_WM_STATE"))

    @needs_x("the title and icon the window manager reads (xprop)")
    def test_title_and_icon(self):
        self.assertIn('"Talvo Pomodoro"', prop(self.window, "_NET_WM_NAME"))
        width, height, pixels = icon_argb(self.window)
        self.assertEqual((width, height), (16, 16))
        expected = expected_icon_argb()
        self.assertEqual(len(pixels), len(expected))
        for index, (got, want) in enumerate(zip(pixels, expected)):
            with self.subTest(pixel=index):
                self.assertTrue(same_pixel(got, want), f"{got:08x} != {want:08x}")


class CloseTest(unittest.TestCase):
    @needs_x("a close request from the window manager (wmctrl)")
    def test_close_request_hides_the_window_and_the_page_lives_on(self):
        with app_under_test.launch(os.environ["TALVO_APP"]) as app:
            app.session.execute("window.beforeClose = 'kept'")
            x("wmctrl", "-i", "-c", app.window)
            self.assertIsNone(settle(lambda: visible_window(app.pid), None))
            time.sleep(0.5)
            self.assertTrue(process_alive(app.pid))
            self.assertEqual(app.session.execute("return window.beforeClose"), "kept")
            self.assertEqual(geometry(app.window)[0], 700, "the window itself still exists")

    @needs_x("a close request from the window manager (wmctrl)")
    def test_a_hidden_page_lets_its_pictures_go_and_shows_them_again(self):
        pictures = """return [...document.querySelectorAll('*')].flatMap((e) =>
            [getComputedStyle(e).backgroundImage, getComputedStyle(e, '::before').backgroundImage])
            .filter((image) => image.includes('url(')).length"""
        with app_under_test.launch(os.environ["TALVO_APP"]) as app:
            shown = app.session.execute(pictures)
            self.assertGreater(shown, 0)
            x("wmctrl", "-i", "-c", app.window)
            self.assertEqual(settle(lambda: app.session.execute("return document.visibilityState"), "hidden"),
                             "hidden")
            self.assertEqual(settle(lambda: app.session.execute(pictures), 0), 0)
            # A second launch shows the first instance's window again.
            subprocess.run([os.environ["TALVO_APP"]], check=True, capture_output=True, timeout=30)
            self.assertEqual(settle(lambda: app.session.execute(pictures), shown), shown)


if __name__ == "__main__":
    unittest.main()
