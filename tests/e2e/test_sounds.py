"""The page's three sounds in the real program, over many launches.

Each sound plays straight from its address on the page origin, read by the
program's extension in the web process from the file the program hands it
(the program's own file, or a sealed copy of the sounds where the user may
change the program's file), which that process maps: the program itself
serves a sound at most once, for the player's first look at its type. A load can go wrong in any launch, so one
launch proves little: the program is started again and again, Start pressed
at once or after a wait, and in every launch each sound must load on its
first try (no media error at all), the fireplace sound must play on, and each
chime must sound when its phase ends. A launch that hangs or freezes fails
the test, with where every thread stood.
"""

import os
import re
import sys
import time
import unittest

import app_under_test
import threads
from bridge_page import wait_for

# The run on a second display server meets the same player and takes fewer
# launches (TALVO_SOUND_LAUNCHES).
LAUNCHES = int(os.environ.get("TALVO_SOUND_LAUNCHES", "20"))
LATE_START_S = 3.0
# Work and break of 0.05 minutes are 3-second phases.
SHORT_PHASE_MINUTES = "0.05"
# The launch that checks the loop seeks the fireplace sound near its end in a
# work phase long enough that the phase's end (which rewinds the sound) comes
# well after the wrap.
LONG_PHASE_MINUTES = "0.5"

# Records every audio element the page makes, in order (work-end chime,
# break-end chime, fireplace sound): its address, how often it reported a
# media error, how often it started playing and how far its time went since
# it last started, how often its time went from near its end to its start
# while it played on (a rewind by a phase's end pauses it first, as the end of
# a sound that does not loop does), and what the page writes to the console as
# errors.
# Counting starts lets a chime's sounding at its phase's end be told from its
# preparation at Start, whatever the machine's pace.
RECORD = """
window.recorded = {sounds: [], consoleErrors: []};
const PageAudio = window.Audio;
window.Audio = function (...args) {
  const element = new PageAudio(...args);
  const sound = {element, src: element.src, mediaErrors: 0, starts: 0, timeSinceStart: 0, wraps: 0};
  element.addEventListener('error', () => sound.mediaErrors++);
  element.addEventListener('playing', () => {
    sound.starts++;
    sound.timeSinceStart = 0;
  });
  // A pause (at a phase's end, or at the end of a sound that does not loop)
  // starts the count afresh: a start from 0 after it is no wrap.
  let lastTime = null;
  element.addEventListener('pause', () => (lastTime = null));
  element.addEventListener('timeupdate', () => {
    sound.timeSinceStart = Math.max(sound.timeSinceStart, element.currentTime);
    if (lastTime !== null && lastTime > element.duration - 5 && element.currentTime < 5) sound.wraps++;
    lastTime = element.paused ? null : element.currentTime;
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
const [workMinutes, restMinutes] = arguments;
const [work, rest, sessions] = document.querySelectorAll('.settings input');
for (const [field, value] of [[work, workMinutes], [rest, restMinutes], [sessions, '1']]) {
  field.value = value;
  field.dispatchEvent(new Event('input'));
}
"""

SOUNDS = """
return window.recorded.sounds.map(({element, src, mediaErrors, starts, timeSinceStart, wraps}) => ({
  src, time: element.currentTime, duration: element.duration, paused: element.paused,
  readyState: element.readyState, error: element.error && element.error.code, mediaErrors,
  starts, timeSinceStart, wraps}));
"""

SEEK_FIRE_NEAR_END = """
const fire = window.recorded.sounds[2].element;
fire.currentTime = fire.duration - 2;
"""

HAVE_CURRENT_DATA = 2
NAMES = ("work-end chime", "break-end chime", "fireplace sound")


ADDRESSES = ("/work_end.mp3", "/break_end.mp3", "/fireplace.mp3")
WEB_PROCESS = "WebKitWebProces"
SOUNDS_FILE = "/memfd:talvo-pomodoro-sounds"
# What the program writes, in a test build, for each request it serves.
SERVED = re.compile(r"^talvo-pomodoro: served (\S+) (\S+) \[(.*)\]$")


def setUpModule():
    os.environ["TALVO_TRACE_PAGE_REQUESTS"] = "1"


def web_processes(pid):
    found = []
    for child in app_under_test.descendants(pid):
        try:
            with open(f"/proc/{child}/comm") as comm:
                if comm.read().startswith(WEB_PROCESS):
                    found.append(child)
        except OSError:
            continue
    return found


def maps_file(pid, path):
    """Whether process `pid` maps the file at `path` (found by device and inode:
    the process may see it under another name, or none)."""
    status = os.stat(path)
    with open(f"/proc/{pid}/maps") as maps:
        for line in maps:
            fields = line.split()
            major, minor = (int(part, 16) for part in fields[3].split(":"))
            if int(fields[4]) == status.st_ino and os.makedev(major, minor) == status.st_dev:
                return True
    return False


def user_may_change(path):
    """Whether the user running the tests may write the file at `path`, or, as
    its owner, change its mode: the program then hands a sealed copy of its
    sounds."""
    return os.stat(path).st_uid == os.geteuid() or os.access(path, os.W_OK, effective_ids=True)


def maps_sounds_file(pid):
    """Whether process `pid` maps the sealed copy of the sounds."""
    with open(f"/proc/{pid}/maps") as maps:
        return any(SOUNDS_FILE in line for line in maps)


class SoundsTest(unittest.TestCase):
    def test_every_sound_loads_and_plays_in_every_launch(self):
        began = time.monotonic()
        for launch in range(LAUNCHES):
            start_after = 0.0 if launch % 2 == 0 else LATE_START_S
            with self.subTest(launch=launch, start_after=start_after):
                launched = time.monotonic()
                with app_under_test.launch(os.environ["TALVO_APP"]) as app:
                    try:
                        self.run_short_session(app.session, start_after, seek=launch == 0)
                    except TimeoutError:
                        threads.print_stuck_threads()
                        raise
                    self.assert_read_through_the_extension(app)
                print(f"launch {launch + 1}: {time.monotonic() - launched:.0f} s", file=sys.stderr)
        print(f"{LAUNCHES} launches in {time.monotonic() - began:.0f} s, every sound loaded on "
              "its first try", file=sys.stderr)

    def assert_read_through_the_extension(self, app):
        webs = web_processes(app.pid)
        self.assertTrue(webs, "no web process")
        program = os.environ["TALVO_APP"]
        if user_may_change(program):
            self.assertTrue(any(maps_sounds_file(web) for web in webs),
                            "the web process does not map the sounds' file")
        else:
            self.assertTrue(any(maps_file(web, program) for web in webs),
                            "the web process does not map the program's file")
        served = [match.groups() for match in map(SERVED.match, app.stderr_lines()) if match]
        for name, address in zip(NAMES, ADDRESSES):
            with self.subTest(sound=name):
                # At most the player's first look at the file's type.
                asked = [request for request in served if request[1].endswith(address)]
                self.assertLessEqual(len(asked), 1, f"{name}: the program served {asked}")

    def run_short_session(self, page, start_after, seek):
        page.execute(RECORD)
        work = LONG_PHASE_MINUTES if seek else SHORT_PHASE_MINUTES
        page.execute(SET_SHORT_RUN, work, SHORT_PHASE_MINUTES)
        time.sleep(start_after)
        page.execute("document.querySelector('.start').click()")

        def sounds_when(done):
            sounds = page.execute(SOUNDS)
            return len(sounds) == 3 and done(sounds) and sounds

        def state():
            return page.execute(SOUNDS)

        wait_for("the fireplace sound to play",
                 lambda: sounds_when(lambda s: s[2]["starts"] and s[2]["timeSinceStart"] > 0.2),
                 timeout=30, state=state)
        sounds = page.execute(SOUNDS)
        for name, address, sound in zip(NAMES, ADDRESSES, sounds):
            with self.subTest(sound=name):
                self.assertTrue(sound["src"].endswith(address), f"{name}: {sound}")
                self.assertGreaterEqual(sound["starts"], 1, f"{name} never started: {sound}")
                self.assertGreaterEqual(sound["readyState"], HAVE_CURRENT_DATA, f"{name}: {sound}")

        if seek:
            # The loop wraps: from 2 s before the end back to the start, and on.
            page.execute(SEEK_FIRE_NEAR_END)
            wait_for("the fireplace sound to wrap to its start and play on",
                     lambda: sounds_when(lambda s: s[2]["wraps"] and 0.5 < s[2]["time"] < 5
                                         and not s[2]["paused"]),
                     timeout=30, state=state)

        # Each chime starts once when prepared, and again when its phase ends.
        for index, phase in ((0, "work"), (1, "break")):
            wait_for(f"the chime at the end of the {phase} phase",
                     lambda: sounds_when(lambda s: s[index]["starts"] >= 2
                                         and s[index]["timeSinceStart"] > 0.2),
                     timeout=60, state=state)
        self.assertEqual(page.execute("return window.recorded.consoleErrors"), [])
        for name, sound in zip(NAMES, page.execute(SOUNDS)):
            self.assertEqual(sound["mediaErrors"], 0, f"{name} reported a media error: {sound}")


if __name__ == "__main__":
    unittest.main()
