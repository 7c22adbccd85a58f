# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: an open album page's header counts what its table
shows after every change to the library. The music folder holds one album ("Record") of five
30-second files; the run opens its page. Then, one after another, with the page open: a file is
removed from the folder, one is added (a copy retitled outside it, moved in), one is moved out
of it, and one is retagged to another album. After each, once the page's table shows the rows
the album holds, the header's line (as a reader finds it) says that many tracks and 30 seconds
for each.

With PAGE "playlist" the run opens instead a playlist ("Mix") holding the five tracks, and the
same changes are made: once its table shows what the playlist holds then (the files that left
the library gone, the others kept), the header counts those rows. With PAGE "tracks" the
Tracks page is open, and its header counts every file of the library; with PAGE "albums" the
Albums grid is open, and its line counts the albums and their tracks.

Usage: album_count_session.py PROGRAM LOG LIBRARY SHOTS MUSIC ASIDE [PAGE]
Prints "CHANGE rows N header H" for each change and whether the header agrees. Nothing here
waits on the clock but for an event the program logs or a state the tree holds, with a bound."""
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as w  # noqa: E402
from accessible_tree import Tree  # noqa: E402
from remote_client import until  # noqa: E402

program, log_path, library, shots, music, aside = sys.argv[1:7]
page = sys.argv[7] if len(sys.argv) > 7 else "album"
w.setup(program, log_path, library, shots)
TABLE = "org.a11y.atspi.Table"


def table_rows(tree, main):
    """The rows of the largest table the main window shows, as a reader counts them."""
    counts = []
    for entry in tree.walk(main, prune=("table", "tree", "list", "menu bar"), lazy=True, shown_only=True):
        if entry.role == "table":
            rows = entry.node.call_property("Table", "NRows")
            if rows is not None:
                counts.append(int(rows))
    return max(counts) if counts else None


def header_line(tree, main):
    """The header's line of the count and the length ("N tracks - ...", on a grid "N albums -
    M tracks - ..."), as a reader finds it."""
    for entry in tree.walk(main, prune=("table", "tree", "list", "menu bar"), lazy=True, shown_only=True):
        if entry.role in ("label", "static", "text") and \
                re.match(r"^(\d+|No) (tracks?|albums?)( - |$)", entry.name or ""):
            return entry.name
    return None


def box_line(tree, main):
    """The playlists panel's box line of the count and the length ("N tracks, ..."), or None."""
    for entry in tree.walk(main, prune=("table", "menu bar"), lazy=True, shown_only=True):
        if entry.role in ("label", "static", "text") and re.match(r"^(\d+|No) tracks?, ", entry.name or ""):
            return entry.name
    return None


def box_agrees(line, rows):
    found = re.match(r"^(\d+) tracks?, (.*)$", line or "")
    return bool(found) and int(found.group(1)) == rows and seconds_of(found.group(2)) == 30 * rows


def seconds_of(text):
    """The seconds a header's length says ("2 min, 30 sec", "1 min", "30 sec")."""
    minutes = re.search(r"(\d+) min", text)
    secs = re.search(r"(\d+) sec", text)
    hours = re.search(r"(\d+) h", text)
    return (int(hours.group(1)) * 3600 if hours else 0) + (int(minutes.group(1)) * 60 if minutes else 0) + \
        (int(secs.group(1)) if secs else 0)


def agrees(line, rows, albums=None):
    """Whether the header's `line` counts `rows` tracks of 30 seconds (and, on a grid, `albums`)."""
    if albums is not None:
        found = re.match(r"^(\d+) albums? - (\d+) tracks? - (.*)$", line or "")
        return bool(found) and int(found.group(1)) == albums and int(found.group(2)) == rows and \
            seconds_of(found.group(3)) == 30 * rows
    found = re.match(r"^(\d+) tracks? - (.*)$", line or "")
    return bool(found) and int(found.group(1)) == rows and seconds_of(found.group(2)) == 30 * rows


def metaflac(*args):
    return subprocess.run(["metaflac", *args], capture_output=True, check=False).returncode == 0


def removed():
    os.remove(os.path.join(music, "5.flac"))


def added():
    copy = os.path.join(aside, "6.flac")
    shutil.copyfile(os.path.join(music, "1.flac"), copy)
    metaflac("--remove-tag=TITLE", "--set-tag=TITLE=Six", copy)
    shutil.move(copy, os.path.join(music, "6.flac"))


def moved_away():
    shutil.move(os.path.join(music, "4.flac"), os.path.join(aside, "4.flac"))


def retagged():
    metaflac("--remove-tag=ALBUM", "--set-tag=ALBUM=Elsewhere", os.path.join(music, "3.flac"))


open(log_path, "w").close()
if page == "playlist":
    w.sqlite("INSERT INTO playlists (title, type) VALUES ('Mix', 0); "
             "INSERT INTO playlists_tracks (playlist_id, position, track_id) SELECT p.playlist_id, t.track_id, "
             "t.track_id FROM playlists AS p, tracks AS t WHERE p.title = 'Mix'")
    mix = w.sqlite("SELECT playlist_id FROM playlists WHERE title = 'Mix'")
    # The playlists panel docked beside the page, its box showing the playlist's count too.
    w.sqlite("INSERT OR REPLACE INTO preferences (name, value) VALUES ('PlaylistsPanelVisible', '1'); "
             "INSERT OR REPLACE INTO preferences (name, value) VALUES ('PlaylistsPanelDockedState', '2')")
    w.start_on({"name": "Mix", "viewType": "playlistDetails", "integerId": int(mix or 0), "stringId": "",
                "otherStringId": "", "option": False, "isChildOfPrevnavItem": False})
    # The files that leave the library leave the playlist; the one added and the one retagged
    # to another album are none of its business.
    CHANGES = (("removed", 4), ("added", 4), ("moved away", 3), ("retagged elsewhere", 3))
elif page == "tracks":
    w.start_on({"name": "Tracks", "viewType": "tracksList", "integerId": -1, "stringId": "", "otherStringId": "",
                "option": False, "isChildOfPrevnavItem": False})
    # Every file of the library is a row, wherever its album is.
    CHANGES = (("removed", 4), ("added", 5), ("moved away", 4), ("retagged elsewhere", 4))
elif page == "albums":
    w.start_on({"name": "Albums", "viewType": "albumsList", "integerId": 0, "stringId": "", "otherStringId": "",
                "option": False, "isChildOfPrevnavItem": False})
    # The grid's line counts albums and their tracks: the retagged file makes a second album.
    CHANGES = (("removed", 4, 1), ("added", 5, 1), ("moved away", 4, 1), ("retagged elsewhere", 4, 2))
else:
    album = w.sqlite("SELECT album_id FROM albums WHERE title = 'Record'")
    w.start_on({"name": "Record", "viewType": "albumDetails", "integerId": int(album or 0), "stringId": "",
                "otherStringId": "library", "option": False, "isChildOfPrevnavItem": False})
    CHANGES = (("removed", 4), ("added", 5), ("moved away", 4), ("retagged elsewhere", 3))
DONE = {"removed": removed, "added": added, "moved away": moved_away, "retagged elsewhere": retagged}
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
    print("page", w.wait_logged(r"Page shown: (albumDetails|playlistDetails|tracksList|albumsList)", mark))
    grid = page == "albums"

    def shown_rows(wanted, albums=None):
        """The rows the page shows, once they are `wanted`: on the grid, which has no table, the
        count its line gives once it has taken the change in."""
        if grid:
            return wanted if agrees(header_line(tree, main), wanted, albums) else None
        return table_rows(tree, main) == wanted and wanted

    first_albums = 1 if grid else None
    rows = until(lambda: shown_rows(5, first_albums), 30)
    # Another line of the page says the count too, in words of its own ("N tracks | ..."), and
    # may show before the header does: the header's is waited for, as after each change.
    line = until(lambda: (lambda h: h if agrees(h, 5, first_albums) else None)(header_line(tree, main)), 15) or \
        header_line(tree, main)
    print("opened rows", rows, "header", line, "agrees" if agrees(line, 5, first_albums) else "disagrees")
    if page == "playlist":
        # The box shows the playlist chosen in the panel: its row clicked as a listener does.
        row = until(lambda: next((e for e in tree.walk(main, prune=("table", "menu bar"), lazy=True, shown_only=True)
                                  if e.role == "tree item" and e.name == "Mix"), None), 30)
        if row:
            w.click_screen(row.extents)
        box = until(lambda: (lambda b: b if box_agrees(b, 5) else None)(box_line(tree, main)), 15) or \
            box_line(tree, main)
        print("opened box", box, "agrees" if box_agrees(box, 5) else "disagrees")
    for change in CHANGES:
        name, wanted = change[0], change[1]
        albums = change[2] if len(change) > 2 else None
        DONE[name]()
        rows = until(lambda: shown_rows(wanted, albums), 60)
        # The header is the page's own; it may follow the table a moment later.
        line = until(lambda: (lambda h: h if agrees(h, wanted, albums) else None)(header_line(tree, main)), 15) or \
            header_line(tree, main)
        print(name, "rows", rows, "header", line, "agrees" if rows and agrees(line, wanted, albums) else "disagrees")
        if page == "playlist":
            box = until(lambda: (lambda b: b if box_agrees(b, wanted) else None)(box_line(tree, main)), 15) or \
                box_line(tree, main)
            print(name, "box", box, "agrees" if box_agrees(box, wanted) else "disagrees")
        if not (rows and agrees(line, wanted, albums)):
            w.shot("%s-count-%s.png" % (page, name.replace(" ", "-")))
finally:
    w.stop(run)
