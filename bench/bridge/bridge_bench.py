"""Times the bridge in the program's own page, through WebDriver.

Prints the round trip of one command call (page -> native -> page) against
two baselines measured in the same page and run: a promise resolved in the
page, and a bare message handler beside the bridge's that answers null at
once. The page clock moves in whole milliseconds, so the round trips are
timed on the native side, as the gaps between calls sent in turn. Then the delay
from the emitter on a worker thread to a listener in the page, while the
fireplace picture animates, against the page's own task hop in the same span.
"""

import argparse
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tests" / "e2e"))
import app_under_test  # noqa: E402

ROUND_TRIPS = """
const [calls, done] = arguments;
const bridge = window.__BRIDGE_INTERNALS__;
const echo = window.webkit.messageHandlers.bench_echo;
const inTurn = async (once) => { for (let i = 0; i <= calls; i++) await once(); };
(async () => {
  const t0 = performance.now();
  await inTurn(() => new Promise((resolve) => resolve(null)));
  const promiseUs = ((performance.now() - t0) * 1000) / calls;
  await inTurn(() => echo.postMessage(null));
  await inTurn(() => bridge.invoke('bench_mark'));
  done({
    promiseUs,
    echo: await bridge.invoke('bench_gaps', {of: 'echo'}),
    invoke: await bridge.invoke('bench_gaps', {of: 'mark'}),
  });
})();
"""

EVENT_DELAYS = """
const [count, intervalMs, done] = arguments;
const bridge = window.__BRIDGE_INTERNALS__;
// Wall clock on both sides; the page reads it in whole milliseconds.
const now = () => Date.now() * 1000;
const delays = [];
const hops = [];
const hop = new MessageChannel();
hop.port1.onmessage = (e) => hops.push(now() - e.data);
const handler = bridge.transformCallback((event) => {
  delays.push(now() - event.payload.sentUs);
  hop.port2.postMessage(now());
  if (delays.length === count) done({delays, hops, gif: getComputedStyle(document.querySelector('.screen')).backgroundImage});
}, false);
bridge.invoke('plugin:event|listen', {event: 'bench_event', target: {kind: 'Any'}, handler})
  .then(() => bridge.invoke('bench_emit', {count, interval_ms: intervalMs}));
"""


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, round(p / 100 * (len(ordered) - 1)))]


def line(name, values_ms, unit="ms"):
    median, p99 = percentile(values_ms, 50), percentile(values_ms, 99)
    print(f"  {name:<44} median {median:8.3f} {unit}   p99 {p99:8.3f} {unit}")
    return median, p99


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--calls", type=int, default=1000)
    parser.add_argument("--events", type=int, default=1000)
    parser.add_argument("--interval-ms", type=int, default=10)
    options = parser.parse_args()

    with app_under_test.launch(options.app) as app:
        page = app.session
        grain = page.execute("""
            let least = Infinity, last = performance.now();
            for (let i = 0; i < 1e6; i++) { const t = performance.now(); if (t > last) { least = Math.min(least, t - last); last = t; } }
            return least;""")
        print(f"page clock step: {grain * 1000:.0f} us")

        trips = page.execute_async(ROUND_TRIPS, options.calls)
        print(f"round trip of one call, page -> native -> page, {options.calls} calls in turn:")
        print(f"  {'baseline: promise resolved in the page':<44} mean   {trips['promiseUs'] / 1000:8.3f} ms")
        echo, echo_p99 = line("baseline: bare message handler, reply null", [us / 1000 for us in trips["echo"]])
        invoke_median, invoke_p99 = line("invoke through the bridge", [us / 1000 for us in trips["invoke"]])
        print(f"  bridge / bare handler: median x{invoke_median / echo:.2f}, p99 x{invoke_p99 / echo_p99:.2f}; goal p99 < 1 ms: "
              f"{'met' if invoke_p99 < 1 else 'not met'}")

        result = page.execute_async(EVENT_DELAYS, options.events, options.interval_ms)
        print(f"worker thread emitter -> page listener, {options.events} events {options.interval_ms} ms apart, "
              f"background {result['gif']}:")
        line("baseline: the page's own task hop", [us / 1000 for us in result["hops"]])
        _, event_p99 = line("emit on a worker -> listener", [us / 1000 for us in result["delays"]])
        print(f"  goal p99 < 5 ms: {'met' if event_p99 < 5 else 'not met'}")


if __name__ == "__main__":
    main()
