# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: the program's window over a library of three
tracks and a playlist "Mix", started on the library's tracks. A query typed into the header's
search field shows the results page; a right click on the track found there (where the
accessibility tree places its tile) opens the track's row menu, whose Add to Play Queue puts it
into the queue (the queue page's table reads it) and whose Add to Playlist > Mix puts it into
that playlist (read with sqlite3 after the quit); a listening reader is told each, with the
count of tracks it took.

Usage: search_results_session.py PROGRAM LOG LIBRARY SHOTS
Prints "name value" lines for the test to check; nothing here waits on the clock but for an
event the program logs, with a bound."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as w  # noqa: E402
from accessible_tree import ReaderTree, Tree, bus_address  # noqa: E402
from remote_client import until  # noqa: E402

program, log_path, library, shots = sys.argv[1:5]
w.setup(program, log_path, library, shots)
ENTRY = r' "%s" (\d+,\d+ \d+x\d+);'


def result_tile(tree, title):
    """The screen place of the shown result tile whose name begins with `title`."""
    main = until(lambda: next((n for n, name in tree.windows() if name == "Corvelane Forge"), None), 30)

    def found():
        for entry in tree.walk(main, prune=("table", "tree")) if main else []:
            if entry.role == "list item" and entry.name.startswith(title) and entry.shown():
                return entry.extents
        return None
    return until(found, 30)


def menu_entry(mark, title):
    """The place of the entry `title` on the first menu line logged after `mark` that has it."""
    line = w.wait_logged(r"Search result menu:([^\n]*" + ENTRY % re.escape(title) + r"[^\n]*)", mark, 30)
    found = re.search(ENTRY % re.escape(title), line[0] if isinstance(line, tuple) else line or "")
    return w.place(found.group(1)) if found else None


def heard(since, said):
    """Whether a reader was told `said` by a notice that came into view after `since` events."""
    def told():
        reader.pump()
        return any(e[0] == "StateChanged" and e[1] == "showing" and e[2] == 1 and reader.role((e[3], e[4])) == "notification"
                   and reader.name((e[3], e[4])) == said for e in reader.events[since:])
    return bool(until(told, 15))


# A reader listening from the start, as one on the desktop does.
address = until(bus_address, 30)
reader = ReaderTree(address) if address else None
if reader:
    reader.listen()
open(log_path, "a").close()
mark = len(w.log_text())
run = w.start()
try:
    window, header = w.open_window(mark)
    print("window", "mapped" if window and "searchField" in header else "missing")
    if not window or "searchField" not in header:
        raise SystemExit(1)
    typing = len(w.log_text())
    w.click(window, w.centre(header["searchField"]))
    w.xdotool("type", "--delay", "40", "second")
    found = w.wait_logged(r'Search results for "second":([^\n]* tracks rows 1[^\n]*)', typing)
    print("results", "shown" if found else "missing")
    tree = Tree()
    tile = result_tile(tree, "second") if found and tree.connect() else None
    print("track tile", "found" if tile else "missing")
    if not tile:
        raise SystemExit(1)
    w.shot("search-results-track-menu.png")

    # The row menu of the track: Play Next, Add to Play Queue, Add to Playlist.
    menus = len(w.log_text())
    x, y, width, height = tile
    w.xdotool("mousemove", "--sync", str(x + width // 3), str(y + height // 2), "click", "3")
    entries = w.wait_logged(r"Search result menu:([^\n]*)", menus, 30) or ""
    print("menu", " ".join(re.findall(r' "([^"]*)" \d', entries)) or "none")
    if not entries:
        raise SystemExit(1)
    queue_entry = menu_entry(menus, "Add to Play Queue")
    since = len(reader.events) if reader else 0
    if queue_entry:
        w.click_screen(queue_entry)
    print("added to queue", "done" if w.wait_logged(r'Search result menu entry done: "(Add to Play Queue)"', menus, 30)
          else "never done")
    print("reader told", "queue" if reader and heard(since, "1 track added to the play queue") else "nothing of the queue")

    # Add to Playlist > Mix.
    menus = len(w.log_text())
    w.xdotool("mousemove", "--sync", str(x + width // 3), str(y + height // 2), "click", "3")
    playlists = menu_entry(menus, "Add to Playlist")
    if playlists:
        w.click_screen(playlists)
    mix = menu_entry(menus, "Mix")
    since = len(reader.events) if reader else 0
    if mix:
        w.click_screen(mix)
    print("added to mix", "done" if w.wait_logged(r'Search result menu entry done: "(Mix)"', menus, 30) else "never done")
    print("reader told", "mix" if reader and heard(since, "1 track added to Mix") else "nothing of the playlist")

    # The queue page holds the track.
    shown = len(w.log_text())
    w.click(window, w.centre(header["playQueueButton"]))
    print("queue", w.wait_logged(r"Table shown: (\d+ rows); [^\n]* first rows: \"second\"", shown, 30)
          or w.logged_after(shown, r"Table shown: ([^\n]*)"))
finally:
    w.stop(run)
print("mix holds", w.sqlite("SELECT group_concat(t.title) FROM playlists_tracks JOIN tracks t USING (track_id) "
                            "JOIN playlists p USING (playlist_id) WHERE p.title = 'Mix'"))
