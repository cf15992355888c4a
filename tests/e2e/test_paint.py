"""The flat painting path against the page drawn with real backdrop filters.

Both paths show the idle screen with the fireplace held on its first frame;
the screenshots are of the window as the X server shows it.
"""

import base64
import os
import pathlib
import re
import subprocess
import tempfile
import time
import unittest

import app_under_test
from still_picture import still_picture

PUBLIC = pathlib.Path(__file__).resolve().parents[2] / "ui" / "public"
PANELS = [".title-card", ".clock", ".settings", ".buttons", ".volume"]

HOLD_STILL = """
const [pictures, done] = arguments;
const root = document.documentElement;
const loads = Object.entries(pictures).map(([name, url]) => {
  root.style.setProperty(name, `url(${url})`);
  const image = new Image();
  image.src = url;
  return image.decode();
});
Promise.all(loads).then(() => requestAnimationFrame(() => requestAnimationFrame(() => done(true))));
"""

PANEL_BOXES = """
return arguments[0].map((selector) => {
  const box = document.querySelector(selector).getBoundingClientRect();
  return [Math.round(box.left), Math.round(box.top), Math.round(box.width), Math.round(box.height)];
});
"""

# Where, on screen, the blurred region that moves begins.
MOVING_TOP = """
const style = getComputedStyle(document.documentElement);
const value = (name) => parseFloat(style.getPropertyValue(name));
const px = Math.max(innerWidth / value('--picture-width'), innerHeight / value('--picture-height'));
return (innerHeight - value('--picture-height') * px) / 2 + value('--blur-y') * px;
"""


def data_url(name, kind):
    still = still_picture((PUBLIC / name).read_bytes())
    return f"data:image/{kind};base64," + base64.b64encode(still).decode()


def rmse(a, b, box=None):
    """Root mean square difference of two pictures (0..1), optionally of one region."""
    crop = [] if box is None else ["-crop", "{2}x{3}+{0}+{1}".format(*box), "+repage"]
    result = subprocess.run(
        ["compare", "-metric", "RMSE", *(["(", a, *crop, ")", "(", b, *crop, ")"]), "null:"],
        capture_output=True, text=True,
    )
    return float(re.search(r"\(([\d.e-]+)\)", result.stderr)[1])


class PaintPaths(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.pictures = {
            "--fireplace": data_url("fireplace.gif", "gif"),
            "--fireplace-layers": data_url("fireplace-layers.png", "png"),
        }
        cls.shots = {}
        cls.composited = cls.shoot("composited")
        cls.flat = cls.shoot("flat")

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    @classmethod
    def shoot(cls, path):
        os.environ["TALVO_PAINT_PATH"] = path
        try:
            with app_under_test.launch(os.environ["TALVO_APP"]) as app:
                session = app.session
                cls.paint_mark = session.execute("return document.documentElement.dataset.paint ?? null")
                session.execute_async(HOLD_STILL, cls.pictures)
                cls.boxes = session.execute(PANEL_BOXES, PANELS)
                shot = cls.window_shot(app.window, path)
                if path == "flat":
                    cls.moving_top = session.execute(MOVING_TOP)
                    # The same path without its painted blur: what a panel
                    # without blur looks like.
                    session.execute("delete document.documentElement.dataset.paint")
                    cls.unblurred = cls.window_shot(app.window, "unblurred")
                return shot
        finally:
            del os.environ["TALVO_PAINT_PATH"]

    @classmethod
    def window_shot(cls, window, name):
        time.sleep(0.5)  # a frame or two for the window to catch up
        target = f"{cls.dir.name}/{name}.png"
        subprocess.run(["import", "-window", window, target], check=True)
        return target

    def test_the_flat_path_looks_like_the_real_blur(self):
        difference = rmse(self.flat, self.composited)
        print(f"RMSE flat/real blur {difference:.4f}, without blur {rmse(self.unblurred, self.composited):.4f}")
        self.assertLess(difference, 0.01)

    def test_every_panel_shows_its_blur(self):
        # Where the picture behind a panel is nearly flat (the clock over the
        # dark brickwork), blurring changes too little to tell; elsewhere the
        # painted blur must be well closer to the real one than no blur is.
        for selector, box in zip(PANELS, self.boxes):
            with self.subTest(panel=selector):
                painted = rmse(self.flat, self.composited, box)
                bare = rmse(self.unblurred, self.composited, box)
                if bare >= 0.01:
                    self.assertLess(painted, 0.75 * bare, f"{painted:.4f} against {bare:.4f} unblurred")

    def test_the_panels_painted_still_lie_above_the_moving_region(self):
        # The title card and the clock paint only the blurred still picture;
        # that is right only while the flames' blurred motion stays below them.
        for selector, (_, top, _, height) in zip(PANELS[:2], self.boxes):
            with self.subTest(panel=selector):
                self.assertLessEqual(top + height, self.moving_top)


if __name__ == "__main__":
    unittest.main()
