# SPDX-License-Identifier: GPL-3.0-or-later
"""A listener without a sound card picks a network renderer on an X server, as xdotool drives it.

Usage: renderer_chooser_session.py PROGRAM TERMINAL_FILE CAPTURE BYTES RENDERER_NAME SHOTS_PREFIX FILE
It starts the program with FILE on its command line, waits until the log says a UPnP renderer
was added, clicks the transport bar's output button, and in the chooser clicks the row of the
network section (below its head); the program must log that RENDERER_NAME was picked. Play is
then pressed the way a media key presses it, the loud-volume question is answered "Play anyway"
with its button, and the session waits until the renderer's pipeline wrote BYTES bytes of
samples into CAPTURE. Every wait is for a condition with a bound. Prints one JSON object:
"problems" (empty when all went well), "exit" (the program's status) and what was seen.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from remote_client import until  # noqa: E402
from window_driver import WindowDriver, click_place as click, click_screen, places, run, window_shot  # noqa: E402

program, terminal_path, capture, wanted, renderer_name, shots, track = sys.argv[1:8]
wanted = int(wanted)
summary = {"problems": [], "seen": {}}
problems = summary["problems"]
seen = summary["seen"]
driver = WindowDriver(terminal_path)


def captured():
    try:
        return max(0, os.path.getsize(capture) - 44)
    except OSError:
        return 0


def network_rows(chooser):
    """The chooser's rows below its network section's head (its label, interfaces or rescan
    button, whichever it shows), top first."""
    heads = [chooser[name] for name in ("networkLabel", "networkInterfacesButton", "rescanUpnpButton") if name in chooser]
    if not heads:
        return []
    heading = min(heads, key=lambda place: place[1])
    rows = [place for name, place in chooser.items() if name.startswith("audioDeviceRow") and place[1] > heading[1]]
    return sorted(rows, key=lambda place: place[1])


def pick_renderer(window):
    """Opens the chooser until its network section lists a renderer, then clicks that row."""
    bar = driver.last_places("Main window transport:")
    if "dacSelectionButton" not in bar:
        return problems.append("no output button: %r" % (bar,))
    for _ in range(5):
        mark = len(driver.terminal())
        click(window, bar["dacSelectionButton"])
        line = driver.logged(r"Audio device chooser:[^\n]*\n", mark, 30)
        if not line:
            return problems.append("the output button opened no chooser")
        rows = network_rows(places(line.group(0)))
        if rows:
            seen["network_rows"] = len(rows)
            window_shot("root", shots + "-chooser.png")
            mark = len(driver.terminal())
            click_screen(rows[0])
            picked = driver.logged(r"Output device picked in the chooser: ([^\n]*)\n", mark, 30)
            seen["picked"] = picked.group(1) if picked else None
            return None
        # Not listed yet when the chooser opened: closed by a click on its button, and asked again.
        mark = len(driver.terminal())
        click(window, bar["dacSelectionButton"])
        driver.logged(r"Anchored window closed: audioDeviceChooser", mark, 30)
    return problems.append("the chooser never listed a network renderer")


def play(window):
    """Play as a media key sends it, until the renderer writes samples; the loud-volume question
    gets its "Play anyway" button."""
    pressed = 0
    question = re.compile(r"Popup buttons \(The volume is very high\):[^\n]*\n")
    while captured() == 0 and pressed < 10:
        mark = len(driver.terminal())
        run("playerctl", "-p", "corvelane", "play")
        pressed += 1
        asked = until(lambda: captured() > 0 or question.search(driver.terminal(), mark), 20)
        if asked and not isinstance(asked, bool):
            answer = places(asked.group(0)).get("popupButton1")
            if answer:
                seen["asked"] = seen.get("asked", 0) + 1
                click(window, answer)
                until(lambda: captured() > 0, 30)
    seen["pressed"] = pressed
    seen["played"] = bool(until(lambda: captured() >= wanted, 120))


def session(window):
    seen["found"] = bool(driver.logged(r"UPnP Device added", 0, 90))
    if not seen["found"]:
        raise SystemExit(problems.append("the renderer was never found"))
    pick_renderer(window)
    if seen.get("picked") != renderer_name:
        raise SystemExit(problems.append("picked %r, not the renderer" % (seen.get("picked"),)))
    play(window)
    window_shot("root", shots + "-playing.png")
    return driver.close_and_finish(window, problems)


driver.run_session([program, track], summary, session)
