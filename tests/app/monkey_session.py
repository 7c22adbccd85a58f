# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: a seeded monkey over the program's window. The
library (eight tracks on three albums by "Band", some of their files damaged, broken files
beside them) is made before. Each run starts on a page the seed picks (the artist's page, the
favourite albums, the albums, the artists, the tracks), and for SECONDS the monkey clicks,
double-clicks and right-clicks anywhere on the window, drags 150 points from a tile the grid
logged or from anywhere, presses keys and turns the wheel, each picked by the seed; now and
then Escape puts away what it opened. A run the monkey quits (a menu's Quit) starts again on the
next page. At the end the program must still answer on its media-controls interface, and then
end with status 0 on SIGTERM.

Usage: monkey_session.py PROGRAM LOG LIBRARY SHOTS SEED SECONDS
Prints "name value" lines for the test to check: "program exit N" for each run that ended,
"program faults none" when each ended with 0, "monkey alive at the end yes"."""
import os
import random
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from remote_client import until  # noqa: E402
from window_driver import log_text, logged_after, open_window, setup, shot, sqlite, start, start_on, xdotool  # noqa: E402

program, log_path, library, shots, seed, seconds = sys.argv[1:7]
setup(program, log_path, library, shots)
open(log_path, "w").close()
rng = random.Random(int(seed))
print("monkey seed", seed)

artist = int(sqlite("SELECT artist_id FROM artists WHERE name = 'Band'") or 0)


def page_item(view_type, integer_id, name):
    return {"name": name, "viewType": view_type, "integerId": integer_id, "stringId": "", "otherStringId": "",
            "option": False, "isChildOfPrevnavItem": False}


PAGES = [page_item("artistDetails", artist, "Band"), page_item("albumsFavorites", 0, "Albums"),
         page_item("albumsList", 0, "Albums"), page_item("artistsList", 0, "Artists"),
         page_item("tracksList", -1, "Tracks")]
# Keys a user presses in the window; the window's own quit and close keys are left out, so
# that the monkey's time goes to the window rather than to starting it again.
KEYS = ["Tab", "shift+Tab", "Return", "Escape", "space", "Up", "Down", "Left", "Right", "Home", "End", "Prior", "Next",
        "ctrl+a", "ctrl+c", "ctrl+x", "ctrl+v", "ctrl+z", "ctrl+shift+z", "Delete", "BackSpace", "ctrl+f", "a", "b",
        "m", "plus", "minus", "F2", "ctrl+i", "ctrl+l"]


def geometry(window):
    found = dict(re.findall(r"(\w+)=(-?\d+)", xdotool("getwindowgeometry", "--shell", window)))
    return tuple(int(found.get(k, 0)) for k in ("X", "Y", "WIDTH", "HEIGHT"))


def anywhere(frame):
    x, y, w, h = frame
    return x + rng.randrange(max(w, 1)), y + rng.randrange(max(h, 1))


def a_tile(frame, mark):
    """The middle of a tile the grid logged since the run began, on the screen; None when none."""
    line = logged_after(mark, r"Grid tiles:([^\n]*)")
    tiles = re.findall(r" tile\d+ (-?\d+),(-?\d+) (\d+)x(\d+);", line or "")
    if not tiles:
        return None
    x, y, w, h = (int(v) for v in rng.choice(tiles))
    return frame[0] + x + w // 2, frame[1] + y + h // 2


def act(frame, mark):
    """One gesture, picked by the seed."""
    roll = rng.random()
    if roll < 0.35:
        x, y = anywhere(frame)
        xdotool("mousemove", str(x), str(y), "click", "1")
    elif roll < 0.42:
        x, y = anywhere(frame)
        xdotool("mousemove", str(x), str(y), "click", "--repeat", "2", "1")
    elif roll < 0.47:
        x, y = anywhere(frame)
        xdotool("mousemove", str(x), str(y), "click", "3")
    elif roll < 0.70:
        start_at = (rng.random() < 0.6 and a_tile(frame, mark)) or anywhere(frame)
        dx, dy = rng.choice([(150, 0), (-150, 0), (0, 150), (0, -150), (106, 106), (-106, 106)])
        xdotool("mousemove", str(start_at[0]), str(start_at[1]), "mousedown", "1")
        for step in range(1, 7):
            xdotool("mousemove", str(start_at[0] + dx * step // 6), str(start_at[1] + dy * step // 6))
        xdotool("mouseup", "1")
    elif roll < 0.88:
        xdotool("key", rng.choice(KEYS))
    else:
        x, y = anywhere(frame)
        xdotool("mousemove", str(x), str(y), "click", "--repeat", str(rng.randint(1, 5)), rng.choice(["4", "5"]))


statuses = []
actions = 0
restarts = 0
run = None
page = rng.randrange(len(PAGES))
end = time.monotonic() + int(seconds)
try:
    while time.monotonic() < end:
        start_on(PAGES[page % len(PAGES)])
        mark = len(log_text())
        run = start()
        window, _ = open_window(mark)
        print("run", restarts, "page", PAGES[page % len(PAGES)]["viewType"], "window", "mapped" if window else "missing")
        if not window:
            break
        frame = geometry(window)
        while time.monotonic() < end and run[0].poll() is None:
            act(frame, mark)
            actions += 1
            if actions % 25 == 0:
                # What the gestures opened (menus, popups, sheets) is put away, and the main
                # window takes the keys again.
                xdotool("key", "Escape")
                xdotool("windowactivate", window)
        if run[0].poll() is None:
            break
        status = run[0].wait()
        run[1].close()
        run = None
        statuses.append(status)
        print("program exit", status)
        if status != 0:
            break
        restarts += 1
        page += 1
    print("monkey actions", actions)
    print("monkey restarts", restarts)
    # What the gestures reached, for a person to judge the run by.
    print("monkey drags started", "grid", len(re.findall(r"Grid drags tile", log_text())),
          "table", len(re.findall(r"Table drag of \d+ rows started", log_text())))
    print("monkey pages shown", len(re.findall(r"Page shown: ", log_text())))
    if run:
        shot("monkey-seed-%s.png" % seed)
        # The window's loop still turns: the media-controls interface is answered from it.
        alive = until(lambda: subprocess.run(["playerctl", "-p", "corvelane", "status"], capture_output=True, text=True,
                                             check=False).stdout.strip(), 120)
        print("monkey alive at the end", "yes" if run[0].poll() is None and alive else "no (%s)" % alive)
finally:
    if run:
        run[0].terminate()
        try:
            status = run[0].wait(timeout=300)
        except subprocess.TimeoutExpired:
            run[0].kill()
            status = run[0].wait()
        run[1].close()
        statuses.append(status)
        print("program exit", status)
print("program faults", "none" if statuses and all(s == 0 for s in statuses) else " ".join(str(s) for s in statuses))
