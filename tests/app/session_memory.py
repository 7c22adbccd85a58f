# SPDX-License-Identifier: GPL-3.0-or-later
"""A session's large buffers kept for the next one of their size: the screen and window reads a
session makes over and again (megabytes each) were each a fresh mapping from the C library,
every page of it a fault as it was filled, unmapped again as it was let go: the kernel's part
was a third of what the focus-mark session's own process spent, and half of that went with the
buffers kept. Up to MMAP_BYTES an allocation comes from the heap instead, and the heap is not
given back to the system until TRIM_BYTES of it lie free."""
import ctypes
import ctypes.util

# mallopt's parameters (malloc.h).
_M_TRIM_THRESHOLD, _M_MMAP_THRESHOLD = -1, -3
# The largest the C library takes for the mapping threshold on 64 bits; the screens read here
# (a 3840x2160 one is 33 MB at four bytes a pixel) mostly fit under it.
MMAP_BYTES = 32 * 1024 * 1024
TRIM_BYTES = 512 * 1024 * 1024


def keep_large_buffers():
    """Sets the process's C library to keep what it freed for the next allocation of its size;
    whether it took the settings (a C library without mallopt leaves them as they were)."""
    try:
        libc = ctypes.CDLL(ctypes.util.find_library("c"))
        return bool(libc.mallopt(_M_MMAP_THRESHOLD, MMAP_BYTES)) and bool(libc.mallopt(_M_TRIM_THRESHOLD, TRIM_BYTES))
    except (OSError, AttributeError):
        return False
