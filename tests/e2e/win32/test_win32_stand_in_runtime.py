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
import time
import unittest

from wine_app import (BUILD, HERE, PROGRAM, active_window, confirm, mapped, running,
                      size, start, wait_for, window_message, windows_of, xprop)

STAND_IN = BUILD / "tests" / "platform" / "win32" / "stand-in-runtime" / "WebView2Loader.dll"
ORIGIN = "http://talvo.localhost"
SOUNDS = HERE.parents[2] / "ui" / "public"
# An event is a call of the dispatch function with [event data, [ids]].
HIDDEN_DISPATCH = re.compile(r'^script \(\(message\) => \{const b = window\["[^"]+"\]; '
                             r'if \(b\) b\.dispatch\(\.\.\.JSON\.parse\(message\)\);\}\)\((".*")\);$')


def dispatched(line):
    """The event name and payload of a dispatch script, or None."""
    if not (m := HIDDEN_DISPATCH.match(line)):
        return None
    data, _ = json.loads(json.loads(m[1]))
    return data["event"], data["payload"]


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
        return [event for line in self.lines() if (event := dispatched(line))]

    def test_a_whole_run_through_the_page_host(self):
        with running(self.program):
            wait_for("the run's end", lambda: ("finished", None) in self.events(), timeout=60)
            lines = self.lines()
        # Set up before the page: the options, the page origin's filter, the
        # start-up script, and only then the navigation.
        self.assertEqual(lines[1], "arguments --autoplay-policy=no-user-gesture-required "
                                   "--disable-features=HardwareMediaKeyHandling")
        self.assertEqual(lines[2], "language null")
        # Black under the page from the controller's first frame: set before it was made.
        self.assertLess(lines.index("background FF000000"), lines.index("bounds 700x700"))
        for step in ("bounds 700x700", "zoom 1.000", "visible 1",
                     f"filter {ORIGIN}/*", "start-up script",
                     f"navigate {ORIGIN}/index.html after 1 start-up scripts"):
            self.assertIn(step, lines)
        self.assertLess(lines.index("start-up script"),
                        lines.index(f"navigate {ORIGIN}/index.html after 1 start-up scripts"))
        # The window had the focus before the web view existed: the page gets
        # it from the call right after the controller is made.
        self.assertIn("focus before the page", lines)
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

    def box_then_exit(self):
        """Starts the program, waits for the box it shows beside its window,
        checks that the window owns it, confirms it and returns the process
        and its error output."""
        process = start(self.program)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        self.addCleanup(subprocess.run, ["wineserver", "-w"], check=False)
        self.addCleanup(subprocess.run, ["wineserver", "-k"], check=False)
        # The window is up by then; the box is the program's other window.
        (box,) = wait_for("the message box", lambda: [w for w in windows_of("talvo-pomodoro.exe")
                                                      if size(w) != (700, 700)], timeout=60)
        (window,) = [w for w in windows_of("talvo-pomodoro.exe") if size(w) == (700, 700)]
        self.assertIn(f"window id # {int(window, 0):#x}", xprop(box, "WM_TRANSIENT_FOR"))
        return process, confirm(process, box)

    def test_a_controller_the_environment_cannot_make_is_told_and_ends_the_program(self):
        self.environment(TALVO_STAND_IN_CONTROLLER_FAILURES="0x8007139F,0x8007139F")
        process, errors = self.box_then_exit()
        self.assertEqual(process.returncode, 1)
        self.assertIn("Failed to setup app: creating the web view failed (0x8007139F)", errors)
        self.assertEqual([l for l in self.lines() if l.startswith("controller")],
                         ["controller fails"])

    def test_two_failed_controllers_are_one_retry_from_a_new_environment_then_the_box(self):
        self.environment(TALVO_STAND_IN_CONTROLLER_FAILURES="0x80070005,0x80070005")
        process, errors = self.box_then_exit()
        self.assertEqual(process.returncode, 1)
        self.assertIn("Failed to setup app: creating the web view failed (0x80070005)", errors)
        steps = [l for l in self.lines() if l.startswith(("controller", "environment"))]
        self.assertEqual([s.split()[0] + ("" if s.startswith("env") else " " + s.split()[-1])
                          for s in steps],
                         ["environment", "controller fails", "environment", "controller fails"])

    def test_a_page_lost_for_the_fourth_time_in_a_minute_ends_the_program_with_a_box(self):
        self.environment(TALVO_STAND_IN_SCENARIO="render-exits-always")
        process, errors = self.box_then_exit()
        self.assertEqual(process.returncode, 1)
        self.assertIn("for the fourth time within a minute", errors)
        self.assertEqual(self.lines().count("reload"), 3)

    def play(self, scenario, until):
        self.environment(TALVO_STAND_IN_SCENARIO=scenario)
        with running(self.program):
            wait_for(until[0], until[1], timeout=60)
            return self.lines()

    def test_each_kind_of_process_failure(self):
        loaded_twice = ("the page loaded again", lambda: self.lines().count("loaded") >= 2)
        render, unresponsive, browser = "process failed 1", "process failed 2", "process failed 0"
        for scenario in ("render-exited", "unresponsive-twice"):
            with self.subTest(scenario):
                os.remove(self.log) if os.path.exists(self.log) else None
                lines = self.play(scenario, loaded_twice)
                failed = render if scenario == "render-exited" else unresponsive
                # Reloaded in place: the same web view, after its last report.
                self.assertEqual(lines.count("reload"), 1)
                self.assertGreater(lines.index("reload"), len(lines) - 1 - lines[::-1].index(failed))
                self.assertEqual(sum(l.startswith("environment data") for l in lines), 1)
                # The probe went unanswered before the second report; then
                # the hung page's render process was ended, and the page came
                # back from its exit.
                self.assertEqual(lines.count("script 0"), scenario == "unresponsive-twice")
                if scenario == "unresponsive-twice":
                    self.assertLess(lines.index("render process ended"), lines.index(render))
                    self.assertLess(lines.index(render), lines.index("reload"))
        with self.subTest("unresponsive-once"):
            os.remove(self.log)
            lines = self.play("unresponsive-once", ("the page's answers",
                                                    lambda: "settled" in self.lines()))
            # Each report is a new spell the page answered: asked, never reloaded.
            self.assertEqual(lines.count(unresponsive), 2)
            self.assertEqual(lines.count("script 0"), 2)
            self.assertNotIn("reload", lines)
            self.assertEqual(lines.count("loaded"), 1)
        with self.subTest("unresponsive-twice-unlisted"):
            os.remove(self.log)
            lines = self.play("unresponsive-twice-unlisted", loaded_twice)
            # No render process to end: the web view is made anew.
            self.assertLess(lines.index("process infos"), lines.index("close"))
            self.assertEqual(sum(l.startswith("environment data") for l in lines), 2)
            self.assertNotIn("reload", lines)
        for scenario in ("browser-exited", "browser-exit-first"):
            with self.subTest(scenario):
                os.remove(self.log)
                lines = self.play(scenario, loaded_twice)
                made = [i for i, l in enumerate(lines) if l.startswith("environment data")]
                self.assertEqual(len(made), 2)
                # A new environment only once the browser process has exited
                # and the web view has said that it failed.
                self.assertGreater(made[1], lines.index("browser process exits"))
                self.assertGreater(made[1], lines.index(browser))
                self.assertLess(lines.index("close"), made[1])
                self.assertNotIn("reload", lines)

    def test_a_page_hung_while_hidden_during_a_run_is_found_and_replaced_and_the_run_goes_on(self):
        # No input reaches a hidden page, so the runtime reports nothing: the
        # run's own scripts, left unanswered, tell the program.
        self.environment(TALVO_STAND_IN_SCENARIO="hangs-while-hidden")
        with running(self.program) as (process, window):
            wait_for("the run", lambda: any(name == "tick" for name, _ in self.events()), timeout=60)
            subprocess.run(["wmctrl", "-i", "-c", window], check=True)
            wait_for("the page to hang", lambda: "the page hangs" in self.lines())
            hung_at = time.monotonic()
            wait_for("the render process ended", lambda: "render process ended" in self.lines())
            found_after = time.monotonic() - hung_at
            print(f"\na page hung while hidden: its render process ended after {found_after:.2f} s")
            wait_for("the page loaded again", lambda: self.lines().count("loaded") == 2)
            wait_for("ticks on the new page", lambda: len(self.ticks_after_reload()) >= 2)
            self.assertIsNone(process.poll(), "the program ended with its page")
            lines = self.lines()
        # The run's ticks reached the program for twelve seconds unanswered.
        self.assertGreaterEqual(found_after, 11.5)
        order = ["the page hangs", "process infos", "render process ended", "process failed 1",
                 "reload"]
        self.assertEqual([line for line in lines if line in order], order)
        self.assertNotIn("process failed 2", lines)
        # The same web view, loaded again as after a crash, with a render process of its own.
        self.assertEqual(lines.count("render process started"), 2)
        self.assertEqual(sum(l.startswith("environment data") for l in lines), 1)
        # The run went on: the new page's ticks count on from the old page's.
        ticks = [payload for name, payload in self.events() if name == "tick"]
        after = self.ticks_after_reload()
        before = ticks[:len(ticks) - len(after)]
        self.assertEqual(ticks, sorted(ticks, reverse=True), "the run started over")
        self.assertLess(after[0], before[-1])
        self.assertGreater(after[0], 0)
        _, errors = process.communicate(timeout=10)
        self.assertIn("the web view's content process stopped answering and was ended; the page "
                      "is loaded again and the run goes on", errors.decode())

    def ticks_after_reload(self):
        lines = self.lines()
        if "reload" not in lines:
            return []
        later = lines[lines.index("reload"):]
        return [event[1] for line in later if (event := dispatched(line)) and event[0] == "tick"]

    def test_ranges_of_each_sound(self):
        sounds = ["fireplace.mp3", "work_end.mp3", "break_end.mp3"]
        lines = self.play("ranges:" + ",".join("/" + s for s in sounds),
                          ("the ranges", lambda: "ranges done" in self.lines()))
        answers = [line.split() for line in lines if line.startswith("RANGE ")]
        self.assertEqual(len(answers), 3 * len(sounds))
        for name in sounds:
            data = (SOUNDS / name).read_bytes()
            size_ = len(data)
            expected = {
                "bytes=0-": ("206", f"bytes 0-{size_ - 1}/{size_}", data),
                "bytes=1000-1999": ("206", f"bytes 1000-1999/{size_}", data[1000:2000]),
                "bytes=999999999-": ("416", f"bytes */{size_}", None),
            }
            for answer in (a for a in answers if a[1] == "/" + name):
                asked, status, content_range = answer[2], answer[3], " ".join(answer[4:-3])
                length, got, hash_ = answer[-3:]
                want_status, want_range, body = expected[asked]
                with self.subTest(name=name, range=asked):
                    self.assertEqual((status, content_range), (want_status, want_range))
                    if body is not None:
                        self.assertEqual((length, got, hash_),
                                         (str(len(body)), str(len(body)), fnv1a(body)))

    def test_a_larger_text_size_makes_the_window_fit_the_larger_page(self):
        # 150 % text on the 1280 x 1024 screen: 1050 pixels and the frame do
        # not fit, so the window is as large as the screen allows, square,
        # and the page is zoomed to fit it whole.
        self.environment(TALVO_STAND_IN_TEXT_SCALE="1.5")
        with running(self.program) as (_, window):
            wait_for("the page", lambda: "loaded" in self.lines())
            bounds = lambda: [l for l in self.lines() if l.startswith("bounds ")]
            wait_for("the window refitted", lambda: bounds()[-1] != "bounds 700x700")
            width, height = map(int, bounds()[-1].split()[1].split("x"))
            self.assertEqual(width, height)
            self.assertGreater(height, 900)
            self.assertLess(height, 1024)
            zoom = float([l for l in self.lines() if l.startswith("zoom ")][-1].split()[1])
            self.assertAlmostEqual(zoom, height / 1050, places=2)
            self.assertEqual(size(window), (width, height))

    def test_the_page_is_hidden_with_its_window(self):
        with running(self.program) as (_, window):
            wait_for("the page", lambda: "loaded" in self.lines())
            visibility = lambda: [l for l in self.lines() if l.startswith("visible")]
            steps = [
                ("hidden", lambda: subprocess.run(["wmctrl", "-i", "-c", window], check=True)),
                ("shown", lambda: start(self.program).wait(timeout=60)),
                ("minimized", lambda: subprocess.run(["xdotool", "windowminimize", window],
                                                     check=True)),
                ("restored", lambda: start(self.program).wait(timeout=60)),
            ]
            for count, (what, act) in enumerate(steps, start=2):
                act()
                wait_for(f"the page {what}", lambda: len(visibility()) >= count)
            self.assertEqual(visibility(), ["visible 1", "visible 0", "visible 1", "visible 0",
                                            "visible 1"])
            # The runtime is asked to hold less for the page while it is hidden.
            levels = [l for l in self.lines() if l.startswith(("visible", "memory level"))]
            self.assertEqual(levels, ["visible 1", "memory level normal", "visible 0", "memory level low",
                                      "visible 1", "memory level normal", "visible 0", "memory level low",
                                      "visible 1", "memory level normal"])

    def test_the_page_has_the_keyboard_after_the_tray_menu_closes_unused(self):
        with running(self.program) as (_, window):
            wait_for("the page", lambda: "loaded" in self.lines())
            subprocess.run(["wmctrl", "-i", "-c", window], check=True)
            wait_for("the window to hide", lambda: not mapped(window))
            before = set(windows_of("talvo-pomodoro.exe"))
            window_message("post", "tray", "0x201")
            window_message("post", "tray", "0x202")
            wait_for("the menu", lambda: set(windows_of("talvo-pomodoro.exe")) - before - {window})
            focused = len([l for l in self.lines() if l.startswith("focus")])
            subprocess.run(["xdotool", "key", "Escape"], check=True)
            wait_for("the menu closed", lambda: not set(windows_of("talvo-pomodoro.exe"))
                     - before - {window})
            wait_for("the window in front", lambda: active_window() == int(window, 0))
            wait_for("the page focused",
                     lambda: len([l for l in self.lines() if l.startswith("focus")]) > focused)


def fnv1a(data):
    value = 0xcbf29ce484222325
    for byte in data:
        value = ((value ^ byte) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return f"{value:016x}"


if __name__ == "__main__":
    unittest.main()
