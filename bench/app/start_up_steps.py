"""Where the program's start-up goes: for each way the web process's sandbox
can go (on, off, and refused where no user namespace can be made), the time
from exec at which each step is first seen, median over the launches with
the spread, in the order they came:
- the program's check of the sandbox (its bubblewrap run), start and end;
- WebKit's network process;
- the D-Bus proxy's bubblewrap and the proxy itself (sandbox only);
- the web process's bubblewrap (sandbox only) and the web process;
- the window mapped, and its first paint.
Steps are seen by reading /proc every few milliseconds, which itself takes
some of the processor; the floor's figures from app_bench.py are the ones to
compare with.
"""

import argparse
import os
import statistics
import sys
import time

import app_bench
from gi.repository import Gdk, GdkX11

POLL_S = 0.002


def step_of(pid):
    """The step a process of the program's tree stands for, or None."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
            args = cmdline.read().decode(errors="replace").split("\0")
        with open(f"/proc/{pid}/comm") as comm:
            name = comm.read().strip()
    except OSError:
        return None
    if name == "bwrap":
        # WebKit's name what they run; the check's, once in its namespaces,
        # may show no command line at all.
        joined = " ".join(args)
        if "xdg-dbus-proxy" in joined:
            return "the D-Bus proxy's bubblewrap"
        if "WebKitWebProcess" in joined:
            return "the web process's bubblewrap"
        return "the sandbox check's bubblewrap"
    if name == "xdg-dbus-proxy":
        return "the D-Bus proxy"
    if name.startswith("WebKitNetworkPr"):
        return "the network process"
    if name.startswith("WebKitWebProces"):
        return "the web process"
    return None


def one_launch(binary, env, timeout=30.0):
    """Milliseconds from exec to the first sight of each step."""
    seen = {}
    start = time.monotonic()
    process = app_bench.launch([binary], env)
    try:
        window = None
        while time.monotonic() - start < timeout:
            now = (time.monotonic() - start) * 1000
            present = {step_of(pid) for pid in app_bench.descendants(process.pid)[1:]}
            for step in present - {None}:
                seen.setdefault(step, now)
            check = "the sandbox check's bubblewrap"
            if check in seen and check not in present:
                seen.setdefault("the sandbox check's end", now)
            if window is None:
                xid = app_bench.program_window(process.pid)
                if xid:
                    seen["the window mapped"] = now
                    window = GdkX11.X11Window.foreign_new_for_display(Gdk.Display.get_default(), int(xid))
            elif app_bench.is_painted(window):
                seen["its first paint"] = now
                return seen
            time.sleep(POLL_S)
        raise TimeoutError(f"{binary} painted nothing within {timeout} s")
    finally:
        app_bench.stop(process)
        time.sleep(0.5)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--app", required=True)
    parser.add_argument("--refuse-user-namespaces", help="the launcher that refuses user namespaces")
    parser.add_argument("--launches", type=int, default=5)
    args, _ = parser.parse_known_args()
    sys.stdout.reconfigure(line_buffering=True)
    starts = {sandbox: (args.app, env) for sandbox, env in app_bench.SANDBOX.items()}
    if args.refuse_user_namespaces:
        starts["refused"] = (args.refuse_user_namespaces, {"TALVO_APP": args.app})
    launches = {sandbox: [] for sandbox in starts}
    for _ in range(args.launches):  # interleaved: load from elsewhere hits every kind alike
        for sandbox, (binary, env) in starts.items():
            launches[sandbox].append(one_launch(binary, dict(os.environ, **env)))
    print(f"Start-up steps, ms after exec, {args.launches} launches: median [min-max]")
    for sandbox, runs in launches.items():
        print(f"  sandbox {sandbox}:")
        steps = {step for run in runs for step in run}
        medians = {step: statistics.median(run[step] for run in runs if step in run) for step in steps}
        for step in sorted(steps, key=medians.get):
            values = [run[step] for run in runs if step in run]
            count = "" if len(values) == len(runs) else f"  (in {len(values)} of {len(runs)})"
            print(f"    {step:36} {medians[step]:6.0f} [{min(values):.0f}-{max(values):.0f}]{count}")


if __name__ == "__main__":
    main()
