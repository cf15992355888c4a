"""A program that lacks a part of itself: its start page, or its sound
extension."""

import os
import select
import shutil
import subprocess
import tempfile
import time
import unittest

import app_under_test
from page_fetch import fetch


class MissingStartPageTest(unittest.TestCase):
    """A bundle without index.html: the only way a request can fail."""

    def test_page_sees_the_500_answers(self):
        with app_under_test.launch(os.environ["TALVO_APP_NO_START_PAGE"]) as app:
            shown = app.session.execute("return document.body.textContent")
            self.assertEqual(shown.strip(), "asset not found: index.html")

            missing = fetch(app.session, "/nothing")
            self.assertEqual(
                (missing["status"], missing["type"], missing["text"], missing["allowOrigin"]),
                (500, "text/plain", "asset not found: nothing", "talvo://localhost"),
            )
            present = fetch(app.session, "/style.css")
            self.assertEqual((present["status"], present["type"]), (200, "text/css"))


class MissingSoundExtensionTest(unittest.TestCase):
    """A program copied away from its extension folder runs on, but says at
    start which folder it looked in and that the sounds are lost."""

    def test_a_program_without_its_extension_says_the_sounds_are_lost(self):
        with tempfile.TemporaryDirectory() as folder:
            copy = os.path.join(folder, "bin", "talvo-pomodoro")
            os.makedirs(os.path.dirname(copy))
            shutil.copy2(os.environ["TALVO_APP"], copy)
            program = subprocess.Popen([copy], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                       text=True)
            try:
                expected = (f"talvo-pomodoro: no sound extension (libtalvo-sounds.so) in "
                            f"{folder}/lib/talvo-pomodoro/web-extensions: the page's sounds will "
                            "not play")
                self.assertIn(expected, self.lines_until(program, expected, 20.0))
            finally:
                app_under_test.end_program(program.pid)
                program.wait()
                program.stderr.close()

    @staticmethod
    def lines_until(program, wanted, timeout):
        """What the program writes to standard error, up to the line wanted."""
        lines = []
        deadline = time.monotonic() + timeout
        while wanted not in lines and time.monotonic() < deadline:
            if select.select([program.stderr], [], [], 0.1)[0]:
                line = program.stderr.readline()
                if not line:
                    break
                lines.append(line.rstrip("\n"))
        return lines


if __name__ == "__main__":
    unittest.main()
