# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: the program's window over a library it took in
from a watched folder, which may have gained a file while the program was not running. A click
on the sidebar's PAGE row is made at MOMENT, while a step of the start is held:

- "firstFrame", "afterAnotherPage": the start's check of the library file is held from its
  start (CORVELANE_HOLD_START_CHECK names a pipe: the check begins once the pipe has been opened
  for writing and closed), so every write of the start waits for it, the synchronisation's
  write of the new file's track among them, on any machine however fast or loaded. The click
  comes as soon as the window takes one, or once another library page opened first has shown
  its rows.
- "walk", "scan", "write", "publish", "sweep": the check runs, and the start's folder
  synchronisation is held (CORVELANE_HOLD_START_SYNC is "MOMENT:PIPE") before the watcher's walk
  of the folder, when its pass has read the rows and looks at no file yet, or when the pass has
  written the new track and has still to remove what vanished and stamp the folder, or when it
  has made every write and the lists have still to hear of them, or when the sweep of the rows the
  pass left unused (which follows a pass that wrote) has swept the albums and not yet the
  artists. The session opens the pipe for
  writing once the program waits on it, and the click comes then; the step goes on once the
  session closes it.

ACTION "play" (else "-"): once the tracks' page shows its rows, a track is double-clicked and
then another, then Pause, Play and Next are asked through the desktop's media controls, while the
step is still held: each track double-clicked must play for a second and each ask be taken, as
those controls read the player (its status, title and position), and the page must still answer
on the tree; "played while held: yes|no" is printed.

The page's rows are read on the accessibility tree while the step is still held. Held before
the sync's write, the library file (read with sqlite3) must not yet hold the new track, and the
page must not show it. Then the step is let go and the track must come into the file: the write
was only held. NEW_TITLE "-": the folder is as it was imported, and nothing comes.

Usage: start_click_session.py PROGRAM LOG LIBRARY PAGE MOMENT NEW_TITLE HOLD_PIPE [ACTION]
Prints "window shown after: S s" (from the program's start), "rows PAGE shown", "new row among
the first rows: yes|no", "held after rows: yes|no", "file before rows: N", "file after: N" lines
for the test to check (N the new track's rows in the file, -1 while the program keeps the file to
itself); nothing here waits on the clock but for a state the program shows or the file holds,
with a bound."""
import errno
import os
import re
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from accessible_tree import main_window_on_tree  # noqa: E402
from held_step import HeldStep  # noqa: E402
from window_driver import (WindowDriver, click, player_property, player_status, playerctl, until,  # noqa: E402
                           xdotool)

program, log_path, library, page, moment, new_title, hold_pipe = sys.argv[1:8]
action = sys.argv[8] if len(sys.argv) > 8 else "-"
HOLDS_SYNC = moment in ("walk", "scan", "write", "publish", "sweep")
if new_title == "-":
    new_title = None
summary = {"problems": []}
problems = summary["problems"]
driver = WindowDriver(log_path)
# The sidebar's rows of the library's pages, as its places line names them (the rule-based views
# follow the four pages), and where each page shows its rows: the track table, the tiles' grid
# (the rule-based views open on their albums) or the genres' outline.
ROWS = {"albums": "localLibrary.0", "artists": "localLibrary.1", "tracks": "localLibrary.2",
        "genres": "localLibrary.3", "recentlyAdded": "localLibrary.4", "cdQuality": "localLibrary.8"}
SHOWN_IN = {"albums": ("list", "Vignettes"), "artists": ("list", "Vignettes"), "tracks": ("table", "Tracks"),
            "genres": ("tree", "Genres"), "recentlyAdded": ("list", "Vignettes"), "cdQuality": ("list", "Vignettes")}
# What a page shows of the new file once its track is written, where it shows it by name.
NEW_ROW = {"tracks": new_title, "albums": "Fourth Record, Band", "recentlyAdded": "Fourth Record, Band",
           "cdQuality": "Fourth Record, Band"} if new_title else {}


def new_tracks_in_file():
    if not new_title:
        return 0
    # A reader waits a while for a writer that holds the file (the program keeps it once it has
    # written; -1 then).
    out = subprocess.run(["sqlite3", "-readonly", "-cmd", ".timeout 20000", library,
                          "SELECT count(*) FROM tracks WHERE title = '%s'" % new_title.replace("'", "''")],
                         capture_output=True, text=True, timeout=60)
    return int(out.stdout.strip()) if out.returncode == 0 and out.stdout.strip().isdigit() else -1


def rows_shown(tree, main, which):
    """The names the page's first rows, tiles or outline rows show, once there."""
    role, name = SHOWN_IN[which]
    objects = tree.walk(main, prune=("table", "list", "tree", "text", "label"))
    holder = next((e for e in objects if e.role in (role, "tree table" if role == "tree" else role)
                   and e.name == name and e.shown()), None)
    if not holder:
        return None
    children = holder.node.children()
    if role == "table":
        names = [c.name() for c in children if c.role() == "cell"]
    else:
        names = [c.name() for c in children]
    names = [n for n in names if n]
    return names or None


def track_cells(tree, main):
    """{title: screen place} of the tracks' table's cells on show."""
    objects = tree.walk(main, prune=("table", "list", "tree", "text", "label"))
    holder = next((e for e in objects if e.role == "table" and e.name == "Tracks" and e.shown()), None)
    if not holder:
        return {}
    cells = {}
    for cell in holder.node.children():
        place = cell.extents() if cell.role() == "cell" and cell.name() else None
        # The row's leading cell, which holds its buttons, is named as its title cell: the
        # title's is the wider.
        if place and place[2] > cells.get(cell.name(), (0, 0, 0, 0))[2]:
            cells[cell.name()] = place
    return cells


def playing_title():
    metadata = player_property("Metadata")
    return str(metadata.get("xesam:title", "")) if metadata else ""


def plays_two(tree, main):
    """Double-clicks two tracks one after the other: whether each played, and the page answered
    after."""
    cells = track_cells(tree, main)
    titles = sorted(t for t in cells if t.startswith("Song") and cells[t])
    if len(titles) < 2:
        return problems.append("the tracks' page shows no two tracks to play: %s" % sorted(cells)) or False
    for title in titles[:2]:
        x, y, w, h = cells[title]
        # Two clicks close together are one double click for the window system.
        xdotool("mousemove", str(x + w // 2), str(y + h // 2), "click", "--repeat", "2", "--delay", "80", "1")
        if not until(lambda: player_status() == "Playing" and playing_title() == title, 60):
            return problems.append("%s double-clicked did not play while the start was held (%s, %s)"
                                   % (title, player_status(), playing_title())) or False
        # Heard for a second, as the media controls show it: past the moment the player stores
        # its queue after a change, which a window waiting for the start would not answer.
        if not until(lambda: (player_property("Position") or 0) >= 1000000, 60):
            return problems.append("%s stopped playing, or the player stopped answering, while the start "
                                   "was held" % title) or False
    # Pause, Play and Next from the desktop's media controls, each shown there.
    for command, shown in (("pause", "Paused"), ("play", "Playing")):
        playerctl(command)
        if not until(lambda: player_status() == shown, 60):
            return problems.append("%s from the media controls was not taken while the start was held (%s)"
                                   % (command, player_status())) or False
    before = playing_title()
    playerctl("next")
    if not until(lambda: player_status() == "Playing" and playing_title() not in ("", before), 60):
        return problems.append("Next from the media controls did not play on while the start was held (%s, %s)"
                               % (player_status(), playing_title())) or False
    if not until(lambda: rows_shown(tree, main, "tracks"), 60):
        return problems.append("the page no longer answered after the plays") or False
    return True


def sidebar_rows():
    """{row: (x, y, width, height)} of the sidebar's last places line (its rows' names hold dots)."""
    if not driver.logged(r"Sidebar rows:[^\n]*%s " % re.escape(ROWS[page])):
        return {}
    line = re.findall(r"Sidebar rows:[^\n]*", driver.terminal())[-1]
    return {name: tuple(int(v) for v in place)
            for name, *place in re.findall(r" ([\w.]+) (-?\d+),(-?\d+) (\d+)x(\d+);", line)}


def click_row(window, which):
    places = sidebar_rows()
    if ROWS[which] not in places:
        raise SystemExit(problems.append("no place for the sidebar's %s row" % which))
    x, y, w, h = places[ROWS[which]]
    click(window, (x + w // 2, y + h // 2))


hold = HeldStep(hold_pipe)
hold.let_go_when_ended(driver)


def let_go(quietly=False):
    """Lets the held step go on. Refused when the program has not opened the pipe (its step
    never began waiting on it, or was let go already)."""
    try:
        hold.let_go()
        return True
    except OSError as error:
        if not quietly:
            problems.append("the %s was not held (%s)" % ("sync" if HOLDS_SYNC else "check",
                                                          errno.errorcode.get(error.errno, error.errno)))
        return False


def clicks(window):
    # From the program's start to its window shown on the screen, as a user waits for it.
    print("window shown after: %.1f s" % (time.monotonic() - started))
    tree, main = main_window_on_tree(problems)
    added = NEW_ROW.get(page)
    if HOLDS_SYNC and not until(hold.take, 120):
        raise SystemExit(problems.append("the start's synchronisation never came to the %s" % moment))
    if moment == "afterAnotherPage":
        other = "albums" if page == "tracks" else "tracks"
        click_row(window, other)
        if not until(lambda: rows_shown(tree, main, other), 60):
            raise SystemExit(problems.append("the %s page showed no rows while the start was held" % other))
    click_row(window, page)
    shown = until(lambda: rows_shown(tree, main, page), 60)
    if not shown:
        raise SystemExit(problems.append("the %s page showed no rows while the start was held" % page))
    # Read at once: the rows were on the tree a look ago.
    # The program reads until the session closes the pipe: still held while it is open.
    held = not HOLDS_SYNC or hold.taken()
    # Once the check has answered, the program keeps the file to itself (-1): not read then.
    print("file before rows:", -1 if HOLDS_SYNC else new_tracks_in_file())
    print("rows %s shown" % page, "|".join(shown[:3]))
    print("new row among the first rows:", "yes" if added and added in shown else "no")
    print("held after rows:", "yes" if held else "no")
    if action == "play":
        played = plays_two(tree, main)
        print("played while held:", "yes" if played and (not HOLDS_SYNC or hold.taken()) else "no")
    if not let_go():
        raise SystemExit()
    if not new_title:
        status = driver.close_and_finish(window, problems)
        print("file after:", new_tracks_in_file())
        return status
    # The held write is made once the step is let go: the page shows the new track (its
    # album), and once the program has ended (it keeps the file to itself after its first
    # write) the file holds it.
    # A page that does not show the track by name: the tracks' page does.
    shows = page if added else "tracks"
    if not added:
        added = NEW_ROW[shows]
        click_row(window, shows)
    if not until(lambda: added in (rows_shown(tree, main, shows) or []), 120):
        problems.append("the %s page never showed %s" % (shows, added))
    status = driver.close_and_finish(window, problems)
    print("file after:", new_tracks_in_file())
    return status


def ended_from_outside(number, frame):
    # A session ended at its bound still lets the held step go (below), so that the program's quit,
    # which waits for it, is not left waiting.
    raise SystemExit(problems.append("the session was ended from outside"))


signal.signal(signal.SIGTERM, ended_from_outside)
os.environ["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
if HOLDS_SYNC:
    os.environ["CORVELANE_HOLD_START_SYNC"] = moment + ":" + hold_pipe
else:
    os.environ["CORVELANE_HOLD_START_CHECK"] = hold_pipe
try:
    os.mkfifo(hold_pipe, 0o600)
    started = time.monotonic()
    driver.run_session([program], summary, clicks)
finally:
    # A program still waiting on the pipe is let go, whatever happened above.
    let_go(quietly=True)
