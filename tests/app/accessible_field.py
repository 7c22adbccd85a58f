# SPDX-License-Identifier: GPL-3.0-or-later
"""Prints what an assistive technology reads of the program's text field NAME: its text and
its description (a field without one of its own reads out its greyed placeholder), as
"TEXT|DESCRIPTION", or "missing" when no shown field has that name. Given EXPECTED, the field
is read again until its text is that, for 30 s at most (a save refills it after the files are
written). The program runs with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 under the same session bus.

Usage: accessible_field.py NAME [EXPECTED]"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from accessible_tree import Tree  # noqa: E402
from remote_client import until  # noqa: E402

name = sys.argv[1]
expected = sys.argv[2] if len(sys.argv) > 2 else None
tree = Tree()
if not tree.connect():
    print("missing")
    sys.exit(0)


def field():
    # A lazy walk: only the text fields' names are read, and the place of the one so named; the
    # name and place of every object of every window were asked at each look before.
    for window, _ in tree.windows():
        for entry in tree.walk(window, prune=("table", "tree", "list"), lazy=True):
            if entry.role in ("entry", "text") and entry.name == name and entry.shown():
                return entry.node
    return None


found = until(field, 30)
if not found:
    print("missing")
    sys.exit(0)


def text():
    value = found.call("Text.GetText", 0, -1)
    return str(value) if value is not None else ""


if expected is not None:
    until(lambda: text() == expected, 30)
description = found.call_property("Accessible", "Description")
print("%s|%s" % (text(), description if description is not None else ""))
