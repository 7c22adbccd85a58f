# SPDX-License-Identifier: GPL-3.0-or-later
"""A floating panel follows its window as a user switches to the mini player and back: the
header's playlists button floats the playlists panel over the main window; the main window's Mini
Player button hides it for the mini player, and no panel window stays on the desktop beside the
mini player; the mini player's Close brings the main window back, with the panel shown above
it again (the windows' stacking order as the X server keeps it).

Usage: panel_follows_window_session.py PROGRAM LOG
Prints one JSON object: "problems" (empty when all went well), "exit" (the program's status)
and what was seen."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x_windows  # noqa: E402
from accessible_tree import Tree  # noqa: E402
from remote_client import until  # noqa: E402
from window_driver import WindowDriver, click_place, click_screen  # noqa: E402

program, log_path = sys.argv[1:3]
MAIN = "Corvelane Forge"
MINI = "Corvelane Forge Mini Player"
summary = {"problems": [], "seen": {}}
problems = summary["problems"]
seen = summary["seen"]
driver = WindowDriver(log_path)
tree = Tree()


def panels(window):
    """The program's other windows shown, the main window's and the mini player's aside, in
    the stacking order from the bottom."""
    pid = driver.proc.pid
    mini = set(x_windows.shown_windows("^%s$" % MINI))
    return [w for w in x_windows.shown_windows(pid=pid) if w != window and w not in mini]


def control(title, name):
    node = next((n for n, label in tree.windows() if label == title), None)
    return next((e for e in tree.walk(node, lazy=True) if e.name == name and e.shown()), None) if node else None


def body(window):
    if not tree.connect():
        raise SystemExit(problems.append("the program never joined the accessibility registry"))
    header = driver.last_places("Main window header:")
    if "headerPlaylistButton" not in header:
        raise SystemExit(problems.append("no playlists button"))
    click_place(window, header["headerPlaylistButton"])
    floating = until(lambda: panels(window), 30)
    seen["panel_floats"] = bool(floating)
    if not floating:
        raise SystemExit(problems.append("the playlists button floated no panel"))

    mini_button = until(lambda: control(MAIN, "Mini Player"), 30)
    if not mini_button:
        raise SystemExit(problems.append("the main window shows no mini player button"))
    click_screen(mini_button.extents)
    if not until(lambda: x_windows.shown_windows("^%s$" % MINI), 30):
        raise SystemExit(problems.append("no mini player"))
    left = until(lambda: window not in x_windows.shown_windows("^%s$" % MAIN) and not panels(window) and "none", 15)
    seen["panels_beside_the_mini_player"] = left or len(panels(window))

    close = until(lambda: control(MINI, "Close"), 30)
    if not close:
        raise SystemExit(problems.append("the mini player shows no Close"))
    click_screen(close.extents)
    if not until(lambda: window in x_windows.shown_windows("^%s$" % MAIN), 30):
        raise SystemExit(problems.append("the main window never came back"))

    def above():
        order = x_windows.shown_windows(pid=driver.proc.pid)
        shown = panels(window)
        return bool(shown) and window in order and all(order.index(p) > order.index(window) for p in shown)
    seen["panel_back_above_the_window"] = bool(until(above, 15))
    return driver.close_and_finish(window, problems)


driver.run_session([program], summary, body)
