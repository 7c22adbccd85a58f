# SPDX-License-Identifier: GPL-3.0-or-later
"""Stops a process once it has renamed a given number of files into a folder under names that
are not hidden, so that a session can kill it at a point an event chose, with no clock deciding.

Usage: stop_after_renames.py FOLDER [SECONDS]
Reads one "COUNT PID" line a round from its standard input and ends at its end: one process
serves every round of a session, which would otherwise start an interpreter a round. For each
line it watches FOLDER afresh (renames made between rounds, by a start settling a save, do not
count) and prints "watching"; what renames the files must start only then. At the COUNT-th
rename into FOLDER of a name not starting with a dot, PID gets SIGSTOP; once each of its threads
stands still, prints "stopped after COUNT" (PID stays stopped). Without COUNT renames within
SECONDS (default 120), prints "only N renames".
"""

import os
import sys
import time

import folder_events

folder = sys.argv[1]
seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 120.0

for line in sys.stdin:
    count, pid = (int(word) for word in line.split())
    fd = folder_events.watch(folder, folder_events.IN_MOVED_TO)
    seen = 0
    end = time.monotonic() + seconds
    while seen < count:
        names = folder_events.next_names(fd, end - time.monotonic())
        if names is None:
            break
        seen = min(count, seen + sum(1 for name in names if name and not name.startswith(b".")))
    if seen < count:
        print("only %d renames" % seen, flush=True)
    else:
        folder_events.stop(pid)
        print("stopped after", seen, flush=True)
    os.close(fd)
