"""The Windows program under Wine, which has no WebView2 Runtime: one message
box tells the user, and the program ends with the start-up failure's code."""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

PROGRAM = sys.argv.pop(1)
WINE_RUN = sys.argv.pop(1)
TITLE = "Talvo Pomodoro"
SETUP_FAILED_EXIT_CODE = 1


def wait_until(what, probe, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = probe()
        if value:
            return value
        time.sleep(0.2)
    raise TimeoutError(f"timed out waiting for {what}")


class MissingRuntimeTest(unittest.TestCase):
    def setUp(self):
        read, write = os.pipe()
        self.display_server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as number:
            self.display = ":" + number.readline().strip()
        self.addCleanup(self.display_server.wait)
        self.addCleanup(self.display_server.terminate)

    def x(self, *command):
        return subprocess.run(command, capture_output=True, text=True,
                              env={**os.environ, "DISPLAY": self.display}).stdout

    def start(self, program):
        # The build's Wine prefix, wherever the program lies.
        prefix = os.environ.get("WINEPREFIX") or os.path.join(os.getcwd(), "wineprefix")
        run = subprocess.Popen([WINE_RUN, program], stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, text=True,
                               env={**os.environ, "WINEPREFIX": prefix,
                                    "TALVO_WINE_DISPLAY": self.display})
        self.addCleanup(lambda: run.poll() is None and run.kill())
        return run

    def message_box_then_exit(self, program):
        """Waits for the one window, confirms it, and returns the exit code and error output."""
        run = self.start(program)
        shown = wait_until("the message box", lambda: self.x(
            "xdotool", "search", "--onlyvisible", "--name", f"^{TITLE}$").split(), timeout=90)
        self.assertEqual(len(shown), 1)
        # The box waits for the user; no page window stands behind it.
        size = self.x("xdotool", "getwindowgeometry", shown[0])
        self.assertNotIn("Geometry: 700x700", size)
        self.assertIsNone(run.poll())
        self.x("xdotool", "windowactivate", "--sync", shown[0])
        self.x("xdotool", "key", "--window", shown[0], "Return")
        _, errors = run.communicate(timeout=60)
        return run.returncode, errors

    def test_no_runtime(self):
        code, errors = self.message_box_then_exit(PROGRAM)
        self.assertEqual(code, SETUP_FAILED_EXIT_CODE)
        self.assertIn("Failed to setup app: the WebView2 Runtime is not installed", errors)

    def test_no_loader_beside_the_program(self):
        alone = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, alone)
        copy = shutil.copy(PROGRAM, alone)
        code, errors = self.message_box_then_exit(copy)
        self.assertEqual(code, SETUP_FAILED_EXIT_CODE)
        self.assertIn("Failed to setup app: WebView2Loader.dll is missing beside the program", errors)


if __name__ == "__main__":
    unittest.main()
