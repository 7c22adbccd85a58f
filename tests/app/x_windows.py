# SPDX-License-Identifier: GPL-3.0-or-later
"""What a session asks the X server of its windows, over one connection of the session's own
(the C library's Xlib, as python has no X client of its own): the shown windows by name or by
process, as `xdotool search --onlyvisible` finds them and in its order, the window that has the
keyboard (`xdotool getwindowfocus -f`), and a window closed as a window manager's close button
does. A session that waited for a window asked again every twentieth of a second, and an xdotool
started for each look cost more than the look; DISPLAY names the server."""
import ctypes
import re
import threading

# The X protocol's numbers (X.h, Xatom.h).
_SUCCESS = 0
_IS_VIEWABLE = 2
_ANY_PROPERTY_TYPE = 0
_CLIENT_MESSAGE = 33
_CURRENT_TIME = 0
_XA_CARDINAL = 6
_XA_STRING = 31
_XA_WM_NAME = 39


class _Attributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    # Xlib's XEvent is padded to 24 longs.
    _fields_ = [("client", _ClientMessage), ("pad", ctypes.c_long * 24)]


_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
# A window that went between two questions answers with an X error; Xlib's own handler ends the
# process on the first one, as a session's look must not. Kept here so that it is never freed.
_ignore_errors = _ERROR_HANDLER(lambda display, error: 0)

_lock = threading.Lock()
_xlib = None
_display = None
_atoms = {}


def _connection():
    """The open display (opened at the first question), or None when no server answers."""
    global _xlib, _display
    if _display:
        return _display
    if _xlib is None:
        # By its file name: ctypes.util.find_library runs ldconfig, a process of its own.
        _xlib = ctypes.CDLL("libX11.so.6")
        for name, restype, argtypes in (
                ("XOpenDisplay", ctypes.c_void_p, [ctypes.c_char_p]),
                ("XSetErrorHandler", ctypes.c_void_p, [_ERROR_HANDLER]),
                ("XDefaultRootWindow", ctypes.c_ulong, [ctypes.c_void_p]),
                ("XInternAtom", ctypes.c_ulong, [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]),
                ("XQueryTree", ctypes.c_int, [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                              ctypes.POINTER(ctypes.c_ulong),
                                              ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                              ctypes.POINTER(ctypes.c_uint)]),
                ("XGetWindowAttributes", ctypes.c_int, [ctypes.c_void_p, ctypes.c_ulong,
                                                        ctypes.POINTER(_Attributes)]),
                ("XGetWindowProperty", ctypes.c_int, [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long,
                                                      ctypes.c_long, ctypes.c_int, ctypes.c_ulong,
                                                      ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
                                                      ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                                      ctypes.POINTER(ctypes.c_void_p)]),
                ("XGetInputFocus", ctypes.c_int, [ctypes.c_void_p, ctypes.POINTER(ctypes.c_ulong),
                                                  ctypes.POINTER(ctypes.c_int)]),
                ("XSendEvent", ctypes.c_int, [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                              ctypes.POINTER(_Event)]),
                ("XSync", ctypes.c_int, [ctypes.c_void_p, ctypes.c_int]),
                ("XFree", ctypes.c_int, [ctypes.c_void_p])):
            function = getattr(_xlib, name)
            function.restype, function.argtypes = restype, argtypes
        _xlib.XSetErrorHandler(_ignore_errors)
    _display = _xlib.XOpenDisplay(None)
    return _display


def _atom(name):
    if name not in _atoms:
        _atoms[name] = _xlib.XInternAtom(_display, name.encode(), 0)
    return _atoms[name]


def _property(window, atom, wanted_type=_ANY_PROPERTY_TYPE):
    """(type, format, bytes) of the window's property, or None when it has none."""
    actual_type, actual_format = ctypes.c_ulong(), ctypes.c_int()
    items, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
    if _xlib.XGetWindowProperty(_display, window, atom, 0, 1 << 16, 0, wanted_type, ctypes.byref(actual_type),
                                ctypes.byref(actual_format), ctypes.byref(items), ctypes.byref(after),
                                ctypes.byref(data)) != _SUCCESS:
        return None
    try:
        if not data.value or actual_type.value == 0:
            return None
        # Items of format 32 come as C longs.
        size = {8: 1, 16: ctypes.sizeof(ctypes.c_short), 32: ctypes.sizeof(ctypes.c_long)}.get(actual_format.value, 1)
        return actual_type.value, actual_format.value, ctypes.string_at(data.value, items.value * size)
    finally:
        if data.value:
            _xlib.XFree(data)


def _name(window):
    """The window's title as xdotool reads it: WM_NAME alone (a title only in _NET_WM_NAME is
    none to it); "" without one."""
    found = _property(window, _XA_WM_NAME)
    if not found:
        return ""
    return found[2].decode("latin-1" if found[0] == _XA_STRING else "utf-8", errors="replace")


def _pid(window):
    found = _property(window, _atom("_NET_WM_PID"), _XA_CARDINAL)
    if not found or found[1] != 32 or not found[2]:
        return None
    return ctypes.c_ulong.from_buffer_copy(found[2][:ctypes.sizeof(ctypes.c_ulong)]).value


def _children(window):
    root, parent = ctypes.c_ulong(), ctypes.c_ulong()
    children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
    if not _xlib.XQueryTree(_display, window, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children),
                            ctypes.byref(count)):
        return []
    try:
        return [children[i] for i in range(count.value)]
    finally:
        if children:
            _xlib.XFree(children)


def _viewable(window):
    attributes = _Attributes()
    return bool(_xlib.XGetWindowAttributes(_display, window, ctypes.byref(attributes))) and \
        attributes.map_state == _IS_VIEWABLE


def shown_windows(name=None, pid=None):
    """The ids (decimal texts, as xdotool prints them) of the viewable windows whose title matches
    the regular expression `name` (in any letter case, as xdotool matches it) and, with `pid`,
    that the process `pid` says are its own (given both, a window must meet both, as with
    xdotool's --all); in xdotool's order, the tree walked from the root with each window before
    its children. Empty when no server answers."""
    pattern = re.compile(name, re.IGNORECASE) if name is not None else None
    found = []
    with _lock:
        if not _connection():
            return found

        def walk(window):
            for child in _children(window):
                # A window that is not viewable has no viewable window under it.
                if not _viewable(child):
                    continue
                if (pattern is None or pattern.search(_name(child))) and (pid is None or _pid(child) == int(pid)):
                    found.append(str(child))
                walk(child)
        walk(_xlib.XDefaultRootWindow(_display))
    return found


def window_pid(window):
    """The process that says `window` is its own (_NET_WM_PID), as `xdotool getwindowpid` prints
    it; "" when it says none."""
    with _lock:
        if not _connection():
            return ""
        pid = _pid(int(window))
        return str(pid) if pid is not None else ""


def connected():
    """Whether the server DISPLAY names answers."""
    with _lock:
        return bool(_connection())


def focused_window():
    """The id of the window that has the keyboard, as `xdotool getwindowfocus -f` prints it; ""
    when no server answers."""
    with _lock:
        if not _connection():
            return ""
        focus, revert = ctypes.c_ulong(), ctypes.c_int()
        _xlib.XGetInputFocus(_display, ctypes.byref(focus), ctypes.byref(revert))
        return str(focus.value)


def close(window):
    """Sends `window` (an id) a WM_DELETE_WINDOW message, as a window manager's close button
    does: its client decides what closing means (xdotool's windowclose destroys the window
    instead, which no user can do). Whether it went."""
    with _lock:
        if not _connection():
            return False
        event = _Event()
        event.client.type = _CLIENT_MESSAGE
        event.client.window = int(window, 0) if isinstance(window, str) else int(window)
        event.client.message_type = _atom("WM_PROTOCOLS")
        event.client.format = 32
        event.client.data[0] = _atom("WM_DELETE_WINDOW")
        event.client.data[1] = _CURRENT_TIME
        sent = _xlib.XSendEvent(_display, event.client.window, 0, 0, ctypes.byref(event))
        _xlib.XSync(_display, 0)
        return bool(sent)
