# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: a smart playlist's rule value as a listening
reader is told of it. A first run without window makes the library, into which sqlite3 writes
a smart playlist "Picked" whose one rule is "Title is Song2" and one "Blank" whose rule has an
empty value. The next run starts on each page in turn, the header's filter button floats the
filters editor, a click gives the rule's value field the keyboard, Shift+Tab takes it back to
the comparison and Tab onto the value again: the object the reader is told has the keyboard is
a text field named "Value, rule 1" with the text interface, which reads what the field holds.
On the second page a rule is then added by keyboard (Tab on to the Add button, Return) and Tab
goes on from its criterion to its value: the first Tab onto the new rule's value is told as
the text field "Value, rule 2", with the text interface.

Usage: rules_value_session.py PROGRAM LOG LIBRARY SHOTS
Prints "name value" lines for the test to check; nothing here waits on the clock but for an
event the program logs or a reader is told, with a bound."""
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as w  # noqa: E402
import x_windows  # noqa: E402
from accessible_tree import ReaderTree, bus_address  # noqa: E402
from remote_client import until  # noqa: E402

program, log_path, library, shots = sys.argv[1:5]
w.setup(program, log_path, library, shots)
TEXT = "org.a11y.atspi.Text"


def rule(value):
    return {"type": 2, "compoundType": 1, "subPreds": [{"type": 1, "comparisonType": 4, "option": 0,
            "left": {"type": 4, "key": 3}, "right": {"type": 0, "constant": 3, "value": value}}]}


def last_focus(events):
    return next(((e[3], e[4]) for e in reversed(events) if e[0] == "StateChanged" and e[1] == "focused" and e[2] == 1),
                None)


w.first_run()
for title, value in (("Picked", "Song2"), ("Blank", "")):
    w.sqlite("INSERT INTO playlists (title, type, predicate) VALUES ('%s', 1, '%s')"
             % (title, json.dumps(rule(value), separators=(",", ":"))))

# The reader listens before the program starts, as one that runs on the desktop does: the
# program asks which events are listened to as it joins the bus, and a listener that came later
# was, in a first run, told of no focus at all.
address = until(bus_address, 30)
reader = ReaderTree(address) if address else None
if reader:
    reader.listen()
for title, value in (("Picked", "Song2"), ("Blank", "")):
    playlist = int(w.sqlite("SELECT playlist_id FROM playlists WHERE title = '%s'" % title) or 0)
    w.start_on({"name": title, "viewType": "playlistDetails", "integerId": playlist, "stringId": "",
                "otherStringId": "", "option": False, "isChildOfPrevnavItem": False})
    # The editor floats at its first showing in each run.
    w.sqlite("DELETE FROM preferences WHERE name LIKE 'FiltersEditorPanel%'")
    mark = len(w.log_text())
    run = w.start(reader=True)
    try:
        window, header = w.open_window(mark)
        print(title, "window", "mapped" if window and "headerFilterButton" in header and reader else "missing")
        if not window or "headerFilterButton" not in header or not reader:
            sys.exit(1)
        w.wait_logged(r"Page shown: (playlistDetails[^\n]*)", mark)
        opened = len(w.log_text())
        w.click(window, w.centre(header["headerFilterButton"]))
        places = dict(re.findall(r" (\w+) (\d+,\d+ \d+x\d+);",
                                 w.wait_logged(r"Filters editor places:([^\n]* value0 [^\n]*)", opened, 30) or ""))
        panel = until(lambda: next(iter(x_windows.shown_windows("^Filters$")), None), 30)
        if "value0" not in places or not panel:
            print(title, "no value field")
            continue
        # Once the editor's window has its place: it is placed again after its layout.
        last = [None]

        def settled():
            now = x_windows.client_place(panel)
            same = now is not None and now == last[0]
            last[0] = now
            return same
        until(settled, 30)
        # The click gives the field the keyboard (clicked again while a reader is told of no text
        # field having it: a click as the window first shows can go before it takes any);
        # Shift+Tab takes it to the comparison, and Tab brings it onto the value as a user walks
        # the rule.
        clicked = len(reader.events)
        for _ in range(3):
            w.click(panel, w.centre(places["value0"]))
            if until(lambda: reader.pump() or (lambda f: f and reader.role(f) == "text")(
                    last_focus(reader.events[clicked:])), 5):
                break
        # The rule's fields sit in the cells of a view, which could tell a reader of a cell
        # before the field in it. Each wait is for the field, so that no focus of the
        # key before comes after the next key's mark when the reader is told late; a key that
        # leaves the keyboard on a cell is still told as the cell once the bound has passed.
        def field_told(since, role=None):
            def told():
                reader.pump()
                found = last_focus(reader.events[since:])
                return found if found and reader.role(found) != "cell" and (
                    role is None or role(reader.role(found))) else None
            return told
        before = len(reader.events)
        w.send_keys(panel, "shift+Tab")
        until(field_told(before, lambda role: role != "text"), 15)
        after = len(reader.events)
        w.send_keys(panel, "Tab")
        told = until(field_told(after), 15) or last_focus(reader.events[after:])
        if not told:
            heard = [(reader.role((e[3], e[4])), reader.name((e[3], e[4]))) for e in reader.events
                     if e[0] == "StateChanged" and e[1] == "focused" and e[2] == 1]
            print(title, "Tab told no focus; told before:", heard, "keys at", before, after, len(reader.events))
            continue
        interfaces = [str(i) for i in (reader.call(told, "GetInterfaces") or [])]
        print(title, "told role", reader.role(told))
        print(title, "told name", reader.name(told))
        print(title, "text interface", "yes" if TEXT in interfaces else "no")
        text = reader.call(told, "GetText", 0, -1, interface=TEXT) if TEXT in interfaces else None
        print(title, "text reads", "what it holds" if text is not None and str(text) == value else repr(text))
        if title != "Blank":
            continue
        # A rule added by keyboard: Tab on to the Add button past the rule's Remove, Return adds
        # a rule and gives its criterion the keyboard; Tab twice goes on to its value, the first
        # time the new rule's value field is reached.
        for keys, wanted in (("Tab", "push button"), ("Tab", "push button"), ("Return", "combo box"),
                             ("Tab", "combo box")):
            since = len(reader.events)
            w.send_keys(panel, keys)
            until(field_told(since, lambda role, wanted=wanted: role == wanted), 15)
        since = len(reader.events)
        w.send_keys(panel, "Tab")
        told = until(field_told(since, lambda role: role == "text"), 15) or last_focus(reader.events[since:])
        print("New told role", reader.role(told) if told else None)
        print("New told name", reader.name(told) if told else None)
        interfaces = [str(i) for i in (reader.call(told, "GetInterfaces") or [])] if told else []
        print("New text interface", "yes" if TEXT in interfaces else "no")
        # Told of the field alone: a reader told of the value's cell first may stay on the cell.
        cells = [e for e in reader.events[since:] if e[0] == "StateChanged" and e[1] == "focused" and e[2] == 1
                 and reader.role((e[3], e[4])) == "cell"]
        print("New cell told", "yes" if cells else "no")
    finally:
        w.stop(run)
