# SPDX-License-Identifier: GPL-3.0-or-later
"""What a session asks the X server of its windows, over one connection of the session's own
(the C library's Xlib, as python has no X client of its own): the shown windows by name or by
process, as `xdotool search --onlyvisible` finds them and in its order, the window that has the
keyboard (`xdotool getwindowfocus -f`), the screen's size (`getdisplaygeometry`), a window
resized (`windowsize`), and a window closed as a window manager's close button does; and keys
typed and clicks made through the server's test extension, as `xdotool key` and `xdotool
mousemove ... click` make them, event for event. A session that waited for a window asked
again every twentieth of a second, and an xdotool started for each look or each key cost more
than the look; DISPLAY names the server."""
import ctypes
import re
import threading
import time

import x_shared_image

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
# process on the first one, as a session's look must not. The errors are counted, so that a
# segment of shared memory the server could not attach is known. Kept here so that it is never
# freed.
_errors = [0]
_ignore_errors = _ERROR_HANDLER(lambda display, error: _errors.__setitem__(0, _errors[0] + 1) or 0)

_lock = threading.Lock()
_xlib = None
_xtest = None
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
                ("XDefaultScreen", ctypes.c_int, [ctypes.c_void_p]),
                ("XDisplayWidth", ctypes.c_int, [ctypes.c_void_p, ctypes.c_int]),
                ("XDisplayHeight", ctypes.c_int, [ctypes.c_void_p, ctypes.c_int]),
                ("XResizeWindow", ctypes.c_int, [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_uint, ctypes.c_uint]),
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
                ("XFlush", ctypes.c_int, [ctypes.c_void_p]),
                ("XStringToKeysym", ctypes.c_ulong, [ctypes.c_char_p]),
                ("XkbKeycodeToKeysym", ctypes.c_ulong, [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int,
                                                        ctypes.c_int]),
                ("XDisplayKeycodes", ctypes.c_int, [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                                    ctypes.POINTER(ctypes.c_int)]),
                ("XGetModifierMapping", ctypes.c_void_p, [ctypes.c_void_p]),
                ("XFreeModifiermap", ctypes.c_int, [ctypes.c_void_p]),
                ("XQueryKeymap", ctypes.c_int, [ctypes.c_void_p, ctypes.c_char_p]),
                ("XQueryPointer", ctypes.c_int, [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                                 ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
                                                 ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                                 ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_uint)]),
                ("XTranslateCoordinates", ctypes.c_int, [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                                         ctypes.c_int, ctypes.POINTER(ctypes.c_int),
                                                         ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong)]),
                ("XGetImage", ctypes.c_void_p, [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                                ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]),
                ("XDestroyImage", ctypes.c_int, [ctypes.c_void_p]),
                ("XFree", ctypes.c_int, [ctypes.c_void_p])):
            function = getattr(_xlib, name)
            function.restype, function.argtypes = restype, argtypes
        _xlib.XSetErrorHandler(_ignore_errors)
    _display = _xlib.XOpenDisplay(None)
    return _display


def window_pixels(window, x, y, width, height):
    """The bytes the server shows in that part of the window (ZPixmap, all planes, one GetImage),
    or None when it cannot be read. Where the server takes a segment of memory shared with it,
    the picture is read there instead of down the connection (a whole screen is megabytes a
    look), the same bytes."""
    with _lock:
        display = _connection()
        if not display:
            return None
        attributes = _Attributes()
        if _xlib.XGetWindowAttributes(display, window, ctypes.byref(attributes)):
            shared = x_shared_image.read(_xlib, display, window, attributes.visual, attributes.depth, x, y, width,
                                         height, _errors)
            if shared is not None:
                return shared
        pointer = _xlib.XGetImage(display, window, x, y, width, height, 0xFFFFFFFF, 2)
        if not pointer:
            return None
        image = x_shared_image.Image.from_address(pointer)
        data = ctypes.string_at(image.data, image.bytes_per_line * image.height)
        _xlib.XDestroyImage(pointer)
        return data


def screen_pixels(x, y, width, height):
    """The bytes the screen shows in that part of it, as window_pixels gives them for the root
    window (4 bytes a pixel on a 24-bit screen), or None when it cannot be read."""
    with _lock:
        root = _xlib.XDefaultRootWindow(_display) if _connection() else None
    return window_pixels(root, x, y, width, height) if root else None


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


def _walk_shown(visit):
    """Calls `visit(window)` for each viewable window, the tree walked from the root with each
    window before its children; False when no server answers."""
    with _lock:
        if not _connection():
            return False

        def walk(window):
            for child in _children(window):
                # A window that is not viewable has no viewable window under it.
                if not _viewable(child):
                    continue
                visit(child)
                walk(child)
        walk(_xlib.XDefaultRootWindow(_display))
    return True


def shown_windows(name=None, pid=None):
    """The ids (decimal texts, as xdotool prints them) of the viewable windows whose title matches
    the regular expression `name` (in any letter case, as xdotool matches it) and, with `pid`,
    that the process `pid` says are its own (given both, a window must meet both, as with
    xdotool's --all); in xdotool's order, the tree walked from the root with each window before
    its children. Empty when no server answers."""
    pattern = re.compile(name, re.IGNORECASE) if name is not None else None
    found = []

    def visit(window):
        if (pattern is None or pattern.search(_name(window))) and (pid is None or _pid(window) == int(pid)):
            found.append(str(window))
    _walk_shown(visit)
    return found


def shown_windows_each(names):
    """{name: shown_windows(name)} for each regular expression of `names`, from one walk of the
    server's windows: a session that looks for several windows at once (each side panel's)
    walked them once for each."""
    patterns = [(name, re.compile(name, re.IGNORECASE)) for name in names]
    found = {name: [] for name in names}

    def visit(window):
        title = _name(window)
        for name, pattern in patterns:
            if pattern.search(title):
                found[name].append(str(window))
    _walk_shown(visit)
    return found


def window_pid(window):
    """The process that says `window` is its own (_NET_WM_PID), as `xdotool getwindowpid` prints
    it; "" when it says none."""
    with _lock:
        if not _connection():
            return ""
        pid = _pid(int(window))
        return str(pid) if pid is not None else ""


def display_size():
    """(width, height) of the screen, as `xdotool getdisplaygeometry` prints them; None when no
    server answers."""
    with _lock:
        display = _connection()
        if not display:
            return None
        screen = _xlib.XDefaultScreen(display)
        return _xlib.XDisplayWidth(display, screen), _xlib.XDisplayHeight(display, screen)


def _size(window):
    attributes = _Attributes()
    if not _xlib.XGetWindowAttributes(_display, window, ctypes.byref(attributes)):
        return None
    return attributes.width, attributes.height


def resize(*args):
    """What `xdotool windowsize [--sync] WINDOW WIDTH HEIGHT` does, in pixels, from this connection:
    the window asked for that size, and with --sync nothing asked when it has that size already,
    and otherwise back once the server gives it another size than it had (at most 15 s, as
    xdotool asks). Whether it did; False, having sent nothing, for any other option, a size that
    is not a number of pixels, no server or a window gone."""
    rest = list(args)
    sync = rest[:1] == ["--sync"]
    if sync:
        del rest[0]
    if len(rest) != 3 or not all(re.match(r"\d+$", value) for value in rest) or not int(rest[1]) or not int(rest[2]):
        return False
    window, width, height = int(rest[0]), int(rest[1]), int(rest[2])
    with _lock:
        if not _connection():
            return False
        before = _size(window)
        if before is None:
            return False
        if sync and before == (width, height):
            return True
        _xlib.XResizeWindow(_display, window, width, height)
        _xlib.XSync(_display, 0)
    if not sync:
        return True
    # A window manager carries the request out (and may change it) in its own time.
    deadline = time.monotonic() + 15
    while time.monotonic() < deadline:
        with _lock:
            now = _size(window)
        if now != before:
            break
        time.sleep(0.005)
    return True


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


def _client_message(window, message_type, data, to_window_manager=False):
    """Sends `window` (an id) a client message of `message_type` with the longs `data`; with
    `to_window_manager`, to the root window for the window manager to carry out, as a pager or
    a title bar's button does (SubstructureRedirectMask | SubstructureNotifyMask). Whether it
    went."""
    with _lock:
        if not _connection():
            return False
        event = _Event()
        event.client.type = _CLIENT_MESSAGE
        event.client.window = int(window, 0) if isinstance(window, str) else int(window)
        event.client.message_type = _atom(message_type)
        event.client.format = 32
        for at, value in enumerate(data):
            event.client.data[at] = _atom(value) if isinstance(value, str) else value
        target, mask = (_xlib.XDefaultRootWindow(_display), (1 << 20) | (1 << 19)) if to_window_manager \
            else (event.client.window, 0)
        sent = _xlib.XSendEvent(_display, target, 0, mask, ctypes.byref(event))
        _xlib.XSync(_display, 0)
        return bool(sent)


def close(window):
    """Sends `window` (an id) a WM_DELETE_WINDOW message, as a window manager's close button
    does: its client decides what closing means (xdotool's windowclose destroys the window
    instead, which no user can do). Whether it went."""
    return _client_message(window, "WM_PROTOCOLS", ["WM_DELETE_WINDOW", _CURRENT_TIME])


def maximise(window, on=True):
    """Asks the window manager to maximise `window` (an id) both ways, or with `on` false to give
    it its size back, as its title bar's maximise button does: a _NET_WM_STATE message (1 adds
    the states, 0 takes them away; the last 1 says an application asks). Whether it went."""
    return _client_message(window, "_NET_WM_STATE", [1 if on else 0, "_NET_WM_STATE_MAXIMIZED_VERT",
                                                     "_NET_WM_STATE_MAXIMIZED_HORZ", 1], to_window_manager=True)


def restore(window):
    """Asks the window manager to make `window` (an id) the active window as a task bar's button
    does (a _NET_ACTIVE_WINDOW message from a pager, source 2, which no focus-stealing rule
    refuses), bringing it back when minimised. Whether it went."""
    return _client_message(window, "_NET_ACTIVE_WINDOW", [2, _CURRENT_TIME, 0], to_window_manager=True)


def client_place(window):
    """(x, y, width, height) of `window` (an id) on the screen as the server has it, or None:
    xdotool's getwindowgeometry counts a reparenting window manager's frame offset twice."""
    with _lock:
        if not _connection():
            return None
        attributes = _Attributes()
        if not _xlib.XGetWindowAttributes(_display, int(window, 0) if isinstance(window, str) else int(window),
                                          ctypes.byref(attributes)):
            return None
        corner = _screen_point(window, 0, 0)
    return (*corner, attributes.width, attributes.height) if corner else None


def frame_extents(window):
    """(left, right, top, bottom) of the decorations the window manager puts round `window`
    (_NET_FRAME_EXTENTS), or None while it has set none."""
    with _lock:
        if not _connection():
            return None
        found = _property(int(window, 0) if isinstance(window, str) else int(window), _atom("_NET_FRAME_EXTENTS"),
                          _XA_CARDINAL)
    size = ctypes.sizeof(ctypes.c_long)
    if not found or found[1] != 32 or len(found[2]) < 4 * size:
        return None
    return tuple(ctypes.c_long.from_buffer_copy(found[2][i * size:(i + 1) * size]).value for i in range(4))


class _ModifierKeymap(ctypes.Structure):
    _fields_ = [("max_keypermod", ctypes.c_int), ("modifiermap", ctypes.POINTER(ctypes.c_ubyte))]


# xdotool's names for the modifiers, and its pause after each key's press and release (half its
# 12 ms between keystrokes) and between a button's press and release.
_KEY_ALIASES = {"alt": "Alt_L", "ctrl": "Control_L", "control": "Control_L", "meta": "Meta_L", "super": "Super_L",
                "shift": "Shift_L"}
_KEY_PAUSE = 0.006
_CLICK_PAUSE = 0.012
_SHIFT_MASK = 1
_keyboard = {}


def _test_extension():
    """The server's test extension's client library, loaded at the first key or click."""
    global _xtest
    if _xtest is None:
        _xtest = ctypes.CDLL("libXtst.so.6")
        for name, argtypes in (("XTestFakeKeyEvent", [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]),
                               ("XTestFakeButtonEvent", [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                         ctypes.c_ulong]),
                               ("XTestFakeMotionEvent", [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                         ctypes.c_ulong])):
            function = getattr(_xtest, name)
            function.restype, function.argtypes = ctypes.c_int, argtypes
    return _xtest


def _keyboard_map():
    """What xdotool reads of the keyboard once: each key code's keysyms (group, level) in its
    order of search, the modifiers each key code is one of, and the first key code of each
    modifier. Read once a session: the sessions' servers never change their keyboard."""
    if not _keyboard:
        low, high = ctypes.c_int(), ctypes.c_int()
        _xlib.XDisplayKeycodes(_display, ctypes.byref(low), ctypes.byref(high))
        symbols = []
        for code in range(low.value, high.value + 1):
            for group in range(4):
                for level in range(4):
                    symbol = _xlib.XkbKeycodeToKeysym(_display, code, group, level)
                    if symbol:
                        symbols.append((symbol, code, group, level))
        modifiers = {}
        first_of = {}
        mapping = ctypes.cast(_xlib.XGetModifierMapping(_display), ctypes.POINTER(_ModifierKeymap))
        try:
            per = mapping.contents.max_keypermod
            for index in range(8):
                for slot in range(per):
                    code = mapping.contents.modifiermap[index * per + slot]
                    if code:
                        modifiers[code] = modifiers.get(code, 0) | (1 << index)
                        first_of.setdefault(index, code)
        finally:
            _xlib.XFreeModifiermap(mapping)
        _keyboard.update(symbols=symbols, modifiers=modifiers, first_of=first_of)
    return _keyboard


def _key(name):
    """(key code, modifier mask) of a key name as xdotool finds them: the first key code whose
    keysyms hold it, the mask its level needs, and the modifier it is itself; None for what this
    does not send as xdotool does (another group, a level past Shift, a name with no key)."""
    symbol = _xlib.XStringToKeysym(_KEY_ALIASES.get(name, name).encode())
    if not symbol:
        return None
    keyboard = _keyboard_map()
    found = next(((code, group, level) for known, code, group, level in keyboard["symbols"] if known == symbol), None)
    if not found or found[1] != 0 or found[2] > 1:
        return None
    code, _, level = found
    return code, (_SHIFT_MASK if level == 1 else 0) | keyboard["modifiers"].get(code, 0)


def _modifiers_held():
    keys = ctypes.create_string_buffer(32)
    _xlib.XQueryKeymap(_display, keys)
    held = [code for code in _keyboard_map()["modifiers"] if keys.raw[code // 8] & (1 << (code % 8))]
    root, child = ctypes.c_ulong(), ctypes.c_ulong()
    numbers = [ctypes.c_int() for _ in range(4)]
    mask = ctypes.c_uint()
    _xlib.XQueryPointer(_display, _xlib.XDefaultRootWindow(_display), ctypes.byref(root), ctypes.byref(child),
                        *(ctypes.byref(n) for n in numbers), ctypes.byref(mask))
    return bool(held) or bool(mask.value & 0xFF)


def _send_key(code, mask, pressed, pause):
    """One key's press or release as xdotool sends it: first the first key of each modifier in
    `mask`, in the modifiers' order (a key already in that state changes nothing), then the key."""
    xtest = _test_extension()
    first_of = _keyboard_map()["first_of"]
    for index in range(8):
        if mask & (1 << index) and index in first_of:
            xtest.XTestFakeKeyEvent(_display, first_of[index], pressed, _CURRENT_TIME)
            _xlib.XSync(_display, 0)
    xtest.XTestFakeKeyEvent(_display, code, pressed, _CURRENT_TIME)
    _xlib.XSync(_display, 0)
    if pause:
        time.sleep(pause)


def send_keys(*args, pause=None):
    """Types `args` (the arguments of `xdotool key`: key sequences such as "ctrl+a", "Return",
    and --clearmodifiers) on whatever has the keyboard, event for event as xdotool does: each
    sequence's keys pressed in their order, each press with the modifiers held so far, then
    released in their order, the first release letting go of every modifier. Whether it typed
    them; False, having sent nothing, for what it does not type as xdotool would (another
    option, a key it cannot reach, a modifier held down, no server): the caller then runs
    xdotool. `pause`: the seconds after each press and release, xdotool's own unless given; a
    session that waits for what each key makes the program tell before its next look needs
    none, the server taking the events in their order whatever their spacing."""
    sequences = [a for a in args if a != "--clearmodifiers"]
    if any(a.startswith("--") for a in sequences) or not sequences:
        return False
    with _lock:
        if not _connection():
            return False
        keys = [[_key(name) for name in sequence.split("+")] for sequence in sequences]
        if any(None in sequence for sequence in keys):
            return False
        # --clearmodifiers lets go of the modifiers held and presses them again afterwards; with
        # none held it changes nothing, and with some it is left to xdotool.
        if "--clearmodifiers" in args and _modifiers_held():
            return False
        for sequence in keys:
            held = 0
            for pressed in (True, False):
                for code, mask in sequence:
                    _send_key(code, held | mask, pressed, _KEY_PAUSE if pause is None else pause)
                    held = held | mask if pressed else held & ~mask
        return True


def _screen_point(window, x, y):
    """(x, y) of `window` on the screen, as xdotool's --window reads it; None when the window is gone."""
    screen_x, screen_y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
    window = int(window, 0) if isinstance(window, str) else int(window)
    if not _xlib.XTranslateCoordinates(_display, window, _xlib.XDefaultRootWindow(_display), int(x), int(y),
                                       ctypes.byref(screen_x), ctypes.byref(screen_y), ctypes.byref(child)):
        return None
    return screen_x.value, screen_y.value


def _move(x, y):
    _test_extension().XTestFakeMotionEvent(_display, -1, int(x), int(y), _CURRENT_TIME)
    _xlib.XFlush(_display)


def _button(button, pressed):
    _test_extension().XTestFakeButtonEvent(_display, int(button), pressed, _CURRENT_TIME)
    _xlib.XFlush(_display)


def pointer(*args):
    """What `xdotool ARGS` does for the pointer's commands the sessions use, from this connection:
    `mousemove [--window WINDOW] X Y`, `click BUTTON`, `mousedown BUTTON` and `mouseup BUTTON`, one
    after the other as xdotool chains them (a click's press and release 12 ms apart), each through
    the server's test extension, and the server done with them when it returns. Whether it did;
    False, having sent nothing, for any other command or option, or no server."""
    steps = []
    rest = list(args)
    number = re.compile(r"\d+$")
    while rest:
        command = rest.pop(0)
        if command == "mousemove":
            # --sync stays xdotool's: the sessions' drags of one xdotool a step were paced by
            # its starts, and the same steps sent back to back from here were over before the
            # toolkit had begun the drag.
            window = None
            if rest[:1] == ["--window"] and len(rest) > 1:
                window = rest[1]
                del rest[:2]
            if len(rest) < 2 or not number.match(rest[0]) or not number.match(rest[1]):
                return False
            steps.append(("move", window, int(rest[0]), int(rest[1])))
            del rest[:2]
        elif command in ("click", "mousedown", "mouseup"):
            if not rest or not re.match(r"\d+$", rest[0]):
                return False
            steps.append((command, int(rest.pop(0))))
        else:
            return False
    if not steps:
        return False
    with _lock:
        if not _connection():
            return False
        # Every window's place first: a window gone sends nothing, as xdotool fails before it moves.
        for index, step in enumerate(steps):
            if step[0] == "move" and step[1] is not None:
                place = _screen_point(step[1], step[2], step[3])
                if place is None:
                    return False
                steps[index] = ("move", None, *place)
        for step in steps:
            if step[0] == "move":
                _move(step[2], step[3])
            elif step[0] == "click":
                _button(step[1], True)
                time.sleep(_CLICK_PAUSE)
                _button(step[1], False)
            else:
                _button(step[1], step[0] == "mousedown")
        _xlib.XSync(_display, 0)
        return True


def xdotool(*args):
    """What `xdotool ARGS` does, from this connection, for the commands the sessions type, click
    and size windows with (send_keys', pointer's and resize's); False, having sent nothing, for
    any other: the caller then runs xdotool."""
    if args[:1] == ("key",):
        return send_keys(*args[1:])
    if args[:1] == ("windowsize",):
        return resize(*args[1:])
    return pointer(*args)
