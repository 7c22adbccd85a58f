# SPDX-License-Identifier: GPL-3.0-or-later
"""What the grid sessions read of a tile on screen: its cover's colour away from the marks, the
white loudspeaker of the playing mark in its middle, the veil's play button under the pointer.
Nothing here waits on the clock but for a logged line or a state, with a bound. A wait that
runs out says on the standard error what it waited for, from which line of the session, and
when: a failed run then shows the step that stalled beside the program's log."""
import re
import sys
import time
import traceback

import window_driver as s

_started = time.monotonic()


def _ran_out(what, seconds):
    # The session's step first, then the helpers it went through, without the waits' own frames.
    steps = ["%s:%d" % (frame.filename.rsplit("/", 1)[-1], frame.lineno) for frame in traceback.extract_stack()[:-2]]
    print("%.1f s into the session, %s waited %d s in vain for %s" % (
        time.monotonic() - _started, " > ".join(steps), seconds, what), file=sys.stderr, flush=True)


def logged(pattern, mark, seconds=60):
    """What the log holds of `pattern` after `mark` once it does (as s.wait_logged)."""
    found = s.wait_logged(pattern, mark, seconds)
    if not found:
        _ran_out("the log line \"%s\"; the grid's last playing tile: %s" % (
            pattern if isinstance(pattern, str) else pattern.__doc__,
            s.logged_after(0, r"Grid playing tile: ([^\n]*)")), seconds)
    return found


def part(rect):
    x, y, w, h = rect
    return "%dx%d+%d+%d" % (w, h, x, y)


def veiled(colour):
    """A cover's colour under a black veil of 80 %: a fifth of each channel, give or take."""
    return tuple(int(round(c * 0.2)) for c in colour)


def near(found, wanted):
    return bool(found) and all(abs(a - b) <= 6 for a, b in zip(found, wanted))


class Tile:
    def __init__(self, window, place):
        self.window = window
        self.x, self.y, self.w, _ = s.place(place)

    def corner(self):
        """The colour a quarter of the way into the cover, away from the marks and buttons."""
        pixels = s.window_pixels(self.window, part((self.x + self.w // 4, self.y + self.w // 4, 1, 1)))
        return pixels[0] if pixels else None

    def white_in_middle(self):
        """How many white pixels the cover's middle fifth holds: the loudspeaker's."""
        side = self.w // 5
        pixels = s.window_pixels(self.window, part((self.x + self.w // 2 - side // 2, self.y + self.w // 2 - side // 2,
                                                    side, side)))
        return sum(1 for p in pixels if min(p) >= 240)

    def centre(self):
        return self.x + self.w // 2, self.y + self.w // 2


def status():
    """The player's state as the desktop's media controls read it."""
    return s.playerctl("status")


def until_state(condition, seconds=30):
    found = s.until(condition, seconds)
    if not found:
        _ran_out("a state; the player: %s" % status(), seconds)
    return found


def hover(window, tile, name, mark):
    s.xdotool("mousemove", "--window", window, *(str(v) for v in tile.centre()))
    return logged(r"Grid veil on %s: play (\d+,\d+ \d+x\d+); more" % name, mark)


def away(window, tile):
    """The pointer below the tiles' texts, on no tile, once the grid took the veil away if it
    showed one: a busy program takes a move away and a move back at once, the tile never left,
    and a hover after this would wait for a veil the grid never shows again."""
    text = s.log_text()
    mark = len(text)
    veils = re.findall(r"Grid veil (on|off) tile\d+", text)
    s.xdotool("mousemove", "--window", window, str(tile.x + tile.w // 2), str(tile.y + tile.w + 120))
    if veils and veils[-1] == "on":
        logged(r"Grid veil off tile\d+", mark)


def button_middle(window, button):
    x, y = s.centre(button)
    pixels = s.window_pixels(window, part((x, y, 1, 1)))
    return pixels[0] if pixels else None


def bare(tile, colour):
    """The tile shows its cover of `colour` without the playing mark."""
    return near(tile.corner(), colour) and tile.white_in_middle() == 0


def marked(tile, colour):
    """The tile's cover of `colour` shows under the playing veil with its loudspeaker."""
    return near(tile.corner(), veiled(colour)) and tile.white_in_middle() > 0


def grid(window, mark, page):
    """The tiles of the grid `page` shows, where it last placed them once each of them shows its
    cover: the grid lays its tiles out again while it fills, and places read before the covers
    could be left behind."""
    if not logged(r"Page shown: (%s)" % page, mark):
        return None

    def covered(text):
        """every tile placed and showing its cover"""
        lines = re.findall(r"Grid tiles:([^\n]* tile1 [^\n]*)", text)
        places = dict(re.findall(r" (tile\d+) (\d+,\d+ \d+x\d+);", lines[-1])) if lines else {}
        shown = set(re.findall(r"Grid cover shown: (tile\d+)\n", text))
        return places if places and set(places) <= shown else None
    places = logged(covered, mark)
    if not places:
        return None
    return [Tile(window, places["tile%d" % n]) for n in range(len(places))]


def press(window, tile, name, pattern):
    """A click on the veil's play button of `tile`; what the grid then logs of its playing tile."""
    step = len(s.log_text())
    veil = hover(window, tile, name, step)
    if not veil:
        return None, None
    s.click(window, s.centre(veil))
    return veil, logged(r"Grid playing tile: (%s)\n" % pattern, step)


def pause_and_play_again(window, tile, name, colour):
    """Under the pointer the playing tile's button shows pause (its middle, between the two
    bars, is the veiled cover's colour) and pauses the player; pressed again it plays. Prints
    what it saw: the button, the player's state and the grid's playing tile after each press, and
    the paused tile's mark with the pointer away."""
    step = len(s.log_text())
    veil = hover(window, tile, name, step)
    shown = until_state(lambda: tile.white_in_middle() == 0 and near(button_middle(window, veil), veiled(colour)))
    print("pause button", "shown" if shown else "missing %s" % (button_middle(window, veil),))
    s.click(window, s.centre(veil))
    print("player", until_state(lambda: status() == "Paused" and "Paused") or status())
    print("paused tile", logged(r"Grid playing tile: (%s play)\n" % name, step))
    away(window, tile)
    # The grid must have seen the pointer leave before it comes back: a busy program takes
    # both moves at once, the tile never left, and its veil is not shown again.
    print("paused tile mark", "kept" if until_state(lambda: marked(tile, colour)) else "lost")
    _, resumed = press(window, tile, name, name + " pause")
    print("player", until_state(lambda: status() == "Playing" and "Playing") or status())
    print("resumed tile", resumed)


def station_tiles(red, blue):
    """The program, after a first run that makes the library, opened on the radio directory's
    high-quality stations: (run, window, first tile, second tile) once both tiles show their
    bare covers, red and blue. Prints the window and the tiles' count; ends the session
    without two tiles."""
    s.first_run()
    s.start_on({"name": "High Quality", "viewType": "radiosBrowse", "integerId": 1, "stringId": "",
                "otherStringId": "", "option": False, "isChildOfPrevnavItem": False})
    mark = len(s.log_text())
    run = s.start()
    try:
        window, _ = s.open_window(mark)
        print("window", "mapped" if window else "missing")
        tiles = grid(window, mark, "radiosBrowse") if window else None
        print("station tiles", len(tiles) if tiles else "missing")
        if not tiles or len(tiles) != 2:
            raise SystemExit(1)
        first, second = tiles
        # The covers are painted some time after the grid says they are shown.
        unplayed = until_state(lambda: bare(first, red) and bare(second, blue))
    except BaseException:
        s.stop(run)
        raise
    return run, window, first, second, unplayed
