"""The program where no process may create a user namespace (Docker's default
seccomp profile, Ubuntu's AppArmor restriction, a kernel without them):
WebKit's sandbox cannot start there, and the program runs without it rather
than end. Its window shows, it says in one line why and how to let the
sandbox on, and the sounds play through the user's sound server.
"""

import json
import os
import subprocess
import unittest

import app_under_test
from bridge_page import wait_for
from test_sandbox import namespaces
from test_sounds import RECORD, SET_SHORT_RUN, SOUNDS, web_processes

NOTICE = "talvo-pomodoro: the page runs without WebKit's sandbox, which cannot start for this user ("


def playing_clients():
    """Process ids of the clients whose streams play on the session's sound server."""
    listed = subprocess.run(["pactl", "--format=json", "list", "sink-inputs"], capture_output=True,
                            text=True, check=True)
    return {int(stream["properties"].get("application.process.id", 0))
            for stream in json.loads(listed.stdout or "[]") if not stream["corked"]}


def sounds_where(page, done):
    sounds = page.execute(SOUNDS)
    return len(sounds) == 3 and done(sounds)


class RefusedUserNamespacesTest(unittest.TestCase):
    def test_the_program_runs_without_the_sandbox_and_says_so(self):
        with app_under_test.launch(os.environ["TALVO_REFUSE_USER_NAMESPACES"]) as app:
            notices = [line for line in app.stderr_lines() if line.startswith(NOTICE)]
            self.assertEqual(len(notices), 1, app.stderr_lines())
            # Why (bubblewrap's own words), and how to let it on.
            self.assertRegex(notices[0], r"\(bwrap: [^)]*namespace[^)]*\); to let it on, \S")

            webs = web_processes(app.pid)
            self.assertTrue(webs, "no web process")
            for web in webs:
                self.assertEqual(namespaces(web), namespaces(app.pid),
                                 f"web process {web} is not in the program's namespaces")

            page = app.session
            page.execute(RECORD)
            page.execute(SET_SHORT_RUN, "0.1", "0.05")
            page.execute("document.querySelector('.start').click()")
            wait_for("the fireplace sound to play",
                     lambda: sounds_where(page, lambda s: s[2]["timeSinceStart"] > 0.2),
                     timeout=30, state=lambda: page.execute(SOUNDS))
            wait_for("the web process's stream on the user's sound server",
                     lambda: playing_clients() & set(webs), timeout=10, state=playing_clients)
            for index, phase in ((0, "work"), (1, "break")):
                wait_for(f"the chime at the end of the {phase} phase",
                         lambda: sounds_where(page, lambda s: s[index]["starts"] >= 2
                                              and s[index]["timeSinceStart"] > 0.2),
                         timeout=60, state=lambda: page.execute(SOUNDS))
            self.assertEqual([sound["mediaErrors"] for sound in page.execute(SOUNDS)], [0, 0, 0])


if __name__ == "__main__":
    unittest.main()
