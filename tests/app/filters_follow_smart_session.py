# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: the filters editor goes with the smart playlist it
edits. A first run without window makes the library; the next starts on the albums page. File >
New Smart Playlist makes one, whose proposed title is typed over ("Picks") and ended with
Return: the filters editor floats beside its page with the header's Filter toggle on. Then the
sidebar's Local Library > Albums: no Filters window shows on the screen and the Filter toggle
is off, as a reader finds it.

Usage: filters_follow_smart_session.py PROGRAM LOG LIBRARY SHOTS
Prints "name value" lines for the test to check; nothing here waits on the clock but for an
event the program logs or a state the X server or the tree holds, with a bound."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as w  # noqa: E402
import x_windows  # noqa: E402
from accessible_tree import CHECKED, CONTROLS, ITEMS, Tree, focused_text_field  # noqa: E402
from remote_client import until  # noqa: E402

program, log_path, library, shots = sys.argv[1:5]
w.setup(program, log_path, library, shots)
PRUNE = ("tree", "list", "table", "menu bar")


def filters_frame():
    found = next(iter(x_windows.shown_windows("^Filters$")), None)
    return x_windows.client_place(found) if found else None


def filter_toggle(tree, main):
    """Whether the header's Filter toggle reads on (checked or pressed), as a reader finds it."""
    button = next((e for e in tree.walk(main, prune=PRUNE, lazy=True, shown_only=True)
                   if e.role in CONTROLS and e.name == "Filter" and e.shown()), None)
    if not button:
        return None
    words = button.node.call("Accessible.GetState")
    return bool(words) and bool(int(words[0]) & ((1 << CHECKED) | (1 << 20)))


w.first_run()
w.start_on(w.ALBUMS_PAGE)
mark = len(w.log_text())
run = w.start(reader=True)
try:
    window, _ = w.open_window(mark)
    tree = Tree()
    main = until(lambda: next((n for n, name in tree.windows() if name == "Corvelane Forge"), None), 30) \
        if window and tree.connect() else None
    print("window", "mapped" if main else "missing")
    if not main:
        sys.exit(1)
    w.wait_logged(r"Page shown: (albumsList)", mark)

    chose = len(w.log_text())
    w.xdotool("windowfocus", "--sync", str(window))
    print("menu", w.menu_bar_item("File", "New Smart Playlist"))
    # Its title offered at once in its row's name editor, which has the keyboard, in the main
    # window or in the playlists panel's.
    field = until(lambda: focused_text_field(tree), 30)
    print("title offered", "yes" if field else "no")
    if field:
        w.send_keys(None, "--clearmodifiers", "ctrl+a")
        w.xdotool("type", "--delay", "20", "Picks")
        w.send_keys(None, "Return")
    print("named", w.wait_logged(r"Playlists rows:[^\n]* (Picks) \d", chose, 30))
    editor = until(filters_frame, 30)
    print("filters editor", "floats" if editor else "not shown")
    print("filter toggle with the smart playlist", "on" if until(lambda: filter_toggle(tree, main), 15) else "off")
    w.shot("filters-follow-smart-playlist.png")

    # The sidebar's Albums row under Local Library: the lower of the two rows of that name.
    rows = until(lambda: sorted((e.extents for e in tree.walk(main, lazy=True)
                                 if e.role in ITEMS and e.name == "Albums" and e.shown()), key=lambda r: r[1]), 30)
    if not rows or len(rows) < 2:
        print("no Local Library Albums row", rows)
        sys.exit(1)
    left = len(w.log_text())
    w.click_screen(rows[-1])
    print("page", w.wait_logged(r"Page shown: (albumsList)", left, 30))
    print("filters frame", "gone" if until(lambda: filters_frame() is None and "gone", 15) else filters_frame())
    print("filter toggle over the albums", "off" if until(lambda: filter_toggle(tree, main) is False, 15) else "on")
    w.shot("filters-follow-albums.png")
finally:
    w.stop(run)
