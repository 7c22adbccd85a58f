# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: the header's panel buttons pressed in every order,
at each of the window sizes given. The run starts on a smart playlist's page, where the header
has all four of its panel buttons (Playlists, Filter, Metadata, Sort). At each size every order
of three of them is pressed as a user presses them, one after another (so that every order of
two is the start of two of them), and then put away in the order they were pressed. After each
press the panel pressed is shown on the screen, as the X server and the accessibility tree have
it, inside the main window; and after each press and each putting away, every header toggle a
reader finds on has its panel's window shown, and none off has one.

Usage: panel_press_orders_session.py PROGRAM LOG LIBRARY SHOTS SIZE...
SIZE is WIDTHxHEIGHT in the screen's pixels, or "leastxHEIGHT" for the least width the window
asks the X server for. Prints "name value" lines for the test to check: a "SIZE ORDER ..." line
for each fault seen, and "SIZE orders done N" once each size is through. Nothing here waits on
the clock but for an event the program logs or a state the X server or the tree holds, with a
bound."""
import itertools
import json
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as w  # noqa: E402
import x_windows  # noqa: E402
from accessible_tree import CHECKED, CONTROLS, Tree, inside  # noqa: E402
from remote_client import until  # noqa: E402

program, log_path, library, shots = sys.argv[1:5]
SIZES = sys.argv[5:]
w.setup(program, log_path, library, shots)
# The tree's places are in the program's points, the X server's in pixels.
SCALE = int(os.environ.get("QT_SCALE_FACTOR", "1"))
w.set_scale(SCALE)
# The header's button (as a reader hears it), the panel's window title, its name in the log.
PANELS = {"Playlists": ("Playlists", "playlists"), "Filter": ("Filters", "filters"),
          "Metadata": ("Metadata", "metadata"), "Sort": ("Sort", "sort")}
PRUNE = ("tree", "list", "table", "menu bar")
# AT-SPI's "pressed" state, which a toggle button may read instead of checked.
PRESSED = 20


# The header's toggles as the last look that found them agreeing with their panels read them,
# while nothing was pressed since: where the next press finds its button.
agreed = {}


def least_size(window):
    hints = subprocess.run(["xprop", "-id", window, "WM_NORMAL_HINTS"], capture_output=True, text=True,
                           check=False).stdout
    found = re.search(r"minimum size: (\d+) by (\d+)", hints)
    return (int(found.group(1)), int(found.group(2))) if found else None


def resized(window, size):
    agreed.clear()
    w.xdotool("windowsize", "--sync", window, str(size[0]), str(size[1]))
    return until(lambda: (lambda p: p if p and p[2:] == size else None)(x_windows.client_place(window)), 30)


# The innermost object holding all four panel buttons, as a walk of the whole window last found
# them: the looks after each press walk it alone. The whole window's walk, with the name of every
# control in it read to find four, was nine calls in ten of a run; the buttons' part of it is a
# few objects.
header_part = []


def toggles_among(entries):
    """{button name: (entry, on)} of the first shown panel button of each name among `entries`."""
    found = {}
    for entry in entries:
        if entry.role not in CONTROLS or entry.name not in PANELS or entry.name in found or not entry.shown():
            continue
        words = entry.node.call("Accessible.GetState")
        found[entry.name] = (entry, bool(words) and bool(int(words[0]) & ((1 << CHECKED) | (1 << PRESSED))))
    return found


def innermost_holding(entries):
    """The innermost entry that every one of `entries` lies within (or is)."""
    def chain(entry):
        out = []
        while entry is not None:
            out.append(entry)
            entry = entry.parent
        return out
    common = chain(entries[0])
    for entry in entries[1:]:
        above = {id(e) for e in chain(entry)}
        common = [e for e in common if id(e) in above]
    return common[0] if common else None


def header_toggles(tree, main_node):
    """{button name: (extents in points, on)} of the header's panel buttons a reader finds now.
    The buttons' own part of the window is walked first; only when it no longer shows all four
    (or is gone, or hidden) is the whole window walked, as it was at the start, and the part
    found again. Either way the buttons are those a walk of the whole window finds."""
    if header_part:
        part = header_part[0]
        found = toggles_among(tree.walk(part, prune=PRUNE, lazy=True, shown_only=True))
        if len(found) == len(PANELS) and part.visible():
            return {name: (entry.extents, on) for name, (entry, on) in found.items()}
        header_part.clear()
    found = toggles_among(tree.walk(main_node, prune=PRUNE, lazy=True, shown_only=True))
    if len(found) == len(PANELS):
        holder = innermost_holding([entry for entry, _ in found.values()])
        if holder is not None:
            header_part.append(holder.node)
    return {name: (entry.extents, on) for name, (entry, on) in found.items()}


def shown_panel(tree, title):
    """The X server's frame of the shown window titled `title`, when the tree has it shown too."""
    return shown_panels(tree, [title])[title]


def shown_panels(tree, titles):
    """{title: shown_panel(tree, title)} of each of `titles`, the X server's windows and the
    tree's walked once for all of them."""
    on_x = x_windows.shown_windows_each(["^%s$" % title for title in titles])
    frames = {}
    windows = None
    for title in titles:
        found = next(iter(on_x["^%s$" % title]), None)
        frame = x_windows.client_place(found) if found else None
        if frame:
            if windows is None:
                windows = tree.windows()
            if not next((node for node, name in windows if name == title and node.visible()), None):
                frame = None
        frames[title] = frame
    return frames


def press(tree, main_node, name, placement):
    """Presses the header's `name` until the log says its panel went to a placement (`placement`
    a pattern: "0" put away, "[1-9]" floating or docked); the placement, or None."""
    toggles = agreed.pop("toggles", None)
    if not toggles or name not in toggles:
        toggles = until(lambda: (lambda t: t if name in t else None)(header_toggles(tree, main_node)), 20)
    if not toggles:
        return None
    mark = len(w.log_text())
    x, y, width, height = toggles[name][0]
    w.click(None, ((x + width // 2) * SCALE, (y + height // 2) * SCALE))
    return w.wait_logged(r"Side panel %s at (%s):" % (PANELS[name][1], placement), mark, 30)


def agreeing(tree, main_node):
    """The toggles whose lit state and their panel's window disagree, once they agree or the
    bound is over: each as "NAME on, hidden" or "NAME off, shown"."""
    last = [[]]

    def settled():
        toggles = header_toggles(tree, main_node)
        frames = shown_panels(tree, [PANELS[name][0] for name in sorted(toggles)])
        faults = []
        for name, (_, on) in sorted(toggles.items()):
            shown = frames[PANELS[name][0]] is not None
            if on != shown:
                faults.append("%s %s, %s" % (name, "on" if on else "off", "shown" if shown else "hidden"))
        last[0] = faults
        if not faults and len(toggles) == len(PANELS):
            agreed["toggles"] = toggles
            return "agree"
        return None
    agreed.clear()
    until(settled, 10)
    return last[0]


def run_orders(label, window, tree, main_node):
    done = 0
    for order in itertools.permutations(PANELS, 3):
        name = " then ".join(order)
        faults = []
        for at, button in enumerate(order):
            step = "%s %s press %d" % (label, name, at + 1)
            if not press(tree, main_node, button, "[1-9]"):
                faults.append("%s never placed" % step)
                continue
            frame = until(lambda: shown_panel(tree, PANELS[button][0]), 15)
            main = x_windows.client_place(window)
            if not frame:
                faults.append("%s %s not shown" % (step, button))
            elif not inside(frame, main):
                faults.append("%s %s outside the window main %s panel %s" % (step, button, main, frame))
            faults.extend("%s toggle %s" % (step, fault) for fault in agreeing(tree, main_node))
        for fault in faults:
            print(fault)
        if faults:
            w.shot("press-orders-%s-%s%s.png" % (label, "-".join(order), "" if SCALE == 1 else "-scale%d" % SCALE))
        for button in order:
            step = "%s %s put away %s" % (label, name, button)
            if not press(tree, main_node, button, "0"):
                print(step, "never put away")
            for fault in agreeing(tree, main_node):
                print(step, "toggle", fault)
        done += 1
    return done


w.first_run()
rules = {"type": 2, "compoundType": 1, "subPreds": [{"type": 1, "comparisonType": 4, "option": 0,
         "left": {"type": 4, "key": 3}, "right": {"type": 0, "constant": 3, "value": "Song2"}}]}
w.sqlite("INSERT INTO playlists (title, type, predicate) VALUES ('Picked', 1, '%s');"
         % json.dumps(rules, separators=(",", ":")))
picked = int(w.sqlite("SELECT playlist_id FROM playlists WHERE title = 'Picked'") or 0)
w.start_on({"name": "Picked", "viewType": "playlistDetails", "integerId": picked, "stringId": "",
            "otherStringId": "", "option": False, "isChildOfPrevnavItem": False})
mark = len(w.log_text())
run = w.start(reader=True)
try:
    window, _ = w.open_window(mark)
    tree = Tree()
    main_node = until(lambda: next((n for n, name in tree.windows() if name == "Corvelane Forge"), None), 30) \
        if window and tree.connect() else None
    print("window", "mapped" if main_node else "missing")
    if not main_node:
        sys.exit(1)
    print("page", w.wait_logged(r"Page shown: (playlistDetails)", mark))
    least = least_size(window)
    for size in SIZES:
        width, height = size.split("x")
        if width == "least":
            if not least:
                print(size, "no least width")
                continue
            width = least[0]
        wanted = (int(width), int(height))
        label = "%dx%d" % wanted
        print(size, "taken" if resized(window, wanted) else "not taken", "as", label)
        print(size, "orders done", run_orders(label, window, tree, main_node))
finally:
    w.stop(run)
