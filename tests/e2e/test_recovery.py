"""The page comes back when the process that runs it dies or hangs, or when it
is loaded again, and the window and the tray go on working meanwhile; a run
under way goes on through the loss, and the new page shows it and acts on it."""

import hashlib
import os
import signal
import subprocess
import time
import unittest

import tray_app
from app_under_test import _driver_ready, _free_port, descendants, process_alive
from tray_app import close_window, shown_and_focused, wait_for
from test_xembed_tray import XembedTrayCase
from webdriver import Session

# The lines the program writes when it brings the page back.
ENDED = ("the web view's content process ended; the page is loaded again and the timer is "
         "stopped")
ENDED_DURING_RUN = ("the web view's content process ended; the page is loaded again and the run "
                    "goes on")
HUNG = ("the web view's content process stopped answering and was ended; the page is loaded again "
        "and the timer is stopped")
HUNG_DURING_RUN = ("the web view's content process stopped answering and was ended; the page is "
                   "loaded again and the run goes on")
GAVE_UP = ("the web view's content process ended for the fourth time within a minute; the "
           "program ends")

# What the page's screen shows, and whether its fields can be typed in.
SCREEN = """
const inputs = [...document.querySelectorAll('.settings input')];
return {
  label: document.querySelector('.clock-label').textContent,
  clock: document.querySelector('.clock-time').textContent,
  counter: document.querySelector('.clock-sessions').textContent,
  start: document.querySelector('.start').textContent,
  editable: inputs.every((field) => !field.disabled),
  fields: inputs.map((field) => field.value),
  startUnavailable: document.querySelector('.start').getAttribute('aria-disabled') === 'true',
  pausable: !document.querySelector('.pause').disabled,
  resumable: !document.querySelector('.resume').disabled,
  announced: [...document.querySelector('.announcer').children].map((line) => line.textContent),
};
"""
IDLE = {"label": "Start", "clock": "00:00", "start": "Start", "editable": True}

# The run the recovery cases disturb: two sessions of 30-second work and break
# phases, long enough that a page lost for up to 20 seconds comes back within
# the phase it was lost in, or the next.
PHASE_MINUTES = "0.5"
PHASE_S = 30
SESSIONS = "2"
SET_RUN = """
const [minutes, sessions] = arguments;
const [work, rest, count] = document.querySelectorAll('.settings input');
for (const [field, value] of [[work, minutes], [rest, minutes], [count, sessions]]) {
  field.value = value;
  field.dispatchEvent(new Event('input'));
}
"""

# Records every start and pause of the page's sounds from now on, with what
# the sound was doing when asked; sounds made before are caught by their next
# start or pause.
HEAR = """
const heard = (window.heard = {calls: [], sounds: []});
for (const name of ['play', 'pause']) {
  const own = HTMLMediaElement.prototype[name];
  HTMLMediaElement.prototype[name] = function (...args) {
    if (!heard.sounds.includes(this)) heard.sounds.push(this);
    heard.calls.push({name, src: this.currentSrc || this.src, paused: this.paused, time: this.currentTime});
    return own.apply(this, args);
  };
}
"""
HEARD = """
return {
  origin: location.origin,
  calls: window.heard.calls,
  sounds: window.heard.sounds.map((s) => ({
    src: s.currentSrc || s.src, paused: s.paused, time: s.currentTime, error: s.error && s.error.code})),
};
"""


def web_process(pid):
    """The program's web content process, or None."""
    for child in descendants(pid):
        try:
            with open(f"/proc/{child}/comm") as comm:
                if comm.read().startswith("WebKitWebProces"):
                    return child
        except OSError:
            continue
    return None


def since_boot():
    with open("/proc/uptime") as uptime:
        return float(uptime.read().split()[0])


def started_since_boot(pid):
    with open(f"/proc/{pid}/stat") as stat:
        ticks = int(stat.read().rsplit(")", 1)[1].split()[19])
    return ticks / os.sysconf("SC_CLK_TCK")


def window_picture(window):
    """A digest of the window's pixels as the screen shows them."""
    pixels = subprocess.run(["import", "-window", window, "rgb:-"], check=True,
                            capture_output=True).stdout
    return hashlib.sha256(pixels).hexdigest()


def inspector_address(pid):
    """Where the program's automation listens, as WebKit's WebDriver server set it."""
    with open(f"/proc/{pid}/environ") as environ:
        for entry in environ.read().split("\0"):
            if entry.startswith("WEBKIT_INSPECTOR_SERVER="):
                return entry.split("=", 1)[1]
    raise LookupError("the program has no inspector address")


def start_run(session):
    """Presses Start and waits until the run counts on the screen."""
    session.execute("document.querySelector('.start').click()")
    # A clock left by a tick after a Stop stays until Start clears it.
    first = wait_for("the first tick",
                     lambda: (s := session.execute(SCREEN))["label"] == "Focus" and s["clock"] != "00:00" and s,
                     state=lambda: session.execute(SCREEN))
    wait_for("the next tick",
             lambda: session.execute(SCREEN)["clock"] not in ("00:00", first["clock"]), timeout=5)


def is_idle(screen):
    return {key: screen[key] for key in IDLE} == IDLE


def clock_seconds(text):
    minutes, seconds = text.split(":")
    return int(minutes) * 60 + int(seconds)


def run_position(screen):
    """How many seconds into the recovery cases' run the screen is: its
    session, its phase and its clock."""
    session = int(screen["counter"].split("/")[0])
    before = (session - 1) * 2 * PHASE_S + (PHASE_S if screen["label"] == "Break" else 0)
    return before + PHASE_S - clock_seconds(screen["clock"])


class RecoveryTest(XembedTrayCase):
    def reattach(self):
        """A WebDriver session on the page loaded again: the server that
        started the program ends its session when the page's process is lost."""
        port = _free_port()
        driver_url = f"http://127.0.0.1:{port}"
        self.enterContext(tray_app.background(
            ["WebKitWebDriver", f"--port={port}", f"--target={inspector_address(self.app.pid)}"]))
        wait_for("the second WebDriver server", lambda: _driver_ready(driver_url))
        self.app.session = Session.attach(driver_url)

    def recovery_lines(self):
        """The program's own lines about the page, without WebKit's messages."""
        return [line for line in self.app.stderr_lines() if line.startswith("the web view's")]

    def screen(self):
        return self.app.session.execute(SCREEN)

    def press(self, button):
        self.app.session.execute(f"document.querySelector('.{button}').click()")

    def start_run(self):
        start_run(self.app.session)

    def start_timed_run(self):
        """Starts the recovery cases' run and returns when it began on the
        monotonic clock, told by the moment its clock was seen to change."""
        self.app.session.execute(SET_RUN, PHASE_MINUTES, SESSIONS)
        self.press("start")
        first = wait_for("the first tick", lambda: (s := self.screen())["clock"] != "00:00" and s)
        ticked = wait_for("the next tick", lambda: (s := self.screen())["clock"] != first["clock"] and s,
                          timeout=5, state=self.screen)
        return time.monotonic() - run_position(ticked)

    def lose_process(self, signal_number, within):
        """Sends the signal to the web process, with the window hidden, and
        brings the window back from the tray while the page is gone. Returns
        how long a new web process took to start."""
        close_window(self.app)
        gone = web_process(self.app.pid)
        killed_at = since_boot()
        os.kill(gone, signal_number)
        self.choose(0)
        wait_for("the window shown and focused", lambda: shown_and_focused(self.app))
        replaced_by = wait_for("a new web process",
                               lambda: (found := web_process(self.app.pid)) not in (None, gone)
                               and found, timeout=within, state=self.app.stderr_lines)
        self.reattach()
        self.assertFalse(process_alive(gone), "the old web process lives on")
        return started_since_boot(replaced_by) - killed_at

    def survive(self, lose, within):
        """Loses the page by `lose()` during a run and checks that the new page
        shows the run as a page that saw it all would, that its Pause, Resume
        and Stop act on it, that the fire plays in it and the next phase end
        sounds its chime. Returns what `lose()` returned, and how long the new
        page took to load and to be seen showing the run through WebDriver
        (which, after a lost process, includes reaching the page anew)."""
        began = self.start_timed_run()
        since = time.monotonic()
        lost_at = time.time()
        new_process = lose()
        shown = wait_for("the run on the new page", lambda: (s := self.screen())["startUnavailable"] and s,
                         timeout=within, state=self.screen)
        run_shown = time.monotonic() - since
        self.assertLess(run_shown, within)
        page_loaded = self.app.session.execute(
            "return (performance.timeOrigin + performance.getEntriesByType('navigation')[0].loadEventEnd) / 1000"
        ) - lost_at
        self.assertEqual({key: shown[key] for key in ("start", "editable", "fields", "pausable", "resumable")},
                         {"start": "Start", "editable": False, "fields": [PHASE_MINUTES, PHASE_MINUTES, SESSIONS],
                          "pausable": True, "resumable": False})
        self.assertIn(shown["label"], ("Focus", "Break"))
        # A screen reader hears the session and the phase, once.
        self.assertEqual(shown["announced"], [f"Session {shown['counter'].replace('/', ' of ')}", shown["label"]])

        # From the next tick on, the clock is where a run never disturbed would be.
        ticked = wait_for("the next tick", lambda: (s := self.screen())["clock"] != shown["clock"] and s,
                          timeout=3, state=self.screen)
        elapsed = time.monotonic() - began
        self.assertLessEqual(abs(run_position(ticked) - int(elapsed)), 2,
                             f"{ticked} after {elapsed:.1f} s of the run")

        self.app.session.execute(HEAR)
        time.sleep(1)
        self.press("pause")
        wait_for("Resume", lambda: self.screen()["resumable"])
        heard = self.app.session.execute(HEARD)
        fire = f"{heard['origin']}/fireplace.mp3"
        # The fire was playing on the new page, from the page's own address.
        self.assertIn({"name": "pause", "src": fire, "paused": False},
                      [{key: call[key] for key in ("name", "src", "paused")} for call in heard["calls"]],
                      heard)
        fire_at = next(call["time"] for call in heard["calls"] if call["src"] == fire)
        self.assertGreater(fire_at, 0, "the fire had not begun to play since the page came back")
        time.sleep(1.2)  # the tick of the second under way when Pause came
        held = self.screen()
        time.sleep(2.2)
        self.assertEqual(self.screen()["clock"], held["clock"], "the run counts on while paused")

        self.press("resume")
        wait_for("the clock to count again", lambda: self.screen()["clock"] != held["clock"], timeout=3,
                 state=self.screen)
        wait_for("the fire to play on", lambda: any(
            sound["src"] == fire and not sound["paused"] and sound["time"] > fire_at + 0.5 and not sound["error"]
            for sound in self.app.session.execute(HEARD)["sounds"]), timeout=5,
            state=lambda: self.app.session.execute(HEARD))

        chime = f"{heard['origin']}/{'work_end' if self.screen()['label'] == 'Focus' else 'break_end'}.mp3"

        def chime_sounds():
            heard = self.app.session.execute(HEARD)
            started = any(call["name"] == "play" and call["src"] == chime for call in heard["calls"])
            return started and any(sound["src"] == chime and sound["time"] > 0.3 and not sound["error"]
                                   for sound in heard["sounds"])

        wait_for(f"{chime} at the next phase end", chime_sounds, timeout=PHASE_S + 5,
                 state=lambda: (self.screen(), self.app.session.execute(HEARD)))

        self.press("stop")
        wait_for("the idle screen", lambda: is_idle(self.screen()), state=self.screen)
        time.sleep(1.2)  # the tick of the second under way when Stop came
        stopped = self.screen()
        time.sleep(2.2)
        self.assertEqual(self.screen(), stopped, "the run counts on after Stop")
        state = self.app.session.execute_async(
            "const done = arguments[0]; window.__BRIDGE_INTERNALS__.invoke('pomodoro_state').then(done, done);")
        self.assertEqual(state, {"running": False})
        return new_process, f"the page loaded after {page_loaded:.2f} s, seen showing the run after {run_shown:.2f} s"

    def assert_page_lives(self):
        """The fire animates, and a new run starts and counts."""
        pictures = set()
        for _ in range(5):
            pictures.add(window_picture(self.app.window))
            time.sleep(0.3)
        self.assertGreater(len(pictures), 1, "the fire stands still")
        self.start_run()

    def quit_from_the_tray(self):
        self.choose(1)
        self.assertEqual(self.app.exit_code(), 0)

    def test_a_killed_web_process_is_replaced_and_the_run_goes_on(self):
        new_process, shown = self.survive(lambda: self.lose_process(signal.SIGKILL, within=10), within=10)
        print(f"\nrecovery after SIGKILL: new web process after {new_process:.2f} s, {shown}")
        self.assertEqual(self.recovery_lines(), [ENDED_DURING_RUN])
        self.assert_page_lives()
        self.quit_from_the_tray()

    def test_a_frozen_web_process_is_ended_and_replaced_and_the_run_goes_on(self):
        # The watch ends a process that leaves it unanswered for twelve seconds.
        new_process, shown = self.survive(lambda: self.lose_process(signal.SIGSTOP, within=25), within=25)
        print(f"\nrecovery after SIGSTOP: new web process after {new_process:.2f} s, {shown}")
        self.assertEqual(self.recovery_lines(), [HUNG_DURING_RUN])
        self.assert_page_lives()
        self.quit_from_the_tray()

    def test_a_reload_during_a_run_shows_the_run_and_acts_on_it(self):
        def reload():
            self.app.session.execute("window.beforeReload = true")
            self.app.session.refresh()
            self.assertFalse(self.app.session.execute("return window.beforeReload === true"))

        _, shown = self.survive(reload, within=5)
        print(f"\nreload during a run: {shown}")
        # A reload loses nothing, so the program has nothing to say about it.
        self.assertEqual(self.recovery_lines(), [])
        self.quit_from_the_tray()

    def test_a_web_process_frozen_for_eight_seconds_is_waited_for_and_the_run_goes_on(self):
        self.start_run()
        self.app.session.execute("window.beforeFreeze = true")
        frozen = web_process(self.app.pid)
        before, since = clock_seconds(self.screen()["clock"]), time.monotonic()
        os.kill(frozen, signal.SIGSTOP)
        try:
            time.sleep(8)
        finally:
            os.kill(frozen, signal.SIGCONT)
        # Past the twelve seconds after which a page that never answered is ended.
        time.sleep(6)
        screen = self.screen()
        self.assertEqual(web_process(self.app.pid), frozen)
        self.assertTrue(self.app.session.execute("return window.beforeFreeze === true"),
                        "the page was loaded again")
        self.assertEqual(self.recovery_lines(), [])
        self.assertEqual(screen["label"], "Focus")
        self.assertFalse(screen["editable"], "the run was stopped")
        self.assertAlmostEqual(clock_seconds(screen["clock"]), before - (time.monotonic() - since), delta=2)
        self.quit_from_the_tray()

    def set_window_state(self, *states):
        """Sets the window's state as a window manager that keeps minimized
        windows mapped (for their previews) does: in the property alone. A
        manager that unmaps them, as openbox does, hides the page itself."""
        subprocess.run(["xprop", "-id", self.app.window, "-f", "_NET_WM_STATE", "32a", "-set",
                        "_NET_WM_STATE", ",".join(states)], check=True)

    def test_an_idle_page_frozen_is_ended_only_once_shown_after_the_limit(self):
        # With no run under way, the page's silence shows only in the watch's
        # own scripts, sent where the page is on the screen: a minimized
        # window's page is left alone.
        wait_for("the page", lambda: is_idle(self.screen()))
        self.set_window_state("_NET_WM_STATE_HIDDEN")
        time.sleep(1.5)  # a script sent before the window went is answered
        frozen = web_process(self.app.pid)
        os.kill(frozen, signal.SIGSTOP)
        # Longer than the watch waits between its scripts on a shown page.
        time.sleep(7)
        self.assertTrue(process_alive(frozen))
        shown_at = time.monotonic()
        self.set_window_state()
        wait_for("the frozen web process ended", lambda: not process_alive(frozen), timeout=25,
                 state=self.app.stderr_lines)
        ended_after = time.monotonic() - shown_at
        print(f"\nan idle page frozen: ended {ended_after:.2f} s after its window was shown")
        self.assertGreaterEqual(ended_after, 12, "ended before the watch's own script went "
                                "unanswered for twelve seconds on the screen")
        wait_for("a new web process", lambda: web_process(self.app.pid) not in (None, frozen),
                 state=self.app.stderr_lines)
        self.reattach()
        wait_for("the page loaded again", lambda: is_idle(self.screen()), state=self.screen)
        self.assertEqual(self.recovery_lines(), [HUNG])
        self.quit_from_the_tray()

    def test_the_fourth_loss_within_a_minute_ends_the_program_with_code_1(self):
        for loss in range(4):
            gone = web_process(self.app.pid)
            os.kill(gone, signal.SIGKILL)
            if loss < 3:
                wait_for("a new web process", lambda: web_process(self.app.pid) not in (None, gone),
                         state=self.app.stderr_lines)
                # WebKit ends the program when a web process dies before it
                # has finished starting; the next one is killed once its page is up.
                self.reattach()
                wait_for("the page loaded again", lambda: is_idle(self.screen()))
        self.assertEqual(self.app.exit_code(), 1)
        self.assertEqual(self.recovery_lines(), [ENDED] * 3 + [GAVE_UP])


if __name__ == "__main__":
    unittest.main()
