# SPDX-License-Identifier: GPL-3.0-or-later
'''A stand-in for the file indexer's miner on the session bus, holding pauses as the miner
does: cookies count from 7; a second pause for the same application and reason is refused;
a pause asked with PauseForProcess ends when its caller leaves the bus ("Released" in the
log); GetPauseDetails lists the pauses held.'''

import dbus
import dbus.service

BUS_NAME = 'org.freedesktop.Tracker3.Miner.Files'
MAIN_OBJ = '/org/freedesktop/Tracker3/Miner/Files'
MAIN_IFACE = 'org.freedesktop.Tracker3.Miner'
SYSTEM_BUS = False


def _refuse(message):
    raise dbus.exceptions.DBusException(message, name='org.freedesktop.Tracker3.Miner.Error')


def _pause(mock, method, application, reason, sender):
    mock.log(f'{method} "{application}" "{reason}"')
    for held in mock.pauses.values():
        if held[0] == application and held[1] == reason:
            _refuse('Pause application and reason match an already existing pause request')
    cookie = mock.next_cookie
    mock.next_cookie += 1
    mock.pauses[cookie] = (str(application), str(reason), sender)
    if sender is not None:
        def left(owner, cookie=cookie):
            if not owner and cookie in mock.pauses:
                del mock.pauses[cookie]
                mock.log(f'Released {cookie}')
        mock.watches.append(mock.connection.watch_name_owner(sender, left))
    return dbus.Int32(cookie)


def _add(mock, name, in_sig, out_sig, function):
    method = dbus.service.method(MAIN_IFACE, in_signature=in_sig, out_signature=out_sig,
                                 sender_keyword='sender')(function)
    method.__name__ = name
    mock.methods.setdefault(MAIN_IFACE, {})[name] = (in_sig, out_sig, '', method)


def load(mock, parameters):
    mock.pauses = {}
    mock.watches = []
    mock.next_cookie = 7

    def pause(self, application, reason, sender=None):
        return _pause(self, 'Pause', application, reason, None)

    def pause_for_process(self, application, reason, sender=None):
        return _pause(self, 'PauseForProcess', application, reason, sender)

    def resume(self, cookie, sender=None):
        self.log(f'Resume {int(cookie)}')
        if self.pauses.pop(int(cookie), None) is None:
            _refuse('Cookie not recognized to resume paused miner')

    def details(self, sender=None):
        held = list(self.pauses.values())
        return (dbus.Array([h[0] for h in held], signature='s'), dbus.Array([h[1] for h in held], signature='s'))

    _add(mock, 'Pause', 'ss', 'i', pause)
    _add(mock, 'PauseForProcess', 'ss', 'i', pause_for_process)
    _add(mock, 'Resume', 'i', '', resume)
    _add(mock, 'GetPauseDetails', '', 'asas', details)
