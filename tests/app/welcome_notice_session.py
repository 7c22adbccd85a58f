# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: the program started on a first start (its welcome
sheet due) while the radio directory's host resets every connection. Once the directory's
sign-in has failed, the program's dialogs are read as a reader finds them while the sheet still
shows. MODE "welcome" does that; MODE "after" starts it with no sheet due and reads the notice
the failed sign-in gives.

Usage: welcome_notice_session.py PROGRAM LOG LIBRARY SHOTS TITLE MODE
Prints "name value" lines for the test to check; every wait is for an event the program logs
or a state it shows, with a bound."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as w  # noqa: E402
from accessible_tree import Tree  # noqa: E402
from remote_client import until  # noqa: E402

program, log_path, library, shots, title, mode = sys.argv[1:7]
w.setup(program, log_path, library, shots)


def dialogs(tree):
    return w.dialog_descriptions(tree, title)


open(log_path, "a").close()
run = w.start(reader=True)
try:
    if not w.wait_logged(r"Main window shown", 0, 60):
        print("window missing")
    elif mode == "welcome":
        print("sheet shown", "yes" if w.wait_logged(r"Onboarding shown", 0, 60) else "no")
        decided = w.wait_logged(r"Radio directory: the notice waits for the welcome sheet to close|"
                                r"Popup shown over the main window: Unable to reach the radio directory", 0, 60)
        print("fault decided", "yes" if decided else "no")
        tree = Tree()
        if not tree.connect():
            print("no accessibility tree")
        else:
            print("notices over the sheet", len(dialogs(tree)))
        w.shot("welcome-sheet-with-a-radio-fault.png")
    else:
        tree = Tree()
        if not tree.connect():
            print("no accessibility tree")
        else:
            said = until(lambda: dialogs(tree), 60)
            print("later start said", said[0] if said else "nothing")
finally:
    w.stop(run)
