"""The file the program hands the web process for the page's sounds, in the
real program with WebKit's sandbox.

Where the user running the program may change its file (a build tree, a copy
in the home folder), the web process gets a sealed memory file holding only
the sounds, which nothing can write or resize; where the user cannot (an
installed program run by an ordinary user), the program's own file, read-only.
A sound the page asks for before the program's answer comes waits for it, up
to a limit, and then fails with one line on standard error.
"""

import fcntl
import os
import re
import tempfile
import time
import unittest

import app_under_test
from bridge_page import wait_for
from test_sounds import SOUNDS_FILE, maps_file, user_may_change, web_processes

SEALS = fcntl.F_SEAL_WRITE | fcntl.F_SEAL_GROW | fcntl.F_SEAL_SHRINK | fcntl.F_SEAL_SEAL
# How long the extension waits for the program's answer.
ANSWER_LIMIT_S = 10

PLAY = """
const [address] = arguments;
const sound = {element: new Audio(address), errors: 0, playing: 0};
sound.element.addEventListener('error', () => sound.errors++);
sound.element.addEventListener('playing', () => sound.playing++);
sound.element.play().catch(() => {});
(window.played = window.played || []).push(sound);
"""

PLAYED = """
return window.played.map(({element, errors, playing}) => ({
  src: element.src, time: element.currentTime, errors, playing,
  error: element.error && element.error.message}));
"""


def sounds_file_mappings(pid):
    """The web process's mappings of the sounds' memory file: (perms, inode)."""
    found = []
    with open(f"/proc/{pid}/maps") as maps:
        for line in maps:
            fields = line.split(maxsplit=5)
            if len(fields) == 6 and fields[5].startswith(SOUNDS_FILE):
                found.append((fields[1], int(fields[4])))
    return found


def descriptors_of(pid, inode):
    """The descriptors of process `pid` open on the file with `inode`."""
    found = []
    for name in os.listdir(f"/proc/{pid}/fd"):
        try:
            if os.stat(f"/proc/{pid}/fd/{name}").st_ino == inode:
                found.append(name)
        except OSError:
            continue
    return found


def holds_program_file(pid, program):
    program_file = os.stat(program)
    for name in os.listdir(f"/proc/{pid}/fd"):
        try:
            held = os.stat(f"/proc/{pid}/fd/{name}")
        except OSError:
            continue
        if (held.st_dev, held.st_ino) == (program_file.st_dev, program_file.st_ino):
            return True
    return False


class HeldAnswer:
    """The program holds its answer back (a test build's hook), as a loaded
    machine might, until `release` is called."""

    def __enter__(self):
        self._folder = tempfile.TemporaryDirectory()
        self._release = os.path.join(self._folder.name, "release")
        os.environ["TALVO_HOLD_SOUND_FILE_UNTIL"] = self._release
        return self

    def release(self):
        open(self._release, "w").close()

    def __exit__(self, *_):
        del os.environ["TALVO_HOLD_SOUND_FILE_UNTIL"]
        self._folder.cleanup()


def said_about_sounds(app):
    return [line for line in app.stderr_lines() if "sounds" in line]


class SoundFileTest(unittest.TestCase):
    def test_the_web_process_gets_a_file_that_cannot_change_the_program(self):
        program = os.environ["TALVO_APP"]
        with app_under_test.launch(program) as app:
            webs = web_processes(app.pid)
            self.assertEqual(len(webs), 1, webs)
            web = webs[0]
            mappings = wait_for("the web process to map the sounds' file",
                                lambda: sounds_file_mappings(web) or maps_file(web, program))
            self.assertFalse(holds_program_file(web, program),
                             "the web process holds a descriptor of the program's file")
            if not user_may_change(program):
                self.assertTrue(maps_file(web, program), "the program's file is not mapped")
                self.assertEqual(sounds_file_mappings(web), [])
                return
            self.assertFalse(maps_file(web, program), "the web process maps the program's file")
            self.assertEqual({perms for perms, _ in mappings}, {"r--s"}, mappings)
            inodes = {inode for _, inode in mappings}
            self.assertEqual(len(inodes), 1, mappings)
            inode = inodes.pop()
            # The same file, opened anew for writing through the program that
            # made it: sealed against any change.
            kept = descriptors_of(app.pid, inode)
            self.assertTrue(kept, "the program holds no descriptor of the sounds' file")
            fd = os.open(f"/proc/{app.pid}/fd/{kept[0]}", os.O_RDWR)
            try:
                self.assertEqual(fcntl.fcntl(fd, fcntl.F_GET_SEALS), SEALS)
                for change in (lambda: os.pwrite(fd, b"x", 0), lambda: os.ftruncate(fd, 0),
                               lambda: os.ftruncate(fd, 1 << 30),
                               lambda: fcntl.fcntl(fd, fcntl.F_ADD_SEALS, 0)):
                    with self.assertRaises(PermissionError):
                        change()
            finally:
                os.close(fd)

    def test_a_sound_asked_for_before_the_answer_waits_for_it_up_to_a_limit(self):
        with HeldAnswer() as held, app_under_test.launch(os.environ["TALVO_APP"]) as app:
            # Waited for past the limit: the sound fails, and one line says why.
            app.session.execute(PLAY, "/fireplace.mp3")
            failed = wait_for("the fireplace sound to fail",
                              lambda: (s := app.session.execute(PLAYED))[0]["errors"] and s,
                              timeout=ANSWER_LIMIT_S + 20,
                              state=lambda: app.session.execute(PLAYED))
            self.assertEqual(failed[0]["playing"], 0, failed)
            said = said_about_sounds(app)
            self.assertEqual(len(said), 1, said)
            self.assertRegex(said[0], re.escape(
                "talvo-pomodoro: the page's sounds cannot be read: ") + r"\S+/fireplace\.mp3"
                + re.escape(f" was asked for, and the program's answer did not come within "
                            f"{ANSWER_LIMIT_S} s"))
            # Asked for while the answer is still held back: the sound waits
            # for it and plays once it comes.
            app.session.execute(PLAY, "/work_end.mp3")
            time.sleep(1)
            waiting = app.session.execute(PLAYED)[1]
            self.assertEqual((waiting["playing"], waiting["errors"]), (0, 0), waiting)
            held.release()
            played = wait_for("the chime to play",
                              lambda: (s := app.session.execute(PLAYED))[1]["time"] > 0.3 and s,
                              timeout=20, state=lambda: app.session.execute(PLAYED))
            self.assertEqual(played[1]["errors"], 0, played)
            self.assertEqual(said_about_sounds(app), said)


if __name__ == "__main__":
    unittest.main()
