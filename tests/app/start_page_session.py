# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: the program's window on a library of a few albums,
its start page the library's albums. At the first look at the window on the accessibility tree
the labels the window shows are printed (what its first frame shows); then the page's read of
the library is waited for until its information line shows, which is printed too.

Usage: start_page_session.py PROGRAM LOG
Prints "first look ..." and "line ..." lines for the test to check, then a JSON summary;
nothing here waits on the clock but for a state the program shows, with a bound."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from accessible_tree import main_window_on_tree  # noqa: E402
from window_driver import WindowDriver, until  # noqa: E402

program, log_path = sys.argv[1:3]
summary = {"problems": []}
problems = summary["problems"]
driver = WindowDriver(log_path)


def shown_labels(tree, main):
    entries = tree.walk(main, prune=("table", "tree", "list", "menu bar"), shown_only=True)
    return [e.name for e in entries if e.role == "label" and e.name and e.shown()]


def body(window):
    tree, main = main_window_on_tree(problems)
    for name in shown_labels(tree, main):
        print("first look", name)
    # The page's information line comes with its read of the library, on the database thread.
    line = until(lambda: next((n for n in shown_labels(tree, main) if " albums - " in n), None), 60)
    print("line", line if line else "never shown")
    return driver.close_and_finish(window, problems)


os.environ["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
driver.run_session([program], summary, body, answer=False)
