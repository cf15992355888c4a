import http.server
import os
import threading
import time
import unittest

import app_under_test


class _CountingHandler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):  # noqa: N802 (the server's naming)
        self.server.requests.append(self.path)
        body = b"<html><body>outside</body></html>"
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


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
        self.session.execute("window.sameDocument = true")

    def assert_still_on_the_start_page(self):
        time.sleep(1.5)
        self.assertEqual(self.outside.requests, [])
        self.assertEqual(self.session.url(), "talvo://localhost/index.html")
        self.assertTrue(self.session.execute("return window.sameDocument === true"))

    def test_outside_addresses_are_refused(self):
        attempts = {
            "main frame": "location.href = arguments[0]",
            "link": "const a = document.createElement('a'); a.href = arguments[0];"
                                " document.body.append(a); a.click()",
            "frame": "const f = document.createElement('iframe'); f.src = arguments[0];"
                     " document.body.append(f)",
            "new window": "window.open(arguments[0])",
        }
        for name, script in attempts.items():
            with self.subTest(attempt=name):
                self.session.execute(script, self.outside_url + name.replace(" ", "-"))
                self.assert_still_on_the_start_page()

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
