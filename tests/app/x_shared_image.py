# SPDX-License-Identifier: GPL-3.0-or-later
"""A window's pixels read through a segment of memory shared with the X server (its MIT-SHM
extension), for x_windows: the server copies the picture into the segment and nothing of it
goes down the connection, where a GetImage writes it down the socket and Xlib reads it back up,
megabytes for a whole screen. One segment is kept for the connection, made anew only when a
larger picture is asked for, and marked for removal as soon as both sides hold it, so that it
goes with the process however that ends. Callers hold x_windows' lock."""
import ctypes

_IPC_PRIVATE = 0
_IPC_CREAT = 0o1000
_IPC_RMID = 0
_Z_PIXMAP = 2
_ALL_PLANES = 0xFFFFFFFF


class _SegmentInfo(ctypes.Structure):
    # XShmSegmentInfo (XShm.h).
    _fields_ = [("shmseg", ctypes.c_ulong), ("shmid", ctypes.c_int), ("shmaddr", ctypes.c_void_p),
                ("readOnly", ctypes.c_int)]


class Image(ctypes.Structure):
    # The head of XImage (Xlib.h), up to bytes_per_line: x_windows reads its images by it too.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int)]


_xext = None
_libc = None
# None: not yet asked; False: the server or this process takes no shared memory.
_usable = None
_segment = _SegmentInfo()
_size = 0
# How many pictures were read through the segment: what a check of this module looks at.
reads = 0


def _load(xlib, display):
    global _xext, _libc
    try:
        _xext = ctypes.CDLL("libXext.so.6")
        _libc = ctypes.CDLL("libc.so.6", use_errno=True)
    except OSError:
        return False
    for name, restype, argtypes in (
            ("XShmQueryExtension", ctypes.c_int, [ctypes.c_void_p]),
            ("XShmCreateImage", ctypes.c_void_p, [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                  ctypes.c_void_p, ctypes.POINTER(_SegmentInfo), ctypes.c_uint,
                                                  ctypes.c_uint]),
            ("XShmAttach", ctypes.c_int, [ctypes.c_void_p, ctypes.POINTER(_SegmentInfo)]),
            ("XShmDetach", ctypes.c_int, [ctypes.c_void_p, ctypes.POINTER(_SegmentInfo)]),
            ("XShmGetImage", ctypes.c_int, [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p, ctypes.c_int,
                                            ctypes.c_int, ctypes.c_ulong])):
        function = getattr(_xext, name)
        function.restype, function.argtypes = restype, argtypes
    for name, restype, argtypes in (
            ("shmget", ctypes.c_int, [ctypes.c_int, ctypes.c_size_t, ctypes.c_int]),
            ("shmat", ctypes.c_void_p, [ctypes.c_int, ctypes.c_void_p, ctypes.c_int]),
            ("shmdt", ctypes.c_int, [ctypes.c_void_p]),
            ("shmctl", ctypes.c_int, [ctypes.c_int, ctypes.c_int, ctypes.c_void_p])):
        function = getattr(_libc, name)
        function.restype, function.argtypes = restype, argtypes
    return bool(_xext.XShmQueryExtension(display))


def _drop(display):
    global _size
    if _size:
        _xext.XShmDetach(display, ctypes.byref(_segment))
        _libc.shmdt(_segment.shmaddr)
        _size = 0


def _hold(xlib, display, size, errors):
    """A segment of `size` bytes at least, attached on both sides; False when none is."""
    global _size
    if size <= _size:
        return True
    _drop(display)
    shmid = _libc.shmget(_IPC_PRIVATE, size, _IPC_CREAT | 0o600)
    if shmid < 0:
        return False
    address = _libc.shmat(shmid, None, 0)
    if address in (None, ctypes.c_void_p(-1).value):
        _libc.shmctl(shmid, _IPC_RMID, None)
        return False
    _segment.shmid, _segment.shmaddr, _segment.readOnly = shmid, address, 0
    before = errors[0]
    attached = _xext.XShmAttach(display, ctypes.byref(_segment))
    xlib.XSync(display, 0)
    # Removed once both hold it: it lives as long as they do.
    _libc.shmctl(shmid, _IPC_RMID, None)
    if not attached or errors[0] != before:
        _libc.shmdt(address)
        return False
    _size = size
    return True


def read(xlib, display, window, visual, depth, x, y, width, height, errors):
    """The bytes of that part of `window` (of that visual and depth), as XGetImage gives them
    (ZPixmap, all planes), read through the segment; None when they cannot be read that way
    (the caller reads them down the connection then). `errors`: the count of X errors the
    connection's handler keeps."""
    global _usable, reads
    if _usable is None:
        _usable = _load(xlib, display)
    if not _usable or width <= 0 or height <= 0:
        return None
    pointer = _xext.XShmCreateImage(display, visual, depth, _Z_PIXMAP, None,
                                    ctypes.byref(_segment), width, height)
    if not pointer:
        return None
    image = Image.from_address(pointer)
    size = image.bytes_per_line * image.height
    data = None
    if _hold(xlib, display, size, errors):
        image.data = _segment.shmaddr
        if _xext.XShmGetImage(display, window, pointer, x, y, _ALL_PLANES):
            data = ctypes.string_at(_segment.shmaddr, size)
            reads += 1
    else:
        # The server refused the segment (one on another machine, or out of shared memory):
        # every picture goes down the connection from now on.
        _usable = False
    image.data = None
    xlib.XDestroyImage(pointer)
    return data
