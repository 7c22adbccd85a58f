# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: the program's window over a music folder of one
album of six tracks, playing to an ALSA file device. A first run without window makes the
library; the next starts on the albums page, adds the folder through the remote and opens the
album. Play All starts the album; at once the fifth row's menu says Play Next, and the fifth
track must be the one that follows. On the queue page the last row is then dragged up to just
after the playing one, and must follow that. The program is ended and started again: the queue
it resumes plays on. Ctrl+A and Delete on the queue page then leave it empty. After each step
the desktop's media controls (playerctl) are asked what plays. Before the restart the device's
file is copied to DEVICE.first, as the next open of the device begins it anew.

Usage: queue_session.py PROGRAM LOG MUSIC_FOLDER LIBRARY SHOTS DEVICE
Prints "name value" lines for the test to check; nothing here waits on the clock but for an
event the program logs or a state it shows, with a bound."""
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as s  # noqa: E402
from accessible_tree import Tree  # noqa: E402

program, log_path, music, library, shots, device = sys.argv[1:7]
s.setup(program, log_path, library, shots)


def player(*args):
    return subprocess.run(["playerctl", "-p", "corvelane", *args], capture_output=True, text=True,
                          check=False).stdout.strip()


def title_becomes(title, seconds=60):
    """The title the desktop is told once it is `title` (or the last one it was told)."""
    return s.playerctl_reaches(title, "metadata", "xesam:title", seconds=seconds) or \
        player("metadata", "xesam:title") or "none"


def table_after(mark, rows=None):
    """(x, y) of the track table shown after `mark` (with `rows` rows when given)."""
    if rows is not None and not s.wait_logged(r"Table shown: (%d) rows" % rows, mark):
        return None
    found = s.wait_logged(r"Table geometry: (-?\d+) (-?\d+) \d+ \d+", mark)
    return (int(found[0]), int(found[1])) if found else None


def row_point(table, row):
    """A row's title cell on the screen: rows are 41 points high below the 35-point header."""
    return table[0] + 200, table[1] + 35 + row * 41 + 20


def placed_table(mark, rows):
    """(x, y) of the table shown after `mark` with `rows` rows, as a click on its fourth row
    finds it: the page may still move the table after it logged its place."""
    table = table_after(mark, rows)
    if not table:
        return None
    clicked = len(s.log_text())
    x, y = row_point(table, 3)
    s.xdotool("mousemove", "--sync", str(x), str(y), "click", "1")
    selected = s.wait_logged(r"Table selection: (\d+)\n", clicked, 10)
    return (table[0], table[1] + (3 - int(selected)) * 41) if selected else None


def played_bar_pixels():
    """How many pixels along the middle of the transport's position bar, as the accessibility
    tree places it, are filled (played or loaded) rather than the bar's ground, between its two
    ends; None without the bar."""
    tree = Tree()
    if not tree.connect():
        return None
    main = s.until(lambda: next((n for n, name in tree.windows() if name == "Corvelane Forge"), None), 30)
    bar = next((e for e in tree.walk(main, prune=("table", "tree", "list")) if main
                and e.role == "slider" and e.name == "Position" and e.shown()), None) if main else None
    if not bar:
        return None
    x, y, width, height = bar.extents
    ground = s.window_pixels("root", "1x1+%d+%d" % (x + width // 2, y + 1))
    middle = s.window_pixels("root", "%dx1+%d+%d" % (width - 8, x + 4, y + height // 2))
    if not ground or not middle:
        return None
    return sum(1 for p in middle if sum(abs(a - b) for a, b in zip(p, ground[0])) > 24)


run, window, client, opening = s.open_first_album(music, "queue-1", "Queue")
try:
    line = s.wait_logged(r"Page header:((?: \w+ \d+,\d+ \d+x\d+;)+)", opening)
    buttons = s.places(line or "")
    album = table_after(opening, 6)
    print("album table", "shown" if album else "missing")
    if "pagePlayAllButton" not in buttons or not album:
        raise SystemExit(1)
    s.click_place(window, buttons["pagePlayAllButton"])
    print("play all", title_becomes("Song1"))
    # Within the first seconds of the first track, whose successor is already loaded.
    menus = len(s.log_text())
    x, y = row_point(album, 4)
    s.xdotool("mousemove", "--sync", str(x), str(y), "click", "3")
    menu = s.wait_logged(r"Table more menu:([^\n]*)", menus)
    print("row menu", "shown" if menu and '"Play Next"' in menu else "missing: %s" % menu)
    s.xdotool("key", "Down", "Return")
    print("play next", "chosen" if s.wait_logged(r'Table menu entry done: "(Play Next)"', menus) else "never done")
    print("playing after play next", player("metadata", "xesam:title") or "no track")
    print("second", title_becomes("Song5"))

    # The queue now reads Song1 Song5 Song2 Song3 Song4 Song5 Song6, Song5 playing at row 1:
    # Song6's row is dragged onto row 2, where it goes before Song2.
    shown = len(s.log_text())
    header = dict(re.findall(r" (\w+) (\d+,\d+ \d+x\d+);", s.logged_after(0, r"Main window header:[^\n]*") or ""))
    s.click(window, s.centre(header["playQueueButton"]))
    queue = placed_table(shown, 7)
    print("queue table", "shown" if queue else "missing")
    if not queue:
        raise SystemExit(1)
    # The drag lands while Song5 plays on, its successor loaded for some seconds already.
    s.until(lambda: s.player_position().split(".")[0] in ("3", "4", "5", "6", "7") and True, 30)
    sx, sy = row_point(queue, 6)
    ex, ey = row_point(queue, 2)
    dragged = len(s.log_text())
    s.xdotool("mousemove", str(sx), str(sy))
    s.xdotool("mousedown", "1")
    for step in range(1, 9):
        s.xdotool("mousemove", str(sx), str(sy + (ey - sy) * step // 8))
    turn = [0]

    def started():
        if re.search(r"Table drag of 1 rows started", s.log_text()[dragged:]):
            return True
        turn[0] += 1
        s.xdotool("mousemove", str(ex + (2 if turn[0] % 2 else -2)), str(ey))
        return False
    print("queue drag", "started" if s.until(started, 30) else "never started")
    s.xdotool("mousemove", str(ex), str(ey))
    s.xdotool("mouseup", "1")
    s.wait_logged(r"Table drop at row \d+ (taken)", dragged, 10)
    print("playing after drag", player("metadata", "xesam:title") or "no track")
    reordered = s.wait_logged(r"Table shown: 7 rows; [^\n]* first rows: (\"Song1\" \"Song5\" \"Song6\")", dragged, 30)
    print("queue after drag", reordered or s.logged_after(dragged, r"Table shown: 7 rows; [^\n]* first rows: ([^\n]*)"))
    print("third", title_becomes("Song6"))
    # Some of it heard before the program ends.
    s.until(lambda: s.player_position().split(".")[0] in ("2", "3", "4", "5", "6", "7", "8") and True, 30)
    s.shot("queue-after-drag.png")
finally:
    s.stop(run)
shutil.copyfile(device, device + ".first")

# A restart resumes the queue where it was.
mark = len(s.log_text())
run = s.start()
try:
    window, header = s.open_window(mark)
    print("restart window", "mapped" if window else "missing")
    # The page the last run showed comes back: the queue's.
    page = s.wait_logged(r"Page shown: (\w+)", mark)
    print("restart page", page)
    if not window or page != "tracksPlayQueue":
        raise SystemExit(1)
    s.playerctl_reaches(lambda status: status in ("Playing", "Paused", "Stopped"), "status", seconds=30)
    if player("status") != "Playing":
        player("play")
    print("resumed", title_becomes("Song6"))

    selected = len(s.log_text())
    queue = placed_table(mark, 7)
    print("queue table again", "shown" if queue else "missing")
    if not queue:
        raise SystemExit(1)
    # The queue reads Song1 Song5 Song6 Song2 Song3 Song4 Song5, Song6 playing: the row menu's
    # Delete on Song3's row takes it out while it plays.
    menus = len(s.log_text())
    x, y = row_point(queue, 4)
    s.xdotool("mousemove", "--sync", str(x), str(y), "click", "3")
    menu = s.wait_logged(r"Table more menu:([^\n]*)", menus) or ""
    entry = re.search(r' "Delete" (\d+,\d+ \d+x\d+);', menu)
    print("row menu delete", "offered" if entry else "missing: %s" % menu)
    if entry:
        s.click_screen(s.place(entry.group(1)))
    print("after row delete", s.wait_logged(r"Table shown: 6 rows; [^\n]* first rows: ([^\n]*)", menus, 30))
    print("playing after row delete", player("metadata", "xesam:title") or "no track")
    # The queue reads Song1 Song5 Song6 Song2 Song4 Song5, Song6 playing: its first two rows
    # selected, the menu bar's Edit > Remove takes them out.
    s.xdotool("mousemove", "--sync", *map(str, row_point(queue, 0)), "click", "1")
    s.xdotool("keydown", "shift")
    s.xdotool("mousemove", "--sync", *map(str, row_point(queue, 1)), "click", "1")
    s.xdotool("keyup", "shift")
    s.wait_logged(r"Table selection: (0 1)\n", menus, 10)
    removing = len(s.log_text())
    print("menu bar remove", s.menu_bar_item("Edit", "Remove"))
    print("after menu bar remove", s.wait_logged(r"Table shown: 4 rows; [^\n]* first rows: ([^\n]*)", removing, 30))
    print("playing after menu bar remove", player("metadata", "xesam:title") or "no track")
    s.xdotool("mousemove", "--sync", *map(str, row_point(queue, 0)), "click", "1")
    s.xdotool("key", "ctrl+a")
    s.xdotool("key", "Delete")
    print("queue rows", s.wait_logged(r"Table shown: (0) rows", selected) or
          s.logged_after(selected, r"Table shown: (\d+) rows"))
    print("after clear", player("status") or "none")
    # The bar shows no place in a track once none is left: none of it in the played colour.
    empty = s.until(lambda: played_bar_pixels() == 0, 20)
    print("position bar after clear", "empty" if empty else "played pixels %s" % played_bar_pixels())
finally:
    s.stop(run)
