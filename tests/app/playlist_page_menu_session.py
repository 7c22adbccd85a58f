# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: a playlist renamed and deleted from its own page,
as a user does it. A first run without window makes the library, into which sqlite3 writes a
playlist "Mix"; the next run opens on Mix's page. The page's "More" button opens its menu, whose
"Rename Playlist" (chosen with the keys once the menu shows, as the menu has them) turns the header's title into a field: the new name typed and Return pressed
is the playlist's stored title and the header's. "Delete Playlist" then asks first; its
"Delete" pressed, the playlist's row is gone from the library and the page from the window.

Each step runs the program anew, the library read between the runs.

Usage: playlist_page_menu_session.py PROGRAM LOG LIBRARY SHOTS
Prints "name value" lines for the test to check; nothing here waits on the clock but for a
state the program answers, with a bound."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as w  # noqa: E402
import x_windows  # noqa: E402
from accessible_tree import Tree, pressable_buttons  # noqa: E402
from remote_client import until  # noqa: E402

program, log_path, library, shots = sys.argv[1:5]
w.setup(program, log_path, library, shots)
NEW_NAME = "Evening Mix"


def entries(tree):
    """Everything the program's windows show, each window's objects after the other's."""
    found = []
    for node, _ in tree.windows():
        found.extend(e for e in tree.walk(node, prune=("table cell", "list item", "cell"), lazy=True))
    return found


def press(entry):
    x, y, width, height = entry.extents
    w.click(None, (x + width // 2, y + height // 2))


def shown_named(tree, role, name):
    return next((e for e in entries(tree) if e.role == role and e.name == name and e.shown()
                 and e.node.visible()), None)


def in_dialog(entry):
    at = entry.parent
    while at is not None and at.role != "dialog":
        at = at.parent
    return at is not None


def menu_entry(tree, window, keys):
    """The page's More button pressed, then, once its menu shows, the entry of it that `keys`
    reach (the menu has the keyboard, as a user's menus do); whether the menu showed."""
    more = until(lambda: next(iter(pressable_buttons(entries(tree), "More")), None), 30)
    if not more:
        print("no More button")
        return False
    pid = x_windows.window_pid(window)
    before = set(x_windows.shown_windows(pid=pid))
    press(more)
    # The menu takes the keyboard when it shows; keys sent before then went to what had it
    # while the program was still taking the click, as a user's would who typed before looking.
    if not until(lambda: set(x_windows.shown_windows(pid=pid)) - before, 20):
        print("menu not shown")
        return False
    w.xdotool("key", *keys, "Return")
    return True


def on_page(name, then):
    """A run of the program on the playlist's page (titled `name`), the tree connected: `then`
    with the tree; the program then quits, so that its library may be read (it keeps the file
    locked while it runs)."""
    w.start_on({"name": name, "viewType": "playlistDetails", "integerId": int(mix or 0), "stringId": "",
                "otherStringId": "", "option": False, "isChildOfPrevnavItem": False})
    mark = len(w.log_text())
    run = w.start(reader=True)
    try:
        window, _ = w.open_window(mark)
        tree = Tree()
        if not window or not tree.connect():
            print("window missing")
            sys.exit(1)
        print("page title", name if until(lambda: shown_named(tree, "label", name), 30) else "missing")
        then(tree, window)
    finally:
        w.stop(run)


def rename(tree, window):
    # The menu is entered from its end: Delete Playlist is its last entry, Rename Playlist the
    # one above.
    if not menu_entry(tree, window, ("Up", "Up")):
        return
    print("title field", "shown" if until(lambda: shown_named(tree, "text", "Rename Playlist"), 20) else "missing")
    w.xdotool("key", "ctrl+a")
    w.xdotool("type", "--delay", "20", NEW_NAME)
    w.xdotool("key", "Return")
    print("header title", NEW_NAME if until(lambda: shown_named(tree, "label", NEW_NAME), 20) else "unchanged")
    w.shot("playlist-page-renamed.png", window)


def delete(tree, window):
    if not menu_entry(tree, window, ("Up",)):
        return
    # The question's own Delete, in the dialog it shows as (the playlists panel has a Delete too).
    def asked():
        found = entries(tree)
        return next((b for b in pressable_buttons(found, "Delete") if in_dialog(b)), None)
    button = until(asked, 20)
    print("delete question", "asked" if button else "missing")
    if not button:
        return
    press(button)
    print("page", "left" if until(lambda: not shown_named(tree, "label", NEW_NAME), 20) else "still shown")
    w.shot("playlist-page-deleted.png", window)


w.first_run()
w.sqlite("INSERT INTO playlists (title, type) VALUES ('Mix', 0);")
mix = w.sqlite("SELECT playlist_id FROM playlists WHERE title = 'Mix'")
on_page("Mix", rename)
print("stored title", w.sqlite("SELECT title FROM playlists WHERE playlist_id = %s" % mix))
on_page(NEW_NAME, delete)
# By its title: a row id given back may be taken again by a playlist the program makes itself.
print("stored rows", w.sqlite("SELECT count(*) FROM playlists WHERE title IN ('Mix', '%s')" % NEW_NAME))
