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
import ctypes
import ctypes.util
import os
import select
import signal
import struct
import sys
import time

IN_CREATE = 0x00000100
IN_MOVED_TO = 0x00000080
IN_CLOEXEC = 0o2000000

folder, text, pid = sys.argv[1], sys.argv[2], int(sys.argv[3])
seconds = float(sys.argv[4]) if len(sys.argv) > 4 else 120.0

libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
fd = libc.inotify_init1(IN_CLOEXEC)
if fd < 0 or libc.inotify_add_watch(fd, folder.encode(), IN_CREATE | IN_MOVED_TO) < 0:
    print("cannot watch %s: %s" % (folder, os.strerror(ctypes.get_errno())), flush=True)
    sys.exit(2)
print("watching", flush=True)


def thread_states():
    states = []
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/stat" % (pid, task)) as stat:
                states.append(stat.read().rsplit(")", 1)[1].split()[0])
        except FileNotFoundError:
            pass
    return states


def present():
    return sorted(name for name in os.listdir(folder) if text in name)


end = time.monotonic() + seconds
while True:
    left = end - time.monotonic()
    if left <= 0 or not select.select([fd], [], [], left)[0]:
        print("no file holding %s appeared" % text, flush=True)
        sys.exit(1)
    data = os.read(fd, 65536)
    names = []
    offset = 0
    while offset < len(data):
        _, _, _, length = struct.unpack_from("iIII", data, offset)
        names.append(data[offset + 16:offset + 16 + length].rstrip(b"\0").decode(errors="replace"))
        offset += 16 + length
    if not any(text in name for name in names):
        continue
    os.kill(pid, signal.SIGSTOP)
    # Each thread stops on its way back to user space: the copies are read once every thread
    # says in /proc that it stands still.
    while not all(state in ("T", "t", "Z", "X") for state in thread_states()):
        select.select([], [], [], 0.001)
    found = present()
    if found:
        print("stopped", found[0], flush=True)
        sys.exit(0)
    os.kill(pid, signal.SIGCONT)
