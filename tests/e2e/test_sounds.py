"""The page's three sounds in the real program, over many launches.

A sound's load can fail on its own in any launch, so one launch proves little:
the program is started again and again, Start pressed at once or after a wait,
and every launch must prepare both chimes, play the fireplace sound and sound
the work-end chime when a short work phase ends.

A launch in which the web view's media stack deadlocks (its own fault, told
apart by where its threads stand, or by the program ending the web process
that stopped answering and loading the page again) is made again, a few times
at most.
"""

import os
import sys
import time
import unittest

import app_under_test
import threads
from bridge_page import wait_for
from webdriver import WebDriverError

LAUNCHES = 20
# Launches that may hit the web view's media deadlock in one run: about one
# launch in twenty-five did on a loaded machine.
MAX_DEADLOCKS = 3
LATE_START_S = 3.0
# Work and break of 0.05 minutes are 3-second phases.
SHORT_PHASE_MINUTES = "0.05"

# Records every audio element the page makes, in order (work-end chime,
# break-end chime, fireplace sound): how often each failed to load, how often
# it started playing and how far its time went since it last started, and
# what the page writes to the console as errors. Counting starts lets the
# work-end chime's sounding at the phase's end be told from its preparation
# at Start, whatever the machine's pace. A failed load that the page has not
# loaded again a second later, while the sound is wanted (not paused), is
# counted as left failed: the sound would stay silent until its next start.
RECORD = """
window.recorded = {sounds: [], consoleErrors: []};
const PageAudio = window.Audio;
window.Audio = function (...args) {
  const element = new PageAudio(...args);
  const sound = {element, loadFailures: 0, leftFailed: 0, starts: 0, timeSinceStart: 0};
  element.addEventListener('error', () => {
    sound.loadFailures++;
    setTimeout(() => {
      if (element.error && !element.paused) sound.leftFailed++;
    }, 1000);
  });
  element.addEventListener('playing', () => {
    sound.starts++;
    sound.timeSinceStart = 0;
  });
  element.addEventListener('timeupdate', () => {
    sound.timeSinceStart = Math.max(sound.timeSinceStart, element.currentTime);
  });
  window.recorded.sounds.push(sound);
  return element;
};
const pageError = console.error.bind(console);
console.error = (...args) => {
  window.recorded.consoleErrors.push(args.map(String).join(' '));
  pageError(...args);
};
"""

SET_SHORT_RUN = """
const [minutes] = arguments;
const [work, rest, sessions] = document.querySelectorAll('.settings input');
for (const [field, value] of [[work, minutes], [rest, minutes], [sessions, '1']]) {
  field.value = value;
  field.dispatchEvent(new Event('input'));
}
"""

SOUNDS = """
return window.recorded.sounds.map(({element, loadFailures, leftFailed, starts, timeSinceStart}) => ({
  time: element.currentTime, paused: element.paused, readyState: element.readyState,
  error: element.error && element.error.code, loadFailures, leftFailed, starts, timeSinceStart}));
"""

# What the program writes when it ends a web process that stopped answering;
# WebKit's WebDriver server then ends its session.
WEB_PROCESS_ENDED_HUNG = "the web view's content process stopped answering and was ended"

HAVE_CURRENT_DATA = 2
NAMES = ("work-end chime", "break-end chime", "fireplace sound")


class SoundsTest(unittest.TestCase):
    def test_every_sound_loads_and_plays_in_every_launch(self):
        began = time.monotonic()
        load_failures = 0
        self.deadlocks = 0
        for launch in range(LAUNCHES):
            start_after = 0.0 if launch % 2 == 0 else LATE_START_S
            with self.subTest(launch=launch, start_after=start_after):
                launched = time.monotonic()
                while (failures := self.launch_once(start_after)) is None:
                    print(f"launch {launch + 1}: the web view's media deadlock; launching again",
                          file=sys.stderr)
                    launched = time.monotonic()
                load_failures += failures
                print(f"launch {launch + 1}: {time.monotonic() - launched:.0f} s", file=sys.stderr)
        print(f"{LAUNCHES} launches in {time.monotonic() - began:.0f} s; "
              f"{load_failures} failed sound loads were loaded again; "
              f"{self.deadlocks} launches hit the web view's media deadlock", file=sys.stderr)

    def launch_once(self, start_after):
        """The failed sound loads of one launch's short work phase, or None when
        the web view's media deadlock (see threads.media_deadlock) stopped it,
        or the program ended the web process that stopped answering: that is
        the web view's own fault, so the launch may be made again, a bounded
        number of times."""
        with app_under_test.launch(os.environ["TALVO_APP"]) as app:
            try:
                return self.run_short_work_phase(app.session, start_after)
            except TimeoutError:
                if self.deadlocks == MAX_DEADLOCKS or not threads.media_deadlock(app.pid):
                    raise
            except WebDriverError:
                ended_hung = any(line.startswith(WEB_PROCESS_ENDED_HUNG) for line in app.stderr_lines())
                if self.deadlocks == MAX_DEADLOCKS or not ended_hung:
                    raise
            self.deadlocks += 1
            return None

    def run_short_work_phase(self, page, start_after):
        page.execute(RECORD)
        page.execute(SET_SHORT_RUN, SHORT_PHASE_MINUTES)
        time.sleep(start_after)
        page.execute("document.querySelector('.start').click()")

        def sounds_when(done):
            sounds = page.execute(SOUNDS)
            return len(sounds) == 3 and done(sounds) and sounds

        # The 20 MB file is fetched and copied first; a busy machine takes its time.
        wait_for("the fireplace sound to play",
                 lambda: sounds_when(lambda s: s[2]["starts"] and s[2]["timeSinceStart"] > 0),
                 timeout=60, state=lambda: page.execute(SOUNDS))
        sounds = page.execute(SOUNDS)
        for name, sound in zip(NAMES[:2], sounds):
            with self.subTest(sound=name):
                self.assertGreaterEqual(sound["starts"], 1, f"{name} was never prepared: {sound}")
                self.assertIsNone(sound["error"], f"{name}: {sound}")
                self.assertGreaterEqual(sound["readyState"], HAVE_CURRENT_DATA, f"{name}: {sound}")

        # Started once when prepared, and again when the 3-second work phase ends.
        wait_for("the work-end chime",
                 lambda: sounds_when(lambda s: s[0]["starts"] >= 2 and s[0]["timeSinceStart"] > 0.2),
                 timeout=30, state=lambda: page.execute(SOUNDS))
        self.assertEqual(page.execute("return window.recorded.consoleErrors"), [])
        sounds = page.execute(SOUNDS)
        for name, sound in zip(NAMES, sounds):
            self.assertEqual(sound["leftFailed"], 0, f"{name} was left failed: {sound}")
        return sum(sound["loadFailures"] for sound in sounds)

if __name__ == "__main__":
    unittest.main()
