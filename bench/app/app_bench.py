"""Measures the program against a bare window with a web view (the floor).

One run prints, beside the floor's figures and as ratios or differences:
- start-up: exec to the window mapped and to its first paint, the app with
  WebKit's web process sandbox on (its own choice for a user who may create
  user namespaces), off (turned off by the user), and refused (where no user
  namespace can be made, under --refuse-user-namespaces, which the program
  finds out at start);
- CPU of the process tree, by process: shown idle, shown counting (with
  frames per second and area repainted per frame), covered by another window
  and counting, hidden (closed) and counting, hidden and idle; and a bare
  pipeline playing the fireplace sound alone, which the covered and hidden
  counting figures are held to, as the hidden idle one is to the floor's;
- PSS by process (UI, web, network): idle 10 s after start, and while a run
  counts at 1 and 5 minutes (also at 10 with --long); the app runs with the
  sandbox on, as it is for a user who may create user namespaces (--sandbox
  off for without).
Counting figures are taken only while the program's fireplace sound plays:
after Start, each round waits for the web process's stream on the session's
sound server to be playing, says so, and refuses the round otherwise.
Every figure is taken in several rounds, interleaved so that load from
elsewhere hits all sides alike; the median is printed with the spread.

With --cpu-only, the CPU figures alone (about a minute and a half a round).
With --paint-paths, only the comparison of the paint paths while counting:
the chosen path, the plain style sheet (real backdrop filters, composited)
and the floor.
"""

import argparse
import contextlib
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("GdkX11", "3.0")
from gi.repository import Gdk, GdkX11  # noqa: E402

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
# The app's environment for its sandbox on and off; refused runs it under
# the launcher that refuses user namespaces.
SANDBOX = {"on": {}, "off": {"WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS": "1"}}
# Before the web view paints, the window shows nothing (black) or the
# toolkit's window background.
UNPAINTED = {(0, 0, 0), (246, 245, 244)}
SAMPLE_POINTS = [(x, y) for x in (40, 350, 660) for y in (40, 350, 660)]
KINDS = ("UI", "web", "network", "other")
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


# --- processes ------------------------------------------------------------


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


def kind_of(pid, root):
    """The program's own process, or which of the web view's helpers."""
    if pid == root:
        return "UI"
    try:
        with open(f"/proc/{pid}/comm") as comm:
            name = comm.read().strip()
    except OSError:
        return "other"
    if name.startswith("WebKitWebProces"):
        return "web"
    if name.startswith("WebKitNetworkPr"):
        return "network"
    return "other"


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


def by_kind(values, root):
    """Sums per-process values by kind, and in all."""
    sums = dict.fromkeys(KINDS, 0.0)
    for pid, value in values.items():
        sums[kind_of(pid, root)] += value
    sums["total"] = sum(values.values())
    return sums


def pss_mb(root):
    values = {}
    for pid in descendants(root):
        try:
            with open(f"/proc/{pid}/smaps_rollup") as rollup:
                kib = next(int(line.split()[1]) for line in rollup if line.startswith("Pss:"))
            values[pid] = kib / 1024
        except (OSError, StopIteration):
            pass
    return by_kind(values, root)


def cpu_percent_over(root, seconds):
    before = cpu_ticks(descendants(root))
    time.sleep(seconds)
    after = cpu_ticks(descendants(root))
    used = {pid: 100.0 * (ticks - before.get(pid, 0)) / CLOCK_TICKS / seconds for pid, ticks in after.items()}
    return by_kind(used, root)


def launch(command, env=None):
    return subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)


def stop(process):
    for pid in reversed(descendants(process.pid)):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    process.wait()


# --- windows --------------------------------------------------------------


def program_window(pid, env=None):
    result = subprocess.run(
        ["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", "."],
        capture_output=True, text=True, env=env,
    )
    ids = result.stdout.split()
    return ids[0] if ids else None


def required_window(process, binary, env=None, timeout=20.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        window = program_window(process.pid, env)
        if window:
            return window
        time.sleep(0.2)
    raise RuntimeError(f"{binary} has no visible window")


def press_start(window, env=None):
    # Raised first: a click lands on whatever window is on top at that point.
    subprocess.run(["xdotool", "windowraise", window, "mousemove", "--window", window, *map(str, START_BUTTON),
                    "click", "1"], check=True, env=env)


def pulse_pids(pids):
    """The ids by which the sound server knows these processes: a process in
    the sandbox's own process namespace gives it the id it has there."""
    known = set()
    for pid in pids:
        known.add(pid)
        try:
            with open(f"/proc/{pid}/status") as status:
                nspid = next(line for line in status if line.startswith("NSpid:"))
            known.add(int(nspid.split()[-1]))
        except (OSError, StopIteration):
            pass
    return known


def playing_streams(env=None):
    """Process ids of the clients whose streams play on the session's sound server."""
    listed = subprocess.run(["pactl", "--format=json", "list", "sink-inputs"], capture_output=True,
                            text=True, check=True, env=env)
    return {int(s["properties"].get("application.process.id", 0))
            for s in json.loads(listed.stdout or "[]") if not s["corked"]}


def wait_for_fire_sound(process, binary, env=None, timeout=60.0):
    """After Start: the fireplace sound is the one stream the program keeps
    playing through a phase. Refuses the round when it does not play."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if playing_streams(env) & pulse_pids(descendants(process.pid)):
            return
        time.sleep(0.2)
    raise RuntimeError(f"round refused: {binary}'s fireplace sound does not play {timeout:.0f} s after Start")


def close_window(process, binary, window):
    subprocess.run(["wmctrl", "-i", "-c", window], check=True)
    time.sleep(1.0)
    if program_window(process.pid):
        raise RuntimeError(f"{binary} did not hide its window on a close request")


@contextlib.contextmanager
def covered():
    # Without the accessibility bridge, which has no bus here and says so.
    cover = subprocess.Popen(["/usr/bin/python3", "-c", COVER], env=dict(os.environ, NO_AT_BRIDGE="1"))
    try:
        time.sleep(2.0)
        yield
    finally:
        cover.kill()
        cover.wait()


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


# --- the figures ----------------------------------------------------------


def start_up(binary, env=None, timeout=30.0):
    """Seconds from exec to the window mapped, and to its first paint."""
    start = time.monotonic()
    process = launch([binary], env)
    try:
        window, mapped = None, None
        while time.monotonic() - start < timeout:
            if window is None:
                # Only the launched program's own window counts.
                xid = program_window(process.pid)
                if xid:
                    mapped = time.monotonic() - start
                    window = GdkX11.X11Window.foreign_new_for_display(Gdk.Display.get_default(), int(xid))
            elif is_painted(window):
                return {"mapped": mapped, "painted": time.monotonic() - start}
            time.sleep(0.005)
        raise TimeoutError(f"{binary} painted nothing within {timeout} s")
    finally:
        stop(process)
        time.sleep(0.5)


def idle_round(binary, settle, period):
    process = launch([binary])
    try:
        time.sleep(settle)
        window = required_window(process, binary)
        figures = {"shown": cpu_percent_over(process.pid, period)}
        close_window(process, binary, window)
        figures["hidden"] = cpu_percent_over(process.pid, period)
        return figures
    finally:
        stop(process)


def app_round(binary, settle, period, frame_meter, env=None):
    process = launch([binary], env)
    try:
        time.sleep(settle)
        window = required_window(process, binary)
        figures = {"shown idle": cpu_percent_over(process.pid, period)}
        press_start(window)
        wait_for_fire_sound(process, binary)
        time.sleep(2.0)
        before = cpu_ticks(descendants(process.pid))
        meter = subprocess.run([frame_meter, window, str(period)], capture_output=True, text=True, check=True)
        after = cpu_ticks(descendants(process.pid))
        used = {pid: 100.0 * (t - before.get(pid, 0)) / CLOCK_TICKS / period for pid, t in after.items()}
        figures["shown counting"] = by_kind(used, process.pid)
        figures["frames/s"], figures["px/frame"] = (float(v) for v in meter.stdout.split())
        with covered():
            figures["covered counting"] = cpu_percent_over(process.pid, period)
        time.sleep(1.0)
        close_window(process, binary, window)
        figures["hidden counting"] = cpu_percent_over(process.pid, period)
        return figures
    finally:
        stop(process)


def sound_round(sound, period):
    """A bare pipeline playing the sound through the same sink choice as the web view's."""
    process = launch(["gst-launch-1.0", "-q", "playbin", f"uri=file://{os.path.abspath(sound)}"])
    try:
        time.sleep(2.0)
        if process.poll() is not None:
            raise RuntimeError(f"the pipeline playing {sound} ended early")
        return cpu_percent_over(process.pid, period)["total"]
    finally:
        stop(process)


@contextlib.contextmanager
def private_sound_server(env):
    """A sound server of its own: in the sandbox a process's id is its own
    namespace's, the same in every instance, so streams are told apart by server."""
    folder = tempfile.mkdtemp()
    # Its own runtime and state folders: a server of the same user elsewhere
    # would otherwise hold the one pid file.
    server = subprocess.Popen(["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n",
                               f"--load=module-native-protocol-unix socket={folder}/native",
                               "--load=module-null-sink"], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL,
                              env=dict(env, PULSE_RUNTIME_PATH=folder, PULSE_STATE_PATH=folder))
    env = dict(env, PULSE_SERVER=f"unix:{folder}/native")
    try:
        end = time.monotonic() + 30.0
        while subprocess.run(["pactl", "info"], capture_output=True, env=env).returncode != 0:
            if time.monotonic() > end:
                raise RuntimeError("the private sound server did not start")
            time.sleep(0.1)
        yield env
    finally:
        server.kill()
        server.wait()
        shutil.rmtree(folder, ignore_errors=True)


@contextlib.contextmanager
def private_session():
    """A display, a session bus and a sound server of its own, so that
    instances run side by side."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "800x800x24", "-nolisten", "tcp"],
                              pass_fds=(write_end,), stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as reader:
        display = reader.readline().strip()
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"], stdout=subprocess.PIPE,
                           text=True)
    address = bus.stdout.readline().strip()
    try:
        env = dict(os.environ, DISPLAY=f":{display}", DBUS_SESSION_BUS_ADDRESS=address)
        env.pop("XAUTHORITY", None)
        with private_sound_server(env) as env:
            yield env
    finally:
        bus.kill()
        bus.wait()
        server.kill()
        server.wait()


def memory_trace(programs, instances, settle, marks, sandbox):
    """PSS by process of side-by-side instances: idle, then while the app's run counts."""
    with contextlib.ExitStack() as stack:
        running = []
        for _ in range(instances):
            for name, binary in programs.items():
                env = stack.enter_context(private_session())
                if name == "app":
                    env.update(SANDBOX[sandbox])
                process = launch([binary], env)
                stack.callback(stop, process)
                running.append((name, binary, process, env))
        time.sleep(settle)
        trace = {name: {"idle": []} for name in programs}
        for name, _, process, _ in running:
            trace[name]["idle"].append(pss_mb(process.pid))
        for name, binary, process, env in running:
            if name == "app":
                press_start(required_window(process, binary, env), env)
        for name, binary, process, env in running:
            if name == "app":
                wait_for_fire_sound(process, binary, env)
        print(f"  the fireplace sound plays in all {instances} instances of the app")
        started = time.monotonic()
        for minutes in marks:
            time.sleep(max(0.0, started + 60 * minutes - time.monotonic()))
            for name, _, process, _ in running:
                trace[name].setdefault(minutes, []).append(pss_mb(process.pid))
        return trace


# --- printing -------------------------------------------------------------


def spread(values, scale=1.0, digits=1):
    values = [v * scale for v in values]
    return f"{statistics.median(values):.{digits}f} [{min(values):.{digits}f}-{max(values):.{digits}f}]"


def row(label, app, floor, compare, goal="", width=22):
    print(f"  {label:34} {app:{width}} {floor:{width}} {compare:14} {goal}")


def print_start_up(launches):
    print(f"Start-up, {len(launches['floor'])} launches each, ms: median [min-max]")
    goals = {"mapped": "goal <= 1.10x", "painted": "goal <= 1.20x"}
    sandboxes = [name.removeprefix("app, sandbox ") for name in launches if name != "floor"]
    for sandbox in sandboxes:
        print(f"  the app with the web process sandbox {sandbox}:")
        row("", "app", "floor", "app/floor")
        for figure, label in (("mapped", "exec to window mapped"), ("painted", "exec to first paint")):
            app = [launch[figure] for launch in launches[f"app, sandbox {sandbox}"]]
            floor = [launch[figure] for launch in launches["floor"]]
            ratio = statistics.median(app) / statistics.median(floor)
            row(label, spread(app, 1000, 0), spread(floor, 1000, 0), f"{ratio:.2f}x", goals[figure])
    for figure, label in (("mapped", "exec to window mapped"), ("painted", "exec to first paint")):
        on = [launch[figure] for launch in launches["app, sandbox on"]]
        for other in sandboxes[1:]:
            them = [launch[figure] for launch in launches[f"app, sandbox {other}"]]
            print(f"  {label}, sandbox on/{other}: {statistics.median(on) / statistics.median(them):.2f}x"
                  "   (goal <= 1.10x)")


def print_cpu(rounds, sound):
    count = len(sound)
    print(f"CPU of the process tree, {count} rounds, % of one core: median [min-max]")
    row("", "app", "floor / sound", "app - base", "app by process: UI / web / network")
    floor_shown = [r["shown"]["total"] for r in rounds["floor"]]
    floor_hidden = [r["hidden"]["total"] for r in rounds["floor"]]
    cases = (
        ("shown idle", "floor shown", floor_shown, ""),
        ("shown counting", "floor shown", floor_shown, "stretch <= 15 %"),
        ("covered counting", "sound alone", sound, "goal <= +0.5"),
        ("hidden counting", "sound alone", sound, "goal <= +0.5"),
    )
    for figure, base_name, base, goal in cases:
        app = [r[figure]["total"] for r in rounds["app"]]
        shares = " / ".join(f"{statistics.median(r[figure][k] for r in rounds['app']):.2f}"
                            for k in ("UI", "web", "network"))
        diff = statistics.median(app) - statistics.median(base)
        row(f"{figure} (vs {base_name})", spread(app, digits=2), spread(base, digits=2), f"{diff:+.2f}",
            f"{shares}   {goal}")
    app_hidden = [r["hidden"]["total"] for r in rounds["app idle"]]
    shares = " / ".join(f"{statistics.median(r['hidden'][k] for r in rounds['app idle']):.2f}"
                        for k in ("UI", "web", "network"))
    diff = statistics.median(app_hidden) - statistics.median(floor_hidden)
    row("hidden idle (vs floor hidden)", spread(app_hidden, digits=2), spread(floor_hidden, digits=2),
        f"{diff:+.2f}", f"{shares}   goal <= +0.1")
    fps = [r["frames/s"] for r in rounds["app"]]
    area = [r["px/frame"] for r in rounds["app"]]
    print(f"  shown counting: frames/s {spread(fps)}, px/frame {spread(area, digits=0)}")


def print_memory(trace, instances):
    print(f"PSS by process, MB, {instances} instances of each side by side (each on its own display and bus);")
    print("  shared library pages are split among them, so compare app - floor: median [min-max]")
    row("", "app", "floor", "app - floor")
    for mark, values in trace["app"].items():
        print(f"  {'idle, 10 s after start' if mark == 'idle' else f'counting, {mark} min'}:")
        for kind in ("UI", "web", "network", "other", "total"):
            app = [v[kind] for v in values]
            floor = [v[kind] for v in trace["floor"][mark]]
            if kind == "other" and max(app + floor) < 0.05:
                continue
            diff = statistics.median(app) - statistics.median(floor)
            row(f"  {kind}", spread(app), spread(floor), f"{diff:+.1f}", "goal <= +40" if kind == "total" else "")
    marks = [m for m in trace["app"] if m != "idle"]
    if len(marks) > 1:
        growth = [late["total"] - early["total"]
                  for early, late in zip(trace["app"][marks[0]], trace["app"][marks[-1]])]
        print(f"  app growth from {marks[0]} to {marks[-1]} min: {spread(growth)} MB   (goal: none)")


# --- paint paths ----------------------------------------------------------


def counting(binary, settle, period, frame_meter, paint=None, start_run=True):
    """CPU %, frames per second and pixels per frame with the window shown (and covered)."""
    env = dict(os.environ)
    if paint:
        env["TALVO_PAINT_PATH"] = paint
    process = launch([binary], env)
    try:
        time.sleep(settle)
        window = required_window(process, binary)
        if start_run:
            press_start(window)
            time.sleep(2.0)
        before = cpu_ticks(descendants(process.pid))
        meter = subprocess.run([frame_meter, window, str(period)], capture_output=True, text=True, check=True)
        after = cpu_ticks(descendants(process.pid))
        cpu = 100.0 * sum(t - before.get(p, 0) for p, t in after.items()) / CLOCK_TICKS / period
        fps, area = (float(v) for v in meter.stdout.split())
        with covered():
            covered_cpu = cpu_percent_over(process.pid, period)["total"]
        return cpu, fps, area, covered_cpu
    finally:
        stop(process)


def print_paint_paths(args):
    cases = {
        "chosen path": dict(binary=args.paint_app),
        "plain CSS": dict(binary=args.paint_app, paint="composited"),
        "floor": dict(binary=args.floor, start_run=False),
    }
    rounds = {name: [] for name in cases}
    for _ in range(args.rounds):
        for name, case in cases.items():
            rounds[name].append(counting(settle=args.settle, period=args.period, frame_meter=args.frame_meter, **case))
    print(f"While counting, window shown, median of {args.rounds} x {args.period:.0f} s:")
    print("  path          CPU % of a core   frames/s   px/frame   CPU ms/frame   covered CPU %")
    median = {name: [statistics.median(r[i] for r in runs) for i in range(4)] for name, runs in rounds.items()}
    for name, (cpu, fps, area, covered_cpu) in median.items():
        per_frame = 10.0 * cpu / fps if fps else float("nan")
        print(f"  {name:12}  {cpu:15.1f}   {fps:8.1f}   {area:8.0f}   {per_frame:12.1f}   {covered_cpu:13.1f}")
    chosen, plain = median["chosen path"], median["plain CSS"]
    print(f"  chosen/plain CSS: CPU {chosen[0] / plain[0]:.2f}, CPU per frame "
          f"{(chosen[0] / chosen[1]) / (plain[0] / plain[1]):.2f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--app", required=True)
    parser.add_argument("--floor", required=True)
    parser.add_argument("--frame-meter", required=True, help="the frame_meter tool")
    parser.add_argument("--sound", required=True, help="the fireplace sound file")
    parser.add_argument("--launches", type=int, default=5, help="launches for the start-up figures")
    parser.add_argument("--rounds", type=int, default=3, help="rounds of the CPU figures")
    parser.add_argument("--instances", type=int, default=3, help="side-by-side instances for PSS")
    parser.add_argument("--settle", type=float, default=6.0, help="seconds after start before CPU figures")
    parser.add_argument("--period", type=float, default=10.0, help="seconds per CPU figure")
    parser.add_argument("--long", action="store_true", help="also PSS after 10 minutes of counting")
    parser.add_argument("--sandbox", choices=SANDBOX, default="on", help="the app's sandbox for the PSS figures")
    parser.add_argument("--refuse-user-namespaces", help="the launcher that refuses user namespaces")
    parser.add_argument("--skip-cpu", action="store_true", help="no CPU figures")
    parser.add_argument("--paint-app", help="a test build of the program, whose paint path can be forced")
    parser.add_argument("--paint-paths", action="store_true", help="only the paint path comparison")
    parser.add_argument("--cpu-only", action="store_true", help="only the CPU figures")
    args = parser.parse_args()
    sys.stdout.reconfigure(line_buffering=True)
    if args.paint_paths:
        if not args.paint_app:
            parser.error("--paint-paths needs --paint-app")
        print_paint_paths(args)
        return
    programs = {"app": args.app, "floor": args.floor}

    starts = {sandbox: (args.app, env) for sandbox, env in SANDBOX.items()}
    if args.refuse_user_namespaces:
        starts["refused"] = (args.refuse_user_namespaces, {"TALVO_APP": args.app})
    launches = {name: [] for name in ("floor", *(f"app, sandbox {sandbox}" for sandbox in starts))}
    for _ in range(0 if args.cpu_only else args.launches):
        launches["floor"].append(start_up(args.floor))
        for sandbox, (binary, env) in starts.items():
            launches[f"app, sandbox {sandbox}"].append(start_up(binary, dict(os.environ, **env)))
    if args.launches and not args.cpu_only:
        print_start_up(launches)

    rounds = {name: [] for name in (*programs, "app idle")}
    sound = []
    for round_number in range(0 if args.skip_cpu else args.rounds):
        rounds["app"].append(app_round(args.app, args.settle, args.period, args.frame_meter,
                                       dict(os.environ, **SANDBOX[args.sandbox])))
        print(f"  CPU round {round_number + 1}: the fireplace sound played while counting")
        rounds["floor"].append(idle_round(args.floor, args.settle, args.period))
        rounds["app idle"].append(idle_round(args.app, args.settle, args.period))
        sound.append(sound_round(args.sound, args.period))
    if not args.skip_cpu:
        print_cpu(rounds, sound)
    if args.cpu_only:
        return

    marks = [1, 5, 10] if args.long else [1, 5]
    print(f"The app's web process sandbox: {args.sandbox}")
    print_memory(memory_trace(programs, args.instances, 10.0, marks, args.sandbox), args.instances)


if __name__ == "__main__":
    main()
