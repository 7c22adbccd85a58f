# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: the program started once on a settings file that
does not parse. The notice the window gives is read as a reader finds it (a dialog named by its
title, its words its description), and the program's terminal is read for how often it said
that the file could not be read.

Usage: settings_file_session.py PROGRAM TERMINAL LIBRARY SHOTS TITLE
Prints "name value" lines for the test to check; every wait is for an event the program logs
or a state it shows, with a bound."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as w  # noqa: E402
from accessible_tree import Tree  # noqa: E402
from remote_client import until  # noqa: E402

program, terminal, library, shots, title = sys.argv[1:6]
w.setup(program, terminal, library, shots)


def dialogs(tree):
    return w.dialog_descriptions(tree, title)


open(terminal, "a").close()
run = w.start(reader=True)
try:
    if not w.wait_logged(r"Main window shown", 0, 60):
        print("window missing")
    else:
        tree = Tree()
        if not tree.connect():
            print("no accessibility tree")
        else:
            said = until(lambda: dialogs(tree), 60)
            print("notices", len(said or []))
            print("said", said[0] if said else "nothing")
            w.shot("settings-file-notice.png")
finally:
    w.stop(run)
told = [line for line in w.log_text().splitlines() if "defaults.json could not be read" in line]
print("terminal lines", len(told))
for line in told:
    print("terminal:", line)
