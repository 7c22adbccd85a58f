# SPDX-License-Identifier: GPL-3.0-or-later
"""Listens on the accessibility bus as a screen reader does and prints, one line each, the words
of every notification the program shows (what a reader speaks unasked), read as it comes into
view: "notice WORDS". Prints "listening" once the bus sends it the events, "mark" for each line
"mark" it reads once every notice that came before was printed, and "gone" once the program
has left the bus, after which every notice it sent was printed. The program runs with
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 under the same session bus.

Usage: notices_heard.py"""
import os
import sys

import dbus
from gi.repository import GLib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from accessible_tree import ReaderTree, Tree  # noqa: E402

tree = Tree()
if not tree.connect():
    print("no program on the accessibility bus", flush=True)
    sys.exit(1)
program = tree.application.bus
reader = ReaderTree(tree.address)
reader.listen()
registry = reader.bus.get_object("org.a11y.atspi.Registry", "/org/a11y/atspi/registry", introspect=False)
registry.get_dbus_method("RegisterEvent", "org.a11y.atspi.Registry")("object:state-changed:showing", signature="s",
                                                                       timeout=10)
loop = GLib.MainLoop()
read = [0]


def heard():
    """Prints the notices among the events that came since the last look."""
    while read[0] < len(reader.events):
        event = reader.events[read[0]]
        read[0] += 1
        if event[0] == "StateChanged" and event[1] == "showing" and event[2] == 1:
            ref = (event[3], event[4])
            if reader.role(ref) == "notification":
                print("notice %s" % (reader.name(ref) or ""), flush=True)


def owner_changed(name, old, new):
    if name == program and not new:
        heard()
        print("gone", flush=True)
        loop.quit()


reader.bus.add_signal_receiver(lambda *args: GLib.idle_add(lambda: heard() and False),
                               dbus_interface="org.a11y.atspi.Event.Object")
reader.bus.add_signal_receiver(owner_changed, signal_name="NameOwnerChanged", dbus_interface="org.freedesktop.DBus")


def command(source, condition):
    line = sys.stdin.readline()
    if not line:
        return False
    if line.strip() == "mark":
        heard()
        print("mark", flush=True)
    return True


GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, command)
print("listening", flush=True)
loop.run()
