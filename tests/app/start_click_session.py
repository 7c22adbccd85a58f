# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: the program's window over a library it took in
from a watched folder, which gained a file while the program was not running. Every core is
kept busy at the lowest priority, so that the start's check of the library file, which reads
at the scheduler's idle policy, cannot end for a while: the start's synchronisation, which
writes the new file's track, waits for the check meanwhile. A click on the sidebar's PAGE row
(tracks, albums) is made as soon as the window takes a click. The page's rows are read on the
accessibility tree; when they show, the library file (read with sqlite3) must not yet hold the
new track: the page did not wait for the start's write, nor for the check it waits for. Then
the cores are let go and the track must come into the file: the write was only held.

Usage: start_click_session.py PROGRAM LOG LIBRARY PAGE NEW_TITLE
Prints "rows PAGE shown", "file before rows: N", "file after: N" lines for the test to check
(N the new track's rows in the file, -1 while the program keeps the file to itself);
nothing here waits on the clock but for a state the program shows or the file holds, with a
bound."""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from accessible_tree import main_window_on_tree  # noqa: E402
from window_driver import WindowDriver, click, until  # noqa: E402

program, log_path, library, page, new_title = sys.argv[1:6]
summary = {"problems": []}
problems = summary["problems"]
driver = WindowDriver(log_path)
# The sidebar's rows of the library's pages, as its places line names them.
ROWS = {"tracks": "localLibrary.2", "albums": "localLibrary.0"}
# What each page shows of the new file once its track is written.
NEW_ROW = {"tracks": new_title, "albums": "Fourth Record, Band"}


def busy_cores():
    """One loop a core at the lowest priority: a thread at the idle policy gets none of them."""
    loop = "while True:\n    pass\n"
    return [subprocess.Popen(["nice", "-n", "19", sys.executable, "-c", loop]) for _ in range(os.cpu_count() or 1)]


def new_tracks_in_file():
    # A reader waits a while for a writer that holds the file (the program keeps it once it has
    # written; -1 then).
    out = subprocess.run(["sqlite3", "-readonly", "-cmd", ".timeout 20000", library,
                          "SELECT count(*) FROM tracks WHERE title = '%s'" % new_title.replace("'", "''")],
                         capture_output=True, text=True, timeout=60)
    return int(out.stdout.strip()) if out.returncode == 0 and out.stdout.strip().isdigit() else -1


def rows_shown(tree, main, which):
    """The names the page's first rows (tracks) or tiles (albums) show, once there."""
    objects = tree.walk(main, prune=("table", "list", "text", "label"))
    if which == "tracks":
        table = next((e for e in objects if e.role == "table" and e.name == "Tracks" and e.shown()), None)
        if not table:
            return None
        names = [c.name() for c in table.node.children() if c.role() == "cell"]
    else:
        grid = next((e for e in objects if e.role == "list" and e.name == "Vignettes" and e.shown()), None)
        if not grid:
            return None
        names = [c.name() for c in grid.node.children()]
    names = [n for n in names if n]
    return names or None


def sidebar_rows():
    """{row: (x, y, width, height)} of the sidebar's last places line (its rows' names hold dots)."""
    if not driver.logged(r"Sidebar rows:[^\n]*localLibrary\.2 "):
        return {}
    line = re.findall(r"Sidebar rows:[^\n]*", driver.terminal())[-1]
    return {name: tuple(int(v) for v in place)
            for name, *place in re.findall(r" ([\w.]+) (-?\d+),(-?\d+) (\d+)x(\d+);", line)}


def click_row(window, which):
    places = sidebar_rows()
    if ROWS[which] not in places:
        raise SystemExit(problems.append("no place for the sidebar's %s row" % which))
    x, y, w, h = places[ROWS[which]]
    click(window, (x + w // 2, y + h // 2))


def open_page(window, tree, main, which):
    click_row(window, which)
    shown = until(lambda: rows_shown(tree, main, which), 60)
    if not shown:
        raise SystemExit(problems.append("the %s page showed no rows" % which))
    return shown


burners = []


def body(window):
    global burners
    tree, main = main_window_on_tree(problems)
    added = NEW_ROW[page]
    shown = open_page(window, tree, main, page)
    # Read at once: the rows were on the tree a look ago.
    print("file before rows:", new_tracks_in_file())
    print("rows %s shown" % page, "|".join(shown[:3]))
    print("new row among the first rows:", "yes" if added in shown else "no")
    for burner in burners:
        burner.terminate()
    for burner in burners:
        burner.wait(timeout=60)
    burners = []
    # The held write is made once the check has answered: the page shows the new track (its
    # album), and once the program has ended (it keeps the file to itself after its first
    # write) the file holds it.
    if not until(lambda: added in (rows_shown(tree, main, page) or []), 120):
        problems.append("the page never showed %s" % added)
    status = driver.close_and_finish(window, problems)
    print("file after:", new_tracks_in_file())
    return status


os.environ["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
burners = busy_cores()
try:
    driver.run_session([program], summary, body)
finally:
    for b in burners:
        b.kill()
