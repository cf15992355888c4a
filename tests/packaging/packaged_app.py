"""The program unpacked from the package, on a private X display.

TALVO_APP names the program and TALVO_WM_CLASS the window class its desktop
entry expects."""

import io
import os
import signal
import subprocess
import tempfile
import time
import unittest

from PIL import Image

APP = os.environ["TALVO_APP"]
WM_CLASS = os.environ["TALVO_WM_CLASS"]
TITLE = "Talvo Pomodoro"
# The page's animated fire fills the window: a large share of warm pixels. A
# blank web view, the toolkit's background or a plain page has next to none.
WARM_SHARE_SHOWN = 0.2


def wait_for(what, probe, timeout=30.0):
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        last = probe()
        if last:
            return last
        time.sleep(0.2)
    raise AssertionError(f"timed out waiting for {what}")


def output(*command):
    return subprocess.run(command, capture_output=True, text=True).stdout


def program_window(pid):
    ids = output("xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", f"^{TITLE}$")
    return ids.split()[0] if ids.split() else None


def warm_share(window):
    shot = subprocess.run(["import", "-window", window, "png:-"], capture_output=True)
    if shot.returncode != 0:
        return 0.0
    pixels = list(Image.open(io.BytesIO(shot.stdout)).convert("RGB").getdata())
    return sum(1 for r, _, b in pixels if r > b + 40) / len(pixels)


class PackagedProgram(unittest.TestCase):
    def launch(self, args):
        # From an empty folder: the program needs nothing beside the executable.
        cwd = tempfile.mkdtemp()
        process = subprocess.Popen([APP, *args], cwd=cwd, start_new_session=True,
                                   stdout=subprocess.DEVNULL)

        def stop():
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            os.rmdir(cwd)

        self.addCleanup(stop)
        return process

    def test_starts_and_shows_the_page_whatever_its_command_line(self):
        # The program reads no command line: options change nothing.
        for args in ([], ["--help", "--version"]):
            with self.subTest(args=args):
                process = self.launch(args)
                window = wait_for("the program's window", lambda: program_window(process.pid))
                wait_for("the page to show", lambda: warm_share(window) > WARM_SHARE_SHOWN)
                self.assertIsNone(process.poll())
                self.doCleanups()

    def test_window_class_is_the_one_the_desktop_entry_names(self):
        process = self.launch([])
        window = wait_for("the program's window", lambda: program_window(process.pid))
        # WM_CLASS(STRING) = "instance", "class"
        names = output("xprop", "-id", window, "WM_CLASS").split("=", 1)[1]
        self.assertEqual([n.strip().strip('"') for n in names.split(",")], [WM_CLASS, WM_CLASS])


if __name__ == "__main__":
    unittest.main()
