# SPDX-License-Identifier: GPL-3.0-or-later
"""The mini player as a user meets it, read the way a screen reader reads it: what it shows and
where its controls lie come from the accessibility tree (the program joins the registry that this
session's bus starts), the pointer and the keys go in through xdotool, the cover's and the
switch's colours are read back from the X server, the player's state from playerctl.

Usage: mini_player_session.py PROGRAM TERMINAL_FILE MODE FILE...
MODE "played-out": the program starts with the mini player on the files (the first with a red
cover, the last with a blue one), which play to their end; what the page shows then, and what
Play, Next and Previous do. MODE "band": the page switch's name and face, and the full-screen
button on a display without a window manager. MODE "keys": the mini player opened from the main
window for each case of a table, the keyboard taken by Tab to a control, and Escape or Return
pressed there. Prints one JSON object: "problems", "exit" (the program's status) and what was
seen. Nothing here waits on the clock but for a state, with a bound."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x_windows  # noqa: E402
from accessible_tree import FOCUSED, SHOWING, Tree  # noqa: E402
from remote_client import until  # noqa: E402
from window_driver import WindowDriver, click_screen, playerctl, playerctl_reaches, run, send_keys, window_pixels  # noqa: E402

MINI = "Corvelane Forge Mini Player"
program, terminal_path, mode = sys.argv[1:4]
files = sys.argv[4:]
summary = {"problems": [], "seen": {}}
problems = summary["problems"]
seen = summary["seen"]
driver = WindowDriver(terminal_path)
tree = Tree()


def mini_id():
    shown = x_windows.shown_windows("^%s$" % MINI)
    return shown[0] if shown else None


def geometry(window):
    """(x, y, width, height) of an X window on the screen."""
    found = dict(re.findall(r"(\w+)=(-?\d+)", run("xdotool", "getwindowgeometry", "--shell", window).stdout))
    return tuple(int(found.get(k, -1)) for k in ("X", "Y", "WIDTH", "HEIGHT"))


def window_entries(title):
    """What a window of the program shows (objects with a place on the screen), or []."""
    node = next((n for n, name in tree.windows() if name == title), None)
    return [e for e in tree.walk(node) if e.shown()] if node else []


def entry(entries, name, roles=None):
    return next((e for e in entries if e.name == name and (roles is None or e.role in roles)), None)


def click(found):
    click_screen(found.extents)


def press(name):
    """Clicks the mini player's control of that name; whether it was there."""
    found = until(lambda: entry(window_entries(MINI), name), 30)
    if found:
        click(found)
    else:
        problems.append("the mini player shows no %r" % name)
    return bool(found)


def colour_at(x, y):
    """The colour of a few pixels of the screen around (x, y), by its strongest channel."""
    pixels = window_pixels("root", "4x4+%d+%d" % (x - 2, y - 2))
    if not pixels:
        return "unread"
    r, g, b = (sum(p[i] for p in pixels) // len(pixels) for i in range(3))
    if max(r, g, b) < 60:
        return "none"
    return "red" if r > 2 * max(g, b) else "blue" if b > 2 * max(r, g) else "(%d,%d,%d)" % (r, g, b)


def shown_track():
    """The lines of the track shown above the transport buttons, in reading order, and the
    colour of its cover."""
    entries = window_entries(MINI)
    play = entry(entries, "Play", {"push button"}) or entry(entries, "Pause", {"push button"})
    if not play:
        return None
    lines = [e.name for e in entries if e.role == "label" and e.name and e.extents[1] < play.extents[1]]
    cover = next((e for e in entries if e.role == "graphic"), None)
    x, y, w, h = cover.extents if cover else (0, 0, 0, 0)
    return {"lines": lines, "cover": colour_at(x + w // 2, y + h // 2) if cover else "no picture"}


def status_becomes(wanted, seconds=60):
    return bool(playerctl_reaches(wanted, "status", seconds=seconds))



def track_becomes(title, step):
    """What the page shows once its first line is `title`, under `step`; the last reading when
    it never is."""
    shown = until(lambda: (lambda t: t if t and t["lines"][:1] == [title] else None)(shown_track()), 30)
    seen[step] = shown or shown_track()
    if not shown:
        problems.append("%s: the page never named %r" % (step, title))


def quit_program():
    """Ends the program as the desktop's log-out does; its status."""
    status = driver.finish(wait=False)
    if status is None:
        problems.append("the program did not end")
    return status


def played_out_again(step):
    # Stopped on the last file only once the queue has played to its end: it starts at the first.
    if not playerctl_reaches("Stopped|Last", "metadata", "--format", "{{status}}|{{title}}", seconds=60):
        raise SystemExit(problems.append("%s: the queue never played to its end: %r" % (step, playerctl("status"))))


def played_out():
    played_out_again("the start")
    track_becomes("Last", "after the end")
    if not press("Play") or not status_becomes("Playing", 30):
        problems.append("Play after the end played nothing")
    seen["play after the end"] = playerctl("metadata", "title")
    played_out_again("Play after the end")
    for button, title in (("Next", "First"), ("Next", "Last"), ("Previous", "First")):
        if press(button):
            track_becomes(title, "%s, stopped, to %s" % (button, title))
    return quit_program()


def band():
    mini = until(mini_id, 60)
    if not mini or not until(lambda: entry(window_entries(MINI), "Full Screen"), 60):
        raise SystemExit(problems.append("the mini player never showed"))
    entries = window_entries(MINI)
    switch = entry(entries, "Technical Page")
    if not switch:
        raise SystemExit(problems.append("no control named 'Technical Page': %r" % [(e.role, e.name) for e in entries]))
    x, y, w, h = switch.extents
    seen["switch"] = {"role": switch.role, "size": [w, h],
                      "corners": [colour_at(px, py) for px, py in ((x + 3, y + 3), (x + w - 4, y + h - 4))],
                      "beside": colour_at(x - 4, y + h // 2)}
    screen = (0, 0, *(int(v) for v in run("xdotool", "getdisplaygeometry").stdout.split()))
    before = geometry(mini)
    seen["screen"], seen["before"] = list(screen), list(before)
    press("Full Screen")
    seen["full screen"] = list(until(lambda: (lambda g: g if g == screen else None)(geometry(mini)), 30) or geometry(mini))
    # The button moved with the band: it is found again where it shows now.
    press("Full Screen")
    seen["left"] = list(until(lambda: (lambda g: g if g == before else None)(geometry(mini)), 30) or geometry(mini))
    return quit_program()


def focused_in(title):
    """The name of the control of that window that has the keyboard, or None: the first object
    with a place on the screen, in the order the window's tree is walked, that says it has it.
    Asked after each key: every object is asked its state alone, and only one that has the
    keyboard its place and name."""
    node = next((n for n, name in tree.windows() if name == title), None)
    stack = [(node, 0)] if node else []
    while stack:
        current, level = stack.pop()
        words = current.call("Accessible.GetState")
        if words and int(words[0]) & (1 << FOCUSED):
            place = current.extents()
            if place and place[2] > 0 and place[3] > 0:
                return current.name()
        if level < 40:
            stack.extend((child, level + 1) for child in reversed(current.children()))
    return None


# The main window's mini player button, once found: it stays while the mini player comes and
# goes, and its place is asked again before each click.
mini_button = []


def open_mini(window):
    main = "Corvelane Forge"

    def shown_place():
        words = mini_button[0].call("Accessible.GetState")
        place = mini_button[0].extents() if words and int(words[0]) & (1 << SHOWING) else None
        return place if place and place[2] > 0 and place[3] > 0 else None
    place = until(shown_place, 30) if mini_button else None
    if place:
        click_screen(place)
    else:
        button = until(lambda: entry(window_entries(main), "Mini Player"), 30)
        if not button:
            raise SystemExit(problems.append("the main window shows no mini player button"))
        mini_button[:] = [button.node]
        click(button)
    if not until(mini_id, 30) or not until(lambda: entry(window_entries(MINI), "Close"), 30):
        raise SystemExit(problems.append("the mini player button opened no mini player"))


def back_in_main_window(window):
    return bool(until(lambda: not mini_id() and window in x_windows.shown_windows("^Corvelane Forge$"), 15))


def keys(window):
    # (the control Tab takes the keyboard to, the key pressed there)
    cases = [("Close", "Escape"), ("Technical Page", "Escape"), ("Add to Playlist", "Escape"), ("Previous", "Escape"),
             ("Volume", "Escape"), ("Close", "Return"), ("More", "Return")]
    for target, pressed in cases:
        case = "%s on %s" % (pressed, target)
        open_mini(window)
        reached = None
        for _ in range(30):
            reached = focused_in(MINI)
            if reached == target:
                break
            before = reached
            send_keys(None, "Tab")
            until(lambda: focused_in(MINI) != before, 5)
        if reached != target:
            problems.append("%s: Tab never reached %r" % (case, target))
        menus = driver.terminal().count("Mini player playlist menu:")
        send_keys(None, pressed)
        if target == "More":
            opened = until(lambda: driver.terminal().count("Mini player playlist menu:") > menus, 15)
            seen[case] = "menu" if opened else "nothing"
            # The menu takes the first Escape and gives the keyboard back to the button; the
            # window takes the second.
            if opened:
                send_keys(None, "Escape")
                until(lambda: focused_in(MINI) == "More", 15)
                send_keys(None, "Escape")
                back_in_main_window(window)
        else:
            seen[case] = "main window" if back_in_main_window(window) else "stayed in the mini player"
        if mini_id():
            press("Close")
            if not back_in_main_window(window):
                raise SystemExit(problems.append("%s: the close button did not leave the mini player" % case))
    return driver.close_and_finish(window, problems)


def connected(then):
    """Runs `then` once the program is in the accessibility registry."""
    def body(*window):
        if not tree.connect():
            raise SystemExit(problems.append("the program never joined the accessibility registry"))
        return then(*window)
    return body


if mode == "keys":
    driver.run_session([program, *files], summary, connected(keys))
else:
    driver.run_alone([program, *files], summary, connected(played_out if mode == "played-out" else band))
