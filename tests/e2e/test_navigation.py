import http.server
import os
import threading
import time
import unittest

import app_under_test

# What every refused document would show; the test looks for it everywhere.
MARK = "navigated-away"


class _CountingHandler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):  # noqa: N802 (the server's naming)
        self.server.requests.append(self.path)
        if self.path.startswith("/redirect"):
            # Back to the page origin: a redirect must not carry a navigation
            # out and in again.
            self.send_response(302)
            self.send_header("Location", "talvo://localhost/index.html?" + MARK)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        body = f"<html><body>{MARK}</body></html>".encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


# Ways a page asks to go somewhere: arguments[0] is the address.
ATTEMPTS = {
    "main frame": "location.href = arguments[0]",
    "link": "const a = document.createElement('a'); a.className = 'attempt'; a.href = arguments[0];"
            " document.body.append(a); a.click()",
    "frame": "const f = document.createElement('iframe'); f.className = 'attempt';"
             " f.src = arguments[0]; document.body.append(f)",
    "new window": "window.open(arguments[0])",
}

# What the page can see of its own document and of the frames it made: a
# refused frame stays on its empty first document; one that loaded shows the
# mark or, from another origin, no document at all.
LOOK = """
const frames = [...document.querySelectorAll('iframe.attempt')].map((frame) => {
  const inside = frame.contentDocument;
  return inside === null ? 'another origin' : inside.documentElement.outerHTML;
});
return {
  sameDocument: window.sameDocument === true,
  bodyHasMark: document.body.innerText.includes(arguments[0]),
  frames: frames.filter((html) => html === 'another origin' || html.includes(arguments[0])),
};
"""


class NavigationTest(unittest.TestCase):
    """The page origin's documents are the only ones the web view shows."""

    @classmethod
    def setUpClass(cls):
        cls.outside = http.server.ThreadingHTTPServer(("127.0.0.1", 0), _CountingHandler)
        cls.outside.requests = []
        threading.Thread(target=cls.outside.serve_forever, daemon=True).start()
        cls.outside_url = f"http://127.0.0.1:{cls.outside.server_address[1]}/"
        cls._app = app_under_test.launch(os.environ["TALVO_APP"])
        cls.session = cls._app.__enter__().session

    @classmethod
    def tearDownClass(cls):
        cls._app.__exit__(None, None, None)
        cls.outside.shutdown()

    def setUp(self):
        self.outside.requests.clear()
        self.session.execute("document.querySelectorAll('.attempt').forEach((e) => e.remove());"
                             "window.sameDocument = true")

    def assert_still_on_the_start_page(self):
        time.sleep(1.5)
        self.assertEqual(self.outside.requests, [])
        self.assertEqual(self.session.url(), "talvo://localhost/index.html")
        self.assertEqual(self.session.execute(LOOK, MARK),
                         {"sameDocument": True, "bodyHasMark": False, "frames": []})

    def attempt_each_way(self, address_of):
        """Tries every attempt with the address `address_of(attempt name)` gives."""
        for name, script in ATTEMPTS.items():
            with self.subTest(attempt=name):
                self.setUp()
                self.session.execute(script, address_of(name))
                self.assert_still_on_the_start_page()

    def test_outside_addresses_are_refused(self):
        self.attempt_each_way(lambda name: self.outside_url + name.replace(" ", "-"))

    def test_a_redirect_back_to_the_page_origin_is_refused(self):
        self.attempt_each_way(lambda name: self.outside_url + "redirect-" + name.replace(" ", "-"))

    def test_other_schemes_and_hosts_are_refused(self):
        blob = ("URL.createObjectURL(new Blob([`<body>${arguments[0]}</body>`], {type: 'text/html'}))")
        addresses = {
            "data": lambda: f"data:text/html,<body>{MARK}</body>",
            "blob": lambda: self.session.execute("return " + blob, MARK),
            "about": lambda: "about:blank",
            "private scheme, another host": lambda: f"talvo://elsewhere/index.html?{MARK}",
            "private scheme, a longer host": lambda: f"talvo://localhost.elsewhere/index.html?{MARK}",
            "private scheme, user part": lambda: f"talvo://localhost@elsewhere/index.html?{MARK}",
        }
        for kind, address in addresses.items():
            with self.subTest(address=kind):
                self.attempt_each_way(lambda name: address())

    def test_javascript_addresses_cannot_leave_the_page_origin(self):
        # Such an address runs in the page as the page's own script; sent
        # through one, a navigation elsewhere is refused all the same.
        self.attempt_each_way(lambda name: f"javascript:void(location.href = '{self.outside_url}js-{name}')")

    def test_a_javascript_address_that_yields_markup_stays_on_the_page_origin(self):
        # Its markup takes the document's place, as the page's own
        # document.write would: it comes from the page, and nothing is loaded
        # from elsewhere.
        for name in ("main frame", "link"):
            with self.subTest(attempt=name):
                self.setUp()
                self.session.execute(ATTEMPTS[name], f"javascript:'<body>{MARK}</body>'")
                time.sleep(1.5)
                self.assertEqual(self.outside.requests, [])
                self.assertEqual(self.session.url(), "talvo://localhost/index.html")
                self.load_start_page()

    def load_start_page(self):
        self.session.execute("location.replace('/index.html')")
        app_under_test._wait_until(
            "the start page", lambda: self.session.execute(
                "return document.readyState === 'complete' && !!document.querySelector('.screen')"))

    def test_navigation_within_the_page_origin_is_allowed(self):
        self.session.execute("location.href = '/index.html?again'")
        deadline = time.monotonic() + 10
        while self.session.url() != "talvo://localhost/index.html?again" and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertEqual(self.session.url(), "talvo://localhost/index.html?again")
        self.session.execute("location.href = '/index.html'")
        while self.session.url() != "talvo://localhost/index.html" and time.monotonic() < deadline:
            time.sleep(0.1)


if __name__ == "__main__":
    unittest.main()
