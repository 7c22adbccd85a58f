# SPDX-License-Identifier: GPL-3.0-or-later
"""Stops a process the moment a file whose name holds a given text appears in a folder, so that
a session can look at, or kill, the process in the state that file marks.

Usage: stop_at_new_file.py FOLDER TEXT PID [SECONDS]
Prints "watching" once the folder is watched: what makes the file must start only then. When a
file whose name holds TEXT is made or moved into FOLDER, PID gets SIGSTOP; if such a file is
still there once PID stands still, prints "stopped NAME" and ends with 0 (PID stays stopped).
A file already gone by then lets PID go on, and the watch goes on with it. Without such a file
within SECONDS (default 120) of the watch, prints "no file holding TEXT appeared" and ends with
1, PID running.
"""

import os
import signal
import sys
import time

import folder_events

folder, text, pid = sys.argv[1], sys.argv[2], int(sys.argv[3])
seconds = float(sys.argv[4]) if len(sys.argv) > 4 else 120.0

fd = folder_events.watch(folder, folder_events.IN_CREATE | folder_events.IN_MOVED_TO)


def present():
    return sorted(name for name in os.listdir(folder) if text in name)


end = time.monotonic() + seconds
while True:
    names = folder_events.next_names(fd, end - time.monotonic())
    if names is None:
        print("no file holding %s appeared" % text, flush=True)
        sys.exit(1)
    if not any(text in name.decode(errors="replace") for name in names):
        continue
    folder_events.stop(pid)
    found = present()
    if found:
        print("stopped", found[0], flush=True)
        sys.exit(0)
    os.kill(pid, signal.SIGCONT)
