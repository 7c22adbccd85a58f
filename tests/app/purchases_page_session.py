# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: the program's window with Qobuz pointed at the
loopback stub. A companion app signs Qobuz in with a password; the sidebar's Purchases row of
Qobuz opens the page of the account's purchases, an album in a grid above two tracks in a
table, each section folded to its fixed height. Read through the accessibility tree as a screen
reader reads it: where the table's first row lies below the table's top, and how many column
headers show, folded and then with the tracks' See All.

Usage: purchases_page_session.py PROGRAM LOG LIBRARY SHOTS
Prints "name value" lines for the test to check; nothing here waits on the clock but for an
event the program logs or a state it shows, with a bound."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as s  # noqa: E402
from accessible_tree import Tree, pressable_buttons  # noqa: E402

program, log_path, library, shots = sys.argv[1:5]
s.setup(program, log_path, library, shots)
ROWS = r"Sidebar rows:([^\n]*)"


def table_reading(tree):
    """(first row's distance below the table's top, column headers shown) of the shown track
    table with rows; None while there is none."""
    main = next((n for n, name in tree.windows() if name == "Corvelane Forge"), None)
    if main is None:
        return None
    objects = tree.walk(main, prune=("table", "list", "text", "label"))
    table = next((e for e in objects if e.role == "table" and e.name == "Tracks" and e.shown()), None)
    if table is None:
        return None
    children = table.node.children()
    cell = next((c for c in children if c.role() == "cell"), None)
    if cell is None:
        return None
    headers = [c for c in children if c.role() == "column header" and c.visible()
               and (lambda e: bool(e) and e[2] > 0 and e[3] > 0)(c.extents())]
    return cell.extents()[1] - table.extents[1], len(headers)


def tracks_see_all(tree):
    """The tracks' See All button where it is once the page shows both its sections: the
    albums' section comes out of hiding when its album arrives, after the tracks' one may have,
    and pushes the tracks down. None while the page shows fewer."""
    main = next((n for n, name in tree.windows() if name == "Corvelane Forge"), None)
    if main is None:
        return None
    objects = tree.walk(main, prune=("table", "list", "text", "label"))
    table = next((e for e in objects if e.role == "table" and e.name == "Tracks" and e.shown()), None)
    buttons = pressable_buttons(objects, "See All")
    if table is None or len(buttons) < 2:
        return None
    above = [b for b in buttons if b.extents[1] + b.extents[3] <= table.extents[1]]
    return max(above, key=lambda b: b.extents[1]).node if above else None


def settled_reading(tree, wanted):
    """The reading once `wanted(reading)` holds, or as it is after the bound."""
    return s.until(lambda: (lambda r: r if r and wanted(r) else None)(table_reading(tree)), 30) or table_reading(tree)


open(log_path, "a").close()
mark = len(s.log_text())
run = s.start(reader=True)
try:
    client = s.RemoteClient(s.wait_logged(r"Remote started on port (\d+)", mark) or "0", log_path)
    window, _ = s.open_window(mark)
    print("window", "mapped" if window else "missing")
    if not window or not client.pair_and_login("purchases-1", "Purchases"):
        print("problems", client.problems)
        raise SystemExit(1)
    signing = len(s.log_text())
    status, answer = client.curl("POST", "/settings/streaming/qobuz/loginlegacy",
                                 form={"username": "ann@example.org", "password": "s3cret-pw"})
    print("sign in", status)
    # Qobuz's section of the sidebar comes with the sign-in; its fifth row is Purchases.
    rows_line = s.wait_logged(r"Sidebar rows:([^\n]* (\w+-qobuz)\.4 [^\n]*)", signing)
    rows = dict(re.findall(r" ([\w.-]+) (\d+,\d+ \d+x\d+);", rows_line[0] if rows_line else ""))
    purchases = next((name for name in rows if name.endswith("-qobuz.4")), None)
    print("purchases row", "found" if purchases else "missing: %s" % (s.logged_after(signing, ROWS),))
    if not purchases:
        raise SystemExit(1)
    opening = len(s.log_text())
    s.click(window, s.centre(rows[purchases]))
    print("page", s.wait_logged(r"Page shown: (streamingPurchased)", opening))
    print("table", s.wait_logged(r"Table shown: (\d+ rows)", opening))
    tree = Tree()
    print("tree", "connected" if tree.connect() else "missing")
    folded = settled_reading(tree, lambda r: r[0] < 35)
    print("folded first row below the table's top", folded[0] if folded else "none")
    print("folded column headers shown", folded[1] if folded else "none")
    s.shot("purchases-folded.png")
    see_all = s.until(lambda: tracks_see_all(tree), 30)
    if not see_all:
        print("no see all")
        raise SystemExit(1)
    expanding = len(s.log_text())
    s.click_screen(see_all.extents())
    print("expanded", s.wait_logged(r"Page section (1) expanded", expanding))
    expanded = settled_reading(tree, lambda r: r[0] < 35)
    print("expanded first row below the table's top", expanded[0] if expanded else "none")
    print("expanded column headers shown", expanded[1] if expanded else "none")
    s.shot("purchases-expanded.png")
finally:
    s.stop(run)
