# SPDX-License-Identifier: GPL-3.0-or-later
"""The output chooser says that the network renderer stack could not start, as xdotool drives it.

Usage: renderer_stack_error_session.py PROGRAM TERMINAL_FILE SHOTS_PREFIX
It starts the program, waits until the log says the UPnP stack did not start, clicks the
transport bar's output button, and in the chooser looks for the network alert button as a
reader finds it (a button named for the failure, the words beside it) and as a user sees it
(its pixels: the alert's red-orange disc, the background showing through its exclamation
mark); it presses it, and the popup it opens must show with the title of the network error,
which is answered with its one button. Every wait is for a condition with a bound. Prints one JSON
object: "problems" (empty when all went well), "exit" (the program's status) and what was seen.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from accessible_tree import Tree  # noqa: E402
from remote_client import until  # noqa: E402
from window_driver import WindowDriver, click_place as click, click_screen, places, window_pixels, window_shot  # noqa: E402

program, terminal_path, shots = sys.argv[1:4]
summary = {"problems": [], "seen": {}}
problems = summary["problems"]
seen = summary["seen"]
driver = WindowDriver(terminal_path)
TITLE = "The search for network players could not start"


def session(window):
    seen["failed"] = bool(driver.logged(r"UPnP Unable to initialize UPnP stack|UPnP library initialisation failed", 0, 90))
    if not seen["failed"]:
        raise SystemExit(problems.append("the log never said the stack did not start"))
    bar = driver.last_places("Main window transport:")
    if "dacSelectionButton" not in bar:
        raise SystemExit(problems.append("no output button: %r" % (bar,)))
    mark = len(driver.terminal())
    click(window, bar["dacSelectionButton"])
    line = driver.logged(r"Audio device chooser:[^\n]*\n", mark, 30)
    if not line:
        raise SystemExit(problems.append("the output button opened no chooser"))
    window_shot("root", shots + "-chooser.png")
    tree = Tree()
    if not tree.connect():
        raise SystemExit(problems.append("the program never joined the accessibility registry"))

    def alert():
        for node, _ in tree.windows():
            entries = [e for e in tree.walk(node, lazy=True) if e.shown()]
            button = next((e for e in entries if e.role == "push button" and e.name == TITLE), None)
            if button:
                return button, any(e.role == "label" and e.name == TITLE for e in entries)
        return None
    found = until(alert, 30)
    seen["alert"] = bool(found)
    if not found:
        raise SystemExit(problems.append("the chooser shows no button named %r" % TITLE))
    button, worded = found
    seen["alert_said_beside"] = worded
    x, y, width, height = button.extents
    pixels = window_pixels("root", "%dx%d+%d+%d" % (width, height, x, y))
    # The shot's text lists each pixel's colour twice, as a triple and as an sRGB value.
    if len(pixels) == 2 * width * height:
        pixels = pixels[::2]
    # The disc's red-orange, and inside it the exclamation mark's bar showing the background
    # (the colour of the square's corner, outside the disc) in the upper middle of the disc.
    red = [p for p in pixels if p[0] > 200 and p[1] < 90 and p[2] < 60]
    seen["alert_red_share"] = round(len(red) / len(pixels), 2) if pixels else 0

    def far(a, b):
        return sum(abs(u - v) for u, v in zip(a, b))
    if len(pixels) == width * height:
        corner, disc = pixels[0], (251, 38, 0)
        bar = [pixels[row * width + column] for row in range(height // 4, height // 2)
               for column in range(width * 2 // 5, width * 3 // 5 + 1)]
        nearest = min(bar, key=lambda p: far(p, corner))
        seen["alert_mark_cut_out"] = far(nearest, corner) < far(nearest, disc)
    mark = len(driver.terminal())
    click_screen((x, y, width, height))
    popup = driver.logged(r"Popup buttons \(" + re.escape(TITLE) + r"\):[^\n]*\n", mark, 30)
    seen["popup"] = bool(popup)
    if not popup:
        raise SystemExit(problems.append("the alert opened no popup titled %r" % TITLE))
    window_shot("root", shots + "-popup.png")
    answer = places(popup.group(0)).get("popupButton0")
    if answer:
        mark = len(driver.terminal())
        click(window, answer)
        seen["answered"] = bool(driver.logged(r"Popup answered in the main window", mark, 30))
    return driver.close_and_finish(window, problems)


driver.run_session([program], summary, session)
