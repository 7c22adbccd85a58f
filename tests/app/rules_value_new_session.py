# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: the value field of a brand-new smart playlist's
rules as a listening reader is told of it. The run starts on the albums page; File > New Smart
Playlist makes one, named by typing ("Fresh"), whose filters editor floats with no rule yet.
Tab on to "+  Add Rule" and Return make its first rule, the keyboard on its criterion; Tab
twice goes on to its value. The criterion is then changed by Down to a number's, a choice's, a
day's and a count of days' (each Down waited for until the rule's controls are made again),
and Tab twice goes on to the value each time. A second rule is added by a click on the button,
its value reached, and its criterion changed to a number's, typed into and left. Each value
reached is told as a text field named "Value, rule N" that offers the text interface and reads
back what is typed into it (a choice's as a combo box of that name); once the program has
quit, the library holds the second rule's typed number.

Usage: rules_value_new_session.py PROGRAM LOG LIBRARY SHOTS
Prints "RULE KIND told ROLE NAME", "RULE KIND text interface yes|no" and "RULE KIND reads typed
yes|no" lines, "stored typed yes|no" at the end. Nothing here waits on the clock but for an
event the program logs or a reader is told, with a bound."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as w  # noqa: E402
import x_windows  # noqa: E402
from accessible_tree import ReaderTree, Tree, bus_address, focused_text_field  # noqa: E402
from remote_client import until  # noqa: E402

program, log_path, library, shots = sys.argv[1:5]
w.setup(program, log_path, library, shots)
TEXT = "org.a11y.atspi.Text"


def focused_since(reader, since):
    reader.pump()
    return next(((e[3], e[4]) for e in reversed(reader.events[since:])
                 if e[0] == "StateChanged" and e[1] == "focused" and e[2] == 1), None)


w.first_run()
w.start_on(w.ALBUMS_PAGE)
w.sqlite("DELETE FROM preferences WHERE name LIKE 'FiltersEditorPanel%'")
address = until(bus_address, 30)
reader = ReaderTree(address) if address else None
if not reader:
    print("no accessibility bus")
    sys.exit(1)
reader.listen()
mark = len(w.log_text())
run = w.start(reader=True)
try:
    window, header = w.open_window(mark)
    tree = Tree()
    if not window or not tree.connect():
        print("window missing")
        sys.exit(1)
    print("window mapped")
    w.wait_logged(r"Page shown: (albumsList)", mark)
    opened = len(w.log_text())
    w.xdotool("windowfocus", "--sync", str(window))
    print("menu", w.menu_bar_item("File", "New Smart Playlist"))
    field = until(lambda: focused_text_field(tree), 30)
    if field:
        w.send_keys(None, "--clearmodifiers", "ctrl+a")
        w.xdotool("type", "--delay", "20", "Fresh")
        w.send_keys(None, "Return")
    print("named", w.wait_logged(r"Playlists rows:[^\n]* (Fresh) \d", opened, 30))
    panel = until(lambda: next(iter(x_windows.shown_windows("^Filters$")), None), 30)
    if not panel:
        print("no filters editor")
        sys.exit(1)

    def add_rule(count, by_keys=False):
        """Presses "+  Add Rule" (clicked where the editor last placed it, or `by_keys`: the
        editor's window clicked beside its controls and Tab on to the button, Return) once the
        editor shows `count` rules; whether the new rule's criterion took the keyboard."""
        def placed(text):
            lines = re.findall(r"Filters editor places:[^\n]* rulesAdd [^\n]*", text)
            return lines[-1] if lines and lines[-1].count(" key") == count else None
        line = w.wait_logged(placed, opened, 30)
        places = dict(re.findall(r" (\w+) (\d+,\d+ \d+x\d+);", line or ""))
        if "rulesAdd" not in places:
            return False
        last = [None]

        def settled():
            now = x_windows.client_place(panel)
            same = now is not None and now == last[0]
            last[0] = now
            return same
        until(settled, 30)
        since = len(reader.events)
        if by_keys:
            x, y, width, height = w.place(places["rulesAdd"])
            w.click(panel, (x + width // 2, y + height + 6))
            for _ in range(12):
                if key_to("Tab", lambda f: "Add Rule" in (reader.name(f) or ""), 3):
                    break
            since = len(reader.events)
            w.send_keys(panel, "Return")
        else:
            w.click(panel, w.centre(places["rulesAdd"]))
        return bool(until(lambda: (lambda f: f and reader.role(f) == "combo box" and
                                   reader.name(f) == "Criterion, rule %d" % (count + 1))(focused_since(reader, since)),
                          15))

    def key_to(keys, test, seconds=10):
        since = len(reader.events)
        w.send_keys(panel, keys)
        return until(lambda: (lambda f: f if f and test(f) else None)(focused_since(reader, since)), seconds)

    def value_reached(rule, kind, typed):
        """From the rule's criterion, Tab to its comparison and its value: what a reader is told
        there, and whether typing reads back; then back to the criterion."""
        label = "rule %d %s" % (rule, kind)
        key_to("Tab", lambda f: reader.name(f) == "Comparison, rule %d" % rule)
        since = len(reader.events)
        w.send_keys(panel, "Tab")
        told = until(lambda: focused_since(reader, since), 10)
        # A cell told first may be followed by its field: the last one told, once still.
        if told and reader.role(told) not in ("text", "combo box"):
            told = until(lambda: (lambda f: f if f and reader.role(f) in ("text", "combo box") else None)(
                focused_since(reader, since)), 5) or told
        role = reader.role(told) if told else None
        print(label, "told", role, reader.name(told) if told else None)
        interfaces = [str(i) for i in (reader.call(told, "GetInterfaces") or [])] if told else []
        if kind != "choice":
            print(label, "text interface", "yes" if TEXT in interfaces else "no")
        if kind != "choice" and TEXT in interfaces:
            w.send_keys(panel, "ctrl+a")
            w.xdotool("type", "--delay", "20", typed)
            text = until(lambda: (lambda t: t if t is not None and typed in str(t) else None)(
                reader.call(told, "GetText", 0, -1, interface=TEXT)), 10)
            print(label, "reads typed", "yes" if text else "no")
        # Back to the criterion: Shift+Tab past the comparison (the typed value is stored as the
        # field is left).
        key_to("shift+Tab", lambda f: reader.name(f) == "Comparison, rule %d" % rule)
        key_to("shift+Tab", lambda f: reader.name(f) == "Criterion, rule %d" % rule)

    def criterion_down(rule, times):
        """Down `times` on the rule's criterion, each waited for until the rule's controls are
        made again (its criterion told anew)."""
        for _ in range(times):
            before = focused_since(reader, 0)
            key_to("Down", lambda f, before=before: f != before and reader.name(f) == "Criterion, rule %d" % rule)

    print("first rule added", "yes" if add_rule(0, by_keys=True) else "no")
    value_reached(1, "text", "abc")
    # Track number (a number), the album's rating (a choice), the release date (a day), the date
    # added (days before today), in the criteria's order.
    for kind, downs in (("number", 6), ("choice", 2), ("day", 19), ("days", 8)):
        criterion_down(1, downs)
        value_reached(1, kind, "12")
    key_to("Tab", lambda f: reader.name(f) == "Comparison, rule 1")
    print("second rule added", "yes" if add_rule(1) else "no")
    value_reached(2, "text", "xyz")
    criterion_down(2, 6)
    value_reached(2, "number", "34")
    # Onto the value again and away from it: what was typed last is stored as it is left.
    key_to("Tab", lambda f: reader.name(f) == "Comparison, rule 2")
    key_to("Tab", lambda f: reader.name(f) == "Value, rule 2")
    key_to("Tab", lambda f: reader.name(f) != "Value, rule 2")
    w.shot("rules-value-new.png", str(panel))
finally:
    w.stop(run)
stored = w.sqlite("SELECT predicate FROM playlists WHERE title = 'Fresh'")
print("stored typed", "yes" if re.search(r'"value":34\b', stored) else "no: %s" % stored)
