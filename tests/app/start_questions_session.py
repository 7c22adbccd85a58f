# SPDX-License-Identifier: GPL-3.0-or-later
"""Two questions of one start: the program opened with a file while its own volume is at full
level asks whether to play that loud, and the output device's maker record, served by the
test's loopback device service, asks which model the device is. Neither pushes the other
aside: once both were asked (one shown, the other shown too or waiting behind it), each is
answered by a click in the window, whichever shows, until both are: the device's popup with its
one button, the loud question with its play button, which starts the file. The debug-logs
notice of the start is answered on the way when it shows. Every wait is for a logged line, with
a bound.
Usage: start_questions_session.py PROGRAM TERMINAL_FILE TRACK DEVICE_FILE SHOT
Prints one JSON object: "problems" (empty when all went well), "exit" and what was seen.
"""
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x_windows  # noqa: E402
from window_driver import WindowDriver, click_place, playing_with_sound, run, until, window_shot  # noqa: E402

program, terminal_path, track, device_file, shot = sys.argv[1:6]
LOUD = "The volume is very high"
DEVICE = "Maker"
NOTICE = "Debug logs are on"
# The button each popup is answered with: the loud question's second (play), else the first.
BUTTON = {LOUD: "popupButton1", DEVICE: "popupButton0", NOTICE: "popupButton0"}
summary = {"problems": [], "seen": {"answered": []}}
problems = summary["problems"]
driver = WindowDriver(terminal_path)
driver.start([program, track])
status = None


def asked(title):
    text = driver.terminal()
    return ("Popup shown over the main window: " + title + "\n") in text or \
        ("Popup waits for the one shown: " + title + "\n") in text


def next_popup(mark, left):
    """The title and the places of the popup shown after `mark` whose title is still to answer,
    from the last line that holds the button it is answered with (a countdown's relabelling
    makes its other buttons anew, and they show a moment after the line)."""
    pattern = re.compile(r"Popup buttons \((" + "|".join(re.escape(t) for t in left) + r")\):([^\n]*)\n")

    def shown():
        found = [m for m in pattern.finditer(driver.terminal(), mark) if " " + BUTTON[m.group(1)] + " " in m.group(2)]
        return found[-1] if found else None
    line = until(shown, 60)
    if not line:
        return None, None
    return line.group(1), dict((name, tuple(int(v) for v in re.split("[,x ]", place)))
                               for name, place in re.findall(r" (\w+) (\d+,\d+ \d+x\d+);", line.group(2)))


try:
    if not driver.logged("Main window shown"):
        raise SystemExit(problems.append("the window never showed"))
    window = until(lambda: x_windows.shown_windows("^Corvelane Forge$"))
    if not window:
        raise SystemExit(problems.append("no window"))
    window = window[0]
    summary["seen"]["asked_together"] = bool(until(lambda: asked(LOUD) and asked(DEVICE), 60))
    if not summary["seen"]["asked_together"]:
        raise SystemExit(problems.append("the two questions were not both asked"))
    window_shot(window, shot)
    left = [LOUD, DEVICE, NOTICE]
    mark = 0
    while LOUD in left or DEVICE in left:
        title, places = next_popup(mark, left)
        if not title:
            raise SystemExit(problems.append("no popup showed for " + ", ".join(t for t in left if t != NOTICE)))
        if BUTTON[title] not in places:
            raise SystemExit(problems.append(title + " has no " + BUTTON[title]))
        mark = len(driver.terminal())
        run("xdotool", "windowactivate", "--sync", window)
        click_place(window, places[BUTTON[title]])
        answer = driver.logged(r"Popup answered in the main window", mark, 30)
        if not answer:
            raise SystemExit(problems.append("the click did not answer " + title))
        # The popup that shows next may be logged with the answer: the search goes on from it.
        mark = answer.end()
        left.remove(title)
        summary["seen"]["answered"].append(title)
    summary["seen"]["playing"], summary["seen"]["sound"] = playing_with_sound(device_file)
    if not summary["seen"]["playing"] or not summary["seen"]["sound"]:
        problems.append("the loud question's answer did not start the file")
    status = driver.close_and_finish(window, problems)
except SystemExit:
    pass
finally:
    if status is None:
        driver.finish(wait=False)
summary["exit"] = status
print(json.dumps(summary))
