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
pressed there. MODE "returns": under openbox, the main window taken to the mini player and back
from each of a table of places, its frame where it was and on the screen after. Prints one
JSON object: "problems", "exit" (the program's status) and what was seen. Nothing here waits on the clock but for a state, with a bound."""
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x_windows  # noqa: E402
from accessible_tree import FOCUSED, SHOWING, Tree  # noqa: E402
from remote_client import until  # noqa: E402
from window_driver import (WindowDriver, click_screen, playerctl, playerctl_reaches, run, send_keys,  # noqa: E402
                           start_window_manager, window_pixels)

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
    screen = (0, 0, *(x_windows.display_size() or (0, 0)))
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


def framed(window):
    """(x, y, width, height) of `window` on the screen with the window manager's frame round it."""
    x, y, width, height = x_windows.client_place(window) or (0, 0, 0, 0)
    left, right, top, bottom = x_windows.frame_extents(window) or (0, 0, 0, 0)
    return (x - left, y - top, width + left + right, height + top + bottom)


def settled(window):
    """The framed place of `window` once two looks in a row agree (the window manager has done
    what it was asked), or the last look."""
    last = [None]

    def same():
        now = framed(window)
        agreed = now == last[0]
        last[0] = now
        return now if agreed else None
    return until(same, 15) or last[0]


def returns(window):
    """The main window taken to the mini player and back under openbox, from each of a table of
    places: back, its frame, decorations included, lies where it was, moved onto the screen where
    it lay partly past it."""
    screen = (0, 0, *(x_windows.display_size() or (0, 0)))
    seen["screen"] = list(screen)
    least = [int(v) for v in re.findall(r"minimum size: (\d+) by (\d+)",
                                        run("xprop", "-id", window, "WM_NORMAL_HINTS").stdout)[0]]

    def place(x, y, width=None, height=None):
        def step():
            if width:
                run("xdotool", "windowsize", "--sync", window, str(width), str(height))
            # Without --sync: under a window manager the client lies inside its frame, never
            # where the frame was asked to go. Openbox puts the client itself at the place
            # asked, its frame round it: the wait holds once either lies there.
            run("xdotool", "windowmove", window, str(x), str(y))
            until(lambda: (x, y) in (framed(window)[:2], (x_windows.client_place(window) or (None, None))[:2]), 5)
            settled(window)
        return step

    def bottom_right(width, height):
        def step():
            place(0, 0, width, height)()
            x, y, w, h = framed(window)
            place(screen[2] - w, screen[3] - h)()
        return step

    def maximised():
        x_windows.maximise(window)
        until(lambda: (lambda f: f if f[2] >= screen[2] - 2 else None)(framed(window)), 15)
        settled(window)

    def unmaximised():
        x_windows.maximise(window, False)
        until(lambda: (lambda f: f if f[2] < screen[2] - 2 else None)(framed(window)), 15)
        settled(window)

    def mini_to_corner(mini):
        x, y, width, height = framed(mini)
        corner = (screen[2] - width, screen[3] - height)
        run("xdotool", "windowmove", mini, *(str(v) for v in corner))
        until(lambda: framed(mini)[:2] == corner, 5)
        seen["mini player in the corner"] = list(settled(mini))

    def full_screen(mini):
        press("Full Screen")
        until(lambda: framed(mini)[2] >= screen[2], 15)
        seen["mini player in full screen"] = list(settled(mini))

    def technical(mini):
        press("Technical Page")
        seen["mini player's technical page"] = list(settled(until(mini_id, 30) or mini))

    def dragged():
        """Dragged up and left by its title bar with the pointer, as a user moves it."""
        x, y, w, h = x_windows.client_place(window)
        run("xdotool", "mousemove", str(x + 300), str(y - 8), "mousedown", "1")
        for step in range(1, 11):
            run("xdotool", "mousemove", str(x + 300 - step * 10), str(y - 8 - step * 6))
        run("xdotool", "mouseup", "1")
        seen["dragged to"] = list(settled(window))
    # (case, what is done to the main window first, what is done to the mini player)
    cases = [("as it opened", None, None), ("at 1280x800 at the bottom right", bottom_right(1280, 800), None),
             ("at its least size at the bottom right", bottom_right(*least), None),
             ("moved partly past the left edge", place(-400, 150, 1280, 800), None),
             ("with the mini player at the bottom right", place(100, 100, 1280, 800), mini_to_corner),
             ("from the mini player in full screen", bottom_right(1280, 800), full_screen),
             ("from the technical page", bottom_right(1280, 800), technical),
             ("dragged by its title bar", dragged, None),
             ("a second time from there", None, None),
             ("maximised", maximised, None),
             ("maximised, the mini player at the bottom right", None, mini_to_corner),
             ("given its size back", unmaximised, None)]
    for case, before, mini_step in cases:
        if before:
            before()
        seen_before = settled(window)
        open_mini(window)
        mini = until(mini_id, 30)
        if mini_step and mini:
            mini_step(mini)
        press("Close")
        if not back_in_main_window(window):
            raise SystemExit(problems.append("%s: the close button did not bring the main window back" % case))
        after = settled(window)
        inside = after[0] >= screen[0] and after[1] >= screen[1] and after[0] + after[2] <= screen[2] and \
            after[1] + after[3] <= screen[3]
        # Where it was, moved onto the screen where it lay partly past it.
        width, height = min(seen_before[2], screen[2]), min(seen_before[3], screen[3])
        wanted = (min(max(seen_before[0], screen[0]), screen[2] - width),
                  min(max(seen_before[1], screen[1]), screen[3] - height), width, height)
        seen[case] = {"before": list(seen_before), "after": list(after), "on the screen": "yes" if inside else "no",
                      "where it was": "yes" if after == wanted else "no"}
        if not inside or after != wanted:
            problems.append("%s: the main window came back at %s, not at %s on the screen %s (it was at %s)"
                            % (case, after, wanted, screen, seen_before))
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
elif mode == "returns":
    # The main window's place is the window manager's to keep, as on a desktop.
    manager = start_window_manager()
    if not manager:
        summary["problems"].append("openbox never took the screen")
        summary["exit"] = None
        print(json.dumps(summary))
    else:
        driver.run_session([program, *files], summary, connected(returns))
        manager.terminate()
        manager.wait(timeout=30)
else:
    driver.run_alone([program, *files], summary, connected(played_out if mode == "played-out" else band))
