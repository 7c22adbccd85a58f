# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside an X server and dbus-run-session: the settings page's appearance tab follows
every change, read where an assistive technology reads it. A companion client pairs; Ctrl+,
opens the page. In the sidebar-order table, the row shown as "Local Library" is dragged above
the first row, then the row shown as "My Music" above the first row again: after each drag the
table lists the new order, the sidebar shows its sections in that order and the dragged row
alone is selected where it landed. The media keys
switched off leave the volume box disabled; the companion switches them on again and the box
takes presses once more. The paired-devices line says one device is paired; "Forget all paired
devices" makes it say none is; a companion that pairs then, the page still open, makes it
say one is again within two seconds, and the card with its code, over the page, hides what is
behind it and has an edge.

Usage: settings_follow_session.py PROGRAM LOG
Prints "name value" lines for the test to check, then a JSON summary; nothing here waits on
the clock but for an event the program logs or a state it shows, with a bound."""
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from accessible_tree import entry_states, main_window_on_tree  # noqa: E402
from window_driver import (RemoteClient, WindowDriver, click_place, click_screen, places, run, until,  # noqa: E402
                           window_pixels)

program, log_path = sys.argv[1:3]
summary = {"problems": []}
problems = summary["problems"]
driver = WindowDriver(log_path)
SECTIONS = ["My Music", "Radios", "Podcasts", "Streaming", "Local Library"]
# The AT-SPI state of a selected table cell.
SELECTED = 23


def open_tab(window, index, after):
    """Clicks the tab where the page last said it is, until the page says it shows it."""
    for _ in range(3):
        tabs = driver.last_places("Settings page tab ")
        if "tab%d" % index not in tabs:
            return None
        mark = len(driver.terminal())
        click_place(window, tabs["tab%d" % index])
        shown = driver.logged(r"Settings page tab %d:[^\n]*\n" % index, mark, 15)
        if shown:
            return places(shown.group(0))
    return None


def shown_entries(tree, main):
    return [e for e in tree.walk(main, prune=("menu bar",), lazy=True, shown_only=True) if e.shown() and e.node.visible()]


def table_order(entries):
    """The section names the order table's cells show, top to bottom."""
    table = next((e for e in entries if e.role == "table" and e.name == "Sidebar Order"), None)
    if not table:
        return None
    cells = [e for e in entries if e.within(table) and e.name in SECTIONS]
    return [e.name for e in sorted(cells, key=lambda e: e.extents[1])]


def sidebar_order(entries):
    """The sections of the order table that the sidebar shows, top to bottom."""
    sidebar = next((e for e in entries if e.role == "tree" and e.name == "Sidebar"), None)
    if not sidebar:
        return None
    upper = {name.upper(): name for name in SECTIONS}
    rows = [e for e in entries if e.within(sidebar) and e.name.upper() in upper]
    return [upper[e.name.upper()] for e in sorted(rows, key=lambda e: e.extents[1])]


def selected_sections(entries):
    """The section names of the order table's cells a reader hears as selected, top to bottom."""
    table = next((e for e in entries if e.role == "table" and e.name == "Sidebar Order"), None)
    cells = [e for e in entries if table and e.within(table) and e.name in SECTIONS]
    return [e.name for e in sorted(cells, key=lambda e: e.extents[1]) if SELECTED in entry_states(e)]


def table_cell(entries, name):
    table = next((e for e in entries if e.role == "table" and e.name == "Sidebar Order"), None)
    return next((e for e in entries if table and e.within(table) and e.name == name), None)


def drag(source, target):
    """Presses on the middle of `source`, moves in steps to the top edge of `target` (screen
    places) and lets go."""
    sx, sy, sw, sh = source
    tx, ty, tw, th = target
    start, end = (sx + sw // 2, sy + sh // 2), (tx + tw // 2, ty + 2)
    run("xdotool", "mousemove", "--sync", str(start[0]), str(start[1]), "mousedown", "1")
    for step in range(1, 11):
        run("xdotool", "mousemove", "--sync", str(start[0] + (end[0] - start[0]) * step // 10),
            str(start[1] + (end[1] - start[1]) * step // 10))
    run("xdotool", "mouseup", "1")


def pairing_card():
    """("opaque" or "see-through", "edged" or "edgeless") for the card showing the pairing code,
    read from the screen's pixels: its ground the same colour all round just inside its edge
    (over the page's menus), its outermost pixels apart from that ground."""
    found = run("xdotool", "search", "--onlyvisible", "--name", "Pair a remote device").stdout.split()
    if not found:
        return "none", "none"
    place = dict(re.findall(r"(\w+)=(-?\d+)", run("xdotool", "getwindowgeometry", "--shell", found[-1]).stdout))
    x, y, w, h = (int(place.get(k, -1)) for k in ("X", "Y", "WIDTH", "HEIGHT"))
    pixels = window_pixels("root", "%dx%d+%d+%d" % (w, h, x, y)) if w > 10 and h > 10 else []
    if len(pixels) != w * h:
        return "unread", "unread"

    def ring(inset):
        return [pixels[(y_ * w) + x_] for x_ in range(inset, w - inset) for y_ in (inset, h - 1 - inset)] + \
            [pixels[(y_ * w) + x_] for y_ in range(inset + 1, h - 1 - inset) for x_ in (inset, w - 1 - inset)]
    inside = ring(4)
    ground = inside[0]
    apart = [p for p in ring(0) if max(abs(a - b) for a, b in zip(p, ground)) >= 40]
    return ("opaque" if all(p == ground for p in inside) else "see-through",
            "edged" if len(apart) == len(ring(0)) else "edgeless")


def named(entries, name, roles):
    return next((e for e in entries if e.name == name and e.role in roles), None)


def into_view(tree, main, name, roles):
    """The entry named `name` once the page, scrolled by the wheel over it, shows it whole inside
    the window; None when it never does."""
    wx, wy, ww, wh = main.extents()
    for _ in range(20):
        entry = named(shown_entries(tree, main), name, roles)
        if not entry:
            return None
        x, y, w, h = entry.extents
        # Clear of the transport bar along the window's foot, which covers the page's end.
        if wy + wh // 5 <= y and y + h <= wy + wh - 100:
            return entry
        # A wheel click over the page's middle, towards the entry.
        wheel = "4" if y < wy + wh // 5 else "5"
        run("xdotool", "mousemove", "--sync", str(wx + ww // 2), str(wy + wh // 2), "click", wheel)
        until(lambda: (lambda now: now and now.extents != entry.extents)(named(shown_entries(tree, main), name, roles)),
              5)
    return None


def body(window):
    port = driver.logged(r"Remote started on port (\d+)")
    if not port:
        raise SystemExit(problems.append("the remote never started"))
    client = RemoteClient(port.group(1), log_path)
    if not client.pair_and_login("settings-follow", "Phone"):
        raise SystemExit(problems.extend(client.problems or ["the companion did not pair"]))
    driver.only_window_shown(window)
    tree, main = main_window_on_tree(problems)
    mark = len(driver.terminal())
    run("xdotool", "windowactivate", "--sync", window)
    run("xdotool", "key", "ctrl+comma")
    if not driver.logged(r"Settings page tab \d+:", mark):
        raise SystemExit(problems.append("Ctrl+, opened no settings page"))
    if open_tab(window, 3, mark) is None:
        raise SystemExit(problems.append("the appearance tab never showed"))

    def orders():
        entries = shown_entries(tree, main)
        return table_order(entries), sidebar_order(entries)
    table, sidebar = until(lambda: (lambda o: o if o[0] and o[1] else None)(orders()), 30) or (None, None)
    print("table", json.dumps(table))
    print("sidebar", json.dumps(sidebar))
    if not table:
        raise SystemExit(problems.append("the order table lists no section"))

    # Each drag: the row the table shows as `name` above the row it shows first.
    for step, name in enumerate(("Local Library", "My Music"), start=1):
        entries = shown_entries(tree, main)
        source, first = table_cell(entries, name), table_cell(entries, table_order(entries)[0])
        if not source or not first:
            raise SystemExit(problems.append("no row shows %r" % name))
        before = table_order(entries)
        expected = [name] + [section for section in before if section != name]
        drag(source.extents, first.extents)

        def settled():
            now = orders()
            wanted = [s for s in expected if s in (now[1] or [])]
            return now if now[0] == expected and now[1] and now[1] == wanted else None
        after = until(settled, 30) or orders()
        print("drag %d %s" % (step, name))
        print("table", json.dumps(after[0]))
        print("sidebar", json.dumps(after[1]))
        print("expected", json.dumps(expected))
        # The highlight went with the dragged row to the top, not stayed where it left.
        print("selected %d %s" % (step, json.dumps(selected_sections(shown_entries(tree, main)))))

    # The media keys off: the volume box goes grey; the companion's switch lights it again.
    keys = into_view(tree, main, "Control playback with the media keys", ("check box", "toggle button", "push button"))
    volume = named(shown_entries(tree, main), "Control the volume with the media keys", ("check box", "toggle button", "push button"))
    if not keys or not volume:
        raise SystemExit(problems.append("no media-key switches"))
    print("volume box before", "enabled" if volume.node.enabled() else "disabled")
    click_screen(keys.extents)
    print("volume box after off", "disabled" if until(lambda: not volume.node.enabled(), 30) else "enabled")
    code, _ = client.curl("POST", "/settings/parameter/appearanceUseMediaKeys", form={"value": "1"})
    print("companion switch", code)
    print("volume box after companion", "enabled" if until(lambda: volume.node.enabled(), 30) else "disabled")

    # The paired companion, then none (last: its token goes with it).
    entries = shown_entries(tree, main)
    line = next((e for e in entries if e.role == "label" and "paired" in e.name), None)
    print("paired line", line.name if line else "none")
    forget = into_view(tree, main, "Forget all paired devices", ("push button",))
    if not forget:
        raise SystemExit(problems.append("no button forgets the paired devices"))
    click_screen(forget.extents)
    gone = until(lambda: named(shown_entries(tree, main), "No device is paired.", ("label",)), 30)
    now = next((e for e in shown_entries(tree, main) if e.role == "label" and "paired" in e.name), None)
    print("paired line after forget", now.name if now else "none")
    print("forget button after", "enabled" if forget.node.enabled() else "disabled")
    if not gone:
        problems.append("the paired line never changed")

    # Another companion pairs while the page stays open: the line says so without the page
    # being opened again, as soon as a user could look.
    other = RemoteClient(port.group(1), log_path)
    # The card with the code stands over the page's menus: its ground hides them, its edge shows.
    if not other.pair_and_login("settings-follow-2", "Tablet",
                                while_shown=lambda: print("pairing card %s %s" % pairing_card())):
        raise SystemExit(problems.extend(other.problems or ["the second companion did not pair"]))
    paired = until(lambda: named(shown_entries(tree, main), "One device is paired.", ("label",)), 2)
    now = next((e for e in shown_entries(tree, main) if e.role == "label" and "paired" in e.name), None)
    print("paired line after pairing", paired.name if paired else (now.name if now else "none"))
    return driver.close_and_finish(window, problems)


driver.run_session([program], summary, body)
