# SPDX-License-Identifier: GPL-3.0-or-later
"""The screen reader Orca on the session's buses, its debug log as its ear: what it spoke, and
the objects it took as the one with the focus, read from that log as it grows.
Nothing here waits on the clock but for a line of its log, with a bound."""
import os
import time
import pty
import re
import signal
import subprocess
import threading
import tty

from remote_client import until
from window_driver import run

# Read by Orca from its preferences folder once its settings are loaded, before it reads the
# desktop. Its debug option logs at the finest level, where each event it queues, dequeues or
# passes over in a flood is written with the object it came from, and that object's states,
# interfaces, relations, attributes and actions asked of the program over the bus: most of what
# Orca, the program and the bus did under a session was that log. What a session reads of it
# (what was spoken, where the focus went, the keys Orca was handed, its start, its floods) is
# written at the info level, and the dump of events none of them. Braille, which no display
# shows, and a progress bar's periodic percentages, which no session listens for, are left off
# as well. With CORVELANE_ORCA_EVENTS=all in the environment the events are written too, to
# chase a flood by hand.
# Each object its log writes of is written by its role and name ("[push button | Close]"), and
# the name was asked of the program each time: some four thousand questions a session (the same
# few objects written many times over while Orca handles one event), each a round trip through
# the bus to the program's main thread, two fifths of the time Orca spent. While Orca handles
# one event (or key) a name written is asked once, and asked anew for the next; the program's
# own name, which never changes, once. Orca's first look at each event, which lets most by,
# writes the objects by their roles alone (by their names too with CORVELANE_ORCA_EVENTS=all).
# What Orca asks to speak or decide by is asked as before. Its log also wrote the command line
# of the program of each window it looked at, read by a shell and cat started for each (which,
# in Orca's own process namespace, found no such process): left out. The toolkit Orca reads
# from an object's attributes to choose the script for each of its events, asked of the program
# every time, never changes: asked once an object.
CUSTOMIZATIONS = """\
import os
import re

import pyatspi
import orca.debug as debug
import orca.event_manager as event_manager
import orca.input_event as input_event
import orca.script_manager as script_manager
import orca.script_utilities as script_utilities
import orca.settings as settings

_written = pyatspi.Accessibility.Accessible.__str__
# The names written while Orca handles one event or key, or ROLES where the objects are
# written by their roles alone; None between them.
ROLES = object()
_names = [None]
_programs = {}


def _written_once(self):
    names = _names[0]
    if names is None:
        return _written(self)
    try:
        role = self.getRoleName()
    except Exception:
        return "[DEAD]"
    if role == "application":
        names = _programs
    elif names is ROLES:
        return "[%s]" % role
    if self not in names:
        names[self] = _written(self)
    return names[self]


def _with_names_kept(handle, kept):
    def handled(*args, **kwargs):
        outer = _names[0]
        _names[0] = kept()
        try:
            return handle(*args, **kwargs)
        finally:
            _names[0] = outer
    return handled


pyatspi.Accessibility.Accessible.__str__ = _written_once
first_look = dict if os.environ.get("CORVELANE_ORCA_EVENTS") == "all" else lambda: ROLES
for owner, name, kept in ((event_manager.EventManager, "_ignore", first_look),
                          (event_manager.EventManager, "_processObjectEvent", dict),
                          (input_event.KeyboardEvent, "process", dict)):
    setattr(owner, name, _with_names_kept(getattr(owner, name), kept))
script_utilities.Utilities._getAppCommandLine = staticmethod(lambda app: "")
_toolkit_of = script_manager.ScriptManager._toolkitForObject
_toolkits = {}


def _toolkit_once(self, obj):
    if obj not in _toolkits:
        _toolkits[obj] = _toolkit_of(self, obj)
    return _toolkits[obj]


script_manager.ScriptManager._toolkitForObject = _toolkit_once

debug.debugLevel = debug.LEVEL_INFO
if os.environ.get("CORVELANE_ORCA_EVENTS") != "all":
    debug.eventDebugFilter = re.compile(r"(?!)")
settings.enableBraille = False
settings.enableBrailleMonitor = False
settings.speakProgressBarUpdates = False
settings.beepProgressBarUpdates = False
"""

SPEECH = re.compile(r"SPEECH OUTPUT: '([^'\n]*)'")
FOCUS = re.compile(r"Changing locusOfFocus (from [^\n]*)")


class Orca:
    """Orca started with its preferences and debug log in `folder`; stop() ends it."""

    def __init__(self, folder):
        self.log_path = os.path.join(folder, "orca.out")
        prefs = os.path.join(folder, "orca-prefs")
        os.makedirs(prefs, exist_ok=True)
        with open(os.path.join(prefs, "orca-customizations.py"), "w", encoding="utf-8") as f:
            f.write(CUSTOMIZATIONS)
        # The log as read so far: its whole lines (in the pieces parsed, joined once asked
        # for), the utterances and focus changes found in them, and the bytes copied after its
        # last line end, in the pieces the copier thread added. Text added to as it grows was
        # copied whole at each piece, which a session asks for many times a second.
        self._lock = threading.Lock()
        self._grown = threading.Condition(self._lock)
        self._unread = []
        self._texts = []
        self._spoken = []
        self._focus = []
        # Bytes copied in all, counted so that a wait can tell the log grew.
        self._received = 0
        # Orca kills every other Orca of the same user it finds in the process table, and waits
        # for each to be gone: the tester's own screen reader, or another run's Orca, whose
        # killed process lingers until its session reaps it. In a process namespace of its own
        # (as root, or as the user namespace's root the network namespace gave) it sees neither.
        alone = ["unshare", "--pid", "--fork", "--mount-proc", "--kill-child"]
        if run(*alone, "true").returncode != 0:
            alone = []
        # Its own process group: unshare holds back the signal that ends Orca, which the group's
        # reaches as well.
        # Orca writes its debug log through a buffer it flushes only when full: the last lines
        # of a quiet moment, what it just spoke, would wait in it. To a terminal the file is
        # written line by line; this one's lines are copied to the log as they come.
        terminal, self._terminal = pty.openpty()
        tty.setraw(self._terminal)
        self.process = subprocess.Popen(alone + ["orca", "--replace", "--user-prefs", prefs,
                                                 "--debug-file", "/dev/stdout"],
                                        stdin=subprocess.DEVNULL, stdout=self._terminal, stderr=self._terminal,
                                        start_new_session=True)
        os.close(self._terminal)
        self._copier = threading.Thread(target=self._copy, args=(terminal,), daemon=True)
        self._copier.start()

    def _copy(self, terminal):
        with open(self.log_path, "ab") as log:
            while True:
                try:
                    chunk = os.read(terminal, 65536)
                except OSError:
                    break
                if not chunk:
                    break
                log.write(chunk)
                log.flush()
                with self._lock:
                    self._unread.append(chunk)
                    self._received += len(chunk)
                    self._grown.notify_all()
        os.close(terminal)

    def _catch_up(self):
        """Parses the whole lines the copier added since the last call, and only those: a
        session asks many times a second while its log grows to megabytes."""
        with self._lock:
            if not self._unread:
                return
            unread = b"".join(self._unread)
            end = unread.rfind(b"\n") + 1
            self._unread = [unread[end:]] if end < len(unread) else []
        if not end:
            return
        text = unread[:end].decode("utf-8", errors="replace")
        self._texts.append(text)
        self._spoken += SPEECH.findall(text)
        self._focus += FOCUS.findall(text)

    def until(self, condition, seconds=60):
        """Asks `condition` again each time the log gains a line, until it gives something true;
        that value, or None once `seconds` passed. What Orca does shows in its log: a condition
        that also reads the program's accessibility tree reads it once for each thing Orca
        wrote, not many times a second while Orca is quiet. A quiet Orca whose condition waits
        on the tree alone is looked at again once a second."""
        end = time.monotonic() + seconds
        while True:
            with self._lock:
                received = self._received
            value = condition()
            if value:
                return value
            left = end - time.monotonic()
            if left <= 0:
                return None
            with self._lock:
                if self._received == received:
                    self._grown.wait(min(left, 1.0))

    def log(self):
        """The log's whole lines so far."""
        self._catch_up()
        if len(self._texts) > 1:
            self._texts = ["".join(self._texts)]
        return self._texts[0] if self._texts else ""

    def spoken(self):
        """Every utterance Orca sent to speech, in order."""
        self._catch_up()
        return list(self._spoken)

    def focus_changes(self):
        """Each change of what Orca takes as the focus, in order, as its log words it ("from [role |
        name] to [role | name]. Notify: True"; False where it moved without a word)."""
        self._catch_up()
        return list(self._focus)

    def told(self, since):
        """What Orca spoke of an object after its first `since` utterances, the echo of the keys
        pressed (a key's name and a space: "tab ", "left alt ") left out; [] for nothing."""
        self._catch_up()
        return [said for said in self._spoken[since:] if not said.endswith(" ")]

    def started(self, seconds=60):
        """Whether Orca spoke once (it speaks the window it finds active once it has read the
        desktop)."""
        return bool(self.until(lambda: self.spoken() or None, seconds))

    def stop(self):
        """Ends Orca at once: nothing is read of what it does as it shuts down, and an Orca asked
        to end sometimes went on reading events for the 30 seconds it was given. In its own
        process namespace, the speech server it started ends with it."""
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait()
        self._copier.join(timeout=30)
