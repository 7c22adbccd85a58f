# SPDX-License-Identifier: GPL-3.0-or-later
"""Prints what an assistive technology reads of the program's text field NAME: its text and
its description (a field without one of its own reads out its greyed placeholder), as
"TEXT|DESCRIPTION", or "missing" when no shown field has that name. The program runs with
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 under the same session bus.

Usage: accessible_field.py NAME"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from accessible_tree import Tree  # noqa: E402
from remote_client import until  # noqa: E402

name = sys.argv[1]
tree = Tree()
if not tree.connect():
    print("missing")
    sys.exit(0)


def field():
    for window, _ in tree.windows():
        for entry in tree.walk(window, prune=("table", "tree", "list")):
            if entry.role in ("entry", "text") and entry.name == name and entry.shown():
                return entry.node
    return None


found = until(field, 30)
if not found:
    print("missing")
    sys.exit(0)
text = found.call("Text.GetText", 0, -1)
description = found.call_property("Accessible", "Description")
print("%s|%s" % (text if text is not None else "", description if description is not None else ""))
