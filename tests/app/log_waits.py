# SPDX-License-Identifier: GPL-3.0-or-later
"""Waits for lines of a program's log on behalf of a shell session: one process serves every wait
of the session, where each wait would otherwise start a timeout, a tail, a grep and a shell.

Usage: log_waits.py LOG [SECONDS]
Reads one "COUNT TEXT" line a wait from its standard input and ends at its end. For each, prints
"seen" once LOG holds COUNT whole lines with TEXT in them, counted from the file's start, or
"never N" when only N came within SECONDS (default 60). The file is watched for writes, so a
wait ends when the line is written, not at a later look. A file cut back to less than was read
(the log of the program's next start) is read again from its start.
"""

import ctypes
import ctypes.util
import os
import select
import sys
import time

IN_MODIFY = 0x00000002
IN_CLOEXEC = 0o2000000

path = sys.argv[1]
seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0

libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
events = libc.inotify_init1(IN_CLOEXEC)
if events < 0 or libc.inotify_add_watch(events, path.encode(), IN_MODIFY) < 0:
    print("cannot watch %s: %s" % (path, os.strerror(ctypes.get_errno())), flush=True)
    sys.exit(2)


def count_lines(text, wanted):
    """How many whole lines of LOG hold TEXT, up to WANTED, reading what the file holds now and
    then what is written to it until WANTED came or the time is out."""
    found = 0
    offset = 0
    rest = b""
    end = time.monotonic() + seconds
    with open(path, "rb") as log:
        while True:
            # Events that came before this read are taken now, with what they announced.
            while select.select([events], [], [], 0)[0]:
                os.read(events, 65536)
            if os.fstat(log.fileno()).st_size < offset:
                found, offset, rest = 0, 0, b""
            log.seek(offset)
            data = log.read()
            offset += len(data)
            lines = (rest + data).split(b"\n")
            rest = lines.pop()
            found += sum(1 for line in lines if text in line)
            if found >= wanted:
                return found
            left = end - time.monotonic()
            if left <= 0 or not select.select([events], [], [], left)[0]:
                return found


for request in sys.stdin.buffer:
    count, _, text = request.rstrip(b"\n").partition(b" ")
    wanted = int(count)
    found = count_lines(text, wanted)
    print("seen" if found >= wanted else "never %d" % found, flush=True)
