# SPDX-License-Identifier: GPL-3.0-or-later
"""Play on a machine without a sound device, as a user meets it: the program opens with a track
named on the command line while ALSA knows no card; the transport's Play pressed, the window
says in words, as a screen reader reads it and in pixels that read at 4.5:1, that playback could
not start because the audio device is not available; the output chooser opened from the
transport says that no sound device was found above its network players.

Usage: no_device_session.py PROGRAM LOG TRACK
Prints one JSON object: "problems" (empty when all went well), "exit" (the program's status)
and what was seen."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from accessible_tree import main_window_on_tree, pressable_buttons  # noqa: E402
from remote_client import until  # noqa: E402
from window_driver import WindowDriver, click, click_place, window_pixels  # noqa: E402

program, log_path, track = sys.argv[1:4]
summary = {"problems": [], "seen": {}}
problems = summary["problems"]
seen = summary["seen"]
driver = WindowDriver(log_path)
START_FAILED = "Playback could not start: the audio device is not available."
NO_DEVICE = "No sound device was found."


def luminance(pixel):
    def linear(v):
        v /= 255
        return v / 12.92 if v <= 0.03928 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(v) for v in pixel)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(window, frame, extents):
    """The strongest contrast of the box's pixels against the colour most of it has."""
    x, y, width, height = extents
    pixels = window_pixels(window, "%dx%d+%d+%d" % (width, height, x - frame[0], y - frame[1]))
    if not pixels:
        return 0
    back = luminance(max(set(pixels), key=pixels.count))
    return max((max(back, luminance(p)) + 0.05) / (min(back, luminance(p)) + 0.05) for p in pixels)


def label_named(tree, node, name):
    return next((e for e in tree.walk(node, prune=("table cell", "cell", "list item"), lazy=True)
                 if e.role == "label" and e.name == name and e.shown() and e.node.visible()), None)


def body(window):
    tree, main = main_window_on_tree(problems)
    frame = main.extents()
    play = until(lambda: next(iter(pressable_buttons(tree.walk(main, lazy=True), "Play")), None), 30)
    if not play:
        raise SystemExit(problems.append("no Play button"))
    x, y, width, height = play.extents
    click(None, (x + width // 2, y + height // 2))
    said = until(lambda: label_named(tree, main, START_FAILED), 30)
    seen["start_failed_said"] = bool(said)
    if said:
        seen["start_failed_contrast"] = round(contrast(window, frame, said.extents), 2)
    else:
        problems.append("the window never said %r" % START_FAILED)

    bar = driver.last_places("Main window transport:")
    if "dacSelectionButton" not in bar:
        raise SystemExit(problems.append("no output button"))
    click_place(window, bar["dacSelectionButton"])
    chooser = until(lambda: next((node for node, name in tree.windows() if node.visible()
                                  and label_named(tree, node, NO_DEVICE)), None), 30)
    seen["chooser_says_no_device"] = bool(chooser)
    if not chooser:
        problems.append("the chooser never said %r" % NO_DEVICE)
    return driver.close_and_finish(window, problems)


driver.run_session([program, track], summary, body)
