# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: the program's window on the albums grid of a
library of three albums by three album artists, sorted by album artist and not grouped. The sort
editor, opened from the header's sort button, gets its "Group by" box ticked and Save for All
pressed: the grid's group headings, read on the accessibility bus as a reader meets them, come
while the page stays open; the box unticked, they go again. Screens go to SHOTS.

Usage: album_grouping_session.py PROGRAM LOG SHOTS
Prints "name value" lines for the test to check (the headings joined by "|", or "none");
nothing here waits on the clock but for an event the program logs or a state it answers, with
a bound."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as s  # noqa: E402
from accessible_tree import Tree  # noqa: E402
from remote_client import until  # noqa: E402

program, log_path, shots = sys.argv[1:4]
s.setup(program, log_path, "", shots)
# Far below the session's own limit; each wait says what it waited for.
SECONDS = 20


def headings(tree, main):
    """The headings the albums grid shows, in order, as the accessibility bus gives them."""
    entries = tree.walk(main, prune=("table", "tree", "list item", "menu bar"), shown_only=True)
    grid = next((e for e in entries if e.role == "list" and e.name == "Vignettes" and e.shown()), None)
    if not grid:
        return None
    return [e.name for e in grid.below if e.role == "heading"]


def told(found):
    return "|".join(found) if found else "none"


def box_point(place):
    """On a check box's square, at its left end: the box takes a click only on its square and
    its words, not across the whole row it is laid out in."""
    x, y, w, h = s.place(place)
    return x + min(8, w // 2), y + h // 2


def sort_places(mark):
    """{control: place} of the sort editor's controls, from its last line after `mark`."""
    line = s.wait_logged(r"Sort editor places:([^\n]*)\n", mark, SECONDS) or ""
    return {name: place for name, place in
            (part.strip().split(" ", 1) for part in line.split(";") if part.strip().count(" ") >= 1)}


open(log_path, "a").close()
mark = len(s.log_text())
run = s.start(reader=True)
try:
    window, header = s.open_window(mark)
    tree = Tree()
    print("window", "mapped" if window and tree.connect() else "missing")
    main = until(lambda: next((n for n, t in tree.windows() if t == "Corvelane Forge"), None), SECONDS)
    tiles = s.wait_logged(r"Grid tiles:[^\n]* (tile2) ", mark)
    print("tiles", "shown" if tiles else "missing")
    if not window or not main or not tiles or "headerSortButton" not in header:
        raise SystemExit(1)
    # Once the grid is on the bus: what it shows ungrouped.
    before = until(lambda: (lambda found: None if found is None else (found,))(headings(tree, main)), SECONDS)
    print("headings before", told(before[0]) if before else "no grid")

    opened = len(s.log_text())
    s.click(window, s.centre(header["headerSortButton"]))
    places = sort_places(opened)
    sorter = until(lambda: next(iter(s.shown_windows("^Sort$")), None), SECONDS)
    print("sort editor", "shown" if sorter and "groupByFirstKeyButton" in places else "missing")
    if not sorter or "groupByFirstKeyButton" not in places:
        raise SystemExit(1)

    ticked = len(s.log_text())
    s.click(sorter, box_point(places["groupByFirstKeyButton"]))
    places = sort_places(ticked)
    saved = len(s.log_text())
    s.click(sorter, s.centre(places["saveForAllButton"]))
    sort_places(saved)
    grouped = until(lambda: headings(tree, main), SECONDS) or []
    print("headings after the save", told(grouped))
    s.shot("album-grouping-grouped.png")

    unticked = len(s.log_text())
    s.click(sorter, box_point(places["groupByFirstKeyButton"]))
    sort_places(unticked)
    gone = until(lambda: headings(tree, main) == [] and "gone", SECONDS)
    print("headings after unticking", "none" if gone else told(headings(tree, main)))
    s.shot("album-grouping-ungrouped.png")
    # Put away with the header's button, as a user closes it.
    s.click(window, s.centre(header["headerSortButton"]))
finally:
    s.stop(run)
