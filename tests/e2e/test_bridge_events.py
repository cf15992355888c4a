"""Event listeners in the page of the real program, fed by the timer."""

import time
import unittest

from bridge_page import BridgePageTest, call, listen, seen, unlisten, wait_for

LONG_RUN = {"workSeconds": 1500, "breakSeconds": 300, "sessions": 1}
# Ends at once: session, four phases, phase "finished", finished.
INSTANT_RUN = {"workSeconds": 0, "breakSeconds": 0, "sessions": 1}


class ListenerTest(BridgePageTest):
    settle_after_stop = True

    def start(self, args):
        self.assertEqual(call(self.page, "start_pomodoro", args), {"replied": None})

    def test_listener_gets_name_payload_and_its_own_id(self):
        event_id = listen(self.page, "tick")
        self.assertIsInstance(event_id, int)
        self.start(LONG_RUN)
        first = wait_for("the first tick", lambda: seen(self.page, "tick"))[0]
        self.assertEqual((first["event"], first["payload"], first["id"]), ("tick", 1499, event_id))

    def test_two_listeners_are_called_in_id_order_each_with_its_own_id(self):
        first = listen(self.page, "session")
        second = listen(self.page, "session")
        self.assertEqual(second, first + 1)
        self.start(INSTANT_RUN)
        calls = wait_for("both listeners", lambda: len(seen(self.page, "session")) == 2 and seen(self.page))
        self.assertEqual([c["id"] for c in calls], [first, second])
        self.assertEqual([c["payload"] for c in calls], [{"current": 1, "total": 1}] * 2)

    def test_event_sent_before_registration_is_not_kept_for_it(self):
        self.start(INSTANT_RUN)
        time.sleep(0.5)
        listen(self.page, "finished")
        time.sleep(1.0)
        self.assertEqual(seen(self.page), [])

    def test_unlisten_ends_delivery_and_may_be_repeated(self):
        event_id = listen(self.page, "tick")
        self.start(LONG_RUN)
        wait_for("a tick", lambda: seen(self.page, "tick"))
        self.assertIsNone(unlisten(self.page, "tick", event_id))
        delivered = len(seen(self.page))
        time.sleep(2.2)
        self.assertEqual(len(seen(self.page)), delivered)
        self.assertIsNone(unlisten(self.page, "tick", event_id), "a second unlisten does no harm")

    def test_listener_removed_only_in_the_page_is_skipped_with_a_warning(self):
        # Removed as soon as its listen call is answered, before the native
        # side hears of it: the page-side record must already be there.
        outcome = self.page.execute_async("""
            const done = arguments[0];
            const bridge = window.__BRIDGE_INTERNALS__;
            const calls = [];
            const warnings = [];
            const warn = console.warn;
            console.warn = (...args) => warnings.push(args.join(' '));
            const handler = bridge.transformCallback((event) => calls.push(event.id), false);
            bridge.invoke('plugin:event|listen', {event: 'session', target: {kind: 'Any'}, handler})
              .then((eventId) => {
                window.__BRIDGE_EVENT_PLUGIN_INTERNALS__.unregisterListener('session', eventId);
                window.__BRIDGE_EVENT_PLUGIN_INTERNALS__.unregisterListener('session', eventId);
                return bridge.invoke('start_pomodoro', {workSeconds: 0, breakSeconds: 0, sessions: 1});
              })
              .then(() => setTimeout(() => {
                console.warn = warn;
                done({calls, warnings, handler});
              }, 800));
        """)
        self.assertEqual(outcome["calls"], [])
        self.assertEqual(len(outcome["warnings"]), 1, outcome["warnings"])
        self.assertIn(str(outcome["handler"]), outcome["warnings"][0])


if __name__ == "__main__":
    unittest.main()
