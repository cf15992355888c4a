"""Presses on the window drag region in the real program."""

import time
import unittest

from app_under_test import x
from bridge_page import BridgePageTest

DRAG_REFUSAL = "Command plugin:window|start_dragging not allowed by ACL"

# Small regions laid over the page; the screen's own root lies under its
# overlay, which carries no mark.
FIXTURE = """
document.querySelectorAll('.drag-fixture').forEach((e) => e.remove());
const region = (mark, left) => {
  const box = document.createElement('div');
  box.className = 'drag-fixture';
  if (mark !== null) box.setAttribute('data-drag-region', mark);
  box.style.cssText = `position: fixed; left: ${left}px; top: 20px; width: 80px; height: 80px; z-index: 1000`;
  document.body.append(box);
  return box;
};
region('true', 20).id = 'marked';
region('', 120).id = 'marked-empty';
region('false', 220).id = 'marked-false';
const child = document.createElement('span');
child.id = 'unmarked-child';
child.style.cssText = 'position: absolute; left: 40px; top: 40px; width: 40px; height: 40px';
document.getElementById('marked').append(child);

window.pressLog = {rejections: [], reachedWindow: 0, calls: 0};
if (!window.pressLogInstalled) {
  window.pressLogInstalled = true;
  // Every command call draws two callback ids from the random source into a
  // fresh array: counting the arrays counts the calls, also the ones whose
  // answer nobody awaits.
  const Plain = window.Uint32Array;
  window.Uint32Array = class extends Plain {
    constructor(...args) {
      super(...args);
      window.pressLog.calls += 0.5;
    }
  };
  window.addEventListener('unhandledrejection', (e) => window.pressLog.rejections.push(String(e.reason)));
  window.addEventListener('mousedown', () => window.pressLog.reachedWindow++);
}
"""

CENTRES = {"marked": (40, 40), "marked-empty": (160, 60), "marked-false": (260, 60), "unmarked-child": (100, 100)}


def presses(at, button=0, count=1, drag_by=0):
    """A pointer action sequence: `count` presses at `at`, the last one dragged."""
    steps = [{"type": "pointerMove", "x": at[0], "y": at[1], "origin": "viewport"}]
    for i in range(count):
        steps.append({"type": "pointerDown", "button": button})
        if drag_by and i == count - 1:
            steps.append({"type": "pointerMove", "x": at[0] + drag_by, "y": at[1] + drag_by,
                          "origin": "viewport", "duration": 200})
        steps.append({"type": "pointerUp", "button": button})
    return [{"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"}, "actions": steps}]


def placement(window):
    """The window's position and size as the X server has them."""
    return [line.split()[1] for line in x("xdotool", "getwindowgeometry", window).splitlines()[1:3]]


class DragRegionTest(BridgePageTest):
    def setUp(self):
        super().setUp()
        self.page.execute(FIXTURE)
        time.sleep(0.6)  # no click series carries over from the previous test

    def press(self, target, **how):
        self.page.perform_actions(presses(CENTRES[target], **how))
        time.sleep(0.4)
        return self.page.execute("return window.pressLog")

    def test_counting_sees_every_call(self):
        # What the other tests learn from the count holds only if it counts.
        self.page.execute("window.__BRIDGE_INTERNALS__.invoke('pause_pomodoro')")
        self.assertEqual(self.page.execute("return window.pressLog.calls"), 1)

    def test_press_on_a_marked_element_is_refused_and_the_window_stays(self):
        before = placement(self.app.window)
        log = self.press("marked", drag_by=60)
        self.assertEqual(log, {"rejections": [DRAG_REFUSAL], "reachedWindow": 0, "calls": 1})
        self.assertEqual(placement(self.app.window), before)

    def test_any_value_but_false_marks(self):
        self.assertEqual(self.press("marked-empty"),
                         {"rejections": [DRAG_REFUSAL], "reachedWindow": 0, "calls": 1})

    def test_second_press_of_a_double_click_asks_for_the_maximize_toggle(self):
        # Only the first press asks to drag; the second, also kept from the
        # page, asks for the toggle, which is granted and answered; the window
        # may not be maximised, so it stays as it is.
        before = placement(self.app.window)
        log = self.press("marked", count=2)
        self.assertEqual(log, {"rejections": [DRAG_REFUSAL], "reachedWindow": 0, "calls": 2})
        self.assertEqual(placement(self.app.window), before)

    def test_presses_that_are_not_for_the_drag_region_pass_through(self):
        cases = [
            ("right button", "marked", {"button": 2}, 1),
            ("unmarked child", "unmarked-child", {}, 1),
            ("value false", "marked-false", {}, 1),
        ]
        for case, target, how, reached in cases:
            with self.subTest(case):
                self.page.execute(FIXTURE)
                time.sleep(0.6)
                self.assertEqual(self.press(target, **how),
                                 {"rejections": [], "reachedWindow": reached, "calls": 0})

    def test_third_press_in_a_row_does_nothing(self):
        log = self.press("marked", count=3)
        self.assertEqual(log, {"rejections": [DRAG_REFUSAL], "reachedWindow": 1, "calls": 2})


if __name__ == "__main__":
    unittest.main()
