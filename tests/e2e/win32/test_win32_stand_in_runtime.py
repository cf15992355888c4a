"""The real program's page host end to end under Wine, against a stand-in
WebView2 runtime (tests/platform/win32/stand_in_runtime, never shipped) that
plays a page and writes each step to a log: what the program set up, the
start page and its files served through the resource handler, the answers
and events the program runs as scripts."""

import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from wine_app import BUILD, PROGRAM, confirm, running, size, start, wait_for, windows_of

STAND_IN = BUILD / "tests" / "platform" / "win32" / "stand-in-runtime" / "WebView2Loader.dll"
ORIGIN = "http://talvo.localhost"
HIDDEN_DISPATCH = re.compile(r'^script \(\(\) => \{ const b = window\["[^"]+"\]; '
                             r'if \(b\) b\.dispatch\(\{event: "(\w+)", payload: (.*)\}, \[\d+\]\); \}\)\(\);$')


class StandInRuntimeTest(unittest.TestCase):
    def setUp(self):
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        self.program = shutil.copy(PROGRAM, folder)
        shutil.copy(STAND_IN, folder)
        self.log = os.path.join(folder, "runtime.log")
        self.environment(TALVO_STAND_IN_LOG=self.log)

    def environment(self, **variables):
        for name, value in variables.items():
            self.addCleanup(os.environ.pop, name, None)
            os.environ[name] = value

    def lines(self):
        try:
            with open(self.log, encoding="utf-8") as log:
                return log.read().splitlines()
        except FileNotFoundError:
            return []

    def events(self):
        return [(m[1], json.loads(m[2])) for line in self.lines() if (m := HIDDEN_DISPATCH.match(line))]

    def test_a_whole_run_through_the_page_host(self):
        with running(self.program):
            wait_for("the run's end", lambda: ("finished", None) in self.events(), timeout=60)
            lines = self.lines()
        # Set up before the page: the options, the page origin's filter, the
        # start-up script, and only then the navigation.
        self.assertEqual(lines[1], "arguments --autoplay-policy=no-user-gesture-required "
                                   "--disable-features=HardwareMediaKeyHandling")
        self.assertEqual(lines[2], "language null")
        for step in ("background 255 0 0 0", "bounds 700x700", "zoom 1.000",
                     f"filter {ORIGIN}/*", "start-up script",
                     f"navigate {ORIGIN}/index.html after 1 start-up scripts"):
            self.assertIn(step, lines)
        self.assertLess(lines.index("start-up script"),
                        lines.index(f"navigate {ORIGIN}/index.html after 1 start-up scripts"))
        # The window had the focus before the web view existed: the page gets it.
        self.assertIn("focus", lines)
        # The start page and every file it names, served from the executable.
        served = [line.split() for line in lines if line.startswith("GET ")]
        self.assertEqual(served[0][1:5], [f"{ORIGIN}/index.html", "200", "OK", "text/html"])
        self.assertGreater(len(served), 1)
        for line in served:
            self.assertEqual(line[2:4], ["200", "OK"], line)
            self.assertGreater(int(line[-1]), 0, line)
        # Answers through ExecuteScript: the two listens, nothing but the empty
        # answer for the call without the key, and the start. The calls run
        # after the message handler returns, the refusal at once.
        answers = [line for line in lines if "__BRIDGE_INTERNALS__.runCallback" in line]
        self.assertCountEqual(answers, [
            'script window.__BRIDGE_INTERNALS__.runCallback(11, {"ok":true,"value":1});',
            'script window.__BRIDGE_INTERNALS__.runCallback(12, {"ok":true,"value":2});',
            "script window.__BRIDGE_INTERNALS__.runCallback(13);",
            'script window.__BRIDGE_INTERNALS__.runCallback(14, {"ok":true,"value":null});',
        ])
        # The worker thread's events, in the order sent.
        self.assertEqual(self.events(), [("tick", 1), ("tick", 0), ("tick", 0), ("finished", None)])

    def test_a_failed_controller_is_made_once_more(self):
        self.environment(TALVO_STAND_IN_CONTROLLER_FAILURES="0x80070005")
        with running(self.program):
            wait_for("the start page", lambda: any(l.startswith("GET ") for l in self.lines()))
        self.assertEqual([l for l in self.lines() if l.startswith("controller")],
                         ["controller fails", "controller"])

    def test_a_controller_the_environment_cannot_make_is_told_and_ends_the_program(self):
        self.environment(TALVO_STAND_IN_CONTROLLER_FAILURES="0x8007139F,0x8007139F")
        process = start(self.program)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        self.addCleanup(subprocess.run, ["wineserver", "-w"], check=False)
        self.addCleanup(subprocess.run, ["wineserver", "-k"], check=False)
        # The window is up by then; the box is the program's other window.
        (box,) = wait_for("the message box", lambda: [w for w in windows_of("talvo-pomodoro.exe")
                                                      if size(w) != (700, 700)], timeout=60)
        errors = confirm(process, box)
        self.assertEqual(process.returncode, 1)
        self.assertIn("Failed to setup app: creating the web view failed (0x8007139F)", errors)
        self.assertEqual([l for l in self.lines() if l.startswith("controller")],
                         ["controller fails"])


if __name__ == "__main__":
    unittest.main()
