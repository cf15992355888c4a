"""The tray icon on a desktop without a StatusNotifierWatcher: an XEmbed icon
in a system tray (trayer), used with the pointer as a person would."""

import subprocess
import time
import unittest

import tray_app
from tray_app import close_window, launch, minimize_window, shown_and_focused, wait_for, window_shown

ICON_TITLE = "Talvo Pomodoro 🍅"
TRAYER = ["trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24",
          "--SetDockType", "true"]


def search(*criteria):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", *criteria],
                           capture_output=True, text=True)
    return found.stdout.split()


def click(window, x, y, button):
    # A pause after moving lets the toolkit see the pointer enter before the press.
    subprocess.run(["xdotool", "mousemove", "--window", window, str(x), str(y),
                    "sleep", "0.3", "click", str(button)], check=True)


def size(window):
    info = subprocess.run(["xwininfo", "-id", window], check=True, capture_output=True,
                          text=True).stdout
    field = lambda name: int(info.split(f"{name}: ", 1)[1].split()[0])
    return field("Width"), field("Height")


class XembedTrayCase(unittest.TestCase):
    """The program beside an XEmbed tray, with its icon's menu at hand."""

    def setUp(self):
        self.enterContext(tray_app.background(TRAYER))
        wait_for("the tray", lambda: search("--class", "trayer"))
        self.app = self.enterContext(launch())
        self.icon = wait_for("the tray icon", self.icon_window)

    def icon_window(self):
        return tray_app.window_titled(self.app.pid, ICON_TITLE)

    def open_menu(self, button=3):
        """Clicks the icon and returns the menu's window (the largest new one
        besides the main window: the toolkit also maps a tiny helper window
        off screen)."""
        before = set(search("--pid", str(self.app.pid))) | {self.app.window}
        click(self.icon, 8, 8, button)
        new = wait_for("the menu", lambda: set(search("--pid", str(self.app.pid))) - before,
                       timeout=5)
        return max(new, key=lambda window: size(window)[0] * size(window)[1])

    def close_menu(self, menu):
        subprocess.run(["xdotool", "key", "Escape"], check=True)
        wait_for("the menu to close", lambda: menu not in search("--pid", str(self.app.pid)))

    def choose(self, position):
        """Picks the menu item at `position` (0 for the first) with the pointer."""
        menu = self.open_menu()
        width, height = size(menu)
        click(menu, width // 2, height * (2 * position + 1) // 4, 1)


class XembedTrayTest(XembedTrayCase):
    def test_left_click_shows_the_window_and_opens_the_menu(self):
        for name, put_away in [("hidden", close_window), ("minimized", minimize_window)]:
            with self.subTest(name):
                put_away(self.app)
                menu = self.open_menu(button=1)
                wait_for("the window shown", lambda: window_shown(self.app))
                self.close_menu(menu)
                wait_for("the window focused", lambda: shown_and_focused(self.app))

    def test_right_click_opens_the_menu_and_leaves_the_window_alone(self):
        close_window(self.app)
        menu = self.open_menu()
        time.sleep(0.5)
        self.assertFalse(window_shown(self.app))
        self.close_menu(menu)

    def test_show_item_brings_back_the_window_and_quit_item_ends_with_exit_code_0(self):
        self.app.session.execute("window.keptAcrossHiding = 'yes'")
        for put_away in (close_window, minimize_window):
            put_away(self.app)
            self.choose(0)
            wait_for("the window shown and focused", lambda: shown_and_focused(self.app))
        self.assertEqual(self.app.session.execute("return window.keptAcrossHiding"), "yes")
        self.choose(1)
        self.assertEqual(self.app.exit_code(), 0)

    def test_icon_gives_way_to_a_watcher_and_comes_back_when_it_goes(self):
        with tray_app.background([tray_app.SYSTEM_PYTHON, str(tray_app.HERE / "sni_watcher.py")]):
            wait_for("the XEmbed icon to go", lambda: not self.icon_window())
        wait_for("the XEmbed icon to come back", self.icon_window)


class TrayStartedLaterTest(unittest.TestCase):
    def test_icon_waits_for_a_tray_and_the_program_says_so_while_there_is_none(self):
        told = ("talvo-pomodoro: no tray icon yet: no status-notifier host is running, and no "
                "system tray is running; the icon shows when one starts, until then start the "
                "program again to bring its window back")
        with launch() as app:
            wait_for("the line on standard error", lambda: told in app.stderr_lines())
            with tray_app.background(TRAYER):
                wait_for("the icon in the tray started after the program",
                         lambda: tray_app.window_titled(app.pid, ICON_TITLE))
            wait_for("the line again once the tray has gone",
                     lambda: app.stderr_lines().count(told) == 2)


if __name__ == "__main__":
    unittest.main()
