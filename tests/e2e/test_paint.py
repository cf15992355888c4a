"""The flat painting path against the page drawn with real backdrop filters.

Both paths show the idle screen with the fireplace held on one frame, for
frames spread over the animation's cycle; the screenshots are of the window
as the X server shows it.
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
from animation_frame import animation_frame

PUBLIC = pathlib.Path(__file__).resolve().parents[2] / "ui" / "public"
PANELS = [".title-card", ".clock", ".settings", ".buttons", ".volume"]
# The picture and the flat path's moving layers share one cycle of 48 frames.
FRAMES = [0, 16, 32]
# How far the flat path may stray from the real blur, as a share of the range.
BOUND = 0.01

# Holds each path's animation on the given frame: the screen's own picture on
# the composited path, the moving layers on the flat one.
HOLD_STILL = """
const [picture, layers, done] = arguments;
const root = document.documentElement;
if (root.dataset.paint === 'flat') root.style.setProperty('--fireplace-layers', `url(${layers})`);
else document.querySelector('.screen').style.backgroundImage = `url(${picture})`;
const loads = [picture, layers].map((url) => {
  const image = new Image();
  image.src = url;
  return image.decode();
});
Promise.all(loads).then(() => requestAnimationFrame(() => requestAnimationFrame(() => done(true))));
"""

# How the page set itself up for the path, before the test holds anything still.
PAINT_SETUP = """
const names = (sheet) => (sheet.href ? 'linked style sheet' : 'style element');
return {
  mark: document.documentElement.dataset.paint ?? null,
  inline: document.querySelector('.screen').style.backgroundImage,
  sheetsWithFiles: [...document.styleSheets]
    .filter((sheet) => [...sheet.cssRules].some((rule) => rule.cssText.includes('url(')))
    .map(names),
};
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


def frame_url(name, index):
    return "data:image/png;base64," + base64.b64encode(animation_frame(PUBLIC / name, index)).decode()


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
        cls.frames = {
            index: (frame_url("fireplace.gif", index), frame_url("fireplace-layers.png", index))
            for index in FRAMES
        }
        cls.paint_setup = {}
        cls.composited = cls.shoot("composited")
        cls.flat = cls.shoot("flat")

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    @classmethod
    def shoot(cls, path):
        """Screenshots of the path, one per frame."""
        os.environ["TALVO_PAINT_PATH"] = path
        try:
            with app_under_test.launch(os.environ["TALVO_APP"]) as app:
                session = app.session
                cls.paint_setup[path] = session.execute(PAINT_SETUP)
                shots = {}
                for index, pictures in cls.frames.items():
                    session.execute_async(HOLD_STILL, *pictures)
                    shots[index] = cls.window_shot(app.window, f"{path}-{index}")
                cls.boxes = session.execute(PANEL_BOXES, PANELS)
                if path == "flat":
                    cls.moving_top = session.execute(MOVING_TOP)
                    # The same path without its painted blur: what a panel
                    # without blur looks like.
                    session.execute("delete document.documentElement.dataset.paint")
                    cls.unblurred = {}
                    for index, pictures in cls.frames.items():
                        session.execute_async(HOLD_STILL, *pictures)
                        cls.unblurred[index] = cls.window_shot(app.window, f"unblurred-{index}")
                return shots
        finally:
            del os.environ["TALVO_PAINT_PATH"]

    @classmethod
    def window_shot(cls, window, name):
        time.sleep(0.5)  # a frame or two for the window to catch up
        target = f"{cls.dir.name}/{name}.png"
        subprocess.run(["import", "-window", window, target], check=True)
        return target

    def test_each_path_was_the_one_asked_for(self):
        # The page's own style sheet names no file on either path.
        self.assertEqual(self.paint_setup, {
            "composited": {"mark": None, "inline": 'url("/fireplace.gif")', "sheetsWithFiles": []},
            "flat": {"mark": "flat", "inline": "", "sheetsWithFiles": ["style element"]},
        })

    def test_the_frames_differ(self):
        # Otherwise holding a frame would hold the same one each time.
        first, *others = FRAMES
        for index in others:
            with self.subTest(frame=index):
                self.assertGreater(rmse(self.composited[first], self.composited[index]), BOUND)

    def test_the_real_blur_is_far_from_no_blur(self):
        # A reference without its blur would let an unblurred flat path pass.
        # The panels cover a part of the window, so over the whole of it no
        # blur differs by about 0.024.
        for index in FRAMES:
            with self.subTest(frame=index):
                self.assertGreater(rmse(self.unblurred[index], self.composited[index]), 2 * BOUND)

    def test_the_flat_path_looks_like_the_real_blur(self):
        for index in FRAMES:
            with self.subTest(frame=index):
                difference = rmse(self.flat[index], self.composited[index])
                bare = rmse(self.unblurred[index], self.composited[index])
                print(f"frame {index}: RMSE flat/real blur {difference:.4f}, without blur {bare:.4f}")
                self.assertLess(difference, BOUND)

    def test_every_panel_shows_its_blur(self):
        # Where blurring changes the picture behind a panel enough to tell, the
        # painted blur must be well closer to the real one than no blur is;
        # where it changes it too little (the clock over the dark brickwork),
        # the painted one must still stay within the bound.
        compared = []
        for index in FRAMES:
            for selector, box in zip(PANELS, self.boxes):
                with self.subTest(frame=index, panel=selector):
                    painted = rmse(self.flat[index], self.composited[index], box)
                    bare = rmse(self.unblurred[index], self.composited[index], box)
                    if bare >= BOUND:
                        self.assertLess(painted, 0.75 * bare, f"{painted:.4f} against {bare:.4f} unblurred")
                    else:
                        self.assertLess(painted, BOUND)
                    compared.append((index, selector))
        self.assertEqual(compared, [(index, selector) for index in FRAMES for selector in PANELS])

    def test_the_panels_painted_still_lie_above_the_moving_region(self):
        # The title card and the clock paint only the blurred still picture;
        # that is right only while the flames' blurred motion stays below them.
        for selector, (_, top, _, height) in zip(PANELS[:2], self.boxes):
            with self.subTest(panel=selector):
                self.assertLessEqual(top + height, self.moving_top)


if __name__ == "__main__":
    unittest.main()
