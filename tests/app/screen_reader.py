# SPDX-License-Identifier: GPL-3.0-or-later
"""The screen reader Orca on the session's buses, its debug log as its ear: what it spoke, and
the objects it took as the one with the focus, read from that log as it grows.
Nothing here waits on the clock but for a line of its log, with a bound."""
import os
import pty
import re
import signal
import subprocess
import threading
import tty

from remote_client import until
from window_driver import run


class Orca:
    """Orca started with its preferences and debug log in `folder`; stop() ends it."""

    def __init__(self, folder):
        self.log_path = os.path.join(folder, "orca.out")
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
        self.process = subprocess.Popen(alone + ["orca", "--replace", "--user-prefs", os.path.join(folder, "orca-prefs"),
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
        os.close(terminal)

    def log(self):
        if not os.path.exists(self.log_path):
            return ""
        with open(self.log_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def spoken(self):
        """Every utterance Orca sent to speech, in order."""
        return re.findall(r"SPEECH OUTPUT: '([^'\n]*)'", self.log())

    def focus_changes(self):
        """Each change of what Orca takes as the focus, in order, as its log words it ("from [role |
        name] to [role | name]. Notify: True"; False where it moved without a word)."""
        return re.findall(r"Changing locusOfFocus (from [^\n]*)", self.log())

    def told(self, since):
        """What Orca spoke of an object after its first `since` utterances, the echo of the keys
        pressed (a key's name and a space: "tab ", "left alt ") left out; [] for nothing."""
        return [said for said in self.spoken()[since:] if not said.endswith(" ")]

    def started(self, seconds=60):
        """Whether Orca spoke once (it speaks the window it finds active once it has read the
        desktop)."""
        return bool(until(lambda: self.spoken() or None, seconds))

    def stop(self):
        os.killpg(self.process.pid, signal.SIGTERM)
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        self._copier.join(timeout=30)
