# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: the program starts playing TRACK on the system's
default device, an ALSA "file" device whose file is a pipe nobody reads. That plugin opens its
file when the device is set up to play, so the set-up never comes back: a thread of the program
waits in the pipe's open, which the kernel shows (wait_for_partner). While it waits, the
sidebar's Tracks and Albums rows are clicked, twice each, and each click is timed from the click
to its page's rows on the accessibility tree. Once the window says the device stopped answering,
the same clicks are timed at rest.

Usage: device_hang_session.py PROGRAM LOG TRACK
Prints "hung clicks: T T T T", "rest clicks: T T T T" (seconds), "still hanging after the clicks:
yes|no", "told: TEXT" lines for the test to check, and the JSON summary."""
import glob
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from accessible_tree import main_window_on_tree  # noqa: E402
from window_driver import WindowDriver, click, until  # noqa: E402

program, log_path, track = sys.argv[1:4]
summary = {"problems": []}
problems = summary["problems"]
driver = WindowDriver(log_path)
ROWS = {"albums": "localLibrary.0", "tracks": "localLibrary.2"}
SHOWN_IN = {"albums": ("list", "Vignettes"), "tracks": ("table", "Tracks")}
TOLD = re.compile(r"does not answer")


def waits_on_the_device():
    """A thread of the program is held in the open of the device's pipe."""
    for wchan in glob.glob("/proc/%d/task/*/wchan" % driver.proc.pid):
        try:
            with open(wchan) as f:
                if f.read().strip() == "wait_for_partner":
                    return True
        except OSError:
            pass
    return False


def rows_shown(tree, main, which):
    role, name = SHOWN_IN[which]
    objects = tree.walk(main, prune=("table", "list", "tree", "text", "label"))
    holder = next((e for e in objects if e.role == role and e.name == name and e.shown()), None)
    if not holder:
        return None
    children = holder.node.children()
    names = [c.name() for c in children if role != "table" or c.role() == "cell"]
    return [n for n in names if n] or None


def told(tree, main):
    return next((e.name for e in tree.walk(main, lazy=True) if e.role == "label" and e.name and TOLD.search(e.name)
                 and e.shown()), None)


def sidebar_rows():
    if not driver.logged(r"Sidebar rows:[^\n]*%s " % re.escape(ROWS["tracks"])):
        return {}
    line = re.findall(r"Sidebar rows:[^\n]*", driver.terminal())[-1]
    return {name: tuple(int(v) for v in place)
            for name, *place in re.findall(r" ([\w.]+) (-?\d+),(-?\d+) (\d+)x(\d+);", line)}


def timed_clicks(window, tree, main):
    """Tracks, Albums, Tracks, Albums: the seconds from each click to its page's rows."""
    places = sidebar_rows()
    times = []
    for which in ("tracks", "albums", "tracks", "albums"):
        if ROWS[which] not in places:
            raise SystemExit(problems.append("no place for the sidebar's %s row" % which))
        x, y, w, h = places[ROWS[which]]
        clicked = time.monotonic()
        click(window, (x + w // 2, y + h // 2))
        if not until(lambda: rows_shown(tree, main, which), 60):
            raise SystemExit(problems.append("the %s page showed no rows" % which))
        times.append(time.monotonic() - clicked)
    return times


def body(window):
    tree, main = main_window_on_tree(problems)
    if not until(waits_on_the_device, 60):
        raise SystemExit(problems.append("the program never waited on the device"))
    hung = timed_clicks(window, tree, main)
    print("still hanging after the clicks:", "yes" if waits_on_the_device() and not told(tree, main) else "no")
    print("hung clicks:", " ".join("%.3f" % t for t in hung))
    said = until(lambda: told(tree, main), 60)
    if not said:
        raise SystemExit(problems.append("the window never said the device stopped answering"))
    print("told:", said)
    rest = timed_clicks(window, tree, main)
    print("rest clicks:", " ".join("%.3f" % t for t in rest))
    return driver.close_and_finish(window, problems)


os.environ["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
driver.run_session([program, track], summary, body)
