# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: an album page's Play All pressed from the keyboard
in every state the player can be in, what plays read from the desktop's media controls
(MPRIS). The program starts on the albums grid of two albums of four tracks; Tab reaches the
grid, Right and Return open the second album, whose Play All (Tab, Return) is pressed with
nothing loaded. Back (Alt+Left) on the grid, Left and Return open the first album, whose Play
All is pressed while the other album plays; then with its first track moved on to 20 s and
paused, the same playing, and its second track playing. Each time the player plays the album's
first track from its start: the title told is that track's and the position below 20 s.

Usage: play_all_session.py PROGRAM LOG LIBRARY SHOTS
Prints "name value" lines for the test to check; nothing here waits on the clock but for a
state the program shows or tells the desktop, with a bound."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as w  # noqa: E402
from accessible_tree import ReaderTree, bus_address  # noqa: E402
from remote_client import until  # noqa: E402

program, log_path, library, shots = sys.argv[1:5]
w.setup(program, log_path, library, shots)
FIRST = {"Northern Lights": "song1", "Harbour Songs": "song5"}
SECOND = {"Northern Lights": "song2", "Harbour Songs": "song6"}
w.sqlite("INSERT OR REPLACE INTO preferences (name, value) VALUES ('SourceListStartupView', 'localAlbums')")
address = until(bus_address, 30)
reader = ReaderTree(address) if address else None
if not reader:
    print("no accessibility bus")
    sys.exit(1)
reader.listen()
open(log_path, "a").close()
mark = len(w.log_text())
run = w.start(reader=True)
failed = []


def key(*keys):
    w.send_keys(window, "--clearmodifiers", *keys)


def tab_onto(test):
    return w.tab_onto(window, mark, test)


def title():
    metadata = w.player_property("Metadata") or {}
    return str(metadata.get("xesam:title", ""))


def position():
    value = w.player_property("Position")
    return int(value) / 1000000.0 if value is not None else None


def playing(wanted_title, below=None):
    """Once the player plays `wanted_title`, at a position below `below` seconds when given."""
    def now():
        at = position()
        return w.player_status() == "Playing" and title() == wanted_title and at is not None and (
            below is None or at < below)
    return until(now, 30)


def open_album(arrow):
    """From the albums grid, `arrow` (or nothing) and Return on the tile; the album's title."""
    if not tab_onto(lambda stop: stop[1] == "gridView"):
        return None
    if arrow:
        key(arrow)
    tile = until(lambda: (lambda f: f if f and f[0] == "list item" else None)(reader.focused(app)), 10)
    shown = len(w.log_text())
    key("Return")
    if not tile or not w.wait_logged(r"Page shown: albumDetails", shown, 30):
        return None
    return next((album for album in FIRST if tile[1].startswith(album)), None)


def play_all(case, album, before=None):
    """Play All from the keys in the player's state `case`; whether the album's first track then
    plays from its start."""
    if not tab_onto(lambda stop: stop[1] == "pagePlayAllButton"):
        failed.append(case)
        return print(case, "Tab never reached Play All")
    key("Return")
    started = playing(FIRST[album], 20)
    print(case, "plays the first track from its start" if started else "plays %r at %r, %s" % (
        title(), position(), w.player_status()))
    if not started:
        failed.append(case)


def moved_on(wanted_title):
    """The playing track moved on to 20 s from the desktop's controls, once they offer a seek (a
    position asked before is dropped, as the desktop's controls drop it); whether it got there."""
    if not until(lambda: title() == wanted_title and w.player_property("CanSeek"), 15):
        print("no seek offered on", wanted_title)
        return False
    w.playerctl("position", "20")
    if until(lambda: title() == wanted_title and (position() or 0) >= 20, 15):
        return True
    print("never moved on to 20 s:", title(), position())
    return False


try:
    window, header = w.open_window(mark)
    app = until(lambda: next((c for c in reader.children(("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"))
                              if reader.name(c) == "corvelane-forge"), None), 60)
    print("window", "mapped" if window and app else "missing")
    if not window or not app:
        sys.exit(1)
    other = open_album("Right")
    print("other album", other)
    if other:
        play_all("nothing loaded", other)
    shown = len(w.log_text())
    key("alt+Left")
    album = open_album("Left") if w.wait_logged(r"Page shown: albumsList", shown, 30) else None
    print("album", album if album and album != other else None)
    if album and album != other and playing(FIRST[other]):
        play_all("another album playing", album)
        if moved_on(FIRST[album]):
            w.playerctl("pause")
            if until(lambda: w.player_status() == "Paused", 15):
                play_all("its first track paused", album)
            else:
                print("never paused:", w.player_status())
        w.playerctl("play")
        if until(lambda: w.player_status() == "Playing", 15) and moved_on(FIRST[album]):
            play_all("its first track playing", album)
        w.playerctl("next")
        if playing(SECOND[album]):
            play_all("another of its tracks playing", album)
finally:
    key("ctrl+q")
    try:
        run[0].wait(timeout=60)
    except Exception:
        pass
    w.stop(run)
print("failed", len(failed))
sys.exit(1 if failed else 0)
