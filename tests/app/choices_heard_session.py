# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: every combo box of the filters editor as a
listening reader hears it. A first run without window makes the library, into which sqlite3
writes a smart playlist "Two rules" of three rules (the last on a rating, its value a choice). The next run starts on it, the header's filter
button floats the filters editor, a click gives the first rule's value field the keyboard and
Shift+Tab twice takes it to the first rule's criterion; Tab then walks every stop of the editor
(Return on "+ Add Filter" adds a filter column where none is shown). On each combo box the
keyboard reaches, its name is read with its items, Down chooses the next item, and the events
the reader hears from the combo box are looked at.

Usage: choices_heard_session.py PROGRAM LOG LIBRARY SHOTS
Prints, for each combo box reached, "choice NAME" and then "NAME named by its label"
(or "NAME named by an item: ITEMS"), "NAME new value heard yes" (a change of its description
heard, which reads the item Down chose; or "no: ..."), for a choice whose rule reads as it did
but for the item, "NAME kept through the write yes" (the object the reader holds still answers
once the new item is written and read back), and "NAME after NAME2" (its name once Down chose
another item), then "walk done". Nothing here waits on the clock but for an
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
# What a reader speaks a combo box's new choice on: the change of its description, which reads
# the item chosen (its name is its label, the same before and after).
CHANGE = ("PropertyChange", "accessible-description")


def title_is(value):
    return {"type": 1, "comparisonType": 4, "option": 0, "left": {"type": 4, "key": 3},
            "right": {"type": 0, "constant": 3, "value": value}}


def focused_since(reader, since):
    reader.pump()
    return next(((e[3], e[4]) for e in reversed(reader.events[since:])
                 if e[0] == "StateChanged" and e[1] == "focused" and e[2] == 1), None)


w.first_run()
# A third rule's value is itself a choice: the album's rating is one of its stars (Down on its
# criterion chooses the track's rating, which is chosen the same way).
album_rating = {"type": 1, "comparisonType": 4, "option": 0, "left": {"type": 4, "key": 30},
                "right": {"type": 0, "constant": 1, "value": 60}}
predicate = {"type": 2, "compoundType": 1, "subPreds": [title_is("Song2"), title_is("Song3"), album_rating]}
w.sqlite("INSERT INTO playlists (title, type, predicate) VALUES ('Two rules', 1, '%s')"
         % json.dumps(predicate, separators=(",", ":")))
playlist = int(w.sqlite("SELECT playlist_id FROM playlists WHERE title = 'Two rules'") or 0)
w.start_on({"name": "Two rules", "viewType": "playlistDetails", "integerId": playlist, "stringId": "",
            "otherStringId": "", "option": False, "isChildOfPrevnavItem": False})
w.sqlite("DELETE FROM preferences WHERE name LIKE 'FiltersEditorPanel%'")

# The reader listens before the program starts, as one on the desktop does: the program asks
# which events are listened to as it joins the bus.
address = until(bus_address, 30)
reader = ReaderTree(address) if address else None
if not reader:
    print("no accessibility bus")
    sys.exit(1)
reader.listen()
registry = reader.bus.get_object("org.a11y.atspi.Registry", "/org/a11y/atspi/registry", introspect=False)
for event in ("object:property-change:accessible-description",):
    registry.get_dbus_method("RegisterEvent", "org.a11y.atspi.Registry")(event, signature="s", timeout=10)

mark = len(w.log_text())
run = w.start(reader=True)
try:
    window, header = w.open_window(mark)
    if not window or "headerFilterButton" not in header:
        print("window missing")
        sys.exit(1)
    w.wait_logged(r"Page shown: (playlistDetails[^\n]*)", mark)
    opened = len(w.log_text())
    w.click(window, w.centre(header["headerFilterButton"]))
    places = dict(re.findall(r" (\w+) (\d+,\d+ \d+x\d+);",
                             w.wait_logged(r"Filters editor places:([^\n]* value1 [^\n]*)", opened, 30) or ""))
    panel = until(lambda: next(iter(x_windows.shown_windows("^Filters$")), None), 30)
    if "value0" not in places or not panel:
        print("no value field")
        sys.exit(1)
    last = [None]

    def settled():
        now = x_windows.client_place(panel)
        same = now is not None and now == last[0]
        last[0] = now
        return same
    until(settled, 30)
    clicked = len(reader.events)
    for _ in range(3):
        w.click(panel, w.centre(places["value0"]))
        if until(lambda: (lambda f: f and reader.role(f) == "text")(focused_since(reader, clicked)), 5):
            break
    for _ in range(2):
        since = len(reader.events)
        w.send_keys(panel, "shift+Tab")
        until(lambda: (lambda f: f and reader.role(f) == "combo box")(focused_since(reader, since)), 15)

    handled = set()
    added = False
    focus = focused_since(reader, 0)
    for _ in range(40):
        role = reader.role(focus) if focus else None
        name = reader.name(focus) if focus else None
        if role == "combo box" and name not in handled:
            handled.add(name)
            items = [reader.name(item) for part in reader.children(focus) for item in reader.children(part)]
            print("choice", name)
            if name and name not in items:
                print(name, "named by its label")
            else:
                print(name, "named by an item:", items)
            before = reader.prop(focus, "Description")
            wanted = items[items.index(str(before)) + 1] if before is not None and str(before) in items[:-1] else None
            since = len(reader.events)
            pressed = len(w.log_text())
            w.send_keys(panel, "Down")

            def change_heard():
                reader.pump()
                return [e for e in reader.events[since:] if (e[0], e[1]) == CHANGE and (e[3], e[4]) == focus]
            heard = until(change_heard, 10) or []
            # The keyboard stays on the choice (one made again for a new criterion takes it).
            def choice_focused():
                found = focused_since(reader, since)
                return found if found and reader.role(found) == "combo box" else None
            if name.startswith("Criterion"):
                # A new criterion makes its rule's (or its filter column's) controls anew, the
                # choice among them: the one that takes the keyboard is another object, told once
                # it is made; read before, the one the reader held went from under it.
                def made_again():
                    found = choice_focused()
                    return found if found and found != focus else None
                now = until(made_again, 10) or focus
            elif name.startswith(("Comparison", "Value")):
                # The rest of the rule reads as it did: the choice a reader holds outlives the
                # write of the new item and the editor's reading of it back.
                # The program holds its library file while it runs: the write is waited for in
                # its log, and then the reload that reads it back and would make the rule's
                # controls anew, which comes within the bound when it comes at all.
                written = w.wait_logged(r"Filters editor: rules (applied)", pressed, 10)
                reread = w.wait_logged(r"Filters editor places:", w.log_text().find("rules applied", pressed), 5) \
                    if written else None
                alive = reader.name(focus) == name and reader.role(focus) == "combo box"
                print(name, "kept through the write", "yes" if alive else "no (written %s, read back %s)" % (
                    bool(written), reread is not None))
                now = focus if alive else (choice_focused() or focus)
            else:
                now = choice_focused() or focus
            said = [str(e[5]) for e in heard] + [str(reader.prop(now, "Description"))]
            print(name, "new value heard", "yes" if heard and wanted in said else "no: %r of %r, wanted %r" % (
                heard, said, wanted))
            print(name, "after", reader.name(now))
            focus = now
        if role == "push button" and name and "Add Filter" in name:
            if added or any(n and "filter" in n for n in handled):
                break
            added = True
            since = len(reader.events)
            w.send_keys(panel, "Return")
            focus = until(lambda: (lambda f: f if f and reader.role(f) == "combo box" else None)(
                focused_since(reader, since)), 10) or focus
            continue
        since = len(reader.events)
        w.send_keys(panel, "Tab")
        told = until(lambda: (lambda f: f if f and f != focus else None)(focused_since(reader, since)), 10)
        if not told:
            print("Tab told nothing after", role, name)
            break
        focus = told
    print("walk done")
finally:
    w.stop(run)
