# SPDX-License-Identifier: GPL-3.0-or-later
'''A stand-in for the file indexer's miner on the session bus: Pause answers cookie 7.'''

BUS_NAME = 'org.freedesktop.Tracker3.Miner.Files'
MAIN_OBJ = '/org/freedesktop/Tracker3/Miner/Files'
MAIN_IFACE = 'org.freedesktop.Tracker3.Miner'
SYSTEM_BUS = False


def load(mock, parameters):
    mock.AddMethods(MAIN_IFACE, [
        ('Pause', 'ss', 'i', 'ret = 7'),
        ('Resume', 'i', '', ''),
    ])
