# SPDX-License-Identifier: GPL-3.0-or-later
'''A stand-in for rtkit on the system bus: it grants nothing, it only answers. The test reads
the calls from the log file given on the command line. Parameters: "refuse-realtime" makes
MakeThreadRealtime fail as rtkit does past its limits.'''

import dbus

BUS_NAME = 'org.freedesktop.RealtimeKit1'
MAIN_OBJ = '/org/freedesktop/RealtimeKit1'
MAIN_IFACE = 'org.freedesktop.RealtimeKit1'
SYSTEM_BUS = True


def load(mock, parameters):
    refuse = ('raise dbus.exceptions.DBusException("Operation not permitted", '
              'name="org.freedesktop.DBus.Error.AccessDenied")')
    mock.AddMethods(MAIN_IFACE, [
        ('MakeThreadRealtime', 'tu', '', refuse if parameters.get('refuse-realtime') else ''),
        ('MakeThreadHighPriority', 'ti', '', ''),
    ])
    mock.AddProperties(MAIN_IFACE, dbus.Dictionary({
        'MaxRealtimePriority': dbus.Int32(parameters.get('MaxRealtimePriority', 20)),
        'MinNiceLevel': dbus.Int32(parameters.get('MinNiceLevel', -15)),
        'RTTimeUSecMax': dbus.Int64(parameters.get('RTTimeUSecMax', 200000)),
    }, signature='sv'))
