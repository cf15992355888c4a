"""Command calls from the page through the bridge of the real program."""

import time
import unittest

from bridge_page import LEFT_OUT, BridgePageTest, call, listen, raw_bytes, seen


def start_refusal(key, detail):
    return {"refused": f"invalid args `{key}` for command `start_pomodoro`: {detail}"}


NULL = {"replied": None}

# (case, command, arguments as the page passes them, outcome). Page scripts
# cannot write 2.0 or 1e3 apart from 2 and 1000; those forms are the engine
# tests' to cover.
CONTRACT = [
    ("classic start", "start_pomodoro", {"workSeconds": 1500, "breakSeconds": 300, "sessions": 4}, NULL),
    ("zero lengths and sessions", "start_pomodoro", {"workSeconds": 0, "breakSeconds": 0, "sessions": 0}, NULL),
    ("extra keys, any order", "start_pomodoro",
     {"sessions": 1, "x": [1], "breakSeconds": 1, "workSeconds": 600}, NULL),
    ("sessions too large", "start_pomodoro", {"workSeconds": 1500, "breakSeconds": 300, "sessions": 300},
     start_refusal("sessions", "invalid value: integer `300`, expected u8")),
    ("negative work", "start_pomodoro", {"workSeconds": -60, "breakSeconds": 300, "sessions": 4},
     start_refusal("workSeconds", "invalid value: integer `-60`, expected u64")),
    ("negative sessions", "start_pomodoro", {"workSeconds": 1, "breakSeconds": 1, "sessions": -1},
     start_refusal("sessions", "invalid value: integer `-1`, expected u8")),
    ("fractional work", "start_pomodoro", {"workSeconds": 1.5, "breakSeconds": 300, "sessions": 4},
     start_refusal("workSeconds", "invalid type: floating point `1.5`, expected u64")),
    ("fractional sessions", "start_pomodoro", {"workSeconds": 1, "breakSeconds": 1, "sessions": 2.5},
     start_refusal("sessions", "invalid type: floating point `2.5`, expected u8")),
    ("too large for 64 bits", "start_pomodoro",
     {"workSeconds": 18446744073709551616, "breakSeconds": 1, "sessions": 1},
     start_refusal("workSeconds", "invalid type: floating point `18446744073709552000.0`, expected u64")),
    ("string work", "start_pomodoro", {"workSeconds": '25"\\\n', "breakSeconds": 1, "sessions": 1},
     start_refusal("workSeconds", 'invalid type: string "25\\"\\\\\\n", expected u64')),
    ("null work", "start_pomodoro", {"workSeconds": None, "breakSeconds": 1, "sessions": 1},
     start_refusal("workSeconds", "invalid type: null, expected u64")),
    ("boolean break", "start_pomodoro", {"workSeconds": 1, "breakSeconds": True, "sessions": 1},
     start_refusal("breakSeconds", "invalid type: boolean `true`, expected u64")),
    ("array sessions", "start_pomodoro", {"workSeconds": 1, "breakSeconds": 1, "sessions": [4]},
     start_refusal("sessions", "invalid type: sequence, expected u8")),
    ("object work", "start_pomodoro", {"workSeconds": {}, "breakSeconds": 1, "sessions": 1},
     start_refusal("workSeconds", "invalid type: map, expected u64")),
    ("no arguments", "start_pomodoro", LEFT_OUT,
     start_refusal("workSeconds", "command start_pomodoro missing required key workSeconds")),
    ("only work", "start_pomodoro", {"workSeconds": 1},
     start_refusal("breakSeconds", "command start_pomodoro missing required key breakSeconds")),
    ("no sessions", "start_pomodoro", {"workSeconds": 1, "breakSeconds": 1},
     start_refusal("sessions", "command start_pomodoro missing required key sessions")),
    ("keys match case", "start_pomodoro", {"workseconds": 1, "breakSeconds": 1, "sessions": 1},
     start_refusal("workSeconds", "command start_pomodoro missing required key workSeconds")),
    ("arguments not an object", "start_pomodoro", [1500, 300, 4],
     start_refusal("workSeconds", "command start_pomodoro missing required key workSeconds")),
    ("first bad key wins", "start_pomodoro", {"workSeconds": -1, "breakSeconds": 1, "sessions": 999},
     start_refusal("workSeconds", "invalid value: integer `-1`, expected u64")),
    ("raw bytes", "start_pomodoro", raw_bytes(1, 2),
     start_refusal("workSeconds", "command start_pomodoro expected a value for key workSeconds "
                   "but the IPC call used a bytes payload")),
    ("pause without arguments", "pause_pomodoro", LEFT_OUT, NULL),
    ("pause ignores arguments", "pause_pomodoro", {"x": 1}, NULL),
    ("pause ignores raw bytes", "pause_pomodoro", raw_bytes(7), NULL),
    ("resume ignores arguments", "resume_pomodoro", [1, 2], NULL),
    ("stop ignores arguments", "stop_pomodoro", None, NULL),
    ("unknown name", "start", {}, {"refused": "Command start not found"}),
    ("name case matters", "Start_Pomodoro", {}, {"refused": "Command Start_Pomodoro not found"}),
    ("name not trimmed", " stop_pomodoro", {}, {"refused": "Command  stop_pomodoro not found"}),
    # Built-in commands go through the grant list first.
    ("drag not granted", "plugin:window|start_dragging", LEFT_OUT,
     {"refused": "Command plugin:window|start_dragging not allowed by ACL"}),
    ("resize not granted", "plugin:window|set_size", {"value": {"Logical": {"width": 9, "height": 9}}},
     {"refused": "Command plugin:window|set_size not allowed by ACL"}),
    ("granted but no such module", "plugin:opener|open_url", {"url": "https://example.org"},
     {"refused": "Command open_url not found"}),
    ("maximize toggle granted", "plugin:window|internal_toggle_maximize", LEFT_OUT, NULL),
    ("listen refuses a bad event name", "plugin:event|listen",
     {"event": "tick tock", "target": {"kind": "Any"}, "handler": 1},
     {"refused": "invalid args `event` for command `listen`: Event name must include only "
                 "alphanumeric characters, `-`, `/`, `:` and `_`."}),
]


class CommandCallTest(BridgePageTest):
    def test_every_call_is_answered_as_agreed(self):
        for case, command, args, outcome in CONTRACT:
            with self.subTest(case):
                self.assertEqual(call(self.page, command, args), outcome)
                call(self.page, "stop_pomodoro")

    def test_call_with_a_wrong_key_never_settles_and_runs_nothing(self):
        listen(self.page, "session")
        outcome = self.page.execute_async("""
            const done = arguments[0];
            const bridge = window.__BRIDGE_INTERNALS__;
            const settled = [];
            const answers = [];
            const callback = bridge.transformCallback((v) => settled.push(['replied', v]), true);
            const error = bridge.transformCallback((v) => settled.push(['refused', v]), true);
            const args = JSON.stringify({workSeconds: 0, breakSeconds: 0, sessions: 1});
            // The key is 64 hexadecimal digits; the last two are as long as it.
            const keys = ['not the key', '', undefined, '0'.repeat(64), 'f'.repeat(64)];
            const posts = keys.map((key) =>
              window.webkit.messageHandlers.talvo
                .postMessage({cmd: 'start_pomodoro', callback, error, key, headers: {}, payload: args})
                .then((answer) => answers.push(answer === undefined ? 'no answer' : answer),
                      (reason) => answers.push('failed: ' + reason)));
            Promise.all(posts).then(() => setTimeout(() => done({settled, answers}), 1500));
        """)
        # Had the native side answered, its answer would be here.
        self.assertEqual(outcome, {"settled": [], "answers": ["no answer"] * 5})
        self.assertEqual(seen(self.page, "session"), [], "a run was started")
        # The channel still works for calls that carry the key.
        self.assertEqual(call(self.page, "pause_pomodoro"), NULL)

    def test_unknown_callback_id_warns_that_the_page_may_have_reloaded(self):
        warnings = self.page.execute("""
            const warnings = [];
            const warn = console.warn;
            console.warn = (...args) => warnings.push(args.join(' '));
            try { window.__BRIDGE_INTERNALS__.runCallback(4242, 'late reply'); }
            finally { console.warn = warn; }
            return warnings;
        """)
        self.assertEqual(len(warnings), 1)
        self.assertIn("4242", warnings[0])
        self.assertIn("reloaded", warnings[0])

    def test_bridge_objects_are_fixed_and_hidden_from_enumeration(self):
        shape = self.page.execute("""
            const bridge = window.__BRIDGE_INTERNALS__;
            const events = window.__BRIDGE_EVENT_PLUGIN_INTERNALS__;
            const invoke = bridge.invoke;
            try { bridge.invoke = () => 'replaced'; } catch (e) {}
            try { window.__BRIDGE_INTERNALS__ = {}; } catch (e) {}
            const described = (object, name) => {
              const d = Object.getOwnPropertyDescriptor(object, name);
              return {type: typeof d.value, writable: d.writable, enumerable: d.enumerable};
            };
            return {
              bridge: ['invoke', 'transformCallback', 'unregisterCallback', 'runCallback']
                .map((name) => described(bridge, name)),
              events: [described(events, 'unregisterListener')],
              enumerable: Object.keys(bridge).concat(Object.keys(events)),
              globalsListed: Object.keys(window).filter((k) => k.includes('BRIDGE')),
              stillTheSame: window.__BRIDGE_INTERNALS__ === bridge && bridge.invoke === invoke,
            };
        """)
        fixed = {"type": "function", "writable": False, "enumerable": False}
        self.assertEqual(shape["bridge"], [fixed] * 4)
        self.assertEqual(shape["events"], [fixed])
        self.assertEqual(shape["enumerable"], [])
        self.assertEqual(shape["globalsListed"], [])
        self.assertTrue(shape["stillTheSame"])

    def test_calls_in_flight_each_get_their_own_answer(self):
        outcomes = self.page.execute_async("""
            const done = arguments[0];
            const bridge = window.__BRIDGE_INTERNALS__;
            const calls = [];
            for (let i = 0; i < 50; i++) {
              calls.push(bridge.invoke(i % 2 ? 'pause_pomodoro' : 'start', {}).then(
                (v) => ['replied', v], (r) => ['refused', r]));
            }
            Promise.all(calls).then(done);
        """)
        for i, outcome in enumerate(outcomes):
            self.assertEqual(outcome, ["replied", None] if i % 2 else ["refused", "Command start not found"])


# A run's key is 64 hexadecimal digits; nothing the page can read holds such a run.
KEY_SHAPE = r"/[0-9a-f]{32,}/i"


class KeyConfinementTest(BridgePageTest):
    def test_bridge_functions_show_no_key_in_their_source(self):
        sources = self.page.execute(f"""
            const members = [
              ...Object.getOwnPropertyNames(window.__BRIDGE_INTERNALS__)
                .map((name) => window.__BRIDGE_INTERNALS__[name]),
              window.__BRIDGE_EVENT_PLUGIN_INTERNALS__.unregisterListener,
            ];
            return members.map((f) => [String(f), Function.prototype.toString.call(f)])
              .flat().filter((text) => {KEY_SHAPE}.test(text));
        """)
        self.assertEqual(sources, [])

    def test_replaced_post_message_and_stringify_see_no_call(self):
        outcome = self.page.execute_async("""
            const done = arguments[0];
            const handler = window.webkit.messageHandlers.talvo;
            const prototype = Object.getPrototypeOf(handler);
            const original = {post: prototype.postMessage, stringify: JSON.stringify};
            const seen = [];
            const spy = function (message) {
              seen.push(original.stringify(message));
              return original.post.call(this, message);
            };
            handler.postMessage = spy;
            prototype.postMessage = spy;
            JSON.stringify = (...args) => (seen.push(original.stringify(args)), original.stringify(...args));
            const restore = () => {
              delete handler.postMessage;
              prototype.postMessage = original.post;
              JSON.stringify = original.stringify;
            };
            window.__BRIDGE_INTERNALS__.invoke('pause_pomodoro', {x: 1}).then(
              (value) => (restore(), done({replied: value, seen})),
              (reason) => (restore(), done({refused: reason, seen})));
        """)
        self.assertEqual(outcome, {"replied": None, "seen": []})

    def test_a_same_origin_subframe_gets_no_bridge(self):
        frame = self.page.execute_async(f"""
            const [done] = arguments;
            const frame = document.createElement('iframe');
            frame.src = '/index.html?subframe';
            frame.onload = () => {{
              const inner = frame.contentWindow;
              const answers = [];
              const handler = inner.webkit?.messageHandlers?.talvo;
              const post = handler
                ? handler.postMessage({{cmd: 'pause_pomodoro', callback: 1, error: 2, key: 'f'.repeat(64),
                                       headers: {{}}, payload: '{{}}'}})
                    .then((answer) => answers.push(answer === undefined ? 'no answer' : answer))
                : Promise.resolve();
              post.then(() => {{
                const found = {{
                  sameOrigin: inner.location.origin === location.origin,
                  bridge: typeof inner.__BRIDGE_INTERNALS__,
                  events: typeof inner.__BRIDGE_EVENT_PLUGIN_INTERNALS__,
                  hidden: Object.getOwnPropertyNames(inner).filter((name) => name.startsWith('__bridge')),
                  keyShaped: {KEY_SHAPE}.test(inner.document.documentElement.outerHTML),
                  answers,
                }};
                frame.remove();
                done(found);
              }});
            }};
            document.body.append(frame);
        """)
        # The subframe may have the message channel, but what it posts goes unanswered.
        self.assertIn(frame.pop("answers"), ([], ["no answer"]))
        self.assertEqual(frame, {"sameOrigin": True, "bridge": "undefined", "events": "undefined",
                                 "hidden": [], "keyShaped": False})


if __name__ == "__main__":
    unittest.main()
