# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: the program's window, opened on the artists' list,
while a companion app reads the whole library's tracks through the remote API, a few items a
slice. A click on the sidebar's PAGE row (tracks, albums) is made at a MOMENT of the listing:

  between  the client's one listing is held after its first slice (its view open, the next
           slice not asked yet) until the page's rows show, then read to its end;
  during   LISTINGS listings of the client, each on a connection of its own, read the whole
           library slice after slice, over and over, until the page's rows show; each then
           ends the pass it is in.

The page's rows are read on the accessibility tree; when they show, every listing must still be
under way (none ended, none failed): the window answered while they ran. Each listing read to
its end is then checked whole: as many items as its first slice's count, each a title once.

Usage: listing_click_session.py PROGRAM LOG PAGE MOMENT LISTINGS
Prints "rows PAGE shown ...", "listings under way when shown: N of M", "listings whole: N of M",
"listed titles ..." and a JSON summary for the test to check; nothing here waits on the clock
but for a state the program shows or answers, with a bound."""
import http.client
import json
import os
import re
import sys
import threading
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from accessible_tree import main_window_on_tree  # noqa: E402
from window_driver import RemoteClient, WindowDriver, click, until  # noqa: E402

program, log_path, page, moment, listings_asked = sys.argv[1:6]
summary = {"problems": []}
problems = summary["problems"]
driver = WindowDriver(log_path)
# The sidebar's rows of the library's pages, as its places line names them.
ROWS = {"tracks": "localLibrary.2", "albums": "localLibrary.0"}
# Few items a slice: a listing of the library is many slices long.
SLICE = 2
# What each page shows of the library's own tracks: a title a row, an album a tile (the
# artists' list the window opens on is a grid of tiles too).
SHOWN = {"tracks": "Song ", "albums": "Record "}


class Listing(threading.Thread):
    """A reading of the whole tracks list on a keep-alive connection of its own: the
    page, then slices of SLICE items to the last one, pass after pass until `last_pass` is set
    (or once, with `held`: after its first slice it waits for `go`). `ended` is set when it
    stops, `error` names what went wrong, `passes` holds each pass read to its end as (count
    its first slice gave, titles in order)."""

    def __init__(self, port, token, held):
        super().__init__(daemon=True)
        self.port, self.token, self.held = port, token, held
        self.first_slice = threading.Event()
        self.go = threading.Event()
        self.last_pass = threading.Event()
        self.ended = threading.Event()
        self.error = None
        self.passes = []

    def post(self, connection, path, form):
        headers = {"X-App-Auth": self.token, "Content-Type": "application/x-www-form-urlencoded"}
        connection.request("POST", path, urllib.parse.urlencode(form), headers)
        response = connection.getresponse()
        body = response.read()
        if response.status != 200:
            raise RuntimeError("%s answered %d" % (path, response.status))
        return json.loads(body)

    def one_pass(self, connection):
        stack = self.post(connection, "/view/stack", {"viewType": "tracksList"})
        view = stack["views"][0]
        form = {name: str(view[name]) for name in ("viewType", "integerId", "stringId") if name in view}
        offset, total, titles = 0, None, []
        while total is None or offset < total:
            form.update({"offset": str(offset), "limit": str(SLICE)})
            answer = self.post(connection, "/view/item", form)
            if total is None:
                total = answer["totalItems"]
            items = answer["items"]
            if not items:
                raise RuntimeError("a slice at %d of %d held no item" % (offset, total))
            titles += [item.get("title") for item in items]
            offset += len(items)
            if not self.first_slice.is_set():
                self.first_slice.set()
                if self.held and not self.go.wait(120):
                    raise RuntimeError("never let go after the first slice")
        self.passes.append((total, titles))

    def run(self):
        try:
            connection = http.client.HTTPConnection("127.0.0.1", int(self.port), timeout=60)
            try:
                while True:
                    self.one_pass(connection)
                    if self.held or self.last_pass.is_set():
                        break
            finally:
                connection.close()
        except (OSError, http.client.HTTPException, RuntimeError, ValueError, KeyError, IndexError) as error:
            self.error = str(error) or type(error).__name__
        finally:
            self.ended.set()


def rows_shown(tree, main, which):
    """The names the page's first rows (tracks) or tiles (albums) show, once there."""
    objects = tree.walk(main, prune=("table", "list", "text", "label"))
    if which == "tracks":
        table = next((e for e in objects if e.role == "table" and e.name == "Tracks" and e.shown()), None)
        if not table:
            return None
        names = [c.name() for c in table.node.children() if c.role() == "cell"]
    else:
        grid = next((e for e in objects if e.role == "list" and e.name == "Vignettes" and e.shown()), None)
        if not grid:
            return None
        names = [c.name() for c in grid.node.children()]
    names = [n for n in names if n and n.startswith(SHOWN[which])]
    return names or None


def sidebar_row(which):
    """(x, y, width, height) of the sidebar's row of the page, from its last places line."""
    if not driver.logged(r"Sidebar rows:[^\n]*%s " % re.escape(ROWS[which])):
        return None
    line = re.findall(r"Sidebar rows:[^\n]*", driver.terminal())[-1]
    places = {name: tuple(int(v) for v in place)
              for name, *place in re.findall(r" ([\w.]+) (-?\d+),(-?\d+) (\d+)x(\d+);", line)}
    return places.get(ROWS[which])


def body(window):
    port = driver.logged(r"Remote started on port (\d+)")
    if not port:
        raise SystemExit(problems.append("the remote never started"))
    client = RemoteClient(port.group(1), log_path)
    if not client.pair_and_login("listing-click", "Phone"):
        raise SystemExit(problems.extend(client.problems or ["the companion did not pair"]))
    driver.only_window_shown(window)
    tree, main = main_window_on_tree(problems)
    row = sidebar_row(page)
    if not row:
        raise SystemExit(problems.append("no place for the sidebar's %s row" % page))
    if rows_shown(tree, main, page):
        raise SystemExit(problems.append("the %s page showed before its click" % page))

    listings = [Listing(port.group(1), client.token, moment == "between") for _ in range(int(listings_asked))]
    for listing in listings:
        listing.start()
    # Every listing under way (its view open, a slice answered) before the click.
    for listing in listings:
        if not until(lambda: listing.first_slice.is_set() or listing.ended.is_set(), 60) or listing.error:
            raise SystemExit(problems.append("a listing never got its first slice: %s" % listing.error))
    click(window, (row[0] + row[2] // 2, row[1] + row[3] // 2))
    shown = until(lambda: rows_shown(tree, main, page), 60)
    under_way = sum(1 for listing in listings if not listing.ended.is_set() and not listing.error)
    print("rows %s shown" % page, "|".join((shown or ["none"])[:3]))
    print("listings under way when shown: %d of %d" % (under_way, len(listings)))

    for listing in listings:
        listing.last_pass.set()
        listing.go.set()
    for listing in listings:
        if not until(listing.ended.is_set, 120):
            problems.append("a listing never ended")
    whole = 0
    for listing in listings:
        if listing.error:
            problems.append("a listing failed: %s" % listing.error)
        for total, titles in listing.passes:
            if len(titles) == total and len(set(titles)) == total:
                whole += 1
            else:
                problems.append("a listing of %d items gave %d titles, %d of them distinct"
                                % (total, len(titles), len(set(titles))))
    passes = sum(len(listing.passes) for listing in listings)
    print("listings whole: %d of %d" % (whole, passes))
    last = next((listing.passes[-1][1] for listing in listings if listing.passes), [])
    print("listed titles", "|".join(sorted(t or "" for t in last)))
    return driver.close_and_finish(window, problems)


os.environ["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
driver.run_session([program], summary, body)
