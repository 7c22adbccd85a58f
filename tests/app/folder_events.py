# SPDX-License-Identifier: GPL-3.0-or-later
"""The inotify watch and the process stop shared by the session helpers that stop a program at
the moment a folder shows a given change (stop_at_new_file.py, stop_after_renames.py)."""
import ctypes
import ctypes.util
import os
import select
import signal
import struct
import sys

IN_CREATE = 0x00000100
IN_MOVED_TO = 0x00000080
IN_CLOEXEC = 0o2000000


def watch(folder, mask):
    """A descriptor watching FOLDER for MASK; prints "watching" once it does, else the reason,
    and ends the script with 2."""
    libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
    fd = libc.inotify_init1(IN_CLOEXEC)
    if fd < 0 or libc.inotify_add_watch(fd, folder.encode(), mask) < 0:
        print("cannot watch %s: %s" % (folder, os.strerror(ctypes.get_errno())), flush=True)
        sys.exit(2)
    print("watching", flush=True)
    return fd


def next_names(fd, seconds):
    """The names of the next batch of events, as bytes; None when none comes within SECONDS."""
    if seconds <= 0 or not select.select([fd], [], [], seconds)[0]:
        return None
    data = os.read(fd, 65536)
    names = []
    offset = 0
    while offset < len(data):
        _, _, _, length = struct.unpack_from("iIII", data, offset)
        names.append(data[offset + 16:offset + 16 + length].rstrip(b"\0"))
        offset += 16 + length
    return names


def thread_states(pid):
    states = []
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/stat" % (pid, task)) as stat:
                states.append(stat.read().rsplit(")", 1)[1].split()[0])
        except FileNotFoundError:
            pass
    return states


def stop(pid):
    """Sends PID SIGSTOP and returns once it stands still: each thread stops on its way back to
    user space, so only every thread saying so in /proc means the files are still."""
    os.kill(pid, signal.SIGSTOP)
    while not all(state in ("T", "t", "Z", "X") for state in thread_states(pid)):
        select.select([], [], [], 0.001)
