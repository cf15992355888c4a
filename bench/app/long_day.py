"""Memory of the program through a long day of counting, and while hidden.

Each mode runs one instance of the program on a display, session bus and
sound server of its own, all modes side by side:
- fast: Work 1, Break 1, Sessions 255: a phase end every minute, each with
  its chime and the fireplace started again;
- pomodoro: Work 25, Break 5, Sessions 255;
- hidden: no run; shown and idle, then the window closed (hidden), idle.
Private dirty memory and PSS of every process of the program are sampled
from /proc/PID/smaps_rollup; private dirty memory is the figure judged, since
PSS moves with what other programs map of the same libraries.

For the counting modes it prints the level after the warm-up (10 minutes),
the slope per hour after it (least squares), the growth per phase end, and
the mappings of the program and of its web process whose private dirty
memory grew from the end of the warm-up to the end. For the hidden mode, the
figures shown and idle, after 1 minute hidden and at the end.
"""

import argparse
import collections
import contextlib
import json
import os
import statistics
import subprocess
import sys
import threading
import time

import app_bench

MODES = {"fast": (1, 1), "pomodoro": (25, 5), "hidden": None}
# Centres of the Work, Break and Sessions fields in the 700 x 700 window.
FIELDS = {"work": (400, 315), "break": (400, 351), "sessions": (400, 387)}
SESSIONS = 255


# --- samples ----------------------------------------------------------------


def rollup(pid):
    """Private dirty memory and PSS of one process, in MB."""
    figures = {}
    with open(f"/proc/{pid}/smaps_rollup") as lines:
        for line in lines:
            name, _, rest = line.partition(":")
            if name in ("Private_Dirty", "Pss"):
                figures[name] = int(rest.split()[0]) / 1024
    return figures


def sample(root):
    """Private dirty memory and PSS by kind of process, and in all."""
    figures = {"dirty": {}, "pss": {}}
    for pid in app_bench.descendants(root):
        try:
            values = rollup(pid)
        except (OSError, ValueError):
            continue
        figures["dirty"][pid] = values.get("Private_Dirty", 0.0)
        figures["pss"][pid] = values.get("Pss", 0.0)
    return {key: app_bench.by_kind(values, root) for key, values in figures.items()}


def mappings(pid):
    """Private dirty kB by mapping, keyed by (start address, name); a mapping
    that grows or shrinks at its end keeps its key. Also the address ranges."""
    found, ranges, current = {}, {}, None
    try:
        with open(f"/proc/{pid}/smaps") as lines:
            for line in lines:
                head = line.split(maxsplit=5)
                if "-" in head[0] and len(head) >= 5:
                    name = head[5].strip() if len(head) == 6 else "[anon]"
                    current = (head[0].split("-")[0], name)
                    found[current], ranges[current] = 0, head[0]
                elif head[0] == "Private_Dirty:" and current:
                    found[current] = int(head[1])
    except OSError:
        pass
    return found, ranges


def mappings_by_kind(root):
    """Mappings of the program's own process and of its web process."""
    found = {}
    for pid in app_bench.descendants(root):
        kind = app_bench.kind_of(pid, root)
        if kind in ("UI", "web"):
            found[kind] = mappings(pid)
    return found


def mapping_growth(before, after, shown=8):
    """Lines naming the mappings whose private dirty memory grew the most."""
    lines = []
    for kind in ("UI", "web"):
        (old, _), (new, ranges) = before.get(kind, ({}, {})), after.get(kind, ({}, {}))
        by_name = collections.Counter()
        for key in old.keys() | new.keys():
            by_name[key[1]] += new.get(key, 0) - old.get(key, 0)
        grown = [(kb, name) for name, kb in by_name.items() if abs(kb) >= 64]
        grown.sort(reverse=True)
        total = sum(new.values()) - sum(old.values())
        lines.append(f"    {kind} process: {total / 1024:+.1f} MB in all; by mapping name (>= 64 kB):")
        lines += [f"      {kb / 1024:+7.2f} MB  {name}" for kb, name in grown[:shown]]
        single = sorted(((new.get(key, 0) - old.get(key, 0), key) for key in old.keys() | new.keys()),
                        reverse=True)[:shown]
        lines.append(f"    {kind} process: the single mappings that grew the most:")
        lines += [f"      {kb / 1024:+7.2f} MB  {ranges[key]}  {key[1]}"
                  + ("  (new)" if key not in old else "") for kb, key in single if kb > 0]
    return lines


# --- figures ----------------------------------------------------------------


def least_squares_slope(points):
    """Slope of the straight line that fits (x, y) points best."""
    mean_x = statistics.fmean(x for x, _ in points)
    mean_y = statistics.fmean(y for _, y in points)
    spread = sum((x - mean_x) ** 2 for x, _ in points)
    return sum((x - mean_x) * (y - mean_y) for x, y in points) / spread if spread else 0.0


def phase_ends(work, rest, until):
    """Minutes after Start at which a work phase or a break ends."""
    ends, at = [], 0.0
    while at < until:
        at += work
        ends.append(at)
        at += rest
        ends.append(at)
    return [end for end in ends if end < until]


def growth_per_phase_end(samples, ends):
    """Mean step of the total across a phase end, less the mean step across
    none; with a phase end in every step, the slope per phase end instead."""
    with_end, without = [], []
    for (t0, a), (t1, b) in zip(samples, samples[1:]):
        crossed = sum(1 for end in ends if t0 < end <= t1)
        (with_end if crossed else without).append((b - a, crossed))
    if not with_end:
        return None, "no phase end in the measured span"
    per_end = statistics.fmean(step / crossed for step, crossed in with_end)
    if without:
        base = statistics.fmean(step for step, _ in without)
        return per_end - base, f"steps across a phase end less the {len(without)} steps across none"
    span = samples[-1][0] - samples[0][0]
    slope = least_squares_slope(samples) * span
    count = sum(1 for end in ends if samples[0][0] < end <= samples[-1][0])
    return slope / count, "slope over the span / phase ends in it (every step has one)"


# --- driving the program ------------------------------------------------------


def xdotool(env, *args):
    subprocess.run(["xdotool", *args], check=True, env=env)


def set_field(window, env, field, value):
    # Keys go to the focused window: the toolkit ignores keys sent to a window.
    x, y = FIELDS[field]
    xdotool(env, "windowactivate", "--sync", window)
    xdotool(env, "mousemove", "--window", window, str(x), str(y), "click", "1")
    # The page takes the click in its own process: the field has the focus a
    # moment later.
    time.sleep(0.5)
    xdotool(env, "key", "--delay", "100", "End", *["BackSpace"] * 6)
    # Key by key: typing text remaps key codes as it goes, which a loaded
    # machine loses characters to.
    xdotool(env, "key", "--delay", "150", *str(value))
    time.sleep(0.5)


def hide(process, window, env):
    """Closes the window: the program hides it and runs on."""
    subprocess.run(["wmctrl", "-i", "-c", window], check=True, env=env)
    time.sleep(1.0)
    if app_bench.program_window(process.pid, env):
        raise RuntimeError("the program did not hide its window on a close request")


@contextlib.contextmanager
def window_manager(env):
    manager = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, env=env)
    try:
        for _ in range(100):
            probe = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True,
                                   text=True, env=env)
            if "window id" in probe.stdout:
                break
            time.sleep(0.1)
        yield
    finally:
        manager.kill()
        manager.wait()


class Trace:
    """Samples of one mode, printed as they come and kept for the summary."""

    def __init__(self, mode, out):
        self.mode, self.out = mode, out
        self.samples = []  # (minutes, figures)
        self.notes = {}

    def take(self, minutes, root, label=""):
        figures = sample(root)
        self.samples.append((minutes, figures))
        dirty, pss = figures["dirty"], figures["pss"]
        line = (f"[{self.mode}] {minutes:6.1f} min  private dirty {dirty['total']:7.1f} MB "
                f"(UI {dirty['UI']:.1f}, web {dirty['web']:.1f}, network {dirty['network']:.1f})  "
                f"PSS {pss['total']:7.1f} MB  {label}")
        print(line, flush=True)
        if self.out:
            self.out.write(json.dumps({"mode": self.mode, "minutes": minutes, "label": label, **figures}) + "\n")
            self.out.flush()
        return figures


def fire_plays(process, env):
    """Whether a stream of the program plays on its sound server: samples
    fall in the middle of a phase, where the fireplace sound plays."""
    return bool(app_bench.playing_streams(env) & app_bench.pulse_pids(app_bench.descendants(process.pid)))


def wait_until(started, minutes):
    time.sleep(max(0.0, started + 60 * minutes - time.monotonic()))


def counting_mode(trace, binary, env, lengths, args):
    work, rest = lengths
    process = app_bench.launch([binary], env)
    try:
        window = app_bench.required_window(process, binary, env)
        time.sleep(args.settle)
        trace.take(0.0, process.pid, "shown, idle, before Start")
        set_field(window, env, "work", work)
        set_field(window, env, "break", rest)
        set_field(window, env, "sessions", SESSIONS)
        app_bench.press_start(window, env)
        started = time.monotonic()
        app_bench.wait_for_fire_sound(process, trace.mode, env)
        # A field that missed a key gives a run of other lengths, or none:
        # the fireplace sound has stopped by now where a phase was 0 long.
        time.sleep(15)
        if not fire_plays(process, env):
            raise RuntimeError("the fireplace sound stopped 15 s after Start: the lengths typed did not all arrive")
        # Samples fall in the middle of the minute, away from a phase end.
        offset = args.every / 2
        minutes = offset / 60
        while minutes <= args.minutes:
            wait_until(started, minutes)
            if process.poll() is not None:
                raise RuntimeError(f"the program ended during the run (status {process.returncode})")
            trace.take(minutes, process.pid)
            trace.notes.setdefault("fire", []).append(fire_plays(process, env))
            if "maps after warm-up" not in trace.notes and minutes >= args.warm_up:
                trace.notes["maps after warm-up"] = mappings_by_kind(process.pid)
            minutes += args.every / 60
        trace.notes["maps at end"] = mappings_by_kind(process.pid)
        trace.notes["ends"] = phase_ends(work, rest, args.minutes + 1)
    finally:
        app_bench.stop(process)


def hidden_marks(args):
    """Minutes after hiding at which the hidden mode samples: 1 and the end."""
    return sorted({min(1.0, args.hidden_minutes), args.hidden_minutes})


def hidden_mode(trace, binary, env, args):
    process = app_bench.launch([binary], env)
    try:
        window = app_bench.required_window(process, binary, env)
        time.sleep(args.settle)
        trace.take(0.0, process.pid, "shown, idle")
        time.sleep(60 * args.shown_minutes)
        trace.notes["shown"] = trace.take(args.shown_minutes, process.pid, "shown, idle")
        hide(process, window, env)
        hidden_at = time.monotonic()
        for mark in hidden_marks(args):
            wait_until(hidden_at, mark)
            trace.notes[f"hidden {mark:g}"] = trace.take(args.shown_minutes + mark, process.pid,
                                                         f"hidden, idle, {mark:g} min")
    finally:
        app_bench.stop(process)


def run_mode(mode, binary, args, out, traces, failures):
    trace = traces[mode] = Trace(mode, out)
    try:
        with app_bench.private_session() as env, window_manager(env):
            env.update(app_bench.SANDBOX[args.sandbox])
            if MODES[mode] is None:
                hidden_mode(trace, binary, env, args)
            else:
                counting_mode(trace, binary, env, MODES[mode], args)
    except Exception as error:  # reported after the other modes end
        failures[mode] = f"{type(error).__name__}: {error}"


# --- printing -----------------------------------------------------------------


def print_counting(trace, args):
    work, rest = MODES[trace.mode]
    print(f"{trace.mode}: Work {work}, Break {rest}, Sessions {SESSIONS}, {args.minutes:g} minutes")
    after = [(m, f) for m, f in trace.samples if m >= args.warm_up]
    if len(after) < 2:
        print("  too few samples after the warm-up")
        return
    level = after[0][1]
    print(f"  level after {args.warm_up:g} min ({after[0][0]:.1f}): private dirty {level['dirty']['total']:.1f} MB "
          f"(UI {level['dirty']['UI']:.1f}, web {level['dirty']['web']:.1f}), PSS {level['pss']['total']:.1f} MB")
    for key, label in (("dirty", "private dirty"), ("pss", "PSS")):
        points = [(m / 60, f[key]["total"]) for m, f in after]
        by_kind = ", ".join(f"{kind} {least_squares_slope([(m / 60, f[key][kind]) for m, f in after]):+.2f}"
                            for kind in ("UI", "web", "network"))
        goal = "   goal <= 2 MB/hour" if key == "dirty" else ""
        print(f"  slope after the warm-up, {label}: {least_squares_slope(points):+.2f} MB/hour ({by_kind}){goal}")
    end = after[-1][1]
    print(f"  end ({after[-1][0]:.1f} min): private dirty {end['dirty']['total']:.1f} MB, "
          f"growth {end['dirty']['total'] - level['dirty']['total']:+.1f} MB since the warm-up")
    points = [(m, f["dirty"]["total"]) for m, f in after]
    per_end, how = growth_per_phase_end(points, trace.notes.get("ends", []))
    if per_end is not None:
        print(f"  growth per phase end, private dirty: {per_end * 1024:+.0f} kB ({how})")
    else:
        print(f"  growth per phase end: {how}")
    if "maps after warm-up" in trace.notes and "maps at end" in trace.notes:
        print("  mappings that grew from the end of the warm-up to the end (private dirty):")
        for line in mapping_growth(trace.notes["maps after warm-up"], trace.notes["maps at end"]):
            print(line)
    fire = trace.notes.get("fire", [])
    print(f"  the fireplace sound played at {sum(fire)} of {len(fire)} samples"
          + ("" if all(fire) else "   (a run whose sound stopped is not the run meant)"))


def print_hidden(trace, args):
    print(f"hidden: no run; shown and idle, then hidden and idle for {args.hidden_minutes:g} minutes")
    shown = trace.notes.get("shown")
    if not shown:
        print("  no figures")
        return
    for label, key in (("shown, idle", "shown"), *((f"hidden {m:g} min", f"hidden {m:g}")
                                                   for m in hidden_marks(args))):
        figures = trace.notes.get(key)
        if not figures:
            continue
        ratios = "  ".join(f"{name} {figures[k]['total']:7.1f} MB ({figures[k]['total'] / shown[k]['total'] - 1:+.0%})"
                           for k, name in (("dirty", "private dirty"), ("pss", "PSS")))
        print(f"  {label:16} {ratios}")
    print("  goal: hidden after 10 min at least 20 % below shown")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--app", required=True)
    parser.add_argument("--minutes", type=float, default=120, help="length of each counting mode")
    parser.add_argument("--warm-up", type=float, default=10, help="minutes left out of the slope")
    parser.add_argument("--every", type=float, default=60, help="seconds between samples")
    parser.add_argument("--shown-minutes", type=float, default=1, help="minutes shown before hiding")
    parser.add_argument("--hidden-minutes", type=float, default=10, help="minutes hidden in the hidden mode")
    parser.add_argument("--modes", default="fast,pomodoro,hidden", help="comma-separated: " + ", ".join(MODES))
    parser.add_argument("--settle", type=float, default=10, help="seconds after the window maps")
    parser.add_argument("--sandbox", choices=app_bench.SANDBOX, default="on")
    parser.add_argument("--samples", help="a file to append every sample to, one JSON object a line")
    args = parser.parse_args()
    modes = [mode for mode in args.modes.split(",") if mode]
    unknown = [mode for mode in modes if mode not in MODES]
    if unknown or not modes:
        parser.error(f"unknown mode: {', '.join(unknown) or '(none)'}")
    print(f"program: {args.app}; modes side by side: {', '.join(modes)}", flush=True)
    traces, failures = {}, {}
    with open(args.samples, "a") if args.samples else contextlib.nullcontext() as out:
        threads = [threading.Thread(target=run_mode, args=(mode, args.app, args, out, traces, failures))
                   for mode in modes]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
    print()
    for mode in modes:
        if mode in failures:
            print(f"{mode}: FAILED: {failures[mode]}")
        elif MODES[mode] is None:
            print_hidden(traces[mode], args)
        else:
            print_counting(traces[mode], args)
    if failures:
        sys.exit(1)


if __name__ == "__main__":
    main()
