"""Whole timer runs driven from the page of the real program."""

import time
import unittest

from bridge_page import BridgePageTest, call, listen, seen, wait_for

NAMES = ("session", "phase", "tick", "finished")


def session(current, total):
    return [("session", {"current": current, "total": total}), ("phase", "work_start"),
            ("tick", 1), ("tick", 0), ("phase", "work_done"), ("phase", "break_start"),
            ("tick", 1), ("tick", 0), ("phase", "break_done")]


TWO_SHORT_SESSIONS = session(1, 2) + session(2, 2) + [("phase", "finished"), ("finished", None)]


def ticks(events):
    return [e for e in events if e["event"] == "tick"]


class RunTest(BridgePageTest):
    settle_after_stop = True

    def setUp(self):
        super().setUp()
        for name in NAMES:
            listen(self.page, name)

    def start(self, work, rest, sessions):
        outcome = call(self.page, "start_pomodoro",
                       {"workSeconds": work, "breakSeconds": rest, "sessions": sessions})
        self.assertEqual(outcome, {"replied": None})

    def test_two_sessions_arrive_in_order_at_one_second_a_tick(self):
        self.start(2, 2, 2)
        wait_for("the first session", lambda: seen(self.page, "session"))
        # A second start while the run goes on is answered and changes nothing.
        self.start(9, 9, 9)
        events = wait_for("the end of the run", lambda: seen(self.page, "finished") and seen(self.page),
                          timeout=20)
        self.assertEqual([(e["event"], e["payload"]) for e in events], TWO_SHORT_SESSIONS)
        times = [e["at"] for e in ticks(events)]
        gaps = [(b - a) / 1000 for a, b in zip(times, times[1:])]
        for gap in gaps:
            self.assertAlmostEqual(gap, 1.0, delta=0.25, msg=f"tick gaps {gaps}")
        # The page's own listeners, registered by its script at load, followed too.
        self.assertEqual(self.page.execute("return document.querySelector('.clock-time').textContent"), "00:00")
        self.assertEqual(self.page.execute("return document.querySelector('.start').textContent"), "Restart")

    def test_pause_holds_the_ticks_resume_goes_on_stop_ends_them(self):
        self.start(60, 60, 1)
        wait_for("the first tick", lambda: ticks(seen(self.page)))
        self.assertEqual(call(self.page, "pause_pomodoro"), {"replied": None})
        time.sleep(1.1)  # the second under way is still counted
        held = ticks(seen(self.page))
        time.sleep(2.0)
        self.assertEqual(ticks(seen(self.page)), held, "ticks went on while paused")

        self.assertEqual(call(self.page, "resume_pomodoro"), {"replied": None})
        wait_for("ticks after resuming", lambda: len(ticks(seen(self.page))) >= len(held) + 2, timeout=4)
        values = [e["payload"] for e in ticks(seen(self.page))]
        self.assertEqual(values, list(range(59, 59 - len(values), -1)), "no second lost or repeated")

        self.assertEqual(call(self.page, "stop_pomodoro"), {"replied": None})
        time.sleep(1.1)
        stopped = seen(self.page)
        time.sleep(2.0)
        self.assertEqual(seen(self.page), stopped, "events after the stop")
        self.assertEqual([e["event"] for e in stopped if e["event"] != "tick"], ["session", "phase"])


if __name__ == "__main__":
    unittest.main()
