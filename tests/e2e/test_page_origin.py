import os
import pathlib
import tempfile
import unittest

import app_under_test
from page_fetch import fetch

PAGE_ORIGIN = "talvo://localhost"
# A one-pixel GIF: a picture the page could show, were it allowed to read it.
PIXEL = bytes.fromhex("47494638396101000100800000000000ffffff21f90401000000002c"
                      "00000000010001000002024401003b")
TRY_FILE = """
const [address, done] = [arguments[0], arguments[arguments.length - 1]];
const picture = new Image();
const shown = new Promise((resolve) => {
  picture.onload = () => resolve('loaded');
  picture.onerror = () => resolve('refused');
});
picture.src = address;
const fetched = fetch(address).then((r) => r.text(), (e) => 'refused: ' + e.name);
Promise.all([shown, fetched]).then(([picture, fetched]) => done({picture, fetched}));
"""
# The page's build output, which the program under test embeds.
FIREPLACE = pathlib.Path(__file__).resolve().parents[2] / "dist" / "fireplace.mp3"


class PageOriginTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls._app = app_under_test.launch(os.environ["TALVO_APP"])
        cls.session = cls._app.__enter__().session
        cls.start_page = fetch(cls.session, "/index.html")["text"]

    @classmethod
    def tearDownClass(cls):
        cls._app.__exit__(None, None, None)

    def test_window_opens_the_start_page_under_the_page_origin(self):
        self.assertEqual(self.session.url(), PAGE_ORIGIN + "/index.html")

    def test_page_files_are_served_with_their_content_types(self):
        script = self.session.execute(
            "return new URL(document.querySelector('script[type=module][src]').src).pathname")
        stylesheet = self.session.execute(
            "return new URL(document.querySelector('link[rel=stylesheet]').href).pathname")
        cases = [
            ("/index.html", "text/html"),
            (script, "text/javascript"),
            (stylesheet, "text/css"),
            ("/vite.svg", "image/svg+xml"),
            ("/fireplace.gif", "image/gif"),
            ("/fireplace.mp3", "audio/mpeg"),
            ("/work_end.mp3", "audio/mpeg"),
            ("/break_end.mp3", "audio/mpeg"),
        ]
        for path, content_type in cases:
            with self.subTest(path=path):
                answer = fetch(self.session, path)
                self.assertEqual(answer["status"], 200)
                self.assertEqual(answer["type"], content_type)
                self.assertEqual(answer["allowOrigin"], PAGE_ORIGIN)
                self.assertIsNone(answer["csp"])
                self.assertGreater(answer["length"], 0)

    def test_script_and_stylesheet_load_in_cors_mode(self):
        # Reading the rules of a crossorigin stylesheet needs a CORS answer.
        rules = self.session.execute("return document.styleSheets[0].cssRules.length")
        self.assertGreater(rules, 0)
        # Importing the page's module again resolves from the module map only
        # if the first load succeeded.
        imported = self.session.execute_async(
            "const done = arguments[0];"
            "import(document.querySelector('script[type=module][src]').src)"
            ".then(() => done('loaded'), (error) => done(String(error)))")
        self.assertEqual(imported, "loaded")

    def test_a_range_request_gets_only_its_part(self):
        sound = FIREPLACE.read_bytes()
        size = len(sound)
        cases = [
            # What the player sends first, to sniff the type.
            ("bytes=0-1445", 206, f"bytes 0-1445/{size}", 0, 1446),
            ("bytes=1000-", 206, f"bytes 1000-{size - 1}/{size}", 1000, size - 1000),
            ("bytes=-1000", 206, f"bytes {size - 1000}-{size - 1}/{size}", size - 1000, 1000),
            (f"bytes={size}-", 416, f"bytes */{size}", 0, 0),
            (None, 200, None, 0, size),
        ]
        for range_, status, content_range, first, length in cases:
            with self.subTest(range=range_):
                answer = fetch(self.session, "/fireplace.mp3",
                               {"Range": range_} if range_ else {})
                self.assertEqual(answer["status"], status)
                self.assertEqual(answer["acceptRanges"], "bytes")
                self.assertEqual(answer["contentRange"], content_range)
                self.assertEqual(answer["length"], length)
                self.assertEqual(bytes(answer["head"]), sound[first:first + min(length, 16)])

    def test_unknown_paths_fall_back_to_the_start_page(self):
        cases = [
            ("/", "text/html"),
            ("/index", "text/html"),
            ("/assets/", "text/html"),
            ("/nothing.js", "text/html"),
            ("/nothing.svg", "image/svg+xml"),
            ("/deep/er/path?query=1#fragment", "text/html"),
        ]
        for path, content_type in cases:
            with self.subTest(path=path):
                answer = fetch(self.session, path)
                self.assertEqual(answer["status"], 200)
                self.assertEqual(answer["type"], content_type)
                self.assertIsNone(answer["csp"])
                if answer["text"] is not None:
                    self.assertEqual(answer["text"], self.start_page)
                else:
                    self.assertEqual(answer["length"], len(self.start_page.encode()))

    def test_a_file_of_the_users_home_is_refused_to_the_page(self):
        home = os.path.expanduser("~")
        with tempfile.NamedTemporaryFile(dir=home, prefix=".talvo-origin-", suffix=".gif") as secret:
            secret.write(PIXEL)
            secret.flush()
            tried = self.session.execute_async(TRY_FILE, "file://" + secret.name)
            self.assertEqual(tried["picture"], "refused")
            self.assertTrue(tried["fetched"].startswith("refused"), tried)


if __name__ == "__main__":
    unittest.main()
