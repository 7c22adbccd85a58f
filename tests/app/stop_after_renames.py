# SPDX-License-Identifier: GPL-3.0-or-later
"""Stops a process once it has renamed a given number of files into a folder under names that
are not hidden, so that a session can kill it at a point an event chose, with no clock deciding.

Usage: stop_after_renames.py FOLDER COUNT PID [SECONDS]
Prints "watching" once the folder is watched: what renames the files must start only then. At
the COUNT-th rename into FOLDER of a name not starting with a dot, PID gets SIGSTOP; once each
of its threads stands still, prints "stopped after COUNT" and ends with 0 (PID stays stopped).
Without COUNT renames within SECONDS (default 120), prints "only N renames" and ends with 1.
"""

import sys
import time

import folder_events

folder, count, pid = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
seconds = float(sys.argv[4]) if len(sys.argv) > 4 else 120.0

fd = folder_events.watch(folder, folder_events.IN_MOVED_TO)
seen = 0
end = time.monotonic() + seconds
while seen < count:
    names = folder_events.next_names(fd, end - time.monotonic())
    if names is None:
        print("only %d renames" % seen, flush=True)
        sys.exit(1)
    seen = min(count, seen + sum(1 for name in names if name and not name.startswith(b".")))
folder_events.stop(pid)
print("stopped after", seen, flush=True)
