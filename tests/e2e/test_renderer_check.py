"""The renderer check that chooses the paint path, on the display the run
gives it: EGL opened on that display's own platform names the renderer
(Mesa's software one, llvmpipe, on a machine without a GPU), where on
Wayland EGL's default display, which is X's, is not there."""

import os
import subprocess
import unittest


class RendererCheckTest(unittest.TestCase):
    def test_check_names_the_renderer_on_the_display_in_use(self):
        checked = subprocess.run([os.environ["TALVO_RENDERER_PROBE"]], capture_output=True,
                                 text=True, timeout=60)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        self.assertRegex(checked.stdout, r"^\S.*\n$", "one line naming the renderer")


if __name__ == "__main__":
    unittest.main()
