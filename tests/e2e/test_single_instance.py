"""Launching the program while it runs brings back the running one's window."""

import os
import subprocess
import time
import unittest

from app_under_test import WAYLAND
from tray_app import close_window, launch, shown_and_focused, wait_for, window_shown


def launch_again():
    return subprocess.run([os.environ["TALVO_APP"]], capture_output=True, text=True, timeout=30)


class SingleInstanceTest(unittest.TestCase):
    def test_second_launch_shows_the_hidden_window_of_the_first_and_exits_with_0(self):
        with launch() as app:
            app.session.execute("window.keptAcrossHiding = 'yes'")
            close_window(app)
            time.sleep(0.3)
            self.assertFalse(window_shown(app))

            second = launch_again()

            self.assertEqual(second.returncode, 0, second.stderr)
            wait_for("the first window shown and focused", lambda: shown_and_focused(app))
            self.assertEqual(app.session.execute("return window.keptAcrossHiding"), "yes")
            if WAYLAND:
                # No window of the second process can be listed there; it ended.
                return
            windows = subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                                      "^Talvo Pomodoro$"], capture_output=True, text=True)
            self.assertEqual(
                {int(subprocess.run(["xprop", "-id", w, "_NET_WM_PID"], capture_output=True,
                                    text=True).stdout.split("=")[-1]) for w in windows.stdout.split()},
                {app.pid}, "a window of another process is on the screen")

    def test_without_any_tray_host_the_program_says_how_to_bring_the_window_back(self):
        # No status-notifier watcher runs here, nor a system tray on X: there
        # an XEmbed icon waits for one; Wayland cannot embed one at all.
        if WAYLAND:
            told = ("talvo-pomodoro: no tray icon: no status-notifier host is running; start the "
                    "program again to bring its window back")
        else:
            told = ("talvo-pomodoro: no tray icon yet: no status-notifier host is running, and no "
                    "system tray is running; the icon shows when one starts, until then start "
                    "the program again to bring its window back")
        with launch() as app:
            wait_for("the line on standard error", lambda: told in app.stderr_lines())
            self.assertEqual([line for line in app.stderr_lines() if "CRITICAL" in line], [])

if __name__ == "__main__":
    unittest.main()
