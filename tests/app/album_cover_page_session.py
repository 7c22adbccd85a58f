# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: a cover saved from the metadata panel shows on the
album's page open beside it. The library holds one album of three FLAC files with a blue cover; the
window opens on its page, showing it. The header's metadata button opens the panel on the album; on its
Artwork page a red picture is pasted into the well over the blue one (Ctrl+V) and saved. The page's header picture,
where a reader finds it, then shows red in its pixels on the screen, with no page opened again.

Usage: album_cover_page_session.py PROGRAM LOG LIBRARY SHOTS PICTURE
Prints "name value" lines for the test to check; nothing here waits on the clock but for an
event the program logs or a state the screen or the tree holds, with a bound."""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as w  # noqa: E402
import x_windows  # noqa: E402
from accessible_tree import Tree  # noqa: E402
from remote_client import until  # noqa: E402

program, log_path, library, shots, picture = sys.argv[1:6]
w.setup(program, log_path, library, shots)
PANEL = "Metadata album panel controls:"


def panel_point(name, fraction=50):
    """The screen point `fraction` % across control `name` of the album panel, on its last
    places line (the panel window's place on the screen, then the control's in it)."""
    lines = re.findall(re.escape(PANEL) + r" window (-?\d+),(-?\d+);([^\n]*)", w.log_text())
    if not lines:
        return None
    x, y, rest = lines[-1]
    found = re.search(r" %s (-?\d+),(-?\d+) (\d+)x(\d+);" % name, rest)
    if not found:
        return None
    cx, cy, cw, ch = (int(v) for v in found.groups())
    return int(x) + cx + cw * fraction // 100, int(y) + cy + ch // 2


def click_panel(name, fraction=50):
    point = panel_point(name, fraction)
    if point:
        w.click(None, point)
    return point is not None


def header_picture(tree, main):
    """The page header's picture on the screen, as a reader finds it: the largest image the
    main window shows."""
    images = [e.extents for e in tree.walk(main, lazy=True)
              if e.role in ("graphic", "image", "icon") and e.shown() and e.extents[2] >= 60 and e.extents[3] >= 60]
    return max(images, key=lambda r: r[2] * r[3]) if images else None


def share(place, test):
    """The share of the middle part of `place` (screen pixels) whose colour passes `test`."""
    x, y, width, height = place
    part = "%dx%d+%d+%d" % (width // 2, height // 2, x + width // 4, y + height // 4)
    pixels = w.window_pixels("root", part)
    if not pixels:
        return 0.0
    return sum(1 for pixel in pixels if test(*pixel)) / len(pixels)


def red_share(place):
    return share(place, lambda r, g, b: r > 200 and g < 60 and b < 60)


def blue_share(place):
    return share(place, lambda r, g, b: b > 200 and r < 60 and g < 60)


album = w.sqlite("SELECT album_id FROM albums WHERE title = 'Record'")
open(log_path, "w").close()
w.start_on({"name": "Record", "viewType": "albumDetails", "integerId": int(album or 0), "stringId": "",
            "otherStringId": "library", "option": False, "isChildOfPrevnavItem": False})
mark = 0
run = w.start(reader=True)
clipboard = None
try:
    window, header = w.open_window(mark)
    tree = Tree()
    main = until(lambda: next((n for n, name in tree.windows() if name == "Corvelane Forge"), None), 30) \
        if window and tree.connect() else None
    print("window", "mapped" if main else "missing")
    if not main or not w.wait_logged(r"Page shown: (albumDetails)", mark):
        sys.exit(1)
    place = until(lambda: header_picture(tree, main), 30)
    print("header picture", "found" if place else "missing")
    if not place:
        sys.exit(1)
    print("blue before", "yes" if until(lambda: blue_share(header_picture(tree, main) or place) > 0.9, 30) else "no")

    opened = len(w.log_text())
    w.click(window, w.centre(header["headerMetadataButton"]))
    if not w.wait_logged(re.escape(PANEL), opened, 30):
        print("no album panel")
        sys.exit(1)
    print("album panel", "shown")
    # The Artwork page; clicked again while the panel, still turning to the album, let a click go by.
    turned = None
    for _ in range(3):
        asked = len(w.log_text())
        click_panel("metadataPageSelector")
        turned = w.wait_logged(r"Album panel page (1) shown", asked, 20)
        if turned:
            break
    print("artwork page", "shown" if turned else "never shown")

    clipboard = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-t", "image/png", "-i", picture],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    offered = until(lambda: "image/png" in subprocess.run(["xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"],
                                                         capture_output=True, text=True, check=False).stdout, 30)
    print("clipboard", "offers the picture" if offered else "empty")
    changed = len(w.log_text())
    click_panel("albumArtwork")
    w.send_keys(None, "ctrl+v")
    print("artwork", "changed" if w.wait_logged(r"Album panel (artwork changed)", changed, 30) else "unchanged")
    saved = len(w.log_text())
    click_panel("metadataSaveButton")
    print("save", "finished" if w.wait_logged(r"Album panel (save finished)", saved, 60) else "never finished")

    # The page's own picture, where it was: red once the page shows what was saved.
    print("page picture", "the new cover" if until(lambda: red_share(header_picture(tree, main) or place) > 0.9, 30)
          else "the old one (red %.2f)" % red_share(header_picture(tree, main) or place))
    w.shot("album-page-new-cover.png")
finally:
    if clipboard:
        clipboard.kill()
        clipboard.wait()
    w.stop(run)
