# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: an album page's header detail line, whose text the
library's abstract gives, read and clicked the way a reader and a user reach it. Into the
library of one track the test made, sqlite3 writes the album's abstract, which starts with a
link to its artist's page; the run starts on the album's page, finds the line by its words on
the accessibility bus and clicks its link, which opens the artist's page. Screens go to SHOTS.

Usage: page_detail_session.py PROGRAM LOG LIBRARY SHOTS
Prints "name value" lines for the test to check; nothing here waits on the clock but for an
event the program logs or a state it answers, with a bound."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as w  # noqa: E402
from accessible_tree import Tree  # noqa: E402
from remote_client import until  # noqa: E402

program, log_path, library, shots = sys.argv[1:5]
w.setup(program, log_path, library, shots)
open(log_path, "w").close()
album = int(w.sqlite("SELECT album_id FROM albums ORDER BY album_id LIMIT 1") or 0)
artist = int(w.sqlite("SELECT artist_id FROM artists ORDER BY artist_id LIMIT 1") or 0)
# The library's triggers on albums call the program's own functions, which sqlite3 lacks: they
# are set aside for the one write and put back as they were.
triggers = [t for t in w.sqlite("SELECT name || char(31) || sql FROM sqlite_master WHERE type = 'trigger' "
                                 "AND tbl_name = 'albums' AND sql LIKE '%UPDATE%'").split("\n") if t]
w.sqlite("".join("DROP TRIGGER \"%s\"; " % t.split("\x1f")[0] for t in triggers) +
         "UPDATE albums SET abstract = '<a href=\"artistid://local/%d/Band\">Band</a> recorded it at home.' "
         "WHERE album_id = %d; " % (artist, album) + "".join(t.split("\x1f", 1)[1] + "; " for t in triggers))
print("abstract stored", "yes" if "recorded it" in w.sqlite("SELECT abstract FROM albums WHERE album_id = %d" % album) else "no")
print("triggers kept", len(triggers) == int(w.sqlite("SELECT count(*) FROM sqlite_master WHERE type = 'trigger' "
                                                     "AND tbl_name = 'albums' AND sql LIKE '%UPDATE%'") or 0))
w.start_on({"name": "Record", "viewType": "albumDetails", "integerId": album, "stringId": "",
            "otherStringId": "library", "option": False, "isChildOfPrevnavItem": False})
WORDS = "Band recorded it at home."
run = w.start(reader=True)
try:
    window, _ = w.open_window(0)
    tree = Tree()
    print("window", "mapped" if window and tree.connect() else "missing")
    print("album page", w.wait_logged(r"Page shown: (albumDetails)", 0))
    main = until(lambda: next((n for n, t in tree.windows() if t == "Corvelane Forge"), None), 20)

    def line():
        return next((e for e in tree.walk(main, prune=("table cell", "list item", "table", "tree"))
                     if e.name == WORDS and e.shown()), None) if main else None
    detail = until(line, 30)
    print("reader detail", "heard" if detail else "missing")
    w.shot("page-detail-line.png")
    if detail:
        x, y, width, height = detail.extents
        opened = len(w.log_text())
        # On the link's first letters, at the middle of the first line.
        w.xdotool("mousemove", str(x + 8), str(y + min(height, 14) // 2), "click", "1")
        print("link opened", w.wait_logged(r"Page shown: (artistDetails)", opened, 30))
finally:
    w.stop(run)
