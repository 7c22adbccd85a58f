# SPDX-License-Identifier: GPL-3.0-or-later
"""The window capture tool against its peer, ImageMagick's import, on windows of known colours
(cvl_colour_windows) under an X server of this session's own: whole windows and parts of them
as PNG files (decoded by ImageMagick's convert, pixel by pixel), as pixel lines and as a binary PPM, on the
screen's own visual and on a 32-bit ARGB one, windows past the screen's edges; then what the
tool says of what it cannot read. Each capture is also held to the colours the windows were
made of. Prints "case NAME ok" or "case NAME: what differed" a case, then "cases N failed M".

Usage: window_shot_session.py TOOL PAINTER FOLDER
"""
import os
import re
import subprocess
import sys

tool, painter, folder = sys.argv[1:4]

# The windows: name, place, size, depth ("screen" is the screen's own). None overlaps another.
WINDOWS = [
    ("plain", (100, 80), (201, 151), "screen"),  # an odd width: rows of 16-bit pixels are padded
    ("argb", (400, 80), (121, 91), "32"),
    ("left", (-40, 300), (160, 120), "screen"),  # past the screen's left edge by 40
    ("corner", (1200, 740), (160, 120), "screen"),  # past the right and bottom edges of 1280x800
    ("away", (2000, 2000), (50, 50), "screen"),  # wholly off the screen
    ("hidden", (600, 500), (50, 50), "screen:hidden"),
]
SIZES = {name: size for name, _, size, _ in WINDOWS}
# The part of each window that is on the screen, in its own coordinates: (x, y, w, h).
SHOWN = {"plain": (0, 0, 201, 151), "argb": (0, 0, 121, 91), "left": (40, 0, 120, 120), "corner": (0, 0, 80, 60)}


def layout(w, h, x, y):
    """The colour cvl_colour_windows gives pixel (x, y) of a w x h window (its children, the
    later over the earlier)."""
    colour = 0x204080
    for cx, cy, cw, ch, rgb in ((0, 0, w // 2, h // 2, 0xE01020), (w // 2, 0, w - w // 2, h // 2, 0x10E030),
                                (0, h // 2, w // 2, h - h // 2, 0x3010E0), (w - 1, 0, 1, h, 0xFFFF00),
                                (0, h - 1, w, 1, 0x00FFFF), (1, 1, 1, 1, 0xFFFFFF)):
        if cx <= x < cx + cw and cy <= y < cy + ch:
            colour = rgb
    return (colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF


def through(value, bits):
    """An 8-bit channel as a visual of `bits` bits holds it (the painter rounds) and as it reads
    back (import rounds down)."""
    top = (1 << bits) - 1
    return (value * top + 127) // 255 * 255 // top


def expected(name, bits, part):
    """The rows of (r, g, b) the part (x, y, w, h) of window `name` shows on a visual of `bits`."""
    w, h = SIZES[name]
    px, py, pw, ph = part
    return [tuple(through(v, b) for v, b in zip(layout(w, h, x, y), bits))
            for y in range(py, py + ph) for x in range(px, px + pw)]


def decoded(path):
    """(width, height, [(r, g, b), ...]) of an image file, decoded by ImageMagick; None if it
    could not be."""
    done = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], capture_output=True, timeout=60)
    found = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", done.stdout)
    if done.returncode != 0 or not found:
        return None
    w, h = int(found.group(1)), int(found.group(2))
    data = done.stdout[found.end():]
    return w, h, [tuple(data[i:i + 3]) for i in range(0, 3 * w * h, 3)]


def png_kind(path):
    """The bit depth and colour type of a PNG file (8, 2 for 8-bit RGB)."""
    with open(path, "rb") as f:
        head = f.read(26)
    return (head[24], head[25]) if head[:8] == b"\x89PNG\r\n\x1a\n" else None


PIXEL_LINE = re.compile(r"^(\d+),(\d+): \((\d+),(\d+),(\d+)\)  #([0-9A-F]{6})  srgb\((\d+),(\d+),(\d+)\)$")


def our_pixels(window, part, problems):
    done = subprocess.run([tool, window, "-", part], capture_output=True, text=True, timeout=60)
    if done.returncode != 0:
        problems.append("the tool failed: " + done.stderr.strip())
        return []
    lines = done.stdout.splitlines()
    if not lines or not lines[0].startswith("# "):
        problems.append("no header line")
    out = []
    for line in lines[1:]:
        found = PIXEL_LINE.match(line)
        if not found:
            problems.append("a line not in the txt: form: " + line)
            return out
        x, y, r, g, b = (int(v) for v in found.groups()[:5])
        if found.group(6) != "%02X%02X%02X" % (r, g, b) or tuple(int(v) for v in found.groups()[6:]) != (r, g, b):
            problems.append("a line whose colours disagree: " + line)
        out.append((x, y, r, g, b))
    return out


def our_ppm(window, part, problems):
    """(width, height, [(r, g, b), ...]) of the tool's binary pixels, or None."""
    done = subprocess.run([tool, window, "ppm:-", *([part] if part else [])], capture_output=True, timeout=60)
    found = re.match(rb"P6\n(\d+) (\d+)\n255\n", done.stdout)
    if done.returncode != 0 or not found:
        problems.append("the tool's PPM failed: %r" % done.stderr.strip())
        return None
    w, h = int(found.group(1)), int(found.group(2))
    data = done.stdout[found.end():]
    if len(data) != 3 * w * h:
        problems.append("a PPM of %dx%d with %d bytes" % (w, h, len(data)))
    return w, h, [tuple(data[i:i + 3]) for i in range(0, len(data) - 2, 3)]


def import_pixels(window, part):
    done = subprocess.run(["import", "-window", window, "-crop", part, "-depth", "8", "txt:-"],
                          capture_output=True, text=True, timeout=60)
    return [tuple(int(v) for v in found) for found in
            re.findall(r"^(\d+),(\d+): \((\d+),(\d+),(\d+)", done.stdout, re.M)]


def first_difference(ours, theirs):
    if len(ours) != len(theirs):
        return "%d pixels, the peer's %d" % (len(ours), len(theirs))
    for i, (a, b) in enumerate(zip(ours, theirs)):
        if a != b:
            return "pixel %d is %s, the peer's %s" % (i, a, b)
    return None


screen_depth = int(re.search(r"depth of root window:\s+(\d+)",
                             subprocess.run(["xdpyinfo"], capture_output=True, text=True, timeout=60).stdout).group(1))
screen_bits = (5, 6, 5) if screen_depth == 16 else (8, 8, 8)
BITS = {"argb": (8, 8, 8)}
painting = subprocess.Popen([painter, *("%s:%d,%d:%dx%d:%s" % (name, at[0], at[1], size[0], size[1],
                                                             depth.replace("screen", str(screen_depth)))
                                        for name, at, size, depth in WINDOWS)],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
ids = {}
for line in painting.stdout:
    if line.strip() == "ready":
        break
    name, number = line.split()
    ids[name] = number
if len(ids) != len(WINDOWS):
    print("the painter gave", ids)
    raise SystemExit(1)

# name, window, the tool's part (window coordinates) or None for all of it, import's -crop for
# the same pixels, the part (x, y, w, h) of the window they show.
PICTURES = [
    ("the whole screen", "root", None, None, None),
    ("a whole window", "plain", None, None, SHOWN["plain"]),
    ("a part across its colours", "plain", "60x50+70+50", "60x50+70+50", (70, 50, 60, 50)),
    ("a part past its corner, cut", "plain", "50x50+180+130", "50x50+180+130", (180, 130, 21, 21)),
    ("a whole ARGB window", "argb", None, None, SHOWN["argb"]),
    ("a window past the left edge", "left", None, None, SHOWN["left"]),
    # import counts a part from the corner of what it read, 40 pixels into this window.
    ("a part of it, in its own coordinates", "left", "30x20+50+10", "30x20+10+10", (50, 10, 30, 20)),
    ("a window past the right and bottom edges", "corner", None, None, SHOWN["corner"]),
]
PIXELS = [
    ("one pixel", "plain", "1x1+1+1", "1x1+1+1", (1, 1, 1, 1)),
    ("a row across the last column", "plain", "7x1+196+0", "7x1+196+0", (196, 0, 5, 1)),
    ("a block across four colours", "plain", "4x3+99+74", "4x3+99+74", (99, 74, 4, 3)),
    ("ARGB pixels", "argb", "5x4+58+43", "5x4+58+43", (58, 43, 5, 4)),
    ("the last row of a window past the left edge", "left", "6x1+40+119", "6x1+0+119", (40, 119, 6, 1)),
]
# name, arguments after the tool, the status, what the standard error says, the environment.
REFUSALS = [
    ("an id no window has", ["0x7ffffff0", "x.png"], 1, "no window 0x7ffffff0", None),
    ("not a window id", ["12ab", "x.png"], 2, "is not a window id", None),
    ("an unmapped window", [ids["hidden"], "x.png"], 1, "is not shown", None),
    ("a window off the screen", [ids["away"], "x.png"], 1, "is off the screen", None),
    ("a part outside the window", [ids["plain"], "x.png", "10x10+300+300"], 1, "outside what window", None),
    ("a part that is not one", [ids["plain"], "-", "10x10"], 2, "is not a part", None),
    ("a PPM of a part outside the window", [ids["plain"], "ppm:-", "10x10+300+300"], 1, "outside what window", None),
    ("a file that cannot be written", [ids["plain"], os.path.join(folder, "none", "x.png")], 1, "cannot write", None),
    ("no X server", ["root", "x.png"], 1, "cannot connect to the X server", {"DISPLAY": ":65000"}),
]

cases = failed = 0


def report(name, problems):
    global cases, failed
    cases += 1
    failed += bool(problems)
    print("case %s%s" % (name, ": " + "; ".join(problems[:3]) if problems else " ok"))


for name, window, ours_part, their_crop, part in PICTURES:
    problems = []
    target = ids.get(window, window)
    ours, theirs = os.path.join(folder, "ours.png"), os.path.join(folder, "import.png")
    for path in (ours, theirs):
        if os.path.exists(path):
            os.remove(path)
    done = subprocess.run([tool, target, ours, *([ours_part] if ours_part else [])], capture_output=True, text=True, timeout=60)
    subprocess.run(["import", "-window", target, *(["-crop", their_crop] if their_crop else []), theirs],
                   capture_output=True, timeout=60)
    mine, peer = (decoded(ours) if done.returncode == 0 else None), decoded(theirs)
    if done.returncode != 0:
        problems.append("the tool failed: " + done.stderr.strip())
    elif png_kind(ours) != (8, 2):
        problems.append("not an 8-bit RGB PNG: %s" % (png_kind(ours),))
    if mine and not peer:
        problems.append("the peer read nothing")
    if mine and peer:
        if mine[:2] != peer[:2]:
            problems.append("%dx%d, the peer's %dx%d" % (mine[0], mine[1], peer[0], peer[1]))
        else:
            difference = first_difference(mine[2], peer[2])
            if difference:
                problems.append(difference)
        if part and (mine[0], mine[1]) != part[2:]:
            problems.append("%dx%d, the part shown is %dx%d" % (mine[0], mine[1], part[2], part[3]))
        elif part:
            difference = first_difference(mine[2], expected(window, BITS.get(window, screen_bits), part))
            if difference:
                problems.append("against the colours made: " + difference)
    # The same pixels as a binary PPM.
    binary = our_ppm(target, ours_part, problems)
    if binary and peer:
        if binary[:2] != peer[:2]:
            problems.append("PPM %dx%d, the peer's %dx%d" % (binary[0], binary[1], peer[0], peer[1]))
        else:
            difference = first_difference(binary[2], peer[2])
            if difference:
                problems.append("PPM: " + difference)
    report(name, problems)

for name, window, ours_part, their_crop, part in PIXELS:
    problems = []
    mine = our_pixels(ids[window], ours_part, problems)
    peer = import_pixels(ids[window], their_crop)
    difference = first_difference(mine, peer)
    if difference:
        problems.append(difference)
    px, py, pw, ph = part
    places = [(x, y) for y in range(ph) for x in range(pw)]
    made = [(x, y, *rgb) for (x, y), rgb in zip(places, expected(window, BITS.get(window, screen_bits), part))]
    difference = first_difference(mine, made)
    if difference:
        problems.append("against the colours made: " + difference)
    binary = our_ppm(ids[window], ours_part, problems)
    if binary:
        difference = first_difference(binary[2], [(r, g, b) for _, _, r, g, b in peer])
        if difference:
            problems.append("PPM: " + difference)
    report(name, problems)

for name, arguments, status, says, environment in REFUSALS:
    problems = []
    done = subprocess.run([tool, *arguments], capture_output=True, text=True, timeout=60, cwd=folder,
                          env=dict(os.environ, **(environment or {})))
    if done.returncode != status:
        problems.append("status %d, not %d" % (done.returncode, status))
    if says not in done.stderr:
        problems.append("said %r" % done.stderr.strip())
    if done.stdout or os.path.exists(os.path.join(folder, "x.png")):
        problems.append("wrote something")
    report(name, problems)

painting.stdin.close()
painting.wait(timeout=60)
print("cases %d failed %d" % (cases, failed))
