# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: the program's window read through the accessibility
tree as a screen reader reads it, one part of the layout's checks a run, so that the parts run
side by side.

PART "panels": with the metadata panel floating, the popup the window opens with lies above
every panel; answered, the floating panel leaves the sidebar free; the playlists panel docked
takes a pane of its own and shares no point with the content. The zoom slider dragged with the
left button from its knob sizes the tiles the way it moved; the play queue's and the history's
pages have their titles.
PART "floating": on an album's page with the playlists panel floating, at 1280x800, at 960x700
and at 1280x800 again, no column header, transport control or text of the window lies under
the panel, and the panel is back where it was at first; with the filters panel floating too,
the same at 960x700 and at 1280x800; at 960x700, too narrow for the page beside the panel, the
playlists panel stays inside the window over the page's right part.
PART "narrowest": on an album's page with the playlists panel floating, the window taken to its
least width and to 1280x800, to its least width and to 1600x1000, in a run and after a restart:
the panel, opened again where the least width closed it, lies inside the window at its right
edge, as at first, and nothing the window shows lies under it.
PART "APPEARANCE:PAGE" (dark or light; albums, tracks, album or artist): the window at
960x700, 1280x800, 1920x1080 and its smallest size on that page: every column header and the
search field lie inside the window, no two transport buttons overlap, and the page lies beside
the sidebar; the album page's columns fill its table with their titles whole, and at 960x700
and 1280x800 the transport's texts of the album playing read at 4.5:1 or more on their
background; the artist page's album captions lie inside the window with their titles whole, and
at 1280x800 and at the least width each album's title, as the tree places the text its tile
draws, lies whole inside what the window shows of the tile, in pixels that read at 4.5:1, and
the first section's grid, opening with a heading, starts as far under the section's rule as a
section's tiles without headings do under theirs; at
1280x800 every text the window shows (each caption, cell, row, tab, field and text button the
tree places) reads at 4.5:1 or more on its ground in one screenshot of the window.
On the album page, a click on a track row's artist link opens the artist's page, whose
breadcrumb names the artist; on the albums page, every text reads so with the playlists panel
docked beside it.
PART "switch": one run at 1280x800 that starts dark: every page the sidebar's library rows and
the header's queue, history and settings buttons open (each settings tab opened by a click)
has every text read at 4.5:1 or more; the same after the settings' Light button switched the
appearance while the settings page showed and the others were hidden.
PART "sweep:APPEARANCE:SCALE" (SCALE 1 or 2, the program's QT_SCALE_FACTOR): in one run, the
albums grid, each album's page (one artist, a compilation, two discs, a booklet), the Tracks
page, an artist's page, a playlist's and a smart playlist's (their More menu opened inside the
window), search results, the queue and every settings tab, each at the window's least size,
960x700, 1280x800, 1600x1000 and 1920x1080: the program alive and the checks above holding;
the output device chooser opened from the transport at each size, over none of the
transport's Play Queue and History buttons; the compilation's page opened again at 1280 wide
and each height from 788 to 812; the mini player opened at each size, and the window back on
the screen after it.
A first run without window makes the library; for a page, a run without window then adds the
music folder.

Usage: layout_session.py PROGRAM LOG MUSIC_FOLDER LIBRARY SHOTS PART SECONDS
Prints "name value" lines for the test to check. The whole session ends after SECONDS with
"timed out after SECONDS s waiting for WHAT"; nothing here waits on the clock but for an event
the program logs or a state it answers, with a bound."""
import collections
import functools
import json
import os
import re
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import session_memory  # noqa: E402

session_memory.keep_large_buffers()
import window_driver as w  # noqa: E402
import x_windows  # noqa: E402
from accessible_tree import ENABLED, SENSITIVE, VISIBLE, Tree, entries_states, inside, overlap, read_entries  # noqa: E402
from remote_client import RemoteClient, until  # noqa: E402

program, log_path, music, library, shots, part, seconds = sys.argv[1:8]
w.setup(program, log_path, library, shots)
# What the session waits for now, for the line its time-out prints.
waiting = ["the first run"]


def awaiting(what):
    waiting[0] = what


def timed_out(_signal, _frame):
    print("timed out after %s s waiting for %s" % (seconds, waiting[0]), flush=True)
    raise SystemExit(1)


signal.signal(signal.SIGALRM, timed_out)
signal.alarm(int(seconds))

SIZES = [("960x700", (960, 700)), ("1280x800", (1280, 800)), ("1920x1080", (1920, 1080)), ("minimum", None)]
# Below these roles nothing the checks read: a table's rows, a grid's tiles, a text's lines.
PRUNE = ("table cell", "list item", "text", "label", "static", "paragraph", "tree item")


def start(appearance, scale="1"):
    out = open(log_path, "a")
    env = dict(os.environ, CORVELANE_APPEARANCE=appearance, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
               QT_SCALE_FACTOR=scale)
    return subprocess.Popen([program], stdout=out, stderr=subprocess.STDOUT, env=env), out


def minimum_size(window):
    """The smallest size the window asks the window manager for."""
    hints = subprocess.run(["xprop", "-id", window, "WM_NORMAL_HINTS"], capture_output=True, text=True,
                           check=False).stdout
    found = re.search(r"minimum size: (\d+) by (\d+)", hints)
    return (int(found.group(1)), int(found.group(2))) if found else None


def main_window_node(tree):
    """The main window's object on the tree: found among the program's windows once and kept
    while it answers (a program started again has a new one); every check of every size asks
    for it, and the list of windows with their names was a tenth of a sweep's calls."""
    kept = getattr(tree, "main_window", None)
    if kept is not None and kept.extents() is not None:
        return kept
    tree.main_window = until(lambda: next((n for n, name in tree.windows() if name == "Corvelane Forge"), None), 30)
    return tree.main_window


def resized(tree, window, size, seconds=30):
    """The window at `size` once its accessible frame says so; its frame, or None. The size is
    asked again every few seconds while the frame differs: a resize that comes while the window
    still changes its own layout at the size before (a panel closed at the least width) is
    undone by it, where a user's drag would go on asking."""
    node = main_window_node(tree)

    def frame():
        extents = node.extents() if node else None
        return extents if extents and (extents[2], extents[3]) == size else None
    end = time.monotonic() + seconds
    while True:
        w.xdotool("windowsize", "--sync", window, str(size[0]), str(size[1]))
        taken = until(frame, max(0, min(5, end - time.monotonic())))
        if taken or time.monotonic() >= end:
            return taken


def resized_to_least(tree, window):
    """The window at the least size it asks for when it is resized; its frame, or None. The
    size hints are read afresh at each try: the window raises its least size after it showed
    (a panel docked, a page's columns laid out), and a size read before is refused then."""
    def tried():
        least = minimum_size(window)
        return least and resized(tree, window, least, 5)
    return until(tried, 30)


def parts(objects, frame):
    """The window's parts by the tree's structure: the split view's panes (the sidebar, the
    content and any docked panel), the transport bar (the band
    of the central area that ends at the window's bottom) and the column headers shown."""
    # The roles and the tree's structure are tested first: the walks are lazy, and an object's
    # extents or name is a call on the bus the first time a test reads it. What the checks read
    # of the objects the structure picks is asked of them together (read_entries).
    tree = objects[0].node.tree if objects else None
    splitters = [e for e in objects if e.role == "splitter"]
    fillers = [e for e in objects if e.role == "filler" and e.parent is not None and e.parent.parent is not None
               and e.parent.parent.role == "frame"]
    tabled = [e for e in objects if e.role == "column header" and e.parent is not None and e.parent.role == "table"]
    fields = [e for e in objects if e.role in ("text", "entry")]
    if tree:
        read_entries(tree, splitters + fillers + tabled, extents=True)
        read_entries(tree, tabled + fields, names=True)
        # Of the fields, check() reads the search field's place alone.
        read_entries(tree, [e for e in fields if e.name == "Search"], extents=True)
    split = next((e for e in splitters if e.shown()), None)
    if tree and split:
        read_entries(tree, [e for e in objects if e.parent is split], extents=True)
    panes = [e for e in objects if split and e.parent is split and e.role != "grip" and e.shown()]
    bottom = frame[1] + frame[3]
    transport = next((e for e in fillers if e.shown() and e.extents[1] + e.extents[3] == bottom
                      and e.extents[3] < frame[3] // 2), None)
    buttons = [e for e in objects if transport and e.role in ("push button", "toggle button", "check box")
               and e.within(transport)]
    if tree:
        read_entries(tree, buttons, extents=True)
    buttons = [e for e in buttons if e.shown()]
    # A hidden table (a closed part of a settings tab) keeps the places it had: only the
    # headers that say they show count.
    shown_headers = [e for e in tabled if e.shown()]
    states = entries_states(tree, list({id(h.parent): h.parent for h in shown_headers}.values())) if tree else {}
    headers = [e for e in shown_headers
               if (lambda words: bool(words) and bool(int(words[0]) & (1 << VISIBLE)))(states.get(id(e.parent)))]
    return panes, transport, buttons, headers


def check(objects, frame, table):
    """The checks of one page at one size on the walked `objects`; what failed, as a list of
    texts."""
    panes, transport, buttons, headers = parts(objects, frame)
    problems = []
    if table and not headers:
        problems.append("no column header")
    for header in headers:
        if not inside(header.extents, frame):
            problems.append("header %r at %s outside %s" % (header.name, header.extents, frame))
    if not transport or len(buttons) < 5:
        problems.append("transport buttons %d" % len(buttons))
    for at, button in enumerate(buttons):
        if not inside(button.extents, frame):
            problems.append("transport %r at %s outside the window" % (button.name, button.extents))
        for other in buttons[at + 1:]:
            if overlap(button.extents, other.extents) > 0:
                problems.append("transport %r %s over %r %s" % (button.name, button.extents, other.name, other.extents))
    for entry in objects:
        if entry.role in ("text", "entry") and entry.name == "Search" and entry.shown() and \
                not inside(entry.extents, frame):
            problems.append("search field at %s outside %s" % (entry.extents, frame))
    if len(panes) < 2:
        problems.append("split view panes %d" % len(panes))
    for at, pane in enumerate(panes):
        if not inside(pane.extents, frame):
            problems.append("pane %s outside the window" % (pane.extents,))
        for other in panes[at + 1:]:
            if overlap(pane.extents, other.extents) > 0:
                problems.append("pane %s over pane %s" % (pane.extents, other.extents))
    return problems


def page_problems(page, frame):
    """What the page itself shows badly at this size, from the places the program logged last: an album caption of the artist's page outside the window or its title shortened;
    a title of the album page's columns shortened, or the columns ending short of the table."""
    problems = []
    if page == "artist":
        # The line is written again only when the tiles moved: the last one is the page's now.
        line = w.logged_after(0, r"Grid tiles:([^\n]*)")
        if line is None:
            return ["no tiles logged"]
        tiles = re.findall(r" (tile\d+) (-?\d+,-?\d+ \d+x\d+);", line)
        # At the window's least height the page's header fills what the page shows.
        if not tiles and frame[3] >= 600:
            problems.append("no album tile")
        for name, place in tiles:
            x, y, width, height = w.place(place)
            if x < 0 or x + width > frame[2]:
                problems.append("caption of %s at %s outside the window %dx%d" % (name, place, frame[2], frame[3]))
        cut = re.search(r" titles cut (\d+);", line)
        if not cut or cut.group(1) != "0":
            problems.append("album titles cut %s" % (cut.group(1) if cut else "not logged"))
    if page == "album":
        cut = w.logged_after(0, r"Table titles cut: (\d+) at")
        if cut != "0":
            problems.append("column titles cut %s" % cut)
    return problems


@functools.lru_cache(maxsize=None)
def luminance(pixel):
    """The relative luminance of an sRGB (r, g, b): kept for each colour, which a window's
    texts share (some 400,000 of them were worked out over again in one session)."""
    def linear(v):
        v /= 255
        return v / 12.92 if v <= 0.03928 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(v) for v in pixel)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def text_contrast(window, frame, extents):
    """The contrast of a text's darkest-or-lightest pixel against its background (the colour
    most of its box has), read from the window's pixels; None when none could be read."""
    x, y, width, height = extents
    pixels = w.window_pixels(window, "%dx%d+%d+%d" % (width, height, x - frame[0], y - frame[1]))
    if not pixels:
        return None
    # Each colour counted and weighed once: a text's box holds few colours and many pixels.
    counts = collections.Counter(pixels)
    background = max(set(pixels), key=counts.__getitem__)
    back = luminance(background)
    return max((max(back, luminance(p)) + 0.05) / (min(back, luminance(p)) + 0.05) for p in counts)


# The roles of what shows a text of its own to read: a caption, a column's title, a tab, a
# table's cell, a row of the sidebar or of a panel, a menu's title, a field's text or
# placeholder, a text button's title.
TEXT_ROLES = ("label", "column header", "page tab", "cell", "table cell", "tree item", "menu item", "heading", "link",
              "text", "entry", "push button", "check box", "radio button", "combo box")
# The column headers drawn as a picture in place of their title (the file's source as a pin):
# a picture reads at 3:1 or more, as any control's drawing does.
PICTURE_HEADERS = ("Source", "Hi-Res")
# How many times the window's texts are looked at while they move under the screenshot, the
# last look's readings judged as they are.
TEXT_LOOKS = 5
# Two colours nearer than this (the sum of the channels' differences) are one colour to a
# reader: a text's smoothed edge against its ground is not its ink.
INK_STEP = 24


def window_image(window, frame):
    """Every pixel of the window, a row after the other, each an int 0xRRGGBB, read at once: a
    text's contrast is read from the same frame as all the others', and one read costs less than
    one a text."""
    pixels = w.window_colours(window, "%dx%d+0+0" % (frame[2], frame[3]))
    if len(pixels) != frame[2] * frame[3]:
        print("window pixels read %d of %dx%d" % (len(pixels), frame[2], frame[3]))
        return None
    return pixels


def box_contrast(image, frame, box):
    """The contrast of the ink in `box` (screen coordinates) against its ground (the colour most
    of the box has): that of the ink pixel farthest from the ground; None where the box holds no
    ink (an empty caption, a text scrolled away). `image` is window_image's."""
    x, y, width, height = box
    left, top = x - frame[0], y - frame[1]
    first, last = max(0, left), min(frame[2], left + width)
    # Each colour counted and weighed once: a text's box holds few colours and many pixels.
    counts = collections.Counter()
    for row in range(max(0, top), min(frame[3], top + height)):
        counts.update(image[row * frame[2] + first:row * frame[2] + last])
    if not counts:
        return None
    colours = {value: (value >> 16, (value >> 8) & 255, value & 255) for value in counts}
    ground = colours[max(counts, key=counts.__getitem__)]
    ink = [value for value, p in colours.items()
           if abs(p[0] - ground[0]) + abs(p[1] - ground[1]) + abs(p[2] - ground[2]) > INK_STEP]
    # A few stray pixels (a frame's corner, a cursor) are no text.
    if sum(counts[value] for value in ink) < 6:
        return None
    back = luminance(ground)
    return max((max(back, luminance(colours[value])) + 0.05) / (min(back, luminance(colours[value])) + 0.05)
               for value in ink)


def showing(entry, known, words=None):
    """Whether the object is drawn now: it and everything it lies in say they show (the rows of
    a hidden panel's view keep their places and say they show; the view says it is hidden).
    `known` keeps the answers of the objects asked already, a call on the bus each; `words`,
    the states entries_states read of the entry and what it lies in, where it did."""
    at = entry
    while at is not None:
        if id(at) not in known:
            said = words[id(at)] if words is not None and id(at) in words else at.node.call("Accessible.GetState")
            bits = (25, 30) if at is entry else (30,)
            known[id(at)] = bool(said) and all(int(said[0]) & (1 << bit) for bit in bits)
        if not known[id(at)]:
            return False
        at = at.parent
    return True


def text_contrasts(tree, window, frame, root=None):
    """Every text the window shows whole or in part, read the way a user sees it: for each
    object of a text role that is enabled and on show, the part the window shows of it and the
    contrast of its ink there against its ground, from one screenshot. [(role, name, box,
    ratio)], the ratio None where the part holds no ink. The places and states are asked of all
    the texts together (read_entries, entries_states) before the screenshot, and the places
    again after it: where a text moved meanwhile the window is looked at again, up to
    TEXT_LOOKS times, since pixels of one layout read at the places of another tell nothing of
    either. The foot's line of the background work comes and goes while the start's passes run,
    and the page above it grows shorter or taller with it."""
    for _ in range(TEXT_LOOKS):
        # What lies in a hidden object is not drawn (showing() below asks the same of each object).
        texts = [entry for entry in tree.walk(root or main_window_node(tree),
                                              prune=("cell", "table cell", "label", "static", "paragraph"),
                                              lazy=True, shown_only=True) if entry.role in TEXT_ROLES]
        read_entries(tree, texts, extents=True)
        texts = [entry for entry in texts if entry.shown()]
        # What the shown texts lie in: visible_part reads their places, showing() their states.
        around = {}
        for entry in texts:
            at = entry.parent
            while at is not None and id(at) not in around:
                around[id(at)] = at
                at = at.parent
        read_entries(tree, around.values(), extents=True)
        words = entries_states(tree, texts + list(around.values()))
        known, drawn = {}, []
        for entry in texts:
            box = visible_part(entry, frame)
            if box[2] >= 3 and box[3] >= 3 and showing(entry, known, words):
                drawn.append((entry, box))
        image = window_image(window, frame)
        if image is None:
            return None
        read_entries(tree, [entry for entry, _ in drawn] + list(around.values()), extents=True, again=True)
        if all(entry.shown() and visible_part(entry, frame) == box for entry, box in drawn):
            break
    read_entries(tree, [entry for entry, _ in drawn], names=True)
    found = []
    for entry, box in drawn:
        if not entry.name:
            continue
        if entry.role in ("text", "entry"):
            # Inside its frame: an empty field shows no text, only the frame around it.
            box = (box[0] + 3, box[1] + 3, box[2] - 6, box[3] - 6)
        if entry.role in ("push button", "check box", "radio button"):
            # A button drawn as a picture (a square of an icon) or a switch has no text to read;
            # one that takes no press says so by being dimmed.
            said = words.get(id(entry))
            if box[2] < 2 * box[3] or box[3] < 14 or not (
                    said and all(int(said[0]) & (1 << bit) for bit in (ENABLED, SENSITIVE))):
                continue
        found.append((entry.role, entry.name, box, box_contrast(image, frame, box)))
    return found


def judged_contrasts(readings, where, say=True):
    """The texts of `readings` (text_contrasts') that read below 4.5:1 on their ground (a
    header's picture below 3:1), as texts; with `say`, each text's reading is printed for a
    person."""
    if readings is None:
        return ["%s: the window's pixels unread" % where]
    problems = []
    for role, name, box, ratio in readings:
        if ratio is None:
            continue
        if say:
            print("text contrast", where, role, repr(name), box, "%.2f" % ratio)
        least = 3 if role == "column header" and name in PICTURE_HEADERS else 4.5
        if ratio < least:
            problems.append("%s: %s %r at %s reads at %.2f:1" % (where, role, name, box, ratio))
    if not any(ratio for _, _, _, ratio in readings):
        problems.append("%s: no text read" % where)
    return problems


def contrast_problems(tree, window, frame, where, say=True):
    """The texts of the window that read below their least contrast now, as texts (see
    judged_contrasts)."""
    return judged_contrasts(text_contrasts(tree, window, frame), where, say)


def settled_contrast(tree, window, frame, where):
    """contrast_problems once the page has laid itself out and painted (a tab just opened draws
    its texts over a few frames), or what failed at the last look; the readings of that look
    printed for a person (one look more would read the same window again)."""
    last = [None, None]

    def holds():
        last[0] = text_contrasts(tree, window, frame)
        last[1] = judged_contrasts(last[0], where, say=False)
        return not last[1]
    until(holds, 10)
    return judged_contrasts(last[0], where)


def transport_texts(objects, transport):
    """The transport's labels that show a text: (name, extents)."""
    return [(e.name, e.extents) for e in objects if transport and e.role == "label" and e.within(transport)
            and e.shown() and e.name]


def columns_fill(objects):
    """Where the shown column headers end short of their table's right edge, as texts."""
    problems = []
    headers = [e for e in objects if e.role == "column header" and e.shown() and e.parent is not None
               and e.parent.role == "table"]
    for table in {id(h.parent): h.parent for h in headers}.values():
        end = max(h.extents[0] + h.extents[2] for h in headers if h.parent is table)
        right = table.extents[0] + table.extents[2]
        # The table's frame and a vertical scroll bar may lie beside the last column.
        if right - end > 24:
            problems.append("columns end at %d of a table ending at %d" % (end, right))
    # A column drawn as a picture (a pin, the level bars) needs its picture's room: wider, it is
    # an empty band of the table beside the picture while the texts are cut.
    for header in headers:
        if header.name in PICTURE_HEADERS and header.extents[2] > 60:
            problems.append("the %s column %d wide" % (header.name, header.extents[2]))
    return problems


def checked(tree, frame, table, page=None):
    """The checks once they hold (the window lays itself out after its new size), or what
    failed at the last look; and the objects of that look. Each look walks the tree once for
    all its checks: the walk is most of a session's cost, and one walk reads one layout."""
    last, objects = [], []

    def holds():
        objects[:] = tree.walk(main_window_node(tree), prune=PRUNE, lazy=True, shown_only=True)
        last[:] = check(objects, frame, table) + page_problems(page, frame)
        if page == "album":
            last.extend(columns_fill(objects))
        return not last
    until(holds, 20)
    return last, objects


# The artist's albums as the library holds them: its own two, then the compilation it plays on.
ARTIST_ALBUMS = ("First Record of a Long Evening", "Second Record of the Same Evening", "Evening Hits of Many Bands")


def visible_part(entry, frame):
    """What the window shows of `entry`: its extents cut by the window's and by those of every
    object it lies in (a section clips its grid, the page's scroll view its sections)."""
    x, y, width, height = entry.extents
    left, top, right, bottom = max(x, frame[0]), max(y, frame[1]), min(x + width, frame[0] + frame[2]), \
        min(y + height, frame[1] + frame[3])
    at = entry.parent
    while at is not None:
        if at.extents and at.extents[2] > 0 and at.extents[3] > 0:
            ax, ay, aw, ah = at.extents
            left, top, right, bottom = max(left, ax), max(top, ay), min(right, ax + aw), min(bottom, ay + ah)
        at = at.parent
    return (left, top, max(0, right - left), max(0, bottom - top))


def tile_captions(tree):
    """The tiles of the page's grids with the texts each draws: (tile, [label, ...])."""
    objects = tree.walk(main_window_node(tree), prune=tuple(r for r in PRUNE if r != "list item"), lazy=True)
    tiles = [e for e in objects if e.role == "list item" and e.parent is not None and e.parent.role == "list"
             and e.parent.name == "Vignettes"]
    return [(tile, [e for e in objects if e.parent is tile and e.role == "label"]) for tile in tiles]


def page_scroller(tree, point):
    """The vertical scroller of the page the wheel turns at `point`: the shown scroll bar, taller
    than wide, right of the point and level with it; None where the page has none."""
    for e in tree.walk(main_window_node(tree), prune=PRUNE, lazy=True):
        if e.role == "scroll bar" and e.shown():
            x, y, width, height = e.extents
            if height > width and x > point[0] and y <= point[1] < y + height:
                return e.node
    return None


def scroller_values(scroller):
    """(value, least, most) of a scroller, or None when it does not answer."""
    found = [scroller.call_property("Value", name) for name in ("CurrentValue", "MinimumValue", "MaximumValue")]
    return None if None in found else tuple(float(v) for v in found)


def wheel_over(scroller, point, button, times):
    """Up to `times` notches of the wheel (4 up, 5 down) at `point`, each sent once the page has
    answered the one before: its `scroller` (page_scroller's) moved. None is sent once the
    scroller stands at its end that way, where a notch moves nothing, nor without a scroller.
    The program takes the wheel from the X server and the tree's questions from the bus as each
    comes: a look sent right after a notch could read the page where it lay before it, and the
    page then moved on under the pixels read at the places that look gave. Whether the page
    answered every notch sent."""
    for _ in range(times):
        if scroller is None:
            return True
        values = scroller_values(scroller)
        if not values:
            return False
        value, least, most = values
        if (value <= least) if button == 4 else (value >= most):
            return True
        w.xdotool("mousemove", str(point[0]), str(point[1]), "click", str(button))
        if not until(lambda: (scroller_values(scroller) or (value,))[0] != value, 20):
            return False
    return True


def artist_captions(tree, window, frame):
    """Each album of the artist read on the page the way a user reads it: the page scrolled down
    with the wheel until the album's tile shows its title whole, inside what the window shows of
    the tile and of everything around it, drawn at 4.5:1 or more on its background. What
    failed, as texts."""
    problems = []
    # The wheel turns over the page's content, right of the sidebar and above the transport.
    over = (frame[0] + frame[2] * 3 // 4, frame[1] + frame[3] // 2)
    scroller = page_scroller(tree, over)
    if not wheel_over(scroller, over, 4, 30):
        return ["the page's scroller did not answer the wheel up to the page's top"]
    compilation = None
    for title in ARTIST_ALBUMS:
        seen = None
        for _ in range(40):
            for tile, labels in tile_captions(tree):
                if not tile.name.startswith(title) or not tile.shown():
                    continue
                label = next((e for e in labels if e.name == title and e.shown()), None)
                if label and visible_part(label, frame) == tuple(label.extents):
                    seen = label
                    if title == ARTIST_ALBUMS[-1]:
                        compilation = tile
            if seen:
                break
            if not wheel_over(scroller, over, 5, 1):
                problems.append("the page's scroller did not answer the wheel down to %r" % title)
                break
        if not seen:
            problems.append("album %r: no whole caption shows" % title)
            continue
        ratio = text_contrast(window, frame, seen.extents)
        print("artist caption", repr(title), seen.extents, "contrast %.2f" % ratio if ratio else "unread")
        if not ratio or ratio < 4.5:
            problems.append("album %r: its caption at %s reads at %s" % (title, seen.extents, ratio))
    # The heading of the albums the artist plays on, drawn in the band above the compilation's
    # row: its letters stand out of the band's background (the 4.5:1 of every text is the
    # appearance's own check).
    if compilation:
        x, y, width, height = compilation.extents
        band = (x, y - 60, min(width * 2, frame[0] + frame[2] - x), 60)
        grid = compilation.parent
        if grid is None or not inside(band, visible_part(grid, frame)):
            problems.append("the heading's band %s is not in view" % (band,))
        else:
            ratio = text_contrast(window, frame, band)
            print("artist heading", band, "contrast %.2f" % ratio if ratio else "unread")
            if not ratio or ratio < 3:
                problems.append("the heading above the compilation at %s reads at %s" % (band, ratio))
    return problems


def section_gaps(tree, window, frame):
    """Under the title of each section of the page its rule, and under the rule what the section
    shows first: where a section's grid opens with a heading of its own (the artist's albums, then
    the albums it appears on), the first ink drawn under the rule, read in the window's pixels,
    lies as far under it as the first tiles of a section without headings lie under theirs (the
    artist's albums as composer, placed by the tree). The page is first scrolled to its top with
    the wheel. What failed, as texts."""
    over = (frame[0] + frame[2] * 3 // 4, frame[1] + frame[3] // 2)
    if not wheel_over(page_scroller(tree, over), over, 4, 40):
        return ["the page's scroller did not answer the wheel up to the page's top"]
    seen = {}

    def read():
        objects = tree.walk(main_window_node(tree), prune=tuple(r for r in PRUNE if r != "list item"), lazy=True)
        sections = {}
        for e in objects:
            if e.role == "label" and e.name in ("Albums in the Library", "As Composer in the Library") and e.shown():
                header = e.parent
                rule = next((r for r in objects if r.parent is header and r.role == "filler" and r.shown()
                             and r.extents[3] == 1), None)
                tiles = [t for t in objects if t.role == "list item" and t.shown() and header is not None
                         and t.within(header.parent) and t.extents[1] > e.extents[1]]
                if rule and tiles:
                    sections[e.name] = (rule.extents, min(t.extents[1] for t in tiles))
        seen.clear()
        seen.update(sections)
        # At the top of the page the first section's rule shows under the page's header.
        first = sections.get("Albums in the Library")
        return len(sections) == 2 and first[0][1] + 1 < frame[1] + frame[3] // 2
    if not until(read, 20):
        return ["the sections' titles, rules and tiles not found at the page's top: %r" % (seen,)]
    rule, tiles_top = seen["As Composer in the Library"]
    normal = tiles_top - (rule[1] + rule[3])
    rule, tiles_top = seen["Albums in the Library"]
    below = rule[1] + rule[3]
    band = (rule[0], below, rule[2], max(1, min(tiles_top, frame[1] + frame[3]) - below))
    image = w.window_pixels(window, "%dx%d+%d+%d" % (band[2], band[3], band[0] - frame[0], band[1] - frame[1]))
    if len(image) != band[2] * band[3]:
        return ["the band under the first section's rule %s not read" % (band,)]
    ground = max(set(image), key=collections.Counter(image).__getitem__)
    inked = next((row for row in range(band[3]) if sum(
        1 for p in image[row * band[2]:(row + 1) * band[2]] if sum(abs(a - b) for a, b in zip(p, ground)) > INK_STEP) >= 3),
        None)
    if inked is None:
        return ["nothing drawn under the first section's rule in %s" % (band,)]
    print("section gap", "%dx%d" % (frame[2], frame[3]), "first", inked, "normal", normal)
    # The heading's letters stand a few points inside the line they are set on.
    if abs(inked - normal) > 8:
        return ["under the first section's rule the first ink lies %d points down, a section's tiles %d" % (inked, normal)]
    return []


def artist_tile_opens(tree, window, frame):
    """A click on the caption of the compilation's tile opens the album's page: its track is
    then a row of the page's table and no grid of tiles shows. What failed, as texts."""
    title = ARTIST_ALBUMS[-1]
    caption = next((label for tile, labels in tile_captions(tree) if tile.name.startswith(title)
                    for label in labels if label.name == title and label.shown()
                    and visible_part(label, frame) == tuple(label.extents)), None)
    if not caption:
        return ["no caption of %r to click" % title]
    x, y, width, height = caption.extents
    w.click(None, (x + width // 2, y + height // 2))

    def opened():
        objects = tree.walk(main_window_node(tree), prune=("label", "static", "text", "paragraph"), lazy=True)
        tiles = [e for e in objects if e.role == "list item" and e.name.startswith(ARTIST_ALBUMS[0]) and e.shown()]
        cells = [e for e in objects if e.role == "cell" and e.name == "The Band on a Compilation" and e.shown()]
        return not tiles and cells
    return [] if until(opened, 20) else ["a click on the tile of %r opened no album page" % title]


def artist_link_breadcrumb(tree, window):
    """At 1280x800, a click on the text of the first track row's artist cell opens the
    artist's page: the breadcrumb it then shows, as the tree reads it ("Local Library › Band of
    Several Players"), or what was missing."""
    frame = resized(tree, window, (1280, 800))
    if not frame:
        return "the window never took 1280x800"
    def cells():
        return [e for e in tree.walk(main_window_node(tree), prune=PRUNE, lazy=True)
                if e.role == "cell" and e.name == "Band of Several Players" and e.shown()
                and inside(e.extents, frame)]
    shown = until(cells, 20)
    if not shown:
        return "no artist cell"
    x, y, width, height = min(shown, key=lambda e: e.extents[1]).extents
    # On the link's text, the pointer first over it as a hand moves there.
    w.xdotool("mousemove", str(x + 12), str(y + height // 2))
    w.click(None, (x + 12, y + height // 2))

    def breadcrumb():
        for e in tree.walk(main_window_node(tree), prune=PRUNE, lazy=True):
            if e.role == "label" and e.name.startswith("Local Library") and e.shown() and \
                    e.name.rstrip().endswith("Band of Several Players"):
                return e.name
        return None
    found = until(breadcrumb, 20)
    if found:
        return found
    seen = [e.name for e in tree.walk(main_window_node(tree), prune=PRUNE, lazy=True)
            if e.role == "label" and e.name.startswith("Local Library") and e.shown()]
    return "not shown (%s)" % ", ".join(repr(n) for n in seen)


def page_item(kind, integer_id, name):
    return {"name": name, "viewType": kind, "integerId": integer_id, "stringId": "", "otherStringId": "",
            "option": False, "isChildOfPrevnavItem": False}


def zoom_knob(tree):
    """The centre of the zoom slider's knob on the screen: 10 points wide, its right edge at the
    value's place on the bar, never left of the bar's start; and the slider's value."""
    node = main_window_node(tree)
    slider = next((e.node for e in tree.walk(node, prune=PRUNE, lazy=True) if e.role == "slider"), None)
    if not slider:
        return None, None
    x, y, width, height = slider.extents()
    found = [slider.call_property("Value", name) for name in ("CurrentValue", "MinimumValue", "MaximumValue")]
    if any(v is None for v in found):
        return None, None
    value, low, high = (float(v) for v in found)
    right = x + (value - low) * width / (high - low) if high > low else x
    return (int(max(x + 10, right)) - 5, y + height // 2 - 2), value


def drag_left_button(start, end):
    """Pressed with the left button at `start`, moved there in steps, released at `end`; on
    the screen."""
    w.xdotool("mousemove", str(start[0]), str(start[1]))
    w.xdotool("mousedown", "1")
    for step in range(1, 9):
        w.xdotool("mousemove", str(start[0] + (end[0] - start[0]) * step // 8), str(start[1]))
    w.xdotool("mouseup", "1")


def zoom_session(tree):
    """The knob dragged right by 30 points, then left by 60: the cell sizes the page took."""
    sizes = []
    for move in (30, -60):
        knob, _ = zoom_knob(tree)
        if not knob:
            return sizes
        mark = len(w.log_text())
        drag_left_button(knob, (knob[0] + move, knob[1]))
        size = w.wait_logged(r"Page zoom: cell size (\d+)\n", mark)
        sizes.append(int(size) if size else None)
    return sizes


def panel_windows(tree):
    """(name, extents) of each panel window of the program that shows."""
    return [(name, node.extents()) for node, name in tree.windows()
            if name != "Corvelane Forge" and node.visible() and node.extents() and node.extents()[2] > 0]


def popup_box(tree, frame, mark):
    """The extents of the popup whose button the program logged last (in the window's
    coordinates): the largest object around the button that is smaller than half the window."""
    place = w.logged_after(mark, r"Popup buttons \(Debug logs are on\): popupButton0 (\d+,\d+ \d+x\d+);")
    if not place:
        return None
    x, y, width, height = w.place(place)
    centre = (frame[0] + x + width // 2, frame[1] + y + height // 2, 1, 1)
    for entry in tree.walk(main_window_node(tree), prune=PRUNE, lazy=True):
        if entry.role == "push button" and entry.shown() and inside(centre, entry.extents) and entry.parent is not None:
            box = entry.parent
            while box.parent is not None and box.parent.shown() and \
                    box.parent.extents[2] * box.parent.extents[3] < frame[2] * frame[3] // 2:
                box = box.parent
            return box.extents
    return None


def panels_session(window, header, mark):
    """With the metadata panel floating: the popup the window opens with lies under no panel;
    answered, the panel shows again off the sidebar; the header's button docks the playlists
    panel left (its stored placement), beside the content, none over another."""
    tree = Tree()
    if not tree.connect() or not resized(tree, window, (1280, 800)):
        print("panels no accessible window")
        return
    frame = main_window_node(tree).extents()
    w.wait_logged(r"Popup buttons \(Debug logs are on\): popupButton0", mark)
    box = until(lambda: popup_box(tree, frame, mark), 20)
    print("popup box", box)
    if box:
        covering = [name for name, extents in panel_windows(tree) if overlap(extents, box) > 0]
        print("popup under panels", " ".join(covering) or "none")
        w.shot("layout-popup-over-panels.png")
        button = w.logged_after(mark, r"Popup buttons \(Debug logs are on\): popupButton0 (\d+,\d+ \d+x\d+);")
        w.click(window, w.centre(button))
        w.wait_logged(r"Popup answered in the main window", mark)
    objects = tree.walk(main_window_node(tree), prune=PRUNE, lazy=True)
    panes = parts(objects, frame)[0]
    # The leftmost pane: the tree does not list the panes in their order on the screen.
    sidebar = min((pane.extents for pane in panes), key=lambda extents: extents[0]) if panes else None
    shown = until(lambda: panel_windows(tree), 20) or []
    print("floating panels", len(shown))
    print("floating over the sidebar", " ".join("%s %s" % (n or "panel", e) for n, e in shown
                                                if sidebar and overlap(e, sidebar)) or "none")
    # The settings page: the floating panel steps aside from its buttons, and comes back after.
    opened = len(w.log_text())
    w.click(window, w.centre(header["settingsButton"]))
    w.wait_logged(r"Settings page filled", opened)

    def over():
        return [n or "panel" for n, e in panel_windows(tree) if overlap(e, frame) > 0]
    print("panels over the settings", until(lambda: not over() and "none", 20) or " ".join(over()))
    # The settings speak the user's words, never a stored setting's name.
    names = [e.name for e in tree.walk(main_window_node(tree), lazy=True) if e.name]
    print("settings texts", len(names), "naming a setting:",
          " ".join(repr(n) for n in names if "(the setting" in n or "XmlPath" in n) or "none")
    print("settings itunes text", next((n for n in names if "iTunes/Music" in n), "none"))
    w.shot("layout-settings-without-panels.png")
    w.click(window, w.centre(header["settingsButton"]))
    print("floating panels after the settings", len(until(lambda: panel_windows(tree), 20) or []))
    w.click(window, w.centre(header["headerPlaylistButton"]))

    def docked():
        found = parts(tree.walk(main_window_node(tree), prune=PRUNE, lazy=True), frame)[0]
        return found if len(found) == 3 else None
    panes = until(docked, 20) or []
    print("docked panes", len(panes))
    print("docked panes overlapping", sum(overlap(a.extents, b.extents) > 0 for i, a in enumerate(panes)
                                          for b in panes[i + 1:]))
    w.shot("layout-panels-docked.png")
    w.click(window, w.centre(header["headerPlaylistButton"]))


def panels_part():
    """The panels, the zoom and the pages' titles, in one windowed run that adds the music."""
    # The metadata panel floats from the start; the header's playlists button docks its panel left.
    w.sqlite("INSERT OR REPLACE INTO preferences (name, value) VALUES ('MetadataIsPanelOpen', '1')")
    w.sqlite("INSERT OR REPLACE INTO preferences (name, value) VALUES ('AlbumCollectionViewCellSize', '200')")
    mark = len(w.log_text())
    run = start("dark")
    try:
        awaiting("the remote's port in the log")
        client = RemoteClient(w.wait_logged(r"Remote started on port (\d+)", mark) or "0", log_path)
        awaiting("the main window's header in the log and its X window")
        window = until(lambda: w.wait_logged(r"Main window header:", mark) and
                       next(iter(x_windows.shown_windows("^Corvelane Forge$")), None))
        header = dict(re.findall(r" (\w+) (\d+,\d+ \d+x\d+);", w.logged_after(mark, r"Main window header:[^\n]*") or ""))
        print("window", "mapped" if window else "missing")
        if not window:
            sys.exit(1)
        awaiting("the popup and the panels")
        panels_session(window, header, mark)
        awaiting("the remote's pairing")
        if not client.pair_and_login("layout-1", "Layout"):
            print("problems", client.problems)
            sys.exit(1)
        status, _ = client.curl("POST", "/settings/local/addfolder", form={"folder": music})
        print("addfolder", status)
        awaiting("the grid's second tile in the log")
        print("imported", w.wait_logged(r"Grid tiles:[^\n]*(tile1) ", mark))
        tree = Tree()
        awaiting("the accessible window at 1280x800")
        if not tree.connect() or not resized(tree, window, (1280, 800)):
            print("zoom no accessible window")
            return
        awaiting("the zoom's cell sizes in the log")
        grown, shrunk = (zoom_session(tree) + [None, None])[:2]
        print("zoom right", "grew" if grown and grown > 200 else "did not grow (%s)" % grown)
        print("zoom left", "shrank" if grown and shrunk and shrunk < grown and shrunk < 200
              else "did not shrink (%s)" % shrunk)
        w.shot("layout-zoom-after.png")
        # The play queue's and the history's pages say what they are.
        for button, kind in (("playQueueButton", "tracksPlayQueue"), ("historyButton", "tracksHistory")):
            awaiting("the %s page and its title" % kind)
            opened = len(w.log_text())
            w.click(window, w.centre(header[button]))
            shown = w.wait_logged(r"Page shown: (%s)" % kind, opened)
            title = until(lambda: next((e.name for e in tree.walk(main_window_node(tree), prune=PRUNE, lazy=True)
                                        if e.role == "label" and e.shown() and e.name in ("Play Queue", "History")),
                                       None), 20)
            print("page title", kind if shown else "not shown", title)
        w.shot("layout-history.png")
    finally:
        awaiting("the program's end")
        w.stop(run)


def under_panels(tree, frame):
    """What of the main window lies under a shown panel window: its column headers, transport
    controls and texts, as texts; and the panel windows' (name, extents)."""
    shown = panel_windows(tree)
    objects = tree.walk(main_window_node(tree), prune=PRUNE, lazy=True)
    _, transport, buttons, headers = parts(objects, frame)
    problems = []
    if not headers:
        problems.append("no column header")
    if len(buttons) < 5:
        problems.append("transport buttons %d" % len(buttons))
    readable = [e for e in objects if e.role in ("column header", "label", "push button", "toggle button", "check box",
                                                 "slider", "combo box") and e.shown() and e.name]
    for entry in readable:
        for name, extents in shown:
            if overlap(entry.extents, extents) > 0:
                problems.append("%s %r at %s under the panel %r at %s" % (entry.role, entry.name, entry.extents, name,
                                                                         extents))
    return problems, shown


def floating_part():
    """An album's page with the playlists panel floating over it, then with the filters panel
    floating too; each at its sizes."""
    awaiting("the music folder added")
    if not added_without_window():
        print("floating no library")
        return 1
    album = w.sqlite("SELECT album_id FROM albums ORDER BY album_id LIMIT 1")
    failures = 0
    runs = (("playlists", [("1280x800", (1280, 800)), ("1200x800", (1200, 800)), ("1280x800 again", (1280, 800)),
                           ("960x700", (960, 700)), ("1280x800 last", (1280, 800))]),
            ("both", [("960x700", (960, 700)), ("1280x800", (1280, 800))]))
    for panels, sizes in runs:
        for name, value in (("MetadataIsPanelOpen", "0"), ("PlaylistsPanelVisible", "1"),
                            ("PlaylistsPanelDockedState", "1"), ("PlaylistsPanelPopupFrame", "0.0,0.0,350.0,0.0"),
                            ("FiltersEditorPanelVisible", "1" if panels == "both" else "0"),
                            ("FiltersEditorPanelDockedState", "1"), ("FiltersEditorPanelPopupFrame", "0.0,0.0,0.0,0.0")):
            w.sqlite("INSERT OR REPLACE INTO preferences (name, value) VALUES ('%s', '%s')" % (name, value))
        w.start_on(dict(page_item("albumDetails", int(album or 0), "First Record of a Long Evening"),
                        otherStringId="library"))
        mark = len(w.log_text())
        run = start("dark")
        try:
            awaiting("the main window with %s floating" % panels)
            window, _ = w.open_window(mark)
            shown = w.wait_logged(r"Page shown: (albumDetails)", mark)
            tree = Tree()
            if not window or not shown or not tree.connect():
                print("floating", panels, "not shown")
                failures += 1
                continue
            first = None
            for label, size in sizes:
                awaiting("the accessible window at %s with %s floating" % (label, panels))
                frame = resized(tree, window, size)
                if not frame:
                    print("floating", panels, label, "size not taken")
                    failures += 1
                    continue
                awaiting("nothing under the panels at %s with %s floating" % (label, panels))
                found = [[], []]
                # The playlists panel stays at every size; at 960x700 the album's page keeps its
                # least width and the panel lies over its right part, so only where the window
                # has room for both is nothing under it.
                room = label != "960x700"

                def clear():
                    found[:] = under_panels(tree, frame)
                    if not room:
                        found[0] = []
                    return not found[0] and "Playlists" in [n for n, _ in found[1]]
                until(clear, 20)
                problems, windows = found
                if "Playlists" not in [n for n, _ in windows]:
                    problems.append("no playlists panel shows")
                for name, extents in windows:
                    if not inside(extents, frame):
                        problems.append("the panel %r at %s outside the window %s" % (name, extents, frame))
                # The panel's place against the window's right edge, at the same size again.
                places = [(e[0] - frame[0] - frame[2], e[1] - frame[1], e[2], e[3]) for _, e in windows]
                if panels == "playlists" and label.startswith("1280") and windows:
                    first = first or places
                    if places != first:
                        problems.append("the panel at %s, first at %s" % (places, first))
                print("floating", panels, label, "ok" if not problems else "; ".join(problems))
                print("floating", panels, label, "panels", " ".join(n for n, _ in windows) or "none")
                failures += bool(problems)
                w.shot("layout-floating-%s-%s.png" % (panels, label.replace(" ", "-")), window)
        finally:
            awaiting("the program's end")
            w.stop(run)
    return failures


def header_button(tree, name):
    """The header's button named `name` on the screen as the tree places it now, or None."""
    return next((e.extents for e in tree.walk(main_window_node(tree), prune=PRUNE, lazy=True)
                 if e.role in ("check box", "toggle button", "push button") and e.name == name and e.shown()), None)


def narrowest_part():
    """The playlists panel floating over an album's page; the window taken to its least width and
    then to 1280x800, to its least width again and then to 1600x1000, in one run and again after
    a restart (the first run quits at the least width): each time the panel, opened from the
    header's button where the least width closed it, lies inside the window at its right edge
    where it first opened, and no column header, transport control or text lies under it."""
    awaiting("the music folder added")
    if not added_without_window():
        print("narrowest no library")
        return 1
    album = w.sqlite("SELECT album_id FROM albums ORDER BY album_id LIMIT 1")
    for name, value in (("MetadataIsPanelOpen", "0"), ("PlaylistsPanelVisible", "1"), ("PlaylistsPanelDockedState", "1"),
                        ("PlaylistsPanelPopupFrame", "0.0,0.0,350.0,0.0"), ("FiltersEditorPanelVisible", "0")):
        w.sqlite("INSERT OR REPLACE INTO preferences (name, value) VALUES ('%s', '%s')" % (name, value))
    w.start_on(dict(page_item("albumDetails", int(album or 0), "First Record of a Long Evening"),
                    otherStringId="library"))
    failures = 0
    # The panel's right edge against the window's right edge where it first opened at 1280x800.
    first = None
    for round_name in ("first run", "after a restart"):
        mark = len(w.log_text())
        run = start("dark")
        try:
            awaiting("the main window %s" % round_name)
            window, _ = w.open_window(mark)
            tree = Tree()
            if not window or not w.wait_logged(r"Page shown: (albumDetails)", mark) or not tree.connect():
                print("narrowest", round_name, "not shown")
                failures += 1
                continue
            least = minimum_size(window)
            if round_name == "first run":
                awaiting("the panel at 1280x800 before the least width")
                frame = resized(tree, window, (1280, 800))
                shown = frame and until(lambda: [e for n, e in panel_windows(tree) if n == "Playlists"], 20)
                first = (shown[0][0] + shown[0][2] - frame[0] - frame[2], shown[0][2]) if shown else None
                print("narrowest first place", first)
            for label, size in (("1280x800", (1280, 800)), ("1600x1000", (1600, 1000))):
                awaiting("the least width before %s %s" % (label, round_name))
                if not resized_to_least(tree, window):
                    print("narrowest", round_name, label, "least size not taken")
                    failures += 1
                    continue
                awaiting("the window at %s %s" % (label, round_name))
                frame = resized(tree, window, size)
                if not frame:
                    node = main_window_node(tree)
                    print("narrowest", round_name, label, "size not taken: the tree's frame",
                          node.extents() if node else None, "the X window",
                          re.findall(r"(?:WIDTH|HEIGHT)=\d+", w.xdotool("getwindowgeometry", "--shell", window)),
                          "its hints' least", minimum_size(window))
                    failures += 1
                    continue
                if not [n for n, _ in panel_windows(tree) if n == "Playlists"]:
                    awaiting("the header's playlists button at %s %s" % (label, round_name))
                    button = until(lambda: header_button(tree, "Playlists"), 20)
                    if button:
                        w.click_screen(button)
                awaiting("the panel beside the page at %s %s" % (label, round_name))
                found = [[], []]

                def beside():
                    problems, windows = under_panels(tree, frame)
                    panel = [e for n, e in windows if n == "Playlists"]
                    if not panel:
                        problems.append("no playlists panel shows")
                    else:
                        e = panel[0]
                        if not inside(e, frame):
                            problems.append("the panel at %s outside the window %s" % (e, frame))
                        place = (e[0] + e[2] - frame[0] - frame[2], e[2])
                        if first and place != first:
                            problems.append("the panel's right edge and width %s, first %s" % (place, first))
                    found[:] = [problems, windows]
                    return not problems
                until(beside, 20)
                problems = found[0] if first else ["no first place"] + found[0]
                print("narrowest", round_name, label, "ok" if not problems else "; ".join(problems))
                failures += bool(problems)
                w.shot("layout-narrowest-%s-%s.png" % (round_name.replace(" ", "-"), label), window)
            if round_name == "first run" and least:
                # The run ends at the least width, where the panel had no room.
                awaiting("the least width before the quit")
                resized_to_least(tree, window)
        finally:
            awaiting("the program's end")
            w.stop(run)
    return failures


def added_without_window(tracks=8):
    """A run without window adds the music folder through the remote; True once the library
    lists its `tracks` tracks."""
    mark = len(w.log_text())
    run = w.start("--headless")
    try:
        awaiting("the remote's port in the log of the run without window")
        port = w.wait_logged(r"Remote started on port (\d+)", mark)
        if not port:
            return False
        awaiting("the music folder's %d tracks on the library's tracks page" % tracks)
        added = subprocess.run(["/usr/bin/python3", os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                                 "add_music_folder.py"), port, log_path, music,
                                str(tracks),
                                "layout-1"], capture_output=True, text=True, check=False)
        print("added", added.stdout.strip() or added.stderr.strip())
        return added.returncode == 0
    finally:
        awaiting("the end of the run without window")
        w.stop(run)


def page_part(appearance, page):
    """The window on one page in one appearance, at each size."""
    awaiting("the music folder added")
    if not added_without_window():
        print("page", appearance, page, "no library")
        return 1
    # The pages run without the panels, and at tiles large enough to read their names.
    w.sqlite("INSERT OR REPLACE INTO preferences (name, value) VALUES ('MetadataIsPanelOpen', '0')")
    w.sqlite("INSERT OR REPLACE INTO preferences (name, value) VALUES ('AlbumCollectionViewCellSize', '%d')" % (240 if page == 'artist' else 300))
    album = w.sqlite("SELECT album_id FROM albums ORDER BY album_id LIMIT 1")
    artist = w.sqlite("SELECT artist_id FROM artists WHERE name = 'Band'")
    pages = {"albums": (page_item("albumsList", 0, "Albums"), False),
             "tracks": (page_item("tracksList", -1, "Tracks"), True),
             "album": (dict(page_item("albumDetails", int(album or 0), "First Record of a Long Evening"),
                            otherStringId="library"), True),
             "artist": (page_item("artistDetails", int(artist or 0), "Band"), False)}
    item, table = pages[page]
    w.start_on(item)
    mark = len(w.log_text())
    run = start(appearance)
    failures = 0
    try:
        awaiting("the main window, its debug-logs popup answered")
        window, header = w.open_window(mark)
        print("window", "mapped" if window else "missing")
        awaiting("the %s page shown" % item["viewType"])
        shown = w.wait_logged(r"Page shown: (%s)" % item["viewType"], mark)
        tree = Tree()
        awaiting("the program on the accessibility bus")
        if not window or not shown or not tree.connect():
            print("page", appearance, page, "not shown")
            return 1
        least = minimum_size(window)
        print("minimum", "%dx%d" % least if least else "none")
        if page == "album":
            # Playing, the transport shows the track's format and the device's rate.
            awaiting("the album page's play button and the transport's title")
            line = w.wait_logged(r"Page header:((?: \w+ \d+,\d+ \d+x\d+;)+)", mark)
            buttons = w.places(line or "")
            if "pagePlayAllButton" in buttons:
                playing = len(w.log_text())
                w.click_place(window, buttons["pagePlayAllButton"])
                print("playing", w.wait_logged(r"Transport bar title: (A Song[^\n]*)", playing))
        # The artist's page also at the least width, at a height that shows its albums.
        sizes = SIZES + ([("narrowest", (least[0], 800))] if page == "artist" and least else [])
        frame = None
        for label, size in sizes:
            size = size or least
            if not size:
                continue
            awaiting("the accessible window at %s" % label)
            frame = resized(tree, window, size)
            if not frame:
                print("size", appearance, page, label, "not taken")
                failures += 1
                continue
            awaiting("the layout's checks at %s to hold" % label)
            problems, objects = checked(tree, frame, table, page)
            if page == "album" and label in ("960x700", "1280x800"):
                texts = transport_texts(objects, parts(objects, frame)[1])
                for name, extents in texts:
                    ratio = text_contrast(window, frame, extents)
                    print("transport text", appearance, label, repr(name), "contrast %.2f" % ratio if ratio else "unread")
                    if not ratio or ratio < 4.5:
                        problems.append("transport text %r at a contrast of %s" % (name, ratio))
                if len(texts) < 2:
                    problems.append("transport texts %d" % len(texts))
                # The window's words as a screen reader reads them: one spelling of favourite,
                # and the lock named for what it shows, not for the Stop command.
                names = [e.name for e in objects if e.shown() and e.name]
                problems.extend("name %r" % n for n in names if "Favorite" in n)
                problems.extend("button %r" % e.name for e in objects if e.role in ("push button", "toggle button")
                                and e.name == "Stop")
                if "Device Lock" not in names:
                    problems.append("no Device Lock")
            if label == "1280x800":
                awaiting("the texts' contrast at %s" % label)
                problems.extend(contrast_problems(tree, window, frame, "%s %s" % (appearance, page)))
            if page == "artist" and label in ("1280x800", "narrowest"):
                awaiting("the artist's sections under their titles at %s" % label)
                problems.extend(section_gaps(tree, window, frame))
                awaiting("the artist's album captions at %s" % label)
                problems.extend(artist_captions(tree, window, frame))
            print("layout", appearance, page, label, "ok" if not problems else "; ".join(problems))
            failures += bool(problems)
            w.shot("layout-%s-%s-%s.png" % (appearance, page, label), window)
        if page == "albums" and frame and "headerPlaylistButton" in header:
            # The playlists panel docked beside the page: its rows and buttons read as well.
            awaiting("the playlists panel docked at 1280x800")
            frame = resized(tree, window, (1280, 800))
            w.click(window, w.centre(header["headerPlaylistButton"]))
            docked = until(lambda: len(parts(tree.walk(main_window_node(tree), prune=PRUNE, lazy=True), frame)[0]) == 3, 20)
            problems = [] if docked else ["the playlists panel never docked"]
            if docked:
                problems = settled_contrast(tree, window, frame, "%s %s with the playlists panel" % (appearance, page))
            print("playlists panel", appearance, "ok" if not problems else "; ".join(problems))
            failures += bool(problems)
            w.shot("layout-%s-playlists-panel.png" % appearance, window)
            w.click(window, w.centre(header["headerPlaylistButton"]))
        if page == "album" and frame:
            awaiting("the artist's page a track row's artist link opens, and its breadcrumb")
            print("artist link breadcrumb", artist_link_breadcrumb(tree, window))
        if page == "artist" and frame:
            awaiting("the album page a tile of the artist's page opens")
            opened = artist_tile_opens(tree, window, frame)
            print("artist tile", "opens its album" if not opened else "; ".join(opened))
            failures += bool(opened)
    finally:
        awaiting("the program's end")
        w.stop(run)
    return failures


def switch_pages(window, tree, frame, header, appearance, settings_first=False):
    """Every page the sidebar's library rows, the header's queue and history buttons and the
    settings button open, each settings tab opened by a click, in the window as it is: each
    text it shows read at 4.5:1 or more on its ground (settled: a page just opened paints over a
    few frames). With `settings_first` the settings page shows already and is read first. The
    count of pages that read below; the appearance tab's places, when seen."""
    failures = 0
    appearance_tab = None

    def read(name):
        nonlocal failures
        last = settled_contrast(tree, window, frame, "%s %s" % (appearance, name))
        print("switch", appearance, name, "ok" if not last else "; ".join(last))
        failures += bool(last)
        w.shot("switch-%s-%s.png" % (appearance.replace(" ", "-"), name.replace(" ", "-")), window)

    def settings():
        nonlocal appearance_tab, failures
        opened = len(w.log_text())
        if not settings_first:
            w.click(window, w.centre(header["settingsButton"]))
        awaiting("the settings page's tabs in %s" % appearance)
        line = w.wait_logged(r"(Settings page tab \d+:[^\n]*)", 0 if settings_first else opened)
        tabs = sorted(name for name in w.places(line or "") if re.fullmatch(r"tab\d", name))
        print("settings tabs", len(tabs))
        for tab in tabs:
            shown = len(w.log_text())
            w.click_place(window, w.places(line)[tab])
            awaiting("the settings page's %s in %s" % (tab, appearance))
            places = w.wait_logged(r"(Settings page tab %s:[^\n]*)" % tab[3:], shown)
            if not places:
                print("switch", appearance, "settings", tab, "not shown")
                failures += 1
                continue
            if "lightThemeButton" in places:
                appearance_tab = (tab[3:], w.places(places))
            read("settings " + tab)
        # The settings button again: the page it left.
        w.click(window, w.centre(header["settingsButton"]))

    if settings_first:
        settings()
    rows = dict(re.findall(r" ([\w.-]+) (\d+,\d+ \d+x\d+);", w.logged_after(0, r"Sidebar rows:[^\n]*") or ""))
    library = sorted(name for name in rows if name.startswith("localLibrary."))
    if not library:
        print("switch", appearance, "no library rows")
        failures += 1
    for name in library:
        opened = len(w.log_text())
        w.click(window, w.centre(rows[name]))
        awaiting("the page of the sidebar's %s in %s" % (name, appearance))
        if not w.wait_logged(r"Page shown: (\w+)", opened):
            print("switch", appearance, name, "not shown")
            failures += 1
            continue
        read(name)
    for button, kind in (("playQueueButton", "tracksPlayQueue"), ("historyButton", "tracksHistory")):
        opened = len(w.log_text())
        w.click(window, w.centre(header[button]))
        awaiting("the %s page in %s" % (kind, appearance))
        if not w.wait_logged(r"Page shown: (%s)" % kind, opened):
            print("switch", appearance, kind, "not shown")
            failures += 1
            continue
        read(kind)
    if not settings_first:
        settings()
    return failures, appearance_tab


def switch_appearance(window, header, tab, button):
    """Opens the settings page on its appearance tab (`tab`: its number and the places of its
    line) and clicks `button` there; whether the button was there to click."""
    number, places = tab
    opened = len(w.log_text())
    w.click(window, w.centre(header["settingsButton"]))
    w.wait_logged(r"(Settings page tab \d+:)", opened)
    shown = len(w.log_text())
    w.click_place(window, places["tab" + number])
    line = w.wait_logged(r"(Settings page tab %s:[^\n]*%s[^\n]*)" % (number, button), shown)
    if line:
        w.click_place(window, w.places(line)[button])
    return bool(line)


def switch_part():
    """One run in the dark appearance at 1280x800: every page read; switched to light by the
    settings' Light button, every page (the settings page first, shown at the switch, the others
    hidden then) read again."""
    awaiting("the music folder added")
    if not added_without_window():
        print("switch no library")
        return 1
    w.sqlite("INSERT OR REPLACE INTO preferences (name, value) VALUES ('MetadataIsPanelOpen', '0')")
    mark = len(w.log_text())
    run = start("dark")
    failures = 0
    try:
        awaiting("the main window, its debug-logs popup answered")
        window, header = w.open_window(mark)
        print("window", "mapped" if window else "missing")
        tree = Tree()
        awaiting("the program on the accessibility bus")
        if not window or not tree.connect():
            return 1
        frame = resized(tree, window, (1280, 800))
        dark, tab = switch_pages(window, tree, frame, header, "dark")
        failures += dark
        if not tab:
            print("switch no appearance tab")
            return failures + 1
        for appearance, button in (("light", "lightThemeButton"),):
            awaiting("the settings' %s" % button)
            switched = switch_appearance(window, header, tab, button)
            print("switch to", appearance, "clicked" if switched else "no %s" % button)
            if not switched:
                return failures + 1
            failures += switch_pages(window, tree, frame, header, appearance, settings_first=True)[0]
    finally:
        awaiting("the program's end")
        w.stop(run)
    return failures


# The sizes of the sweep, in points: the sizes people use and the window's least. Each page is
# opened at 1280x800 and read there first, then at the largest size and down from it: the
# toolkit makes the window's shared back buffer anew whenever it grows past it or shrinks to half
# of it or less, and the pixels of a new one are each a page fault, in the program and in the X
# server, as it is first painted. Least first and up one size at a time made a new buffer at
# every size of every page (six a page, a third of the program's CPU at a scale of 2); in this
# order three a page, and the page's first size needs no resize.
SWEEP_SIZES = [("1280x800", (1280, 800)), ("1920x1080", (1920, 1080)), ("1600x1000", (1600, 1000)),
               ("960x700", (960, 700)), ("least", None)]
# The window's heights, in points, the compilation's page is opened at beside 1280x800: from the
# tallest down, so that the back buffer made for the first is kept for all (each height two
# points taller than the last made a new one, twelve of the sweep's eighty).
SWEEP_COMPILATION_BAND = range(812, 787, -2)
# The albums of the sweep's library, as their tiles begin.
SWEEP_ALBUMS = [("album", "First Record of a Long Evening"), ("compilation", "Winter Sampler 2024"),
                ("discs", "The Long Night Sessions"), ("booklet", "\u96ea\u306e\u6b4c")]


def sweep_library():
    """A playlist of some of the sweep's tracks and a smart playlist of the rest."""
    w.sqlite("INSERT INTO playlists (title, type) VALUES ('Mix of a Long Evening \u51ac\u306e\u591c', 0); "
             "INSERT INTO playlists_tracks (playlist_id, position, track_id) "
             "SELECT p.playlist_id, t.track_id, t.track_id FROM playlists p JOIN tracks t "
             "WHERE p.type = 0 AND t.track_id % 2 = 0")
    w.sqlite("INSERT INTO playlists (title, type, predicate) VALUES ('Picked', 1, '%s')" % json.dumps(
        {"type": 2, "compoundType": 1, "subPreds": [{"type": 1, "comparisonType": 4, "option": 0,
         "left": {"type": 4, "key": 3}, "right": {"type": 0, "constant": 3, "value": "Song"}}]},
        separators=(",", ":")).replace('"comparisonType":4', '"comparisonType":11'))


def shown_entry(tree, roles, starts, root=None):
    """The first object on show of one of `roles` whose name begins with `starts`."""
    prune = tuple(r for r in PRUNE if r not in roles)
    return next((e for e in tree.walk(root or main_window_node(tree), prune=prune, lazy=True, shown_only=True)
                 if e.role in roles and e.name.startswith(starts) and e.shown()), None)


# The program's scale factor: the tree's places are in its points, the screen's in pixels.
SCALE = [1]


def press_entry(entry):
    x, y, width, height = entry.extents
    w.click(None, ((x + width // 2) * SCALE[0], (y + height // 2) * SCALE[0]))


class Sweep:
    """One run of the program, its window taken through every page kind at every size."""

    def __init__(self, run, window, tree, scale, appearance):
        self.run, self.window, self.tree, self.scale, self.appearance = run, window, tree, scale, appearance
        self.failures = 0
        self.least = minimum_size(window)

    def alive(self):
        return self.run[0].poll() is None

    def frame_at(self, size, seconds=30):
        """The window at `size` (points); its frame as the tree gives it, or None."""
        pixels = (size[0] * self.scale, size[1] * self.scale)
        w.xdotool("windowsize", "--sync", self.window, str(pixels[0]), str(pixels[1]))
        node = main_window_node(self.tree)

        def frame():
            extents = node.extents() if node and self.alive() else None
            return extents if extents and (extents[2], extents[3]) in (size, pixels) else None
        return until(frame, seconds)

    def least_frame(self):
        """The window at the least size it asks for when it is resized (its hints read afresh at
        each try, as resized_to_least reads them); its frame, or None."""
        def tried():
            least = minimum_size(self.window) or self.least
            return least and self.frame_at((least[0] // self.scale, least[1] // self.scale), 5)
        return until(tried, 30)

    def open(self, what, action, shown):
        """Does `action` and waits until `shown()` holds; whether it did, the program alive."""
        awaiting("the %s page opened" % what)
        mark = len(w.log_text())
        if action() is False:
            print("sweep", what, "not opened: nothing to press")
            self.failures += 1
            return False
        if not until(lambda: not self.alive() or shown(), 20) or not self.alive():
            print("sweep", what, "not opened", "" if self.alive() else "(the program died)")
            # What the program said from the press on, for the one who reads the failure.
            said = w.log_text()[mark:].splitlines()
            for line in said[:20] + (["..."] if len(said) > 25 else []) + said[max(20, len(said) - 5):]:
                print("    program:", line)
            self.failures += 1
            return False
        return True

    def sizes(self, what, table=False, extra=None):
        """The page now shown, at every size: the program alive and the layout's checks. A
        window that leaves the size it took by itself while it is checked (under load, one
        taken at its least size once grew by a line's height during the start and kept it, its
        least size unchanged) is given the size again, as a user's drag would go on asking, a
        few times."""
        for label, size in SWEEP_SIZES:
            awaiting("the %s page at %s" % (what, label))
            for take in range(3):
                frame = self.frame_at(size) if size else self.least_frame()
                if not self.alive():
                    print("sweep", what, label, "the program died")
                    self.failures += 1
                    raise SystemExit(self.report())
                if not frame:
                    break
                problems, objects = checked(self.tree, frame, table)
                if table:
                    problems.extend(columns_fill(objects))
                if extra:
                    problems.extend(extra(objects, frame, label))
                node = main_window_node(self.tree)
                now = node.extents() if node else None
                if not problems or now == frame:
                    break
            if not frame:
                print("sweep", what, label, "size not taken")
                self.failures += 1
                continue
            if problems:
                # Where the window is now against the frame the checks were given, for the one
                # who reads the failure.
                problems.append("checked at %s, the window now %s, least asked %s, taken %d times" % (
                    frame, now, minimum_size(self.window), take + 1))
            if take and not problems:
                print("sweep", what, label, "size taken again", take)
            print("sweep", what, label, "ok" if not problems else "; ".join(problems))
            self.failures += bool(problems)
            self.shot("%s-%s" % (what, label), label, problems, self.window)
        return self.alive()

    def shot(self, what, label, problems, window="root"):
        """A screenshot for a person to look at: of each page at 1280x800 at a scale of 1, and
        wherever a check failed. The other sizes' pictures were a fifth of the sweep's CPU, a PNG
        of up to 3840 by 2160 pixels each, and nobody reads them when their checks hold; at a
        scale of 2 the 1280x800 ones too (four times the pixels of the same pages at a scale of
        1) were a tenth of it."""
        if problems or (label == "1280x800" and self.scale == 1):
            w.shot("sweep-%s-%d-%s.png" % (self.appearance, self.scale, what), window)

    def report(self):
        return self.failures


def sweep_part(appearance, scale):
    awaiting("the music folder added")
    if not added_without_window(21):
        print("sweep no library")
        return 1
    sweep_library()
    w.sqlite("INSERT OR REPLACE INTO preferences (name, value) VALUES ('MetadataIsPanelOpen', '0')")
    w.start_on(page_item("albumsList", 0, "Albums"))
    w.set_scale(int(scale))
    SCALE[0] = int(scale)
    mark = len(w.log_text())
    run = start(appearance, scale)
    try:
        awaiting("the main window, its debug-logs popup answered")
        window, header = w.open_window(mark)
        print("window", "mapped" if window else "missing")
        tree = Tree()
        awaiting("the program on the accessibility bus")
        if not window or not tree.connect():
            return 1
        Tree.current, Tree.window = tree, window
        sweep = Sweep(run, window, tree, int(scale), appearance)
        sweep_pages(sweep)
        return sweep.report()
    finally:
        awaiting("the program's end")
        if run[0].poll() is not None:
            print("sweep the program ended with", run[0].poll())
        w.stop(run)


def sweep_pages(sweep):
    tree = sweep.tree
    tiles = ("list item",)
    sweep.sizes("albums")

    def back_to(kind):
        mark = len(w.log_text())
        w.xdotool("key", "alt+Left")
        return bool(w.wait_logged(r"Page shown: (%s)" % kind, mark, 20))

    def table_shows(starts):
        return lambda: shown_entry(tree, ("cell",), starts)

    def press_tile(title, pressed=None):
        """Presses the album's tile once the tree shows it: back on the grid, or at a new size,
        the grid lists its tiles afresh, and a look in between finds none."""
        tile = until(lambda: shown_entry(tree, tiles, title), 20)
        if not tile:
            return False
        if pressed is not None:
            pressed.append(tile.extents)
        return press_entry(tile)

    for what, title in SWEEP_ALBUMS:
        sweep.frame_at((1280, 800))
        if sweep.open(what, lambda: press_tile(title), table_shows("A Song With")):
            sweep.sizes(what, table=True)
            back_to("albumsList")
    # The compilation's page at 1280x800 is as high as what the page shows of it, within the
    # height of its table's horizontal scroller; opened again at the heights around it, the band
    # where the page's scroller comes and goes with the table's is met even where the page's
    # header or the transport took a few points more or less.
    band = []
    for height in SWEEP_COMPILATION_BAND:
        frame = sweep.frame_at((1280, height))
        label = "compilation at 1280x%d" % height
        pressed = []
        if not sweep.open(label, lambda: press_tile("Winter Sampler 2024", pressed), table_shows("A Song With")):
            print("    the tile pressed at", pressed, "in the window at", frame)
            band.append(label)
            if not sweep.alive():
                raise SystemExit(sweep.report())
            continue
        back_to("albumsList")
    print("sweep compilation band", "ok" if not band else "not opened: " + ", ".join(band))
    def sidebar_row(name):
        """The library's own row of that name in the sidebar (the last one: My Music's rows,
        the favourites, come first), once a walk finds it: a walk made while the sidebar fills
        its rows again (after a search, a page's change) meets the rows it dropped."""
        def found():
            # What the hidden pages hold is no row of the sidebar: left out of the walk.
            rows = [e for e in tree.walk(main_window_node(tree), prune=PRUNE, lazy=True, shown_only=True)
                    if e.role == "tree item" and e.name == name and e.shown() and e.parent is not None
                    and e.parent.name == "Sidebar"]
            return rows[-1] if rows else None
        return until(found, 20)

    def press_row(name):
        row = sidebar_row(name)
        return press_entry(row) if row else False

    def page_is(kind, mark):
        return lambda: w.logged_after(mark, r"Page shown: (%s)" % kind)

    sweep.frame_at((1280, 800))
    mark = len(w.log_text())
    if sweep.open("tracks", lambda: press_row("Tracks"), page_is("tracksList", mark)):
        until(table_shows("A Song With"), 20)
        sweep.sizes("tracks", table=True)
    sweep.frame_at((1280, 800))
    mark = len(w.log_text())
    if sweep.open("artists", lambda: press_row("Artists"), page_is("artistsList", mark)):
        sweep.frame_at((1280, 800))
        mark = len(w.log_text())
        if sweep.open("artist", lambda: (lambda e: e and press_entry(e))(
                until(lambda: shown_entry(tree, tiles, "Band of Several Players"), 20)), page_is("artistDetails", mark)):
            sweep.sizes("artist")
    sweep.frame_at((1280, 800))
    mark = len(w.log_text())
    if sweep.open("playlists", lambda: press_row("My Playlists"), page_is("[a-zA-Z]*[Pp]laylists[a-zA-Z]*", mark)):
        for what, title in (("playlist", "Mix of a Long Evening"), ("smart playlist", "Picked")):
            sweep.frame_at((1280, 800))
            mark = len(w.log_text())
            if sweep.open(what, lambda: (lambda e: e and press_entry(e))(until(lambda: shown_entry(tree, tiles, title), 20)),
                          page_is("playlistDetails", mark)):
                until(table_shows("A Song With"), 20)
                sweep.sizes(what, table=True, extra=more_menu_inside)
                back_to("[a-zA-Z]*[Pp]laylists[a-zA-Z]*")
    # The search results of a word most titles hold.
    sweep.frame_at((1280, 800))
    mark = len(w.log_text())

    def search():
        field = shown_entry(tree, ("text", "entry"), "Search")
        if not field:
            return False
        press_entry(field)
        w.xdotool("type", "Song")
        w.xdotool("key", "Return")
    if sweep.open("search", search, page_is(r"\w*[Ss]earch\w*", mark)):
        sweep.sizes("search")
    # Something plays, so that the queue holds the compilation.
    sweep.frame_at((1280, 800))
    mark = len(w.log_text())
    if sweep.open("queue", lambda: press_row("Albums"), page_is("albumsList", mark)):
        mark = len(w.log_text())
        tile = until(lambda: shown_entry(tree, tiles, "Winter Sampler 2024"), 20)
        if tile and sweep.open("compilation to play", lambda: press_entry(tile), page_is("albumDetails", mark)):
            play = until(lambda: shown_entry(tree, ("push button",), "Play All"), 20)
            if play:
                press_entry(play)
                w.wait_logged(r"Transport bar title: (\S[^\n]*)", mark, 20)
        mark = len(w.log_text())
        queue = shown_entry(tree, ("check box",), "Queue")
        if queue and sweep.open("queue", lambda: press_entry(queue), page_is("tracksPlayQueue", mark)):
            until(table_shows("A Song With"), 20)
            sweep.sizes("queue", table=True)
            press_entry(shown_entry(tree, ("check box",), "Queue") or queue)
    sweep_settings(sweep)
    sweep_device_chooser(sweep)
    sweep_mini_player(sweep)
    print("sweep alive", "yes" if sweep.alive() else "no")


def more_menu_inside(objects, frame, label):
    """The page header's "More" menu, opened by a click, lies inside the window; closed with
    Escape after. What failed, as texts."""
    button = next((e for e in objects if e.role == "push button" and e.name == "More" and e.shown()
                   and inside(e.extents, frame)), None)
    if not button:
        return ["no More button in the window"]
    press_entry(button)
    tree = Tree.current

    pid = x_windows.window_pid(Tree.window)

    def menu():
        """The place of the program's window on show other than the main one (the menu: it is
        on no accessibility tree), in the program's points."""
        for other in x_windows.shown_windows(pid=pid):
            if other == Tree.window:
                continue
            found = dict(re.findall(r"(\w+)=(-?\d+)", w.xdotool("getwindowgeometry", "--shell", other)))
            place = tuple(int(found.get(k, 0)) // SCALE[0] for k in ("X", "Y", "WIDTH", "HEIGHT"))
            if place[2] > 0 and place[3] > 0:
                return place
        return None
    place = until(menu, 10)
    w.xdotool("key", "Escape")
    until(lambda: not menu(), 10)
    if not place:
        return ["the More button opened no menu"]
    return [] if inside(place, frame) else ["the More menu at %s past the window %s" % (place, frame)]


def sweep_settings(sweep):
    """Every tab of the settings page, each opened by a click, at every size."""
    tree = sweep.tree
    sweep.frame_at((1280, 800))
    mark = len(w.log_text())
    button = shown_entry(tree, ("check box", "push button"), "Settings")
    if not sweep.open("settings", lambda: press_entry(button) if button else False,
                      lambda: w.logged_after(mark, r"(Settings page tab \d+:[^\n]*)")):
        return
    tabs = w.places(w.logged_after(mark, r"(Settings page tab \d+:[^\n]*)") or "")
    names = sorted(name for name in tabs if re.fullmatch(r"tab\d", name))
    print("sweep settings tabs", len(names))
    for tab in names:
        sweep.frame_at((1280, 800))
        shown = len(w.log_text())
        if sweep.open("settings " + tab, lambda: w.click_place(sweep.window, tabs[tab]),
                      lambda: w.logged_after(shown, r"(Settings page tab %s:)" % tab[3:])):
            sweep.sizes("settings-" + tab)
    press_entry(shown_entry(tree, ("check box", "push button"), "Settings") or button)


def sweep_device_chooser(sweep):
    """The output device chooser opened from the transport's button at every size: its window,
    as the tree places it, lies over neither the transport's Play Queue nor its History button,
    nor over the button it opened from; a click on that button closes it again."""
    tree = sweep.tree
    for label, size in SWEEP_SIZES:
        size = size or (sweep.least[0] // sweep.scale, sweep.least[1] // sweep.scale)
        awaiting("the device chooser at %s" % label)
        frame = sweep.frame_at(size)
        # The transport's buttons show: what the hidden pages hold is left out of the walk.
        objects = tree.walk(main_window_node(tree), prune=PRUNE, lazy=True, shown_only=True) if frame else []
        transport = parts(objects, frame)[1] if frame else None
        named = {}
        for e in objects:
            if transport and e.role in ("push button", "check box") and e.within(transport) and e.shown() and \
                    e.name in ("Choose Audio Device", "Play Queue", "History"):
                named[e.name] = e
        if len(named) < 3:
            print("sweep device chooser", label, "transport buttons missing: %s" % sorted(named))
            sweep.failures += 1
            continue
        mark = len(w.log_text())
        button = named.pop("Choose Audio Device")
        press_entry(button)
        chooser = until(lambda: next((n for n, name in tree.windows() if name == "Output device"
                                      and (n.extents() or (0, 0, 0, 0))[2] > 0), None), 20)
        place = chooser.extents() if chooser else None
        problems = [] if place else ["no chooser opened"]
        if place:
            covered = sorted(named.items()) + [("its button", button)]
            problems.extend("the chooser %s over %s %s" % (place, name, e.extents) for name, e in covered
                            if overlap(place, e.extents))
        sweep.shot("device-chooser-%s" % label, label, problems)
        press_entry(button)
        if place and not w.wait_logged(r"(Anchored window closed: audioDeviceChooser)", mark, 20):
            problems.append("a click on its button did not close it")
        if not sweep.alive():
            problems.append("the program died")
        print("sweep device chooser", label, "ok" if not problems else "; ".join(problems))
        sweep.failures += bool(problems)
        if not sweep.alive():
            raise SystemExit(sweep.report())


def sweep_mini_player(sweep):
    """The mini player opened from the window at every size, and the window back from it
    whole on the screen."""
    mini_title = "Corvelane Forge Mini Player"
    for label, size in SWEEP_SIZES:
        size = size or (sweep.least[0] // sweep.scale, sweep.least[1] // sweep.scale)
        awaiting("the mini player from the window at %s" % label)
        frame = sweep.frame_at(size)
        button = shown_entry(sweep.tree, ("push button",), "Mini Player")
        problems = [] if frame and button else ["no window at the size or no mini player button"]
        if button:
            press_entry(button)
            mini = until(lambda: next(iter(x_windows.shown_windows("^%s$" % mini_title)), None), 20)
            if not sweep.alive():
                print("sweep mini player", label, "the program died")
                sweep.failures += 1
                raise SystemExit(sweep.report())
            node = until(lambda: next((n for n, name in sweep.tree.windows() if name == mini_title), None), 20)
            close = next((e for e in sweep.tree.walk(node, prune=PRUNE, lazy=True) if e.name == "Close" and e.shown()),
                         None) if node else None
            if not mini or not close:
                problems.append("no mini player")
            else:
                screen = (0, 0, 1920 * sweep.scale, 1080 * sweep.scale)
                if not inside(node.extents(), screen) and not inside(node.extents(), (0, 0, 1920, 1080)):
                    problems.append("the mini player at %s off the screen" % (node.extents(),))
                sweep.shot("mini-player-%s" % label, label, problems)
                press_entry(close)
                back = until(lambda: not x_windows.shown_windows("^%s$" % mini_title)
                             and sweep.window in x_windows.shown_windows("^Corvelane Forge$"), 20)
                main = main_window_node(sweep.tree)
                extents = until(lambda: main.extents() if main else None, 10)
                if not back:
                    problems.append("the window never came back")
                elif not extents or not (inside(extents, screen) or inside(extents, (0, 0, 1920, 1080))):
                    problems.append("the window back at %s, off the screen" % (extents,))
        if not sweep.alive():
            problems.append("the program died")
        print("sweep mini player", label, "ok" if not problems else "; ".join(problems))
        sweep.failures += bool(problems)
w.first_run()
# The header's playlists button docks its panel left (its stored placement).
w.sqlite("INSERT OR REPLACE INTO preferences (name, value) VALUES ('PlaylistsPanelDockedState', '2')")
w.start_on(page_item("albumsList", 0, "Albums"))
if part == "panels":
    panels_part()
elif part == "floating":
    print("floating failures", floating_part())
elif part == "narrowest":
    print("narrowest failures", narrowest_part())
elif part == "switch":
    print("switch failures", switch_part())
elif part.startswith("sweep:"):
    print("sweep failures", sweep_part(*part.split(":")[1:3]))
else:
    print("layout failures", page_part(*part.split(":")))
