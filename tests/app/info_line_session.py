# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: the program's window playing one track, handed
over by a second copy and started by the desktop's play. A click on the transport bar's play
button pauses it, and the bar's info line says so; where an assistive technology reads them,
the line's words and place and the position slider's place are printed. A second click plays
on, and the line goes.

Usage: info_line_session.py PROGRAM LOG TRACK
Prints "name value" lines for the test to check, then a JSON summary; nothing here waits on
the clock but for an event the program logs or a state it shows, with a bound."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from accessible_tree import main_window_on_tree, pressable_buttons  # noqa: E402
from window_driver import WindowDriver, click_screen, playerctl, playerctl_reaches, run, until  # noqa: E402

program, log_path, track = sys.argv[1:4]
summary = {"problems": []}
problems = summary["problems"]
driver = WindowDriver(log_path)
PAUSED = "Playback paused"


def status_is(value):
    return playerctl_reaches(value, "status", seconds=60)


def shown_named(entries, name, role):
    return next((e for e in entries if e.name == name and e.role == role and e.shown() and e.node.visible()), None)


def body(window):
    tree, main = main_window_on_tree(problems)
    second = run(program, track)
    if second.returncode != 0 or not driver.logged(r"Another copy handed over 1 file\(s\)"):
        raise SystemExit(problems.append("the second copy did not hand the track over"))
    run("playerctl", "-p", "corvelane", "play")
    print("status", "Playing" if status_is("Playing") else playerctl("status"))

    # The bar follows the player a moment after the desktop hears of it: its play button is
    # clicked once it shows the player's state and takes a press, where it is then.
    def button_showing(name, node=None):
        def ready():
            if node:
                return node if node.name() == name and node.enabled() else None
            found = pressable_buttons(tree.walk(main, prune=("table", "tree", "list", "menu bar")), name)
            return found[0].node if found else None
        return until(ready, 30)
    button = button_showing("Pause")
    if not button:
        raise SystemExit(problems.append("the play button never showed Pause"))
    prune = ("table", "tree", "list", "menu bar")

    # The line says the pause for a while only (ten seconds), so it is read first, as soon as
    # the click is made. A walk that finds the button already at Play but not the line came
    # after the line went (a session slowed past it, on a loaded machine): playing goes on, and
    # the pause is clicked again.
    def line_and_slider():
        entries = tree.walk(main, prune=prune)
        line, slider = shown_named(entries, PAUSED, "label"), shown_named(entries, "Position", "slider")
        if line and slider:
            return line.extents, slider.extents
        if any(e.node.path == button.path and e.name == "Play" for e in entries):
            return "gone"
        return None
    found = None
    for attempt in range(3):
        if attempt:
            summary.setdefault("paused again after the line went", 0)
            summary["paused again after the line went"] += 1
            click_screen(button.extents())
            if not status_is("Playing") or not button_showing("Pause", button):
                raise SystemExit(problems.append("playing never went on before the pause was clicked again"))
        click_screen(button.extents())
        found = until(line_and_slider, 30)
        if found != "gone":
            break
    print("status", "Paused" if status_is("Paused") else playerctl("status"))
    if not found or found == "gone":
        raise SystemExit(problems.append("no shown label %r beside the position slider" % PAUSED))
    print("info line %d %d %d %d" % found[0])
    print("slider %d %d %d %d" % found[1])

    if not button_showing("Play", button):
        raise SystemExit(problems.append("the play button never showed Play"))
    click_screen(button.extents())
    print("status", "Playing" if status_is("Playing") else playerctl("status"))
    gone = until(lambda: not shown_named(tree.walk(main, prune=prune), PAUSED, "label"), 30)
    print("info line after play", "gone" if gone else "still shown")
    return driver.close_and_finish(window, problems)


driver.run_session([program], summary, body)
