# SPDX-License-Identifier: GPL-3.0-or-later
"""Prints what an assistive technology reads of the program's table cells that name one of
NAMES, in the order they lie from the top of the screen, each once a row, joined by "|"
("missing" when the program is not on the accessibility bus). Given EXPECTED, the cells are
read again until they read so, for 30 s at most (a page reloads its rows after the library
changed). The program runs with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 under the same session bus.

Usage: accessible_cells.py NAMES(a|b|c) [EXPECTED]"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from accessible_tree import Tree  # noqa: E402
from remote_client import until  # noqa: E402

names = set(sys.argv[1].split("|"))
expected = sys.argv[2] if len(sys.argv) > 2 else None
tree = Tree()
if not tree.connect():
    print("missing")
    sys.exit(0)


def cells():
    # One name a row: a page kept in the history under the one shown may still answer with the
    # same places.
    found = set()
    for window, _ in tree.windows():
        for entry in tree.walk(window, lazy=True):
            if entry.role in ("table cell", "cell") and entry.name in names and entry.shown():
                found.add((entry.extents[1], entry.name))
    return "|".join(name for _, name in sorted(found))


def matching():
    read = cells()
    return read if read == expected else None


# The reading that matched is the one printed: a page that reloads its rows once more (the
# library's watcher reads a saved file again) has none for a moment, and a second reading could
# land in that moment.
print((until(matching, 30) if expected is not None else None) or cells())
