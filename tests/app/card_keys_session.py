# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: while a card waits for its answer, the keyboard is
the card's. The library's Tracks page shows three tracks, the second one playing; the first
file refuses writes (the test made it immutable). Each card is brought up as a user brings it
up: "save" (a genre typed into the metadata panel over the first track, and Save: the card
saying the file could not be saved) and "delete" (the Delete key on a selected row: the card
asking whether to take the track out of the library). With the card up, a click beside it on
the dimmed window, then each key of the table (Space, the media keys, letters, Delete) as a
user presses them, Tab last so that a reader is told where the keyboard went once every key
before it was handled. Then the player still plays the same track, as the desktop's media
controls tell it, the page's selected rows are the ones a reader found before, and the card is
still on the tree; Escape then answers it.

Usage: card_keys_session.py PROGRAM LOG LIBRARY SHOTS
Prints "name value" lines for the test to check. Nothing here waits on the clock but for an
event the program logs or tells a reader, or a state the tree or the media controls hold, with
a bound."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as w  # noqa: E402
import x_windows  # noqa: E402
from accessible_tree import CONTROLS, ITEMS, SHOWING, ReaderTree, bus_address, reader_application  # noqa: E402
from remote_client import until  # noqa: E402

program, log_path, library, shots = sys.argv[1:5]
w.setup(program, log_path, library, shots)
KEYS = ["space", "XF86AudioPlay", "XF86AudioPause", "XF86AudioNext", "XF86AudioStop", "a", "s", "Delete", "space"]
PANEL = "Metadata panel controls:"
COMPONENT = "org.a11y.atspi.Component"
SELECTED = 23


def extents(tree, ref):
    found = tree.call(ref, "GetExtents", __import__("dbus").UInt32(0), interface=COMPONENT)
    return tuple(int(v) for v in found) if found is not None and len(found) == 4 else None


def walk(tree, root):
    """(ref, role, states) of the shown objects under `root`."""
    return [(ref, role, states) for ref, role, states, _ in tree.walk(root)]


def cells(tree, main, name=None):
    """{name: ref} of the table's cells a reader finds in the main window (those named `name`)."""
    return {tree.name(ref): ref for ref, role, _ in walk(tree, main)
            if role in ITEMS | {"cell"} and (name is None or tree.name(ref) == name)}


def selected_rows(tree, main):
    """The names of the cells a reader finds selected in the main window, in order."""
    return sorted(tree.name(ref) or "" for ref, role, states in walk(tree, main)
                  if role in ITEMS | {"cell"} and SELECTED in states and tree.name(ref))


def card(tree, main, title):
    """The card named `title` a reader finds shown in the main window, its extents."""
    for ref, role, _ in walk(tree, main):
        if role in ("dialog", "alert") and (tree.name(ref) or "").startswith(title):
            found = extents(tree, ref)
            if found and found[2] > 0:
                return found
    return None


def centre(place):
    return (place[0] + place[2] // 2, place[1] + place[3] // 2) if place and place[2] > 0 and place[3] > 0 else None


def click_at(place):
    w.click(None, (place[0] + place[2] // 2, place[1] + place[3] // 2))


def panel_point(name):
    lines = re.findall(re.escape(PANEL) + r" window (-?\d+),(-?\d+);([^\n]*)", w.log_text())
    if not lines:
        return None
    x, y, rest = lines[-1]
    found = re.search(r" %s (-?\d+),(-?\d+) (\d+)x(\d+);" % name, rest)
    if not found:
        return None
    cx, cy, cw, ch = (int(v) for v in found.groups())
    return int(x) + cx + cw // 2, int(y) + cy + ch // 2


def save_card(tree, main, window):
    """The metadata panel over the first track, a genre typed and Save: the save-failure card."""
    mark = len(w.log_text())
    button = until(lambda: next((extents(tree, ref) for ref, role, _ in walk(tree, main)
                                 if role in CONTROLS and tree.name(ref) == "Metadata"), None), 20)
    if not button:
        return print("save no metadata button")
    click_at(button)
    if not w.wait_logged(r"Side panel metadata at (1):", mark, 30):
        return print("save no metadata panel")
    print("save panel open")
    first = until(lambda: cells(tree, main, "Song 1").get("Song 1"), 20)
    shown = len(w.log_text())
    click_at(extents(tree, first))
    w.wait_logged(r"(%s)" % re.escape(PANEL), shown, 30)
    point = until(lambda: panel_point("generalGenre"), 20)
    if not point:
        return print("save no genre field")
    took = len(w.log_text())
    w.click(None, point)
    w.wait_logged(r"Text field generalGenre (takes the keys)", took, 30)
    w.xdotool("key", "ctrl+a")
    w.xdotool("type", "--delay", "30", "Jazz")
    print("save genre typed")
    # Save shows once the panel has taken the first key: clicked where the log placed it before
    # then, on a loaded machine the click came before the button and pressed nothing.
    save = until(lambda: next((centre(extents(tree, ref)) for ref, role, states in walk(tree, app)
                               if role == "push button" and tree.name(ref) == "Save" and SHOWING in states), None), 30)
    if not save:
        return print("save no Save button on show")
    asked = len(w.log_text())
    w.click(None, save)
    shown = w.wait_logged(r"(Popup shown over the main window: [^\n]*)", asked, 60)
    if shown is None:
        print("save no card after", w.logged_after(asked, r"((?:Track panel save|Tag save)[^\n]*)"))
    return shown


def delete_card(tree, main, window):
    """The third track's row selected and the Delete key: the question before it leaves."""
    third = until(lambda: cells(tree, main, "Song 3").get("Song 3"), 20)
    if not third:
        return print("delete no row")
    chosen = len(w.log_text())
    click_at(extents(tree, third))
    w.wait_logged(r"Table selection: (\d+)", chosen, 30)
    asked = len(w.log_text())
    w.send_keys(window, "Delete")
    return w.wait_logged(r"(Popup shown over the main window: [^\n]*)", asked, 30)


# The reader listens before the program starts: the program asks which events are listened to
# as it joins the bus.
address = until(bus_address, 30)
tree = ReaderTree(address) if address else None
if tree:
    tree.listen()
w.sqlite("INSERT OR REPLACE INTO preferences (name, value) VALUES ('SourceListStartupView', 'localTracks')")
open(log_path, "w").close()
mark = len(w.log_text())
run = w.start(reader=True)
try:
    window, _ = w.open_window(mark)
    app = until(lambda: reader_application(tree), 60) if tree and window else None
    main = until(lambda: next((c for c in tree.children(app) if tree.name(c) == "Corvelane Forge"), None), 30) \
        if app else None
    print("window", "mapped" if main else "missing")
    if not main:
        sys.exit(1)
    w.wait_logged(r"Table shown: (3) rows", mark, 60)
    w.give_keyboard(window)
    # The second track played with a double click on its row.
    second = until(lambda: cells(tree, main, "Song 2").get("Song 2"), 20)
    place = extents(tree, second) if second else None
    if place:
        w.xdotool("mousemove", str(place[0] + place[2] // 2), str(place[1] + place[3] // 2), "click", "--repeat", "2",
                  "--delay", "80", "1")
    print("playing", "yes" if w.playerctl_reaches("Playing", "status", seconds=30) else w.player_status())
    title = w.playerctl_reaches(lambda t: bool(t), "metadata", "xesam:title", seconds=15)
    print("playing title", title)
    for name, bring in (("save", save_card), ("delete", delete_card)):
        # Playing when the card comes up, whatever an earlier card's keys did.
        if w.player_status() != "Playing":
            w.playerctl("play")
            w.playerctl_reaches("Playing", "status", seconds=30)
        title = w.playerctl_reaches(lambda t: bool(t), "metadata", "xesam:title", seconds=15)
        print(name, "before the card", w.player_status(), title)
        shown = bring(tree, main, window)
        if not shown:
            print(name, "no card")
            continue
        # The card's title, which may be empty: a reader finds the card by it.
        shown = shown[len("Popup shown over the main window: "):]
        place = until(lambda: card(tree, main, shown), 20)
        print(name, "card", "up" if place else "not on the tree", shown)
        if not place:
            continue
        before = selected_rows(tree, main)
        frame = x_windows.client_place(window)
        # Beside the card, on the dimmed window: left of it, halfway down.
        w.click(None, (max(frame[0] + 5, place[0] - 60), place[1] + place[3] // 2))
        for key in KEYS:
            w.send_keys(window, key)
        heard = len(tree.events)
        w.send_keys(window, "Tab")
        print(name, "keys handled", "yes" if tree.focus_told_since(heard, 15) else "no word of the Tab")
        status, now = w.player_status(), w.player_property("Metadata")
        now_title = str(now.get("xesam:title")) if hasattr(now, "get") else None
        print(name, "player", status, "title", "the same" if now_title == title else now_title)
        print(name, "selection", "the same" if selected_rows(tree, main) == before else "changed")
        print(name, "card after the keys", "up" if card(tree, main, shown) else "gone")
        w.shot("card-keys-%s.png" % name)
        answered = len(w.log_text())
        if card(tree, main, shown):
            w.send_keys(window, "Escape")
            print(name, "answered", "yes" if w.wait_logged(r"(Popup answered in the main window)", answered, 30)
                  else "no")
        # The panel put away before the next card.
        if name == "save":
            panel = len(w.log_text())
            w.send_keys(window, "Escape")
            w.wait_logged(r"Side panel metadata at (0):", panel, 10)
finally:
    w.stop(run)
