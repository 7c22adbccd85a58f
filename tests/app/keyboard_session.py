"""The window without a mouse, read the way a screen reader reads it: under a session bus of its
own (dbus-run-session) the accessibility bus's launcher starts when this session asks for its
address, and the program joins it. The keys go in through xdotool; what the window shows is
read from the accessibility tree, and where each Tab went from the program's debug log.

Usage: keyboard_session.py PROGRAM TERMINAL_FILE TITLES_JSON
TITLES_JSON: {"albums": [album titles], "tracks": {album: [track titles in order]}}.
Prints one JSON object: "problems", "exit" (the program's status) and what was seen.
Nothing here waits on the clock but for a logged line or a state, with a bound."""
import json
import os
import re
import subprocess
import sys

import dbus
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from remote_client import until  # noqa: E402
from window_driver import WindowDriver, run  # noqa: E402

program, terminal_path, titles_json = sys.argv[1:4]
titles = json.loads(titles_json)
summary = {"problems": [], "seen": {}}
problems = summary["problems"]
seen = summary["seen"]
driver = WindowDriver(terminal_path)

ACCESSIBLE = "org.a11y.atspi.Accessible"
PROPERTIES = "org.freedesktop.DBus.Properties"
# AT-SPI state bits.
FOCUSED, SHOWING, VISIBLE = 12, 25, 30
# The roles of the items of lists, trees and tables.
ITEMS = {"list item", "tree item", "table cell", "table row"}
# The roles of what a user presses, drags or types into.
CONTROLS = {"push button", "toggle button", "slider", "entry", "text", "check box", "spin button", "combo box",
            "password text", "radio button"}


class Tree:
    def __init__(self, address):
        # A main loop of its own: the reader's events arrive while the session waits.
        self.bus = dbus.bus.BusConnection(address, mainloop=DBusGMainLoop())
        self.events = []

    def listen(self):
        """Takes the events a reader asks for: focus and name changes. The toolkit sends them
        only while a listener is registered, which this connection stays."""
        def heard(*args, **where):
            self.events.append((where["member"], str(args[0]) if args else "", int(args[1]) if len(args) > 1 else 0,
                                where["sender"], where["path"]))
        self.bus.add_signal_receiver(heard, dbus_interface="org.a11y.atspi.Event.Object", member_keyword="member",
                                     sender_keyword="sender", path_keyword="path")
        registry = self.bus.get_object("org.a11y.atspi.Registry", "/org/a11y/atspi/registry", introspect=False)
        for event in ("object:state-changed:focused", "object:property-change:accessible-name"):
            registry.get_dbus_method("RegisterEvent", "org.a11y.atspi.Registry")(event, signature="s", timeout=10)

    def pump(self):
        context = GLib.MainContext.default()
        while context.pending():
            context.iteration(False)

    def heard(self, member, detail, test):
        """The events heard so far of that kind whose source passes `test(ref)`."""
        self.pump()
        return [e for e in self.events if e[0] == member and e[1] == detail and test((e[3], e[4]))]

    def obj(self, ref):
        return self.bus.get_object(ref[0], ref[1], introspect=False)

    def call(self, ref, method, *args, interface=ACCESSIBLE):
        try:
            return self.obj(ref).get_dbus_method(method, interface)(*args, timeout=10)
        except dbus.DBusException:
            return None

    def prop(self, ref, name, interface=ACCESSIBLE):
        try:
            return self.obj(ref).Get(interface, name, dbus_interface=PROPERTIES, timeout=10)
        except dbus.DBusException:
            return None

    def children(self, ref):
        return [(str(n), str(p)) for n, p in (self.call(ref, "GetChildren") or [])]

    def states(self, ref):
        words = self.call(ref, "GetState") or [0, 0]
        bits = int(words[0]) | (int(words[1]) << 32) if len(words) > 1 else int(words[0])
        return {bit for bit in range(64) if bits & (1 << bit)}

    def name(self, ref):
        value = self.prop(ref, "Name")
        return str(value) if value is not None else None

    def role(self, ref):
        value = self.call(ref, "GetRoleName")
        return str(value) if value is not None else ""

    def walk(self, root):
        """(ref, role, states, parent's states) of every visible object under root, parents
        first."""
        stack = [(root, set())]
        while stack:
            ref, above = stack.pop()
            states = self.states(ref)
            if ref != root and VISIBLE not in states:
                continue
            yield ref, self.role(ref), states, above
            stack.extend((child, states) for child in reversed(self.children(ref)))

    def focused(self, root):
        """(role, name) of the object that has the keyboard, or None: the focused widget, or
        the focused item of a focused list, tree or table (the toolkit leaves an item of a
        view that lost the keyboard marked focused)."""
        widget, item = None, None
        for ref, role, states, above in self.walk(root):
            if FOCUSED not in states:
                continue
            if role in ITEMS:
                if FOCUSED in above:
                    item = (role, self.name(ref) or "")
            else:
                widget = (role, self.name(ref) or "")
        return item or widget


def accessibility_bus():
    reply = subprocess.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus",
                            "--method", "org.a11y.Bus.GetAddress"], capture_output=True, text=True, timeout=30)
    found = re.search(r"\('([^']+)',\)", reply.stdout)
    return found.group(1) if found else None


def key(window, *keys):
    run("xdotool", "key", "--window", window, "--clearmodifiers", *keys)


def tab_stops():
    return re.findall(r"Tab stop: (\w+) (\w*) \"([^\"\n]*)\"", driver.terminal())


def press_tab(window, back=False):
    """The stop the Tab reached (region, object name, accessible name), or None."""
    before = len(tab_stops())
    key(window, "shift+Tab" if back else "Tab")
    stops = until(lambda: tab_stops() if len(tab_stops()) > before else None, 15)
    return tuple(stops[before]) if stops else None


def tab_until(window, wanted, limit=60):
    """Tabs on until `wanted(stop)` holds; that stop, or None."""
    for _ in range(limit):
        stop = press_tab(window)
        if not stop:
            problems.append("a Tab moved the keyboard nowhere")
            return None
        if wanted(stop):
            return stop
    return None


def glyph(name):
    return not re.search(r"[^\W\d_]", name or "")


def check_names(tree, app, when):
    """Every control on show has a name that is a word, not a glyph."""
    named = []
    for ref, role, states, _ in tree.walk(app):
        if role in CONTROLS and SHOWING in states:
            name = tree.name(ref) or ""
            named.append([role, name])
            if glyph(name):
                problems.append("%s: a %s on show is named %r" % (when, role, name))
    seen.setdefault("controls", {})[when] = named


def check_tab_round(window, tree, app):
    """40 Tabs from the start: header, sidebar, page, transport and round again, no control
    twice in a round, each stop focused in the tree and named there."""
    order = {"header": 0, "sidebar": 1, "page": 2, "panel": 3, "transport": 4}
    stops = []
    for _ in range(40):
        stop = press_tab(window)
        if not stop:
            problems.append("a Tab moved the keyboard nowhere after %r" % (stops[-1:],))
            break
        focus = until(lambda: tree.focused(app), 10)
        stops.append([stop[0], stop[1], stop[2], focus[0] if focus else None, focus[1] if focus else None])
        if not focus:
            problems.append("nothing in the tree is focused at stop %r" % (stop,))
        elif glyph(focus[1]) and focus[0] in CONTROLS:
            problems.append("the focused %s at stop %r has no name" % (focus[0], stop))
    seen["tabs"] = stops
    regions = [order.get(stop[0], -1) for stop in stops]
    # Rounds start where the region order falls back to the header.
    rounds, current = [], []
    for index, region in enumerate(regions):
        if index > 0 and region < regions[index - 1]:
            rounds.append(current)
            current = []
        current.append(stops[index])
    rounds.append(current)
    seen["rounds"] = len(rounds)
    if len(rounds) < 2 or rounds[1][0][0] != "header":
        problems.append("40 Tabs never came back round to the header: %r" % regions)
    for number, one in enumerate(rounds):
        names = [(stop[0], stop[1]) for stop in one]
        if len(names) != len(set(names)):
            problems.append("round %d visits a control twice: %r" % (number, names))
        whole = 0 < number < len(rounds) - 1
        if whole and set(stop[0] for stop in one) - {"panel"} != {"header", "sidebar", "page", "transport"}:
            problems.append("round %d misses a part of the window: %r" % (number, names))
    back = press_tab(window, back=True)
    seen["shift tab"] = list(back) if back else None
    if not back or len(stops) < 2 or (back[0], back[1]) != (stops[-2][0], stops[-2][1]):
        problems.append("Shift+Tab did not go back to %r but to %r" % (stops[-2:-1], back))


def find(tree, app, test):
    for ref, role, states, _ in tree.walk(app):
        if test(ref, role, states):
            return ref
    return None


def album_items(tree, app):
    """The names of the items of the albums grid: the list whose items name the albums."""
    for ref, role, states, _ in tree.walk(app):
        if role == "list":
            names = [tree.name(child) or "" for child in tree.children(ref)]
            if any(name.startswith(titles["albums"][0]) for name in names):
                return names
    return None


def play_button_names(tree, app):
    """The names of the play buttons on show: the transport's, and a page's own."""
    return [tree.name(ref) for ref, role, states, _ in tree.walk(app)
            if role in ("push button", "toggle button") and SHOWING in states and tree.name(ref) in ("Play", "Pause")]


def readable(tree, app, text):
    return find(tree, app, lambda r, role, states: role not in CONTROLS and tree.name(r) == text) is not None


def past_three_seconds(text):
    """The position's text once it reads three seconds or more, else None. A busy machine may
    first ask well after the tenth second."""
    found = re.match(r"(\d+):(\d\d)", text)
    return text if found and int(found.group(1)) * 60 + int(found.group(2)) >= 3 else None


def keyboard_session(window, tree, app):
    """The volume slider's keys change the volume, arrows choose an album, Enter opens it,
    Enter on a track plays it."""
    terminal = driver.terminal
    volume = tab_until(window, lambda stop: stop[0] == "transport" and stop[1] == "audioVolumeSlider")
    if not volume:
        return problems.append("Tab never reached the volume slider")
    slider = find(tree, app, lambda r, role, states: role == "slider" and tree.name(r) == "Volume")
    before = tree.prop(slider, "CurrentValue", "org.a11y.atspi.Value") if slider else None
    # Below the loud-volume warning's 90 %, a step at a time.
    key(window, *(["Down"] * 15))
    after = until(lambda: (lambda v: v if v is not None and v < 0.9 else None)(
        tree.prop(slider, "CurrentValue", "org.a11y.atspi.Value")), 15) if slider else None
    seen["volume"] = [float(before) if before is not None else None, float(after) if after is not None else None]
    if after is None:
        problems.append("the volume slider's keys did not change the volume")
    else:
        seen["volume reads"] = str(tree.prop(slider, "Description") or "")
    grid = tab_until(window, lambda stop: stop[0] == "page" and stop[1] == "gridView")
    if not grid:
        return problems.append("Tab never reached the albums grid")
    mark = len(terminal())
    heard_before = len(tree.events)
    key(window, "Right")
    moved = driver.logged(r"Grid keyboard on tile (\d+)", mark, 15)
    seen["arrow"] = moved.group(1) if moved else None
    if not moved or moved.group(1) != "1":
        return problems.append("the Right arrow did not move to the second album")
    # The grid's own order (by title), as the reader reads it.
    second = (album_items(tree, app) or ["", ""])[1].split(", ")[0]
    seen["second album"] = second
    focus = until(lambda: (lambda f: f if f and second and f[1].startswith(second) else None)(tree.focused(app)), 15)
    seen["focused album"] = focus[1] if focus else None
    if not focus:
        problems.append("the tree does not show the second album with the keyboard")
    told = until(lambda: [e for e in tree.heard("StateChanged", "focused", lambda ref: (tree.name(ref) or "").startswith(second))
                          if e in tree.events[heard_before:] and e[2] == 1], 15)
    seen["told focus"] = bool(told)
    if not told:
        problems.append("the reader was not told the second album has the keyboard")
    mark = len(terminal())
    key(window, "Return")
    opened = driver.logged(r"Page shown: (\w+)", mark, 30)
    seen["enter on album"] = opened.group(1) if opened else None
    if not opened:
        return problems.append("Enter on the album opened nothing")
    table = tab_until(window, lambda stop: stop[0] == "page" and "able" in stop[1])
    seen["table stop"] = list(table) if table else None
    if not table:
        return problems.append("Tab never reached the album's tracks")
    mark = len(terminal())
    key(window, "Down")
    key(window, "Return")
    played = driver.logged(r"Table play from row (\d+)", mark, 30)
    seen["enter on track"] = played.group(1) if played else None
    if not played:
        return problems.append("Enter on a track played nothing")
    # A loud volume asks first: answered from the keyboard, Tab going round the popup's
    # controls to the button that plays and Return pressing it. The start logs that it opens
    # the device only once every question of a start was answered, so whichever of the two
    # comes first says whether one is asked.
    popup = driver.logged(r"Popup shown over the main window: ([^\n]+)|Info: Initialising the audio device", mark, 30)
    if popup and popup.group(1):
        seen["popup"] = popup.group(1)
        stop = tab_until(window, lambda stop: stop[1] == "popupButton1", 6)
        seen["popup stop"] = list(stop) if stop else None
        if not stop or stop[0] != "popup":
            problems.append("Tab did not reach the popup's play button but %r" % (stop,))
        mark = len(terminal())
        key(window, "Return")
        if not driver.logged(r"Popup answered in the main window", mark, 30):
            problems.append("Return did not answer the popup")
    track = titles["tracks"].get(second, [""] * 12)[int(played.group(1))]
    seen["pause"] = until(lambda: "Pause" in play_button_names(tree, app), 60) is not None
    if not seen["pause"]:
        problems.append("while playing, the play buttons read %r" % play_button_names(tree, app))
    seen["title readable"] = until(lambda: readable(tree, app, track), 30) is not None
    if not seen["title readable"]:
        problems.append("the playing title %r cannot be read" % track)
    # The track change is told once per label showing the title, not again at every tick of
    # the position: heard over a few seconds of playing.
    position = find(tree, app, lambda r, role, states: role == "slider" and tree.name(r) == "Position")
    ticked = until(lambda: past_three_seconds(str(tree.prop(position, "Description") or "")), 30) if position else None
    names = tree.heard("PropertyChange", "accessible-name", lambda ref: tree.name(ref) == track)
    per_label = {}
    for event in names:
        per_label[event[4]] = per_label.get(event[4], 0) + 1
    seen["title told"] = [ticked, sorted(per_label.values())]
    if not ticked:
        problems.append("the position never ticked three seconds")
    if not per_label or max(per_label.values()) != 1:
        problems.append("the title's change was told %r times per label, not once" % sorted(per_label.values()))
    check_names(tree, app, "playing")
    position = find(tree, app, lambda r, role, states: role == "slider" and tree.name(r) == "Position")
    seen["position reads"] = str(tree.prop(position, "Description") or "") if position else None
    if not position or " of " not in seen["position reads"]:
        problems.append("the position slider reads %r, not the elapsed and total time" % seen["position reads"])
    # The search key from anywhere, and Escape leaves the field again.
    key(window, "ctrl+f")
    searching = until(lambda: (lambda f: f if f and f[1] == "Search" else None)(tree.focused(app)), 15)
    seen["ctrl f"] = searching[1] if searching else None
    if not searching:
        problems.append("Ctrl+F did not put the keyboard in the search field")
    key(window, "Escape")
    left = until(lambda: (lambda f: True if not f or f[1] != "Search" else None)(tree.focused(app)), 15)
    if not left:
        problems.append("Escape did not leave the search field")
    # Return on the header's playlists button opens the panel, whose controls are named too.
    if not tab_until(window, lambda stop: stop[0] == "header" and stop[1] == "headerPlaylistButton"):
        return problems.append("Tab never reached the playlists button")
    key(window, "Return")
    opened = until(lambda: find(tree, app, lambda r, role, states: role in CONTROLS and SHOWING in states and
                                tree.name(r) == "New Playlist"), 30)
    seen["playlists panel"] = opened is not None
    if not opened:
        return problems.append("Return on the playlists button did not show the panel's controls")
    check_names(tree, app, "playlists panel")


def session(window):
    address = accessibility_bus()
    if not address:
        raise SystemExit(problems.append("the accessibility bus gave no address"))
    tree = Tree(address)
    registry = ("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")
    app = until(lambda: next((child for child in tree.children(registry) if tree.name(child) == "corvelane-forge"),
                             None), 60)
    if not app:
        raise SystemExit(problems.append("the program never joined the accessibility registry"))
    if not driver.logged(r"Grid shows \d+ tiles", 0, 60):
        problems.append("the albums grid never showed")
    items = until(lambda: album_items(tree, app), 30)
    seen["album items"] = items
    for album in titles["albums"]:
        if not items or not any(name.startswith(album) for name in items):
            problems.append("the albums grid does not expose %r: %r" % (album, items))
    tree.listen()
    check_names(tree, app, "start")
    check_tab_round(window, tree, app)
    keyboard_session(window, tree, app)
    return driver.close_and_finish(window, problems)


driver.run_session([program], summary, session)
