"""Where the threads of the program and of its web view stand, read with gdb:
printed when a WebDriver call or a wait gets no answer."""

import os
import subprocess
import sys

from app_under_test import _children

# Command names as the kernel shortens them.
PROGRAM = "talvo-pomodoro"
WEB_PROCESS = "WebKitWebProces"
NETWORK_PROCESS = "WebKitNetworkPr"


def _name(pid):
    try:
        with open(f"/proc/{pid}/comm") as comm:
            return comm.read().strip()
    except OSError:
        return None


def stacks(pid):
    """gdb's backtrace of every thread of `pid`, one block a thread."""
    text = subprocess.run(["gdb", "-p", str(pid), "-batch", "-nx", "-ex", "thread apply all bt 30"],
                          capture_output=True, text=True, timeout=120).stdout
    return ["Thread " + block for block in text.split("\nThread ")[1:]]


def print_stuck_threads():
    """Prints the threads of every running program and web view process."""
    for entry in os.listdir("/proc"):
        name = _name(entry) if entry.isdigit() else None
        if name in (PROGRAM, WEB_PROCESS, NETWORK_PROCESS):
            print(f"== threads of {name} ({entry}):", *stacks(entry), sep="\n", file=sys.stderr)

