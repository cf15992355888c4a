"""The bridge as the page script uses it, run in the page through WebDriver."""

import os
import time
import unittest

import app_under_test

# Argument markers the page turns into what JSON cannot carry.
LEFT_OUT = {"__leftOut": True}


def raw_bytes(*values):
    return {"__bytes": list(values)}


_PAGE_ARGS = """
const pageArgs = (args) =>
  args && args.__leftOut ? undefined : args && args.__bytes ? new Uint8Array(args.__bytes) : args;
"""

_CALL = _PAGE_ARGS + """
const [command, args, done] = arguments;
const call = args === undefined || (args && args.__leftOut)
  ? window.__BRIDGE_INTERNALS__.invoke(command)
  : window.__BRIDGE_INTERNALS__.invoke(command, pageArgs(args));
call.then((value) => done({replied: value}), (reason) => done({refused: reason}));
"""

# Listens as the page script does and records every delivery with its time.
_LISTEN = """
const [name, done] = arguments;
const seen = (window.seenEvents ??= []);
const handler = window.__BRIDGE_INTERNALS__.transformCallback((event) => {
  seen.push({event: event.event, payload: event.payload, id: event.id, handler, at: performance.now()});
}, false);
window.__BRIDGE_INTERNALS__
  .invoke('plugin:event|listen', {event: name, target: {kind: 'Any'}, handler})
  .then((eventId) => done(eventId), (reason) => done({refused: reason}));
"""

_UNLISTEN = """
const [name, eventId, done] = arguments;
window.__BRIDGE_EVENT_PLUGIN_INTERNALS__.unregisterListener(name, eventId);
window.__BRIDGE_INTERNALS__.invoke('plugin:event|unlisten', {event: name, eventId}).then(done, done);
"""


def call(session, command, args=LEFT_OUT):
    """The call's outcome: {"replied": value} or {"refused": reason}."""
    return session.execute_async(_CALL, command, args)


def listen(session, name):
    """Registers a recording listener; returns its event id."""
    return session.execute_async(_LISTEN, name)


def unlisten(session, name, event_id):
    return session.execute_async(_UNLISTEN, name, event_id)


def seen(session, name=None):
    events = session.execute("return window.seenEvents ?? []")
    return [e for e in events if name is None or e["event"] == name]


def forget_seen(session):
    session.execute("window.seenEvents = []")


def wait_for(what, probe, timeout=10.0, state=None):
    return app_under_test._wait_until(what, probe, timeout, interval=0.05, state=state)


class BridgePageTest(unittest.TestCase):
    """One program for the whole module; every test ends with the timer stopped."""

    @classmethod
    def setUpClass(cls):
        cls._app = app_under_test.launch(os.environ["TALVO_APP"])
        cls.app = cls._app.__enter__()
        cls.page = cls.app.session

    @classmethod
    def tearDownClass(cls):
        cls._app.__exit__(None, None, None)

    # Whether a test must wait out the tick that a stopped run may still send.
    settle_after_stop = False

    def setUp(self):
        forget_seen(self.page)

    def tearDown(self):
        self.assertEqual(call(self.page, "stop_pomodoro"), {"replied": None})
        if self.settle_after_stop:
            time.sleep(1.1)
