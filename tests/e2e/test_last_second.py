"""Stop and Pause pressed in the last second of a work phase, in the real
program. After Stop nothing of the stopped run reaches the screen or the
speakers: no work-end chime, no fireplace sound, and the idle screen stays
idle. After Pause the second under way still counts and ends the work phase
with its chime, and the break begins paused: silent, its clock held, until
Resume plays the fireplace and counts on."""

import time
import unittest

from bridge_page import BridgePageTest, wait_for
from test_recovery import HEAR, HEARD, SCREEN, SET_RUN, is_idle

# Work and break phases of 3 seconds, one session.
PHASE_MINUTES = "0.05"

# Clicks the button as soon as the clock shows the work phase's last second,
# and marks among the sounds' calls where the click fell and where the screen
# next showed `then` as its label (the command's answer, for Stop).
PRESS_IN_LAST_SECOND = """
const [button, then] = arguments;
const clock = document.querySelector('.clock-time');
const label = document.querySelector('.clock-label');
const pressed = new MutationObserver(() => {
  if (clock.textContent !== '00:01' || label.textContent !== 'Focus') return;
  pressed.disconnect();
  window.heard.calls.push({name: 'pressed'});
  document.querySelector('.' + button).click();
  const shown = new MutationObserver(() => {
    if (label.textContent !== then) return;
    shown.disconnect();
    window.heard.calls.push({name: 'shown'});
  });
  shown.observe(label, {childList: true, characterData: true, subtree: true});
});
pressed.observe(clock, {childList: true, characterData: true, subtree: true});
"""

STATE = """
const done = arguments[0];
window.__BRIDGE_INTERNALS__.invoke('pomodoro_state').then(done, done);
"""


def calls_after(heard, mark):
    """The sounds' calls after the first one marked `mark`."""
    names = [call["name"] for call in heard["calls"]]
    return heard["calls"][names.index(mark) + 1:] if mark in names else None


class LastSecondTest(BridgePageTest):
    def setUp(self):
        super().setUp()
        self.page.execute(HEAR)
        self.page.execute(SET_RUN, PHASE_MINUTES, "1")

    def tearDown(self):
        # The page's own Stop, so that the next test's Start finds an idle screen.
        self.press("stop")
        wait_for("the idle screen", lambda: is_idle(self.screen()), state=self.screen)
        super().tearDown()

    def screen(self):
        return self.page.execute(SCREEN)

    def heard(self):
        return self.page.execute(HEARD)

    def press(self, button):
        self.page.execute(f"document.querySelector('.{button}').click()")

    def run_until_pressed(self, button, then):
        self.page.execute(PRESS_IN_LAST_SECOND, button, then)
        self.press("start")
        return wait_for(f"{button} pressed in the last second and the screen showing {then}",
                        lambda: calls_after(self.heard(), "shown") is not None and self.heard(),
                        timeout=15, state=lambda: (self.screen(), self.heard()))

    def test_stop_in_the_last_second_leaves_nothing_of_the_run(self):
        self.run_until_pressed("stop", "Start")
        # The second under way ends within a second; a break tick would follow a second later.
        time.sleep(2.5)
        screen = self.screen()
        self.assertTrue(is_idle(screen), screen)
        self.assertNotIn("End", screen["announced"])
        heard = self.heard()
        for call in calls_after(heard, "pressed"):
            self.assertNotEqual(call["name"], "play", f"a sound started after Stop: {heard}")
        for sound in heard["sounds"]:
            self.assertTrue(sound["paused"], f"{sound['src']} plays after Stop")
        self.assertEqual(self.page.execute_async(STATE), {"running": False})

    def test_pause_in_the_last_second_begins_the_break_paused_and_silent(self):
        self.run_until_pressed("pause", "Break")
        held = wait_for("the break shown paused",
                        lambda: (s := self.screen())["label"] == "Break" and s["resumable"] and s,
                        state=self.screen)
        self.assertEqual(held["clock"], "00:00")
        time.sleep(2.0)
        self.assertEqual(self.screen()["clock"], "00:00", "the break counts while paused")
        heard = self.heard()
        fire = f"{heard['origin']}/fireplace.mp3"
        played = [call["src"] for call in calls_after(heard, "pressed") if call["name"] == "play"]
        # The work phase ended in the counted second: its chime marks it.
        self.assertEqual(played, [f"{heard['origin']}/work_end.mp3"], heard)
        self.assertTrue(all(sound["paused"] for sound in heard["sounds"] if sound["src"] == fire), heard)
        self.assertEqual(self.screen()["announced"].count("Break"), 1)

        self.press("resume")
        wait_for("the fireplace to play", lambda: any(
            sound["src"] == fire and not sound["paused"] and sound["time"] > 0.3 and not sound["error"]
            for sound in self.heard()["sounds"]), timeout=5, state=self.heard)
        wait_for("the break to count", lambda: self.screen()["clock"] == "00:02", timeout=3,
                 state=self.screen)


if __name__ == "__main__":
    unittest.main()
