"""The page's process in WebKit's sandbox, as the program turns it on for a
user who may create user namespaces.

Only the sandbox makes these true: the web process runs in namespaces of its
own (user, mount, process, network and host name) under WebKit's system
call filter, and does not even see the user's files. Without the sandbox the
page still could not load a file of the user's, but its process could read
it.
"""

import os
import tempfile
import unittest

import app_under_test
from test_sounds import web_processes

# Not IPC: on X the web process shares the display's shared memory.
NAMESPACES = ("user", "mnt", "pid", "net", "uts")


def namespaces(pid):
    return {kind: os.readlink(f"/proc/{pid}/ns/{kind}") for kind in NAMESPACES}


def status_field(pid, name):
    with open(f"/proc/{pid}/status") as status:
        return next(line.split(":", 1)[1].strip() for line in status if line.startswith(name + ":"))


class SandboxTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # A file of the user's, made before the program starts.
        home = os.path.expanduser("~")
        cls.secret = tempfile.NamedTemporaryFile(dir=home, prefix=".talvo-sandbox-", suffix=".txt")
        cls.secret.write(b"the user's own")
        cls.secret.flush()
        cls._app = app_under_test.launch(os.environ["TALVO_APP"])
        cls.app = cls._app.__enter__()
        cls.webs = web_processes(cls.app.pid)

    @classmethod
    def tearDownClass(cls):
        cls._app.__exit__(None, None, None)
        cls.secret.close()

    def test_the_web_process_runs_in_namespaces_of_its_own(self):
        self.assertTrue(self.webs, "no web process")
        program = namespaces(self.app.pid)
        for web in self.webs:
            own = namespaces(web)
            for kind in NAMESPACES:
                with self.subTest(web=web, namespace=kind):
                    self.assertNotEqual(own[kind], program[kind])

    def test_the_web_process_runs_under_a_system_call_filter(self):
        self.assertEqual(status_field(self.app.pid, "Seccomp"), "0")
        for web in self.webs:
            with self.subTest(web=web):
                self.assertEqual(status_field(web, "Seccomp"), "2")
                self.assertEqual(status_field(web, "NoNewPrivs"), "1")

    def test_the_web_process_does_not_see_the_users_files(self):
        self.assertTrue(self.webs, "no web process")
        self.assertTrue(os.path.exists(f"/proc/{self.app.pid}/root{self.secret.name}"))
        for web in self.webs:
            with self.subTest(web=web):
                self.assertFalse(os.path.exists(f"/proc/{web}/root{self.secret.name}"),
                                 f"web process {web} sees {self.secret.name}")


if __name__ == "__main__":
    unittest.main()
