# SPDX-License-Identifier: GPL-3.0-or-later
"""The audio tab's lock row says what the output device is doing, as an assistive technology
reads it, on an X server, as xdotool drives the window.

Usage: audio_lock_session.py PROGRAM TERMINAL_FILE TRACK DEVICE_FILE
The program starts playing TRACK to an ALSA "file" device writing DEVICE_FILE: that plugin
opens its file when the device is set up to play and closes it only when the device itself is
closed, so the program holding the file is the device held for playing. Ctrl+, shows the audio
tab. The desktop pauses and plays again (a paused track still holds the device); playing is
stopped by a click on the lock button and by the desktop's stop, and played again each time
from the desktop; a last pause is ended by the lock button. After each change the session
waits until the player's status tells it and the device and the lock row agree: on the held
device the button is on, takes a press and is named by the held text, which the label beside
it repeats; on the released device both read the idle text and the button is off and takes no
press. A
row that never comes to agree, or tells the new state before the device has it, is a problem.
Prints one JSON object: "problems", "exit" and in "seen" the "states" reached, in order."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from accessible_tree import CHECKED, main_window_on_tree  # noqa: E402
from window_driver import WindowDriver, click_screen, playerctl_reaches, run, until  # noqa: E402

program, terminal_path, track, device_file = sys.argv[1:5]
device_file = os.path.realpath(device_file)
summary = {"problems": [], "seen": {"states": []}}
problems = summary["problems"]
driver = WindowDriver(terminal_path)
HELD = "The audio device is held for playback; click to stop"
IDLE = "Nothing is playing"


def device_held():
    """Whether the program has the device's file open."""
    folder = "/proc/%d/fd" % driver.proc.pid
    try:
        descriptors = os.listdir(folder)
    except OSError:
        return False
    for fd in descriptors:
        try:
            if os.readlink(os.path.join(folder, fd)) == device_file:
                return True
        except OSError:
            pass
    return False


def lock_row(tree, main):
    """The lock button and its label, once the audio tab shows them."""
    def found():
        entries = tree.walk(main, prune=("table", "tree", "list", "menu bar"), lazy=True)
        button = next((e for e in entries if e.role == "check box" and e.name in (HELD, IDLE) and e.shown()), None)
        label = next((e for e in entries if e.role == "label" and e.name in (HELD, IDLE) and e.shown()), None)
        return (button.node, label.node) if button and label else None
    return until(found, 30)


def row_reads(row):
    """(button name, on, takes a press, label text) as a reader hears them now."""
    button, label = row
    words = button.call("Accessible.GetState")
    on = bool(words) and bool(int(words[0]) & (1 << CHECKED))
    return button.name(), on, button.enabled(), label.name()


def agree(row, held, way):
    """Waits until the device is `held` (or released) and the row says so; the state reached
    goes to the summary. The row read ahead of the device (the new state told before the
    device has it) is a problem: the row is read first, the device after it, so a change
    between the two reads cannot pass for one."""
    wanted = (HELD, True, True, HELD) if held else (IDLE, False, False, IDLE)
    last = {}

    def reached():
        last["row"] = row_reads(row)
        last["held"] = device_held()
        if last["row"][0] == wanted[0] and last["held"] != held:
            last["ahead"] = True
        return last["held"] == held and last["row"] == wanted
    if until(reached, 30):
        summary["seen"]["states"].append("%s: %s" % (way, "held" if held else "released"))
    else:
        problems.append("%s: device held %s, the row %r" % (way, last.get("held"), last.get("row")))
    if last.get("ahead"):
        problems.append("%s: the row read %r before the device was %s" % (way, wanted[0], "held" if held else "released"))


def body(window):
    tree, main = main_window_on_tree(problems)
    if not playerctl_reaches("Playing", "status", seconds=60):
        raise SystemExit(problems.append("the track never played"))
    run("xdotool", "key", "ctrl+comma")
    row = lock_row(tree, main)
    if not row:
        raise SystemExit(problems.append("the audio tab shows no lock row"))
    agree(row, True, "playing")

    def press_lock():
        place = row[0].extents()
        if place:
            click_screen(place)

    def desktop(command):
        return lambda: run("playerctl", "-p", "corvelane", command)

    # (what was done, how, the player's status after it, whether the device is then held)
    steps = (("paused", desktop("pause"), "Paused", True),
             ("paused, played again", desktop("play"), "Playing", True),
             ("stopped by the lock button", press_lock, "Stopped", False),
             ("stopped by the lock button, played again", desktop("play"), "Playing", True),
             ("stopped by the desktop", desktop("stop"), "Stopped", False),
             ("stopped by the desktop, played again", desktop("play"), "Playing", True),
             ("paused again", desktop("pause"), "Paused", True),
             ("stopped by the lock button while paused", press_lock, "Stopped", False))
    for way, act, status, held in steps:
        act()
        if not playerctl_reaches(status, "status", seconds=60):
            problems.append("%s: the player never reached %s" % (way, status))
        agree(row, held, way)
    return driver.finish(wait=False)


driver.run_session([program, track], summary, body)
