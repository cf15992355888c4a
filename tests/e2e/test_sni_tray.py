"""The tray icon as a StatusNotifierItem, seen by a watcher on the private
session bus the way a desktop's tray host sees it."""

import os
import signal
import time
import unittest

from gi.repository import Gio, GLib

import tray_app
from app_under_test import WAYLAND, needs_x
from tray_app import close_window, launch, minimize_window, shown_and_focused, wait_for, window_shown

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"

bus = Gio.bus_get_sync(Gio.BusType.SESSION)


def call(name, path, interface, method, args=None, reply=None):
    return bus.call_sync(name, path, interface, method, args,
                         GLib.VariantType(reply) if reply else None,
                         Gio.DBusCallFlags.NONE, 5000).unpack()


def owner_pid(name):
    return call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)), "(u)")[0]


def has_owner(name):
    return call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "NameHasOwner", GLib.Variant("(s)", (name,)), "(b)")[0]


def registered_items():
    return call(WATCHER, "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties", "Get",
                GLib.Variant("(ss)", (WATCHER, "RegisteredStatusNotifierItems")))[0]


def item_properties(service):
    return call(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "GetAll",
                GLib.Variant("(s)", (ITEM,)))[0]


def menu_layout(service):
    return call(service, "/MenuBar", MENU, "GetLayout", GLib.Variant("(iias)", (0, -1, [])))[1]


def activate(service):
    call(service, "/StatusNotifierItem", ITEM, "Activate", GLib.Variant("(ii)", (0, 0)))


def choose(service, entry):
    """Sends the menu's click on `entry` as a host does when the user picks it."""
    try:
        call(service, "/MenuBar", MENU, "Event",
             GLib.Variant("(isvu)", (entry, "clicked", GLib.Variant("i", 0), 0)))
    except GLib.Error:
        pass  # a quitting program may go before its answer does


def window_icon_argb(window):
    listed = tray_app.subprocess.run(
        ["xprop", "-id", window, "-f", "_NET_WM_ICON", "32c", "=$0+", "_NET_WM_ICON"],
        check=True, capture_output=True, text=True).stdout
    values = [int(v) for v in listed.split("=", 1)[1].split(",")]
    return values[0], values[1], values[2:2 + values[0] * values[1]]


class SniTrayTest(unittest.TestCase):
    def setUp(self):
        watcher = self.enterContext(tray_app.background(
            [tray_app.SYSTEM_PYTHON, str(tray_app.HERE / "sni_watcher.py")]))
        wait_for("the watcher", lambda: has_owner(WATCHER) or watcher.poll() is not None)
        self.assertIsNone(watcher.poll(), "the watcher did not start")
        self.app = self.enterContext(launch())
        self.service = wait_for("the item to register", lambda: (registered_items() or [None])[0])
        self.entries = {child[1]["label"]: child[0] for child in menu_layout(self.service)[2]}

    def test_item_registers_with_its_icon_tooltip_and_left_click_activation(self):
        self.assertEqual(owner_pid(self.service), self.app.pid)
        props = item_properties(self.service)
        self.assertEqual(props["ToolTip"][2], "Talvo Pomodoro 🍅")
        self.assertEqual(len(props["ToolTip"][2].encode()), 19)
        self.assertIs(props["ItemIsMenu"], False)
        self.assertEqual(props["Id"], f"{self.app.pid}-1")
        self.assertEqual(props["Status"], "Active")

        [(width, height, argb)] = props["IconPixmap"]
        self.assertEqual((width, height, len(argb)), (16, 16, 1024))
        self.assertEqual([line for line in self.app.stderr_lines() if "CRITICAL" in line], [])

    @needs_x("the window's icon (xprop)")
    def test_window_shows_the_same_icon(self):
        [(_, _, argb)] = item_properties(self.service)["IconPixmap"]
        # Its pixels are ARGB words.
        _, _, window_pixels = window_icon_argb(self.app.window)
        self.assertEqual([int.from_bytes(argb[i:i + 4], "big") for i in range(0, 1024, 4)],
                         window_pixels)

    def test_menu_holds_show_then_quit_enabled_and_without_shortcuts(self):
        root_id, root, children = menu_layout(self.service)
        self.assertEqual((root_id, root.get("children-display")), (0, "submenu"))
        self.assertEqual([(c[0], c[1]["label"], c[1]["enabled"], c[2]) for c in children],
                         [(1, "Show TalvoPomodoro", True, []),
                          (2, "Quit TalvoPomodoro", True, [])])
        for child in children:
            self.assertNotIn("shortcut", child[1])
            self.assertNotIn("type", child[1])

    def test_activation_and_show_item_bring_back_a_closed_window_with_its_page(self):
        self.app.session.execute("window.keptAcrossHiding = 'yes'")
        for name, bring_back in [("activate", lambda: activate(self.service)),
                                 ("show item", lambda: choose(self.service,
                                                              self.entries["Show TalvoPomodoro"]))]:
            with self.subTest(name):
                close_window(self.app)
                time.sleep(0.3)
                self.assertFalse(window_shown(self.app), "the window came back by itself")
                bring_back()
                wait_for("the window shown and focused", lambda: shown_and_focused(self.app))
                self.assertEqual(self.app.session.execute("return window.keptAcrossHiding"), "yes")

    @needs_x("minimizing the window (xdotool): a Wayland client is not told it is minimized")
    def test_activation_and_show_item_restore_a_minimized_window(self):
        for name, bring_back in [("activate", lambda: activate(self.service)),
                                 ("show item", lambda: choose(self.service,
                                                              self.entries["Show TalvoPomodoro"]))]:
            with self.subTest(name):
                minimize_window(self.app)
                bring_back()
                wait_for("the window shown and focused", lambda: shown_and_focused(self.app))
                # Only the window: a menu on activation would be the host's to open.
                time.sleep(0.5)
                shown = tray_app.subprocess.run(
                    ["xdotool", "search", "--onlyvisible", "--pid", str(self.app.pid)],
                    capture_output=True, text=True).stdout.split()
                self.assertEqual(shown, [self.app.window])

    @needs_x("another program's window in front (xmessage, xdotool)")
    def test_show_item_raises_and_focuses_a_window_behind_another(self):
        self.enterContext(tray_app.background(["xmessage", "-title", "in front", "in front"]))
        in_front = wait_for("the other window", lambda: tray_app.subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--name", "^in front$"],
            capture_output=True, text=True).stdout.split())[0]
        tray_app.subprocess.run(["xdotool", "windowactivate", "--sync", in_front], check=True)
        self.assertNotEqual(tray_app.active_window(), int(self.app.window))
        choose(self.service, self.entries["Show TalvoPomodoro"])
        wait_for("the window focused", lambda: shown_and_focused(self.app))

    def test_quit_item_ends_the_program_with_exit_code_0(self):
        choose(self.service, self.entries["Quit TalvoPomodoro"])
        self.assertEqual(self.app.exit_code(), 0)

    def test_quit_item_during_a_counting_run_ends_the_program_with_exit_code_0(self):
        if not self.app.session.execute("return !!window.__BRIDGE_INTERNALS__"):
            self.skipTest("this build's page has no command bridge")
        self.app.session.execute_async("""
            const done = arguments[arguments.length - 1];
            const bridge = window.__BRIDGE_INTERNALS__;
            window.ticks = [];
            bridge.invoke('plugin:event|listen', {
              event: 'tick', target: {kind: 'Any'},
              handler: bridge.transformCallback((e) => window.ticks.push(e.payload)),
            }).then(() => bridge.invoke('start_pomodoro',
                                        {workSeconds: 60, breakSeconds: 60, sessions: 2}))
              .then(done, (refusal) => done(String(refusal)));""")
        wait_for("the run to count", lambda: self.app.session.execute("return window.ticks.length"))
        close_window(self.app)
        choose(self.service, self.entries["Show TalvoPomodoro"])
        wait_for("the window shown and focused", lambda: shown_and_focused(self.app))
        counted = self.app.session.execute("return window.ticks.length")
        wait_for("the run to go on counting",
                 lambda: self.app.session.execute("return window.ticks.length") > counted)
        choose(self.service, self.entries["Quit TalvoPomodoro"])
        self.assertEqual(self.app.exit_code(), 0)


class HostlessWatcherTest(unittest.TestCase):
    """A watcher with no host behind it, as where the desktop's tray is not
    running: the program says so and, on X, puts its icon in the system tray
    instead, until a host registers."""

    ICON_TITLE = "Talvo Pomodoro 🍅"
    NO_HOST = "the status-notifier watcher has no host to show the tray icon"

    def setUp(self):
        if not WAYLAND:
            self.enterContext(tray_app.background(
                ["trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                 "--height", "24", "--SetDockType", "true"]))
        self.watcher = self.enterContext(tray_app.background(
            [tray_app.SYSTEM_PYTHON, str(tray_app.HERE / "sni_watcher.py"), "--no-host"]))
        wait_for("the watcher", lambda: has_owner(WATCHER) or self.watcher.poll() is not None)
        self.app = self.enterContext(launch())
        wait_for("the item to register", registered_items)

    def xembed_icon(self):
        return tray_app.window_titled(self.app.pid, self.ICON_TITLE)

    def test_program_says_there_is_no_host_and_falls_back(self):
        if WAYLAND:
            told = (f"talvo-pomodoro: no tray icon: {self.NO_HOST}; start the program again to "
                    "bring its window back")
        else:
            told = f"talvo-pomodoro: the tray icon is in the system tray instead: {self.NO_HOST}"
        wait_for("the line on standard error", lambda: told in self.app.stderr_lines())
        if WAYLAND:
            return
        wait_for("the icon in the system tray", self.xembed_icon)
        self.watcher.send_signal(signal.SIGUSR1)
        wait_for("the icon to leave the system tray for the host", lambda: not self.xembed_icon())
        self.assertEqual(self.app.stderr_lines().count(told), 1)


if __name__ == "__main__":
    unittest.main()
