"""Measures the program against a bare window with a web view (the floor).

Prints, for both and as ratios or differences in the same run: time from exec
to the page's first paint, PSS of the whole process tree 10 s after start,
and CPU of the tree over a period with the window shown and one hidden.

Then, while a run counts: CPU of the tree, frames per second and area
repainted per frame with the window shown, for the program's chosen paint
path, for the plain style sheet (real backdrop filters, composited) and for
the floor; and the chosen path's CPU with the window covered by another.
"""

import argparse
import os
import signal
import statistics
import subprocess
import time

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("GdkX11", "3.0")
from gi.repository import Gdk, GdkX11  # noqa: E402

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
# Before the web view paints, the window shows nothing (black) or the
# toolkit's window background.
UNPAINTED = {(0, 0, 0), (246, 245, 244)}
SAMPLE_POINTS = [(x, y) for x in (40, 350, 660) for y in (40, 350, 660)]


def descendants(root):
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    parents[int(entry)] = int(stat.read().rsplit(")", 1)[1].split()[1])
            except OSError:
                pass
    tree, frontier = [root], [root]
    while frontier:
        children = [pid for pid, parent in parents.items() if parent in frontier]
        tree += children
        frontier = children
    return tree


def cpu_ticks(pids):
    ticks = {}
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            ticks[pid] = int(fields[11]) + int(fields[12])
        except OSError:
            pass
    return ticks


def pss_kib(pids):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as rollup:
                total += next(int(line.split()[1]) for line in rollup if line.startswith("Pss:"))
        except (OSError, StopIteration):
            pass
    return total


def stop(process):
    for pid in reversed(descendants(process.pid)):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    process.wait()


def program_window(pid):
    result = subprocess.run(
        ["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", "."],
        capture_output=True, text=True,
    )
    ids = result.stdout.split()
    return ids[0] if ids else None


def is_painted(window):
    """Whether the web view in the window has drawn something."""
    shot = Gdk.pixbuf_get_from_window(window, 0, 0, 700, 700)
    if shot is None:
        return False
    pixels, stride, channels = shot.get_pixels(), shot.get_rowstride(), shot.get_n_channels()
    for x, y in SAMPLE_POINTS:
        at = y * stride + x * channels
        if tuple(pixels[at : at + 3]) not in UNPAINTED:
            return True
    return False


def time_to_first_paint(binary, timeout=30.0):
    start = time.monotonic()
    process = subprocess.Popen([binary], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window = None
        while time.monotonic() - start < timeout:
            if window is None:
                # Only the launched program's own window counts.
                xid = program_window(process.pid)
                if xid:
                    window = GdkX11.X11Window.foreign_new_for_display(
                        Gdk.Display.get_default(), int(xid))
            elif is_painted(window):
                return time.monotonic() - start
            time.sleep(0.005)
        raise TimeoutError(f"{binary} painted nothing within {timeout} s")
    finally:
        stop(process)
        time.sleep(0.5)


def cpu_percent_over(pid, seconds):
    before = cpu_ticks(descendants(pid))
    time.sleep(seconds)
    after = cpu_ticks(descendants(pid))
    used = sum(ticks - before.get(p, 0) for p, ticks in after.items())
    return 100.0 * used / CLOCK_TICKS / seconds


def steady_state(binary, settle, period):
    start = time.monotonic()
    process = subprocess.Popen([binary], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(max(0.0, settle - (time.monotonic() - start)))
        pss = pss_kib(descendants(process.pid))
        shown = cpu_percent_over(process.pid, period)
        window = program_window(process.pid)
        if window is None:
            raise RuntimeError(f"{binary} has no visible window")
        subprocess.run(["wmctrl", "-i", "-c", window], check=True)
        time.sleep(1.0)
        if program_window(process.pid):
            raise RuntimeError(f"{binary} did not hide its window on a close request")
        hidden = cpu_percent_over(process.pid, period)
        return pss, shown, hidden
    finally:
        stop(process)


# Centre of the Start button in the 700 x 700 window.
START_BUTTON = (202, 466)
COVER = """
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
w = Gtk.Window(title="cover")
w.set_default_size(1280, 1024)
w.move(0, 0)
w.show_all()
Gtk.main()
"""


def counting(binary, settle, period, frame_meter, paint=None, start_run=True):
    """CPU %, frames per second and pixels per frame with the window shown (and covered)."""
    env = dict(os.environ)
    if paint:
        env["TALVO_PAINT_PATH"] = paint
    process = subprocess.Popen([binary], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    try:
        time.sleep(settle)
        window = program_window(process.pid)
        if window is None:
            raise RuntimeError(f"{binary} has no visible window")
        if start_run:
            subprocess.run(["xdotool", "mousemove", "--window", window, *map(str, START_BUTTON), "click", "1"],
                           check=True)
            time.sleep(2.0)
        before = cpu_ticks(descendants(process.pid))
        meter = subprocess.run([frame_meter, window, str(period)], capture_output=True, text=True, check=True)
        after = cpu_ticks(descendants(process.pid))
        cpu = 100.0 * sum(t - before.get(p, 0) for p, t in after.items()) / CLOCK_TICKS / period
        fps, area = (float(v) for v in meter.stdout.split())
        cover = subprocess.Popen(["/usr/bin/python3", "-c", COVER])
        try:
            time.sleep(2.0)
            covered = cpu_percent_over(process.pid, period)
        finally:
            cover.kill()
            cover.wait()
        return cpu, fps, area, covered
    finally:
        stop(process)


def print_counting(args):
    if not args.paint_app:
        return
    cases = {
        "chosen path": dict(binary=args.paint_app),
        "plain CSS": dict(binary=args.paint_app, paint="composited"),
        "floor": dict(binary=args.floor, start_run=False),
    }
    rounds = {name: [] for name in cases}
    for _ in range(args.rounds):  # interleaved, so load from elsewhere hits all alike
        for name, case in cases.items():
            rounds[name].append(counting(settle=args.settle, period=args.period, frame_meter=args.frame_meter, **case))
    print(f"While counting, window shown, median of {args.rounds} x {args.period:.0f} s:")
    print("  path          CPU % of a core   frames/s   px/frame   CPU ms/frame   covered CPU %")
    median = {name: [statistics.median(r[i] for r in runs) for i in range(4)] for name, runs in rounds.items()}
    for name, (cpu, fps, area, covered) in median.items():
        per_frame = 10.0 * cpu / fps if fps else float("nan")
        print(f"  {name:12}  {cpu:15.1f}   {fps:8.1f}   {area:8.0f}   {per_frame:12.1f}   {covered:13.1f}")
    chosen, plain = median["chosen path"], median["plain CSS"]
    print(f"  chosen/plain CSS: CPU {chosen[0] / plain[0]:.2f}, CPU per frame "
          f"{(chosen[0] / chosen[1]) / (plain[0] / plain[1]):.2f}   (goal: <= 30 % of a core at 25 frames/s)")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--app", required=True)
    parser.add_argument("--floor", required=True)
    parser.add_argument("--launches", type=int, default=5, help="launches for first paint")
    parser.add_argument("--settle", type=float, default=10.0, help="seconds before PSS")
    parser.add_argument("--period", type=float, default=30.0, help="seconds per CPU figure")
    parser.add_argument("--paint-app", help="a test build of the program, whose paint path can be forced")
    parser.add_argument("--frame-meter", help="the frame_meter tool")
    parser.add_argument("--rounds", type=int, default=3, help="rounds of the counting figures")
    parser.add_argument("--counting-only", action="store_true", help="only the counting figures")
    args = parser.parse_args()
    if args.counting_only:
        print_counting(args)
        return
    programs = {"floor": args.floor, "app": args.app}

    paints = {name: [] for name in programs}
    for _ in range(args.launches):  # interleaved, so drift hits both alike
        for name, binary in programs.items():
            paints[name].append(time_to_first_paint(binary))
    first_paint = {name: statistics.median(times) for name, times in paints.items()}
    steady = {name: steady_state(binary, args.settle, args.period) for name, binary in programs.items()}

    print(f"exec to first paint, median of {args.launches} (s):")
    for name in programs:
        spread = ", ".join(f"{t:.3f}" for t in paints[name])
        print(f"  {name:5} {first_paint[name]:.3f}   [{spread}]")
    print(f"  ratio app/floor {first_paint['app'] / first_paint['floor']:.2f}   (goal <= 1.15)")
    print(f"PSS of the process tree {args.settle:.0f} s after start (MB):")
    for name in programs:
        print(f"  {name:5} {steady[name][0] / 1024:.1f}")
    extra = (steady["app"][0] - steady["floor"][0]) / 1024
    print(f"  app - floor {extra:+.1f} MB   (goal <= +40 MB)")
    print(f"CPU of the process tree over {args.period:.0f} s, window shown (% of one core):")
    for name in programs:
        print(f"  {name:5} {steady[name][1]:.2f}")
    print(f"  app - floor {steady['app'][1] - steady['floor'][1]:+.2f} points")
    print(f"CPU of the process tree over {args.period:.0f} s, window hidden (% of one core):")
    for name in programs:
        print(f"  {name:5} {steady[name][2]:.2f}")
    print(f"  app - floor {steady['app'][2] - steady['floor'][2]:+.2f} points   (goal <= +0.20)")
    print_counting(args)


if __name__ == "__main__":
    main()
