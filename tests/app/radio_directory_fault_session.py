# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: the program started twice while the radio
directory's host does not answer. At the first start the popup the directory's sign-in gives is
read as a reader finds it (a dialog named by its title, its words its description); the second
start, once its sign-in has failed in turn, shows no such dialog.

Usage: radio_directory_fault_session.py PROGRAM LOG LIBRARY SHOTS TITLE
Prints "name value" lines for the test to check; every wait is for an event the program logs
or a state it shows, with a bound."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as w  # noqa: E402
from accessible_tree import Tree  # noqa: E402
from remote_client import until  # noqa: E402

program, log_path, library, shots, title = sys.argv[1:6]
w.setup(program, log_path, library, shots)


def dialogs(tree):
    """The descriptions of the program's dialogs named `title`, as a reader finds them."""
    found = []
    for node, _ in tree.windows():
        for entry in tree.walk(node, lazy=True, shown_only=True):
            if entry.role in ("dialog", "alert") and entry.name == title:
                found.append(str(entry.node.call_property("Accessible", "Description") or ""))
    return found


def one_start(which):
    mark = len(w.log_text())
    run = w.start(reader=True)
    try:
        if not w.wait_logged(r"Main window shown", mark, 60):
            return print(which, "window missing")
        tree = Tree()
        if not tree.connect():
            return print(which, "no accessibility tree")
        if which == "first":
            said = until(lambda: dialogs(tree), 60)
            print("first start said", said[0] if said else "nothing")
        else:
            # Its sign-in failed as the first did: the program either kept the words it said
            # at the first start to itself or shows them again, and the tree is read then.
            decided = w.wait_logged(r"Radio directory: [^\n]*\(said at an earlier start\)|"
                                    r"Popup shown over the main window: " + re.escape(title), mark, 60)
            print("second start failed", "yes" if decided else "no")
            shown = bool(decided) and decided.startswith("Popup")
            said = until(lambda: dialogs(tree), 30) if shown else dialogs(tree)
            print("second start said", said[0] if said else "nothing")
        w.shot("radio-directory-%s.png" % which)
    finally:
        w.stop(run)


open(log_path, "a").close()
one_start("first")
one_start("second")
