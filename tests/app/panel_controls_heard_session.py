# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: every combo box, slider and text field of one of the
metadata panels as a listening reader finds and hears it. The library holds three FLAC tracks of
one album; EDITOR "track" opens the track panel on the library's second track, "tracks" on all
three (a click on the first row and Ctrl+A), "album" the album
panel on the albums grid's first tile, "artist" the artist panel on the artists grid's first
tile. On each page the panel's page selector offers, the reader's tree is read: every such
control, shown or on a page not shown, is named, and never by its own value (its text, the
words of its value, or one of its items). Then each control of the page shown that takes the
keyboard is given it as a reader gives it (Component.GrabFocus), a key changes its value (a
letter typed into a text field, Right on a slider, Down on a combo box), and the events the
reader hears from that control are looked at: a text inserted, a value or its description
changed, or a notice in the words of the new value. The change is taken back (BackSpace, Left, Up); no Escape, which closes the panel.

Usage: panel_controls_heard_session.py PROGRAM LOG EDITOR SHOTS
Prints "control ROLE NAME" for every control found, "named NAME" or "misnamed ROLE NAME: WHY",
"heard NAME yes" or "heard NAME no: EVENTS" for every change made, "pages N" and then "walk done".
Nothing here waits on the clock but for an event the program logs or a reader is told, with a
bound."""
import os
import re
import sys

import dbus

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as w  # noqa: E402
import x_windows  # noqa: E402
from accessible_tree import ENABLED, SHOWING, VISIBLE, ReaderTree, bus_address, reader_application  # noqa: E402
from remote_client import until  # noqa: E402

program, log_path, editor, shots = sys.argv[1:5]
w.setup(program, log_path, "", shots)
ROLES = {"combo box", "slider", "text", "entry", "spin button", "password text"}
# The events a reader speaks a change of value on, by the control's role.
HEARD = {"text": {("TextChanged", "insert")}, "entry": {("TextChanged", "insert")},
         "password text": {("TextChanged", "insert")},
         "slider": {("PropertyChange", "accessible-value"), ("PropertyChange", "accessible-description")},
         "spin button": {("PropertyChange", "accessible-value"), ("PropertyChange", "accessible-description")},
         "combo box": {("PropertyChange", "accessible-description")}}
KEYS = {"text": ("x", "BackSpace"), "entry": ("x", "BackSpace"), "password text": ("x", "BackSpace"),
        "slider": ("Right", "Left"), "spin button": ("Up", "Down"), "combo box": ("Down", "Up")}
PANEL = {"track": "Metadata panel controls:", "tracks": "Metadata panel controls:", "album": "Metadata album panel controls:",
         "artist": "Metadata artist panel controls:"}[editor]
EDITABLE, SELECTED = 7, 23


def text_of(reader, ref):
    value = reader.call(ref, "GetText", 0, -1, interface="org.a11y.atspi.Text")
    return str(value) if value is not None else ""


def focused_since(reader, since):
    reader.pump()
    return next(((e[3], e[4]) for e in reversed(reader.events[since:])
                 if e[0] == "StateChanged" and e[1] == "focused" and e[2] == 1), None)


def controls(reader, top):
    """(ref, role, states) of every combo box, slider and text field under `top`, shown or not."""
    found = []
    for ref, states in reader.every_object(top):
        role = reader.role(ref)
        if role in ROLES:
            found.append((ref, role, states))
    return found


def misnamed(reader, ref, role):
    """Why the control's name is no name of its own, or None."""
    name = reader.name(ref) or ""
    if not name.strip():
        return "no name"
    values = [text_of(reader, ref)]
    # A slider's and a combo box's description is its value in words; an empty text field's is
    # what it is for (its placeholder), which may well be its name.
    if role not in ("text", "entry", "password text"):
        values.append(str(reader.prop(ref, "Description") or ""))
    if role == "combo box":
        values += [reader.name(item) for part in reader.children(ref) for item in reader.children(part)]
    if role in ("slider", "spin button"):
        current = reader.prop(ref, "CurrentValue", interface="org.a11y.atspi.Value")
        if current is not None:
            values += ["%g" % float(current), str(int(float(current)))]
    if any(value and value.strip() == name.strip() for value in values):
        return "named by its value %r" % name
    return None


def panel_window(reader, app):
    """The shown window that holds the panel: its own when it floats, else the main one."""
    tops = [(ref, reader.name(ref)) for ref in reader.children(app)]
    for ref, name in tops:
        if name == "Metadata" and VISIBLE in reader.states(ref):
            return ref
    return next((ref for ref, name in tops if name == "Corvelane Forge"), None)


def page_items(reader, top):
    """The items of the panel's page selector, in order."""
    for ref, _ in reader.every_object(top):
        if reader.name(ref) == "Pages":
            return reader.children(ref)
    return []


def change_heard(reader, panel, ref, role, name):
    """Gives the control the keyboard, changes its value by a key and takes it back; whether the
    change was heard from it."""
    since = len(reader.events)
    reader.call(ref, "GrabFocus", interface="org.a11y.atspi.Component")
    if not until(lambda: focused_since(reader, since) == ref, 10):
        print("heard", name, "no: the keyboard never reached it")
        return
    change, back = KEYS[role]
    since = len(reader.events)
    w.send_keys(panel, change)

    def heard():
        reader.pump()
        own = [e for e in reader.events[since:] if (e[0], e[1]) in HEARD[role] and (e[3], e[4]) == ref]
        # Or the window's notice in the words of the new value, which a reader speaks unasked.
        words = str(reader.prop(ref, "Description") or "") if role in ("slider", "spin button") else None
        return own or [e for e in reader.events[since:] if e[:3] == ("StateChanged", "showing", 1) and words
                       and reader.role((e[3], e[4])) == "notification" and reader.name((e[3], e[4])) == words]
    told = until(heard, 10)
    others = [e[:2] for e in reader.events[since:] if (e[3], e[4]) == ref]
    print("heard", name, "yes" if told else "no: %r" % others)
    w.send_keys(panel, back)


address = until(bus_address, 30)
reader = ReaderTree(address) if address else None
if not reader:
    print("no accessibility bus")
    sys.exit(1)
# The reader listens before the program starts, as one on the desktop does: the program asks
# which events are listened to as it joins the bus.
reader.listen()
registry = reader.bus.get_object("org.a11y.atspi.Registry", "/org/a11y/atspi/registry", introspect=False)
for event in ("object:property-change:accessible-description", "object:property-change:accessible-value",
              "object:text-changed:insert", "object:state-changed:showing"):
    registry.get_dbus_method("RegisterEvent", "org.a11y.atspi.Registry")(event, signature="s", timeout=10)

open(log_path, "w").close()
mark = 0
run = w.start(reader=True)
try:
    window, header = w.open_window(mark)
    shown = r"Table shown: 3 rows" if editor.startswith("track") else r"Grid tiles: tile0 (-?\d+),(-?\d+) (\d+)x(\d+)"
    tile = w.wait_logged(shown, mark, 60)
    app = until(lambda: reader_application(reader), 60)
    if not window or not tile or not app or "headerMetadataButton" not in header:
        print("window missing")
        sys.exit(1)
    if editor != "artist":
        opened = len(w.log_text())
        w.click(window, w.centre(header["headerMetadataButton"]))
        w.wait_logged(r"Side panel metadata at 1:", opened, 30)
    asked = len(w.log_text())
    if editor.startswith("track"):
        x, y = map(int, re.findall(r"Table geometry: (-?\d+) (-?\d+)", w.log_text())[-1])
        w.click(window, (x + 120, y + 35 + 41 + 20))
        if editor == "tracks":
            w.wait_logged(re.escape(PANEL), asked, 30)
            asked = len(w.log_text())
            w.send_keys(window, "ctrl+a")
            if not w.wait_logged(r"Table selection: 0 1 2\n", asked, 30):
                print("the three rows were never selected")
                sys.exit(1)
    else:
        tile = re.findall(r"Grid tiles: tile0 (-?\d+),(-?\d+) (\d+)x(\d+)", w.log_text())[-1]
        x, y, width, _ = map(int, tile)
        w.click(window, (x + width - 20, y + 40))
    if not w.wait_logged(re.escape(PANEL), asked, 30):
        print("no panel")
        sys.exit(1)
    top = until(lambda: panel_window(reader, app), 30)
    panel = next(iter(x_windows.shown_windows("^Metadata$")), None) or window
    items = page_items(reader, top)
    print("pages", len(items))
    named = set()
    for page in range(max(1, len(items))):
        if items:
            extents = reader.call(items[page], "GetExtents", dbus.UInt32(0), interface="org.a11y.atspi.Component")
            ex, ey, ew, eh = (int(v) for v in extents)
            w.click(None, (ex + ew // 2, ey + eh // 2))
            until(lambda: SELECTED in reader.states(items[page]), 10)
        for ref, role, states in controls(reader, top):
            name = reader.name(ref) or ""
            if ref not in named:
                named.add(ref)
                parent = reader.prop(ref, "Parent")
                print("control", role, name, "in", reader.role(tuple(map(str, parent))) if parent else "", ref[1])
                why = misnamed(reader, ref, role)
                print("misnamed %s %s: %s" % (role, name, why) if why else "named " + name)
            now = reader.states(ref)
            if {VISIBLE, SHOWING, ENABLED} <= now and (role not in ("text", "entry") or EDITABLE in now):
                change_heard(reader, panel, ref, role, name)
    print("walk done")
finally:
    w.stop(run)
