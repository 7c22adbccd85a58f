# SPDX-License-Identifier: GPL-3.0-or-later
"""The program's accessibility tree as an assistive technology reads it: the accessibility
bus's address from the session bus, the program on the registry, and for each object its role,
name and extents on the screen. The calls go over one connection to that bus, as a screen reader
holds it: a process per call (as gdbus gives) cost most of a window session's time and CPU in
walking the tree. Nothing here waits on the clock but for an answer, with a bound."""
import functools
import re
import time

import dbus
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

from bus_channel import BusChannel, Unsupported
from remote_client import until

ROOT = "/org/a11y/atspi/accessible/root"
ATSPI = "org.a11y.atspi."
PROPERTIES = "org.freedesktop.DBus.Properties"
# The roles whose objects the toolkit gives no children (its table cells and headers, tree
# items and tabs, and the widgets that hold none): a walk does not ask them for any. Those
# questions, every answer empty, were one call in twelve of the window sessions'.
LEAVES = frozenset({"cell", "table cell", "column header", "row header", "tree item", "page tab", "push button",
                    "check box", "radio button", "slider", "scroll bar", "progress bar", "separator", "grip",
                    "label", "graphic"})
# Seconds one call may take before it counts as unanswered.
CALL_SECONDS = 30
# Calls of a walk sent before the first answer is read (answers()).
IN_FLIGHT = 256


@functools.lru_cache(maxsize=None)
def state_set(bits):
    """The state bits set in `bits` (the two words of GetState joined), as a set no one changes:
    kept for each value, which few objects do not share, where building it anew for every
    object was a tenth of the session's own work in a walk of every object's state."""
    return frozenset(bit for bit in range(64) if bits & (1 << bit))


# The bus address of each connection made here (id: (connection, address)), and the channel of
# its own (bus_channel) the calls sent together on it go through; False where none could be made.
_addresses = {}
_channels = {}


def remember_address(connection, address):
    """`connection` is to the bus at `address`: the calls sent together on it go through a
    channel of their own to that bus (answers())."""
    _addresses[id(connection)] = (connection, address)
    return connection


def channel_of(connection):
    """The channel the calls sent together on `connection` go through; None or False where
    they go through python-dbus."""
    known = _addresses.get(id(connection))
    if known is None or known[0] is not connection:
        return None
    channel = _channels.get(id(connection))
    if channel is None or (channel and channel.closed):
        try:
            channel = BusChannel(known[1])
        except Unsupported:
            channel = False
        _channels[id(connection)] = channel
    return channel


def answers(connection, calls, seconds=CALL_SECONDS):
    """The answer of each of `calls` ((bus name, path, interface, method, arguments)), in their
    order, None for one that failed or went unanswered. The calls are sent together, at most
    IN_FLIGHT awaiting their answers at once: the program reads all that came at one wake, where
    calls made one after the other cost it (and the bus) a wake and a round trip each, which was
    most of what a walk of the tree cost. A connection made here sends them through a channel of
    its own to the same bus (bus_channel), whose answers are plain values (str, int, bool, list,
    tuple, dict) where python-dbus gives its own types of them: python-dbus's message, callback
    and argument objects were most of what a walk cost the session itself. A connection made
    elsewhere, or calls the channel cannot write, go through python-dbus (python_dbus_answers())."""
    channel = channel_of(connection)
    if channel:
        try:
            return channel.call_all(calls, seconds, IN_FLIGHT)
        except Unsupported:
            pass
    return python_dbus_answers(connection, calls, seconds)


def python_dbus_answers(connection, calls, seconds=CALL_SECONDS):
    """answers() through python-dbus on `connection`. The answers are waited for on the calls
    themselves, oldest first (libdbus reads whatever arrived and keeps the rest for the calls after), not by
    turning the main loop once an answer, which cost this side more than the program's. Once a
    call went unanswered the rest are left to the main loop, where each ends by its own timeout
    (a call's own wait counts its timeout afresh: one after the other they would add up). The
    connection needs a main loop."""
    results = [None] * len(calls)
    pending = [None] * len(calls)
    done = [False] * len(calls)
    unanswered = [False]

    def send(index):
        name, path, interface, method, arguments = calls[index]

        def answered(*values):
            results[index] = values[0] if len(values) == 1 else values
            done[index] = True

        def failed(error):
            done[index] = True
            if isinstance(error, dbus.DBusException) and error.get_dbus_name() == "org.freedesktop.DBus.Error.NoReply":
                unanswered[0] = True

        try:
            pending[index] = connection.call_async(name, path, interface, method, None, arguments, answered, failed,
                                                   timeout=seconds, require_main_loop=False)
        except dbus.DBusException as error:
            # A connection gone (the program ended) refuses the call at once.
            failed(error)

    context = GLib.MainContext.default()
    sent = 0
    for oldest in range(len(calls)):
        while sent < len(calls) and sent - oldest < IN_FLIGHT:
            send(sent)
            sent += 1
        if not done[oldest] and not unanswered[0]:
            pending[oldest].block()
        while not done[oldest]:
            context.iteration(True)
        pending[oldest] = None
    return results


_session_bus = []


def bus_address():
    """The accessibility bus's address, asked of the session bus (which starts the bus launcher
    on the first question) over one connection, as a reader asks it; None while it has none.
    A gdbus started for each question was some 340 processes of a suite's run."""
    try:
        if not _session_bus:
            _session_bus.append(dbus.bus.BusConnection(dbus.bus.BUS_SESSION))
        address = _session_bus[0].call_blocking("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", "", (),
                                                timeout=30)
    except dbus.DBusException:
        return None
    return str(address) or None


class Node:
    def __init__(self, tree, name, path):
        self.tree, self.bus, self.path = tree, name, path

    def _method(self, interface, method, *arguments):
        """The answer, or None when the object is gone or does not answer in time."""
        try:
            # Straight to the connection, without a proxy object for every call of a walk.
            return self.tree.connection.call_blocking(self.bus, self.path, interface, method, None, arguments,
                                                      timeout=CALL_SECONDS)
        except dbus.DBusException:
            return None

    def call(self, interface_method, *arguments):
        interface, method = interface_method.rsplit(".", 1)
        return self._method(ATSPI + interface, method, *arguments)

    def call_property(self, interface, name):
        """The property's value (a string, number or boolean), or None."""
        return self._method(PROPERTIES, "Get", ATSPI + interface, name)

    def children(self):
        return [Node(self.tree, str(name), str(path)) for name, path in (self.call("Accessible.GetChildren") or [])]

    def role(self):
        return self.tree.role_of(self)

    def name(self):
        value = self.call_property("Accessible", "Name")
        return str(value) if value is not None else ""

    def visible(self):
        """Whether the object says it is visible (the toolkit's shown state)."""
        words = self.call("Accessible.GetState")
        return bool(words) and bool(int(words[0]) & (1 << 30))

    def enabled(self):
        """Whether the object says it takes presses (the toolkit's enabled state)."""
        words = self.call("Accessible.GetState")
        return bool(words) and all(int(words[0]) & (1 << bit) for bit in (ENABLED, SENSITIVE))

    def extents(self):
        """(x, y, width, height) on the screen, or None."""
        found = self.call("Component.GetExtents", dbus.UInt32(0))
        return tuple(int(v) for v in found) if found is not None and len(found) == 4 else None


class Tree:
    def __init__(self):
        self.address = None
        self.application = None
        self.connection = None
        # An object's role, asked once, as a reader's own cache keeps it: the toolkit never
        # changes the role of an object, and an object made anew (a view's items after a
        # reset) comes at a new path. Asked at every walk, the roles were three calls in four
        # of a page sweep's.
        self.roles = {}
        # The window that held the text field focused_text_field found last.
        self.field_window = None

    def role_of(self, node):
        """The role of `node`, asked of the program the first time only; "" when unanswered
        (asked again next time)."""
        key = (node.bus, node.path)
        if key not in self.roles:
            value = node.call("Accessible.GetRoleName")
            if value is None:
                return ""
            self.roles[key] = str(value)
        return self.roles[key]

    def connect(self, program_name="corvelane-forge"):
        """Finds the program named `program_name` on the accessibility bus. A tree connected
        before keeps its connection to the same bus (and the roles it learnt, which a program
        started anew cannot share: its objects come under another bus name), where a caller
        that looks again and again (menu_bar_item) made a connection, and asked every role
        anew, at each look."""
        address = until(bus_address, 60)
        if not address:
            return False
        if self.connection is None or address != self.address:
            try:
                # A main loop, for the calls a walk sends together (answers()).
                self.connection = remember_address(dbus.bus.BusConnection(address, mainloop=DBusGMainLoop()), address)
            except dbus.DBusException:
                self.connection = None
                return False
            self.address, self.roles = address, {}
        registry = Node(self, "org.a11y.atspi.Registry", ROOT)
        self.application = until(lambda: next((n for n in registry.children() if n.name() == program_name), None), 60)
        return self.application is not None

    def windows(self):
        """(node, name) of each of the application's windows (and menus and popups), the names
        asked together."""
        nodes = self.application.children()
        names = answers(self.connection, [(n.bus, n.path, PROPERTIES, "Get", (ATSPI + "Accessible", "Name"))
                                          for n in nodes])
        return [(n, str(name) if name is not None else "") for n, name in zip(nodes, names)]

    def walk(self, node, prune=(), depth=40, lazy=False, shown_only=False):
        """An Entry for `node` and each object below it, parents before their children; the
        objects of a role in `prune` are listed without their children. A `lazy` walk asks an
        object's name and extents only once a check first reads them (the role and the children
        always): most checks read them of a few roles only. A `shown_only` walk lists an object
        the toolkit says is hidden without what it holds: the window's hidden pages and panels
        were half of what a walk read, and their views' rows keep the places they had, so a
        check that reads what the window shows wants them left out. The tree is read a level at
        a time, the calls of a level sent together (answers())."""
        top = None
        level, height = [(node, None)], 0
        while level:
            calls = []
            for current, _ in level:
                if (current.bus, current.path) not in self.roles:
                    calls.append((current.bus, current.path, ATSPI + "Accessible", "GetRoleName", ()))
                if not lazy:
                    calls.append((current.bus, current.path, PROPERTIES, "Get", (ATSPI + "Accessible", "Name")))
                    calls.append((current.bus, current.path, ATSPI + "Component", "GetExtents", (dbus.UInt32(0),)))
            told = iter(answers(self.connection, calls))
            entries = []
            for current, parent in level:
                key = (current.bus, current.path)
                role = self.roles.get(key)
                if role is None:
                    role = next(told)
                    role = str(role) if role is not None else ""
                    if role:
                        self.roles[key] = role
                name, extents = UNASKED, UNASKED
                if not lazy:
                    name, extents = next(told), next(told)
                    name = str(name) if name is not None else ""
                    extents = tuple(int(v) for v in extents) if extents is not None and len(extents) == 4 else None
                entry = Entry(current, role, name, extents, parent)
                if parent is None:
                    top = entry
                else:
                    parent.below.append(entry)
                entries.append(entry)
            opened = [e for e in entries if e.role not in prune and e.role not in LEAVES and height < depth]
            if shown_only:
                states = answers(self.connection, [(e.node.bus, e.node.path, ATSPI + "Accessible", "GetState", ())
                                                   for e in opened])
                opened = [e for e, words in zip(opened, states) if e is top or (words and int(words[0]) & (1 << VISIBLE))]
            children = answers(self.connection, [(e.node.bus, e.node.path, ATSPI + "Accessible", "GetChildren", ())
                                                 for e in opened])
            level = [(Node(self, str(name), str(path)), entry)
                     for entry, found in zip(opened, children) for name, path in (found or [])]
            height += 1
        out, stack = [], [top]
        while stack:
            entry = stack.pop()
            out.append(entry)
            stack.extend(reversed(entry.below))
        if lazy:
            _WalkNames(self, out)
        return out


# The names a lazy walk asks together when a check first reads one: those of the objects of the
# same role that come after it in the walk, at most this many.
READ_AHEAD = 128


class _WalkNames:
    """What a lazy walk's entries ask together when a check reads them. A check goes through a
    walk's entries in order and reads the name of each of a role (a control named so, a row of
    that title), then the extents of those the name matched: asked one object at a time, each a
    round trip through the bus, those names were most of the calls of a session that looks for a
    button after every step. The first name read of an entry asks, together, the names of the
    entries of its role after it not asked yet (READ_AHEAD of them); the first extents read ask
    those of the entries of its role and name after it (or, before any name was read, of its
    role), and once a check read those of two names of a role, those of the role. The answers
    are each object's own, as one asked alone would give them."""

    def __init__(self, tree, entries):
        self.tree = tree
        self.by_role = {}
        # For each role, the names of the entries whose extents a check read.
        self.extents_read = {}
        for entry in entries:
            same = self.by_role.setdefault(entry.role, [])
            entry._walk, entry._at = self, len(same)
            same.append(entry)

    def read_names(self, entry):
        same = self.by_role[entry.role]
        read_entries(self.tree, [e for e in same[entry._at:entry._at + READ_AHEAD] if e._name is UNASKED],
                     names=True)

    def read_extents(self, entry):
        # Those a check that reads them would come to next: of the same name (a check for the
        # objects of a name on show), or of no name read yet where this one's was not; once
        # those of another name of the role are read too, every one of the role after it (a
        # check that reads each object's name and place).
        name = entry._name
        read = self.extents_read.setdefault(entry.role, set())
        every = bool(read) and name not in read
        read.add(name)
        same = self.by_role[entry.role]
        read_entries(self.tree, [e for e in same[entry._at:entry._at + READ_AHEAD] if e._extents is UNASKED
                                 and (every or e._name is name or e._name == name)], extents=True)


def read_entries(tree, entries, names=False, extents=False, again=False):
    """Asks, together (answers()), the names and the extents of `entries` (a lazy walk's) not
    asked yet, as each Entry would ask its own the first time a check reads it: a check that
    reads them of most of a walk's objects made a round trip for each, one after the other.
    With `again`, the extents are asked also of the entries that have them: where they lie now."""
    calls, fields = [], []
    for entry in entries:
        if names and entry._name is UNASKED:
            calls.append((entry.node.bus, entry.node.path, PROPERTIES, "Get", (ATSPI + "Accessible", "Name")))
            fields.append((entry, "_name"))
        if extents and (again or entry._extents is UNASKED):
            calls.append((entry.node.bus, entry.node.path, ATSPI + "Component", "GetExtents", (dbus.UInt32(0),)))
            fields.append((entry, "_extents"))
    for (entry, field), value in zip(fields, answers(tree.connection, calls)):
        if field == "_name":
            entry._name = str(value) if value is not None else ""
        else:
            entry._extents = tuple(int(v) for v in value) if value is not None and len(value) == 4 else None


def entries_states(tree, entries):
    """The state words (GetState's two) each of `entries` says it has, asked together: {id(entry):
    words, or None where unanswered}."""
    told = answers(tree.connection, [(e.node.bus, e.node.path, ATSPI + "Accessible", "GetState", ()) for e in entries])
    return {id(e): words for e, words in zip(entries, told)}


def main_window_on_tree(problems, title="Corvelane Forge"):
    """(tree, the program's main window on it) once both are there; otherwise a problem is
    noted in `problems` and SystemExit raised, which ends a window session's body."""
    tree = Tree()
    if not tree.connect():
        raise SystemExit(problems.append("no accessibility tree"))
    main = until(lambda: next((n for n, name in tree.windows() if name == title), None), 30)
    if not main:
        raise SystemExit(problems.append("no main window on the tree"))
    return tree, main


# An Entry's name or extents that a lazy walk has not asked yet.
UNASKED = object()


class Entry:
    def __init__(self, node, role, name, extents, parent):
        self.node, self.role, self.parent = node, role, parent
        self._name, self._extents = name, extents
        # The entries of the objects below, as a walk found them.
        self.below = []
        # The lazy walk this entry came from (_WalkNames) and its place among those of its role.
        self._walk, self._at = None, 0

    @property
    def name(self):
        if self._name is UNASKED:
            if self._walk is not None:
                self._walk.read_names(self)
            else:
                self._name = self.node.name()
        return self._name

    @property
    def extents(self):
        if self._extents is UNASKED:
            if self._walk is not None:
                self._walk.read_extents(self)
            else:
                self._extents = self.node.extents()
        return self._extents

    def shown(self):
        return bool(self.extents) and self.extents[2] > 0 and self.extents[3] > 0

    def within(self, ancestor):
        at = self.parent
        while at is not None:
            if at is ancestor:
                return True
            at = at.parent
        return False


def entry_states(entry):
    """The AT-SPI state bits the object of `entry` says it has."""
    words = entry.node.call("Accessible.GetState") or [0, 0]
    bits = int(words[0]) | (int(words[1]) << 32)
    return state_set(bits)


def pressable_buttons(entries, name):
    """The push buttons named `name` among `entries` that are on the screen and take a press, in
    the order walked."""
    return [e for e in entries if e.role == "push button" and e.name == name and e.shown() and e.node.visible()
            and e.node.enabled()]


def inside(inner, outer, slack=0):
    x, y, w, h = inner
    ox, oy, ow, oh = outer
    return x >= ox - slack and y >= oy - slack and x + w <= ox + ow + slack and y + h <= oy + oh + slack


def overlap(a, b):
    """The area two rectangles share."""
    w = min(a[0] + a[2], b[0] + b[2]) - max(a[0], b[0])
    h = min(a[1] + a[3], b[1] + b[3]) - max(a[1], b[1])
    return max(0, w) * max(0, h)


ACCESSIBLE = "org.a11y.atspi.Accessible"
# AT-SPI state bits.
ACTIVE, CHECKED, ENABLED, FOCUSED, SENSITIVE, SHOWING, VISIBLE = 1, 4, 8, 12, 24, 25, 30
# The roles of the items of lists, trees and tables.
ITEMS = {"list item", "tree item", "table cell", "table row"}
# The roles of what a user presses, drags or types into.
CONTROLS = {"push button", "toggle button", "slider", "entry", "text", "check box", "spin button", "combo box",
            "password text", "radio button"}


# Seconds a look for the keyboard's object waits for the focus event a key is bringing before it
# walks the window for it (ReaderTree.focused_object). The events of the keyboard sessions came
# within 50 ms of the look; a wait that runs out (a focus no event tells) costs the look that
# much wall time.
TOLD_WITHIN = 0.1


class ReaderTree:
    """The tree as a reader that listens holds it: focus and states, and the events heard."""

    def __init__(self, address):
        # A main loop of its own: the reader's events arrive while the session waits.
        self.bus = remember_address(dbus.bus.BusConnection(address, mainloop=DBusGMainLoop()), address)
        self.events = []
        # Whether the program sends this connection its events (listen()).
        self.listening = False
        # Each object's role asked once, as Tree keeps them.
        self.roles = {}

    def listen(self):
        """Takes the events a reader asks for: focus and name changes. The toolkit sends them
        only while a listener is registered, which this connection stays."""
        # (kind, detail, detail1, sender, path, the event's data: a property's new text)
        def heard(*args, **where):
            self.events.append((where["member"], str(args[0]) if args else "", int(args[1]) if len(args) > 1 else 0,
                                where["sender"], where["path"], args[3] if len(args) > 3 else None))
        self.bus.add_signal_receiver(heard, dbus_interface="org.a11y.atspi.Event.Object", member_keyword="member",
                                     sender_keyword="sender", path_keyword="path")
        registry = self.bus.get_object("org.a11y.atspi.Registry", "/org/a11y/atspi/registry", introspect=False)
        for event in ("object:state-changed:focused", "object:property-change:accessible-name"):
            registry.get_dbus_method("RegisterEvent", "org.a11y.atspi.Registry")(event, signature="s", timeout=10)
        self.listening = True

    def pump(self):
        context = GLib.MainContext.default()
        while context.pending():
            context.iteration(False)

    def focus_told_since(self, count, seconds):
        """Whether the program told a listener of an object taking the keyboard among the events
        after the first `count`, waited for up to `seconds` as they come in on the bus."""
        self.pump()
        return self._heard_within(
            lambda: any(e[0] == "StateChanged" and e[1] == "focused" and e[2] == 1 for e in self.events[count:]),
            seconds)

    def _heard_within(self, told, seconds):
        """Whether `told()` holds, looked at again as each message comes in on the bus, up to
        `seconds`."""
        if told():
            return True
        expired = []
        timer = GLib.timeout_add(max(1, int(seconds * 1000)), lambda: expired.append(True) and False)
        context = GLib.MainContext.default()
        while not expired and not told():
            context.iteration(True)
        if not expired:
            GLib.source_remove(timer)
        return told()

    def until_told(self, condition, seconds, pause=0.05):
        """What `condition` gives once it is true, or None after `seconds`: looked at again as
        soon as the bus brings the program's next event in (the focus moving, a notice shown),
        and `pause` seconds after the last look when none comes, for a state no event tells.
        A look a twentieth of a second after each key, where the event came in a few
        milliseconds, was most of a keyboard session's wall time."""
        end = time.monotonic() + seconds
        context = GLib.MainContext.default()
        while True:
            self.pump()
            value = condition()
            if value:
                return value
            left = end - time.monotonic()
            if left <= 0:
                return None
            expired = []
            timer = GLib.timeout_add(max(1, int(min(pause, left) * 1000)), lambda: expired.append(True) and False)
            # Returns once a source was dispatched: an event's message, or the pause's end.
            context.iteration(True)
            if not expired:
                GLib.source_remove(timer)

    def heard(self, member, detail, test):
        """The events heard so far of that kind whose source passes `test(ref)`."""
        self.pump()
        return [e for e in self.events if e[0] == member and e[1] == detail and test((e[3], e[4]))]

    # The calls go straight to the connection: a proxy object made for every call of a walk
    # cost more of the session's time than the answers.
    def call(self, ref, method, *args, interface=ACCESSIBLE):
        try:
            return self.bus.call_blocking(ref[0], ref[1], interface, method, None, args, timeout=10)
        except dbus.DBusException:
            return None

    def prop(self, ref, name, interface=ACCESSIBLE):
        try:
            return self.bus.call_blocking(ref[0], ref[1], PROPERTIES, "Get", "ss", (interface, name), timeout=10)
        except dbus.DBusException:
            return None

    def set_prop(self, ref, name, value, interface=ACCESSIBLE):
        """Sets the property as a reader does (a slider's value); whether the call was answered."""
        try:
            self.bus.call_blocking(ref[0], ref[1], PROPERTIES, "Set", "ssv", (interface, name, value), timeout=10)
            return True
        except dbus.DBusException:
            return False

    def children(self, ref):
        return [(str(n), str(p)) for n, p in (self.call(ref, "GetChildren") or [])]

    def states(self, ref):
        words = self.call(ref, "GetState") or [0, 0]
        bits = int(words[0]) | (int(words[1]) << 32) if len(words) > 1 else int(words[0])
        return state_set(bits)

    def states_of(self, refs):
        """states() of each of `refs`, asked together (answers())."""
        told = answers(self.bus, [(ref[0], ref[1], ACCESSIBLE, "GetState", ()) for ref in refs], seconds=10)
        return [state_set(int(words[0]) | (int(words[1]) << 32) if len(words) > 1 else int(words[0]))
                for words in (found or [0, 0] for found in told)]

    def name(self, ref):
        value = self.prop(ref, "Name")
        return str(value) if value is not None else None

    def names(self, refs):
        """name() of each of `refs`, asked together (answers()): a check that reads the names of
        every object of a walk made a round trip for each, one after the other."""
        told = answers(self.bus, [(ref[0], ref[1], PROPERTIES, "Get", (ACCESSIBLE, "Name")) for ref in refs],
                       seconds=10)
        return [str(value) if value is not None else None for value in told]

    def role(self, ref):
        if ref not in self.roles:
            value = self.call(ref, "GetRoleName")
            if value is None:
                return ""
            self.roles[ref] = str(value)
        return self.roles[ref]

    def walk(self, root, roles=True):
        """(ref, role, states, parent's states) of every visible object under root, parents
        first; without `roles`, the role is None and left for the caller to ask of the few
        objects it wants. Read a level at a time, the calls of a level sent together."""
        def states_of(words):
            words = words or [0, 0]
            return int(words[0]) | (int(words[1]) << 32) if len(words) > 1 else int(words[0])

        top = None
        level = [(root, set(), None)]
        while level:
            calls = []
            for ref, _, _ in level:
                calls.append((ref[0], ref[1], ACCESSIBLE, "GetState", ()))
                if roles and ref not in self.roles:
                    calls.append((ref[0], ref[1], ACCESSIBLE, "GetRoleName", ()))
            told = iter(answers(self.bus, calls, seconds=10))
            kept = []
            for ref, above, parent in level:
                bits = states_of(next(told))
                states = state_set(bits)
                role = None
                if roles:
                    role = self.roles.get(ref)
                    if role is None:
                        role = next(told)
                        if role is not None and str(role):
                            self.roles[ref] = str(role)
                if ref != root and VISIBLE not in states:
                    continue
                record = (ref, (str(role) if role is not None else "") if roles else None, states, above, [])
                if parent is None:
                    top = record
                else:
                    parent[4].append(record)
                kept.append(record)
            kept = [r for r in kept if r[1] not in LEAVES]
            children = answers(self.bus, [(r[0][0], r[0][1], ACCESSIBLE, "GetChildren", ()) for r in kept],
                               seconds=10)
            level = [((str(n), str(p)), record[2], record)
                     for record, found in zip(kept, children) for n, p in (found or [])]
        stack = [top] if top else []
        while stack:
            record = stack.pop()
            yield record[:4]
            stack.extend(reversed(record[4]))

    def every_object(self, root, reachable=False, shown=None):
        """(ref, states) of `root` and every object under it, shown or not, parents first; read
        a level at a time, the calls of a level sent together: each object's state, and its
        children unless its role is one that holds none (LEAVES), each role asked once as the
        walks ask them. An object seen before is asked its state alone when its role holds
        nothing; one not seen before is asked its role and children with its state. Asking
        every cell and button for the children they never hold was a sixth of the keyboard
        audit's calls. With `reachable`, an object the toolkit says is hidden is listed without
        what it holds (a hidden page of a stack, a closed window): nothing in it can have the
        keyboard or be come to by a reader, and those objects were two in three of a walk; its
        states are asked first, its children after of the objects that show. A list given as
        `shown` is filled with what walk(root) would give of the same objects, read once for
        both."""
        top = None
        level = [(root, None)]
        while level:
            calls = []
            for ref, _ in level:
                calls.append((ref[0], ref[1], ACCESSIBLE, "GetState", ()))
                role = self.roles.get(ref)
                if role is None:
                    calls.append((ref[0], ref[1], ACCESSIBLE, "GetRoleName", ()))
                if role not in LEAVES and not reachable:
                    calls.append((ref[0], ref[1], ACCESSIBLE, "GetChildren", ()))
            told = iter(answers(self.bus, calls, seconds=10))
            records = []
            for ref, parent in level:
                words = next(told) or [0, 0]
                role = self.roles.get(ref)
                asked = role is None
                if asked:
                    role = next(told)
                    role = str(role) if role is not None else None
                    if role:
                        self.roles[ref] = role
                children = None
                if not reachable:
                    children = (next(told) or []) if asked or role not in LEAVES else []
                bits = int(words[0]) | (int(words[1]) << 32) if len(words) > 1 else int(words[0])
                record = (ref, state_set(bits), [])
                if parent is None:
                    top = record
                else:
                    parent[2].append(record)
                records.append((record, role, children))
            if reachable:
                # The children of what shows, asked of each object a role does not rule out
                # (one whose role went unanswered is asked too, as above).
                opened = [(record, role) for record, role, _ in records
                          if (role is None or role not in LEAVES) and (record is top or VISIBLE in record[1])]
                found = answers(self.bus, [(r[0][0], r[0][1], ACCESSIBLE, "GetChildren", ()) for r, _ in opened],
                                seconds=10)
                records = [(record, None, children or []) for (record, _), children in zip(opened, found)]
            level = [((str(n), str(p)), record) for record, _, children in records for n, p in children]
        out, stack = [], [top]
        while stack:
            record = stack.pop()
            out.append(record[:2])
            stack.extend(reversed(record[2]))
        if shown is not None:
            # As walk() lists them: the root, and each visible object under visible ones.
            stack = [(top, frozenset())]
            while stack:
                record, above = stack.pop()
                shown.append((record[0], self.roles.get(record[0], ""), record[1], above))
                stack.extend((child, record[1]) for child in reversed(record[2]) if VISIBLE in child[1])
        return out

    def focused(self, root):
        """(role, name) of the object that has the keyboard, or None, as focused_object finds it."""
        found = self.focused_object(root)
        return found[1:] if found else None

    def _last_focus_told(self, root):
        """(ref, its place among the events) of the last object `root`'s program told a
        listener took the keyboard; (None, -1) when none was told yet."""
        for at in range(len(self.events) - 1, -1, -1):
            e = self.events[at]
            if e[0] == "StateChanged" and e[1] == "focused" and e[2] == 1 and e[3] == root[0]:
                return (e[3], e[4]), at
        return None, -1

    def _focus_told_after(self, at, root, seconds):
        """Whether `root`'s program told of an object taking the keyboard after the event at
        `at`, waited for up to `seconds` as the events come in."""
        return self._heard_within(
            lambda: any(e[0] == "StateChanged" and e[1] == "focused" and e[2] == 1 and e[3] == root[0]
                        for e in self.events[at + 1:]), seconds)

    def focused_object(self, root, told_within=TOLD_WITHIN):
        """(ref, role, name) of the object that has the keyboard, or None: the focused widget, or
        the focused item of a focused list, tree or table (the toolkit leaves an item of a
        view that lost the keyboard marked focused). Asked after every key: while the object
        the last focus event heard named still says it has the keyboard, as a reader follows
        the keyboard, only it and what it holds are looked at; when no such event came (before
        `listen`) or its object no longer has the keyboard, the active window of `root` (the
        program), or the whole tree under `root` when nothing there has it. The toolkit marks
        the keyboard's object in the active window alone: a panel or dialog that has it is a
        small part of the program's tree. While listening, a look that finds the object last
        told has lost the keyboard waits up to `told_within` seconds for the event of the next
        before it walks."""
        self.pump()
        heard, at = self._last_focus_told(root)
        found = self._focused_below(heard) if heard else None
        if not found and self.listening and told_within > 0:
            # The object last told no longer has the keyboard: the key that moved it is most
            # likely still on its way as an event, which names the new object. Waited for, up
            # to `told_within` seconds, before the walk of the window, which a look while the
            # event was on its way made each time: most of the calls of a session waiting for
            # the focus after a key. A focus no event tells is walked for as before.
            deadline = time.monotonic() + told_within
            while not found:
                left = deadline - time.monotonic()
                if left <= 0 or not self._focus_told_after(at, root, left):
                    break
                heard, at = self._last_focus_told(root)
                found = self._focused_below(heard)
        for window in [] if found else self.children(root):
            states = self.states(window)
            if {ACTIVE, VISIBLE} <= states:
                found = self._focus_of(self.walk(window, roles=False), window, set())
                break
        return found or self._focus_of(self.walk(root, roles=False), root, set())

    def _focused_below(self, ref):
        """What focused() finds below `ref`, when `ref` has the keyboard and is on show (an
        item only in a view that has it too); None otherwise."""
        states = self.states(ref)
        if not {FOCUSED, VISIBLE, SHOWING} <= states:
            return None
        above = set()
        if self.role(ref) in ITEMS:
            parent = self.prop(ref, "Parent")
            above = self.states((str(parent[0]), str(parent[1]))) if parent is not None else set()
            if FOCUSED not in above:
                return None
        return self._focus_of(self.walk(ref, roles=False), ref, above)

    def _focus_of(self, walked, root, above_root):
        widget, item = None, None
        # Only the focused objects' roles are asked.
        for ref, _, states, above in walked:
            if FOCUSED not in states:
                continue
            role = self.role(ref)
            if role in ITEMS:
                if FOCUSED in (above_root if ref == root else above):
                    item = (ref, role, self.name(ref) or "")
            else:
                widget = (ref, role, self.name(ref) or "")
        return item or widget


def reader_application(tree):
    """The program's object on the registry of `tree` (a ReaderTree), or None."""
    registry = ("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")
    return next((child for child in tree.children(registry) if tree.name(child) == "corvelane-forge"), None)


def joined_reader(problems):
    """A listening reader's tree and the program's object on its registry, once the program
    joined it; the session ends (SystemExit) with the problem said where it never did."""
    address = bus_address()
    if not address:
        raise SystemExit(problems.append("the accessibility bus gave no address"))
    tree = ReaderTree(address)
    app = until(lambda: reader_application(tree), 60)
    if not app:
        raise SystemExit(problems.append("the program never joined the accessibility registry"))
    return tree, app


def unnamed_among(windows):
    """Those of `windows`, the (role, name) of each of the program's windows as a reader lists
    them to switch between, shown or not, that are not said as a window by a title: a pane
    ("filler") or a nameless one."""
    return [(role, name) for role, name in windows if role == "filler" or glyph(name)]


def unnamed_windows(tree, app):
    """unnamed_among the windows of `app`, the program's object on the registry of `tree` (a
    ReaderTree)."""
    return unnamed_among((tree.role(top), tree.name(top) or "") for top in tree.children(app))


def gone(tree, ref):
    """Whether `ref` no longer answers at all: the toolkit dropped it since the walk found it on
    show. A table's reset (a library re-sync reloading an album's page) drops its corner and
    cells, whose names then read empty, and makes new ones a later walk finds and reads."""
    return tree.call(ref, "GetState") is None


def glyph(name):
    """Whether a name holds no letter: empty, a symbol or a number."""
    return not re.search(r"[^\W\d_]", name or "")


def focused_text_field(tree, windows=("Corvelane Forge", "Playlists")):
    """The shown text field that holds the keyboard in one of the program's `windows` (by
    title), such as a new playlist's name editor in the main window or the playlists panel's;
    None while none does. The window that held the field found last is walked first: one
    object has the keyboard at a time, so the field found there is the one a walk of the
    windows in their order would find, and the main window (its sidebar, pages and their
    parts), walked first at each look before, was most of what finding a field in the floating
    playlists panel read. Where that window holds none the others are walked as before."""
    titled = [(node, name) for node, name in tree.windows() if name in windows]
    titled.sort(key=lambda window: (window[0].bus, window[0].path) != tree.field_window)
    for node, _ in titled:
        for e in tree.walk(node, prune=("list", "table", "menu bar"), lazy=True):
            if e.role == "text" and e.shown() and FOCUSED in entry_states(e):
                tree.field_window = (node.bus, node.path)
                return e
    return None
