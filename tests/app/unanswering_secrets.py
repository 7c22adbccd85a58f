# SPDX-License-Identifier: GPL-3.0-or-later
"""A Secret Service on the session bus that does not answer: started by the bus's activation in
the real service's place (the test's own service file). KIND "silent" takes the service's name and
answers none of the calls made to it; "stalled" never takes the name, so the bus's activation of
it waits until the bus gives up; "late" takes the name and leaves the bus after 30 s without having
answered, which is what a caller that waited for it hears then. Each ends with the bus.

Usage: unanswering_secrets.py KIND"""
import sys

import dbus
import dbus.lowlevel
import dbus.mainloop.glib
from gi.repository import GLib

kind = sys.argv[1]
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
# A bus connection ends the process when the bus goes (the session is over).
bus = dbus.SessionBus()


def swallow(connection, message):
    """Every call made to the service is taken and never answered."""
    if message.get_type() == dbus.lowlevel.MESSAGE_TYPE_METHOD_CALL:
        return dbus.lowlevel.HANDLER_RESULT_HANDLED
    return dbus.lowlevel.HANDLER_RESULT_NOT_YET_HANDLED


bus.add_message_filter(swallow)
if kind != "stalled":
    bus.request_name("org.freedesktop.secrets", dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
loop = GLib.MainLoop()
if kind == "late":
    GLib.timeout_add_seconds(30, loop.quit)
loop.run()
