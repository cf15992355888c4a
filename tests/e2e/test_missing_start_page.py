import os
import unittest

import app_under_test
from page_fetch import fetch


class MissingStartPageTest(unittest.TestCase):
    """A bundle without index.html: the only way a request can fail."""

    def test_page_sees_the_500_answers(self):
        with app_under_test.launch(os.environ["TALVO_APP_NO_START_PAGE"]) as app:
            shown = app.session.execute("return document.body.textContent")
            self.assertEqual(shown.strip(), "asset not found: index.html")

            missing = fetch(app.session, "/nothing")
            self.assertEqual(
                (missing["status"], missing["type"], missing["text"], missing["allowOrigin"]),
                (500, "text/plain", "asset not found: nothing", "talvo://localhost"),
            )
            present = fetch(app.session, "/style.css")
            self.assertEqual((present["status"], present["type"]), (200, "text/css"))


if __name__ == "__main__":
    unittest.main()
