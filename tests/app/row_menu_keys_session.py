# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: the row menu of a track table opened from the
keyboard, as a listening reader finds it, beside the one a right click opens there. The program
starts on each place in turn (the library's tracks, an album's page opened from its tile, the
playlist Mix, the play queue); Tab gives its table the keyboard, which stands on its first row
with none selected. In that state, with that row selected and with three rows selected (Ctrl+Down
and Ctrl+Space twice), the menus Shift+F10 and the menu key open have the entries a right click
on the keyboard's row opens, each enabled as there; Shift+F10's Add to Play Queue, Play Next, Add to
Playlist > Kept and Delete act where the menu offers them, and a reader is told what each did
with the count of tracks it took; in a playlist, whose menu offers no Delete, the Delete key
removes the rows from it once its question is answered by Remove, told with the count too. The rows each takes are those a right
click takes: the keyboard's row alone while none is selected, else the selection. The state the
keyboard first comes into a table in is met by one case of each place, every action and the
menus compared among them. Shift+Down and Ctrl+Space then tell how many tracks they left selected. In the playlist and the
queue the first row is then moved below the second by Ctrl+X and Ctrl+V, each told with its count.
Then on the albums grid and an artist's page, the album tile the keyboard comes to: Shift+F10's Play
Next, Add to Play Queue and Add to Playlist > Kept each tell a reader the count of its tracks. The queue, the playlist
Kept and Mix the program stores as it quits
are read with sqlite3 against what those rows make them.

Usage: row_menu_keys_session.py PROGRAM LOG LIBRARY SHOTS
Prints "name value" lines for the test to check; nothing here waits on the clock but for an
event a reader is told or a state the program shows, with a bound."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as w  # noqa: E402
from accessible_tree import ENABLED, SHOWING, ReaderTree, bus_address  # noqa: E402
from remote_client import until  # noqa: E402

program, log_path, library, shots = sys.argv[1:5]
w.setup(program, log_path, library, shots)
ACTIONS = ("Add to Play Queue", "Play Next", "Add to Playlist", "Delete")
MENU_ROLES = ("menu", "popup menu")
problems = []


def page(view_type, integer_id=0, string_id=""):
    return {"name": "", "viewType": view_type, "integerId": integer_id, "stringId": string_id, "otherStringId": "",
            "option": False, "isChildOfPrevnavItem": False}


def stored_queue():
    return w.sqlite("SELECT group_concat(title, ' ') FROM (SELECT t.title AS title FROM preferences AS p, "
                    "json_each(p.value) AS q JOIN tracks AS t ON t.track_id = json_extract(q.value, '$.track_id') "
                    "WHERE p.name = 'SavedPlayQueue' ORDER BY q.key)").split()


def playlist(title):
    return w.sqlite("SELECT group_concat(title, ' ') FROM (SELECT t.title AS title FROM playlists_tracks AS e JOIN "
                    "tracks AS t USING (track_id) JOIN playlists AS p USING (playlist_id) WHERE p.title = '%s' "
                    "ORDER BY e.position)" % title).split()


class Place:
    def __init__(self, reader, app, window, mark):
        self.reader, self.app, self.window, self.mark = reader, app, window, mark

    def key(self, *keys):
        # What each key does is waited for as a reader is told of it, or as the program shows
        # it, before the next look: the fixed pause after every press and release took most
        # of the session's wall time.
        w.send_keys(self.window, "--clearmodifiers", *keys, pause=0)

    def focus(self):
        return self.reader.focused_object(self.app)

    def focus_after(self, since, test, seconds=10):
        """The last object told focused after the first `since` events, once it passes `test`."""
        def told():
            self.reader.pump()
            for e in reversed(self.reader.events[since:]):
                if e[0] == "StateChanged" and e[1] == "focused" and e[2] == 1:
                    ref = (e[3], e[4])
                    return ref if test(ref, self.reader.role(ref), self.reader.name(ref) or "") else None
            return None
        return self.reader.until_told(told, seconds)

    def press_told(self, keys, test, seconds=10):
        since = len(self.reader.events)
        self.key(keys)
        return self.focus_after(since, test, seconds)

    def menu_opened(self, opener, pointer=False, logged=r"Table more menu:"):
        """(ref, [(name, enabled, ref)]) of the row menu `opener()` opens, read from its item
        that has the keyboard (Down gives a menu opened by the pointer one); (None, []) for a
        menu where no item can take the keyboard; None when no menu opened. A table logs its
        menu (`logged`); a grid's menu is known by its item alone."""
        mark = len(w.log_text())
        since = len(self.reader.events)
        opener()
        if logged and not w.wait_logged(logged, mark, 10):
            return None
        if pointer:
            self.key("Down")
        item = self.focus_after(since, lambda r, role, name: role == "menu item", 5)
        parent = self.reader.prop(item, "Parent") if item else None
        if parent is None:
            return None, []
        menu = (str(parent[0]), str(parent[1]))
        return menu, [(self.reader.name(i) or "", ENABLED in self.reader.states(i), i)
                      for i in self.reader.children(menu) if self.reader.role(i) == "menu item"]

    def menu_shown(self, menu):
        return menu is not None and SHOWING in self.reader.states(menu)

    def close_menu(self, menu):
        self.key("Escape")
        if menu[0] is not None:
            self.reader.until_told(lambda: not self.menu_shown(menu[0]), 10)
        # Back on the table's row.
        self.reader.until_told(lambda: (lambda f: f and cell_test(*f))(self.focus()), 10)

    def table_of(self, ref):
        parent = self.reader.prop(ref, "Parent")
        return (str(parent[0]), str(parent[1])) if parent is not None else None


def announcements(reader, since):
    """The names of the notifications a reader heard come into view after the first `since`
    events: what it speaks unasked."""
    reader.pump()
    return [reader.name((e[3], e[4])) or "" for e in reader.events[since:]
            if e[0] == "StateChanged" and e[1] == "showing" and e[2] == 1 and reader.role((e[3], e[4])) == "notification"]


def cell_test(ref, role, name):
    return role in ("table cell", "cell") and name != ""


def set_state(place, state, first):
    """The table in `state`: "none" (the keyboard on the first row, no row selected), "one"
    (that row selected), "three" (it and the next two). `first`: the keyboard has just come into
    the table and nothing was ever selected there. The keyboard's row, or None."""
    if first:
        return place.focus()
    # Ctrl+Home takes the keyboard to the first row and leaves the selection; Down and Up then
    # select that row alone.
    place.key("ctrl+Home")
    for keys in ("Down", "Up"):
        place.press_told(keys, cell_test)
    if state == "none":
        place.key("ctrl+space")
    elif state == "three":
        # The next two joined to it as the keyboard moves on (Ctrl+Down, Ctrl+Space).
        for _ in range(2):
            place.press_told("ctrl+Down", cell_test)
            place.key("ctrl+space")
    # Each key told at once: the selection is settled once the reader is told of it.
    wanted = {"none": [], "one": [0], "three": [0, 1, 2]}[state]
    place.reader.until_told(lambda: (lambda f: f and selected_titles(place, f[0])[0] == wanted)(place.focus()), 10)
    return place.focus()


def selected_titles(place, focus_ref):
    """The titles of the table's selected rows, in order, read through its Table interface."""
    table = place.table_of(focus_ref)
    rows = place.reader.call(table, "GetSelectedRows", interface="org.a11y.atspi.Table") if table else None
    return [int(r) for r in rows or []], table


# The library's first run, then a place at each start.
w.first_run()
mix = int(w.sqlite("SELECT playlist_id FROM playlists WHERE title = 'Mix'") or 0)
album = int(w.sqlite("SELECT album_id FROM albums WHERE title = 'Northern Lights'") or 0)
# The queue stored by an earlier run: the eight tracks, nothing playing.
w.sqlite("INSERT OR REPLACE INTO preferences (name, value) SELECT 'SavedPlayQueue', json_group_array(json(entry)) "
         "FROM (SELECT json_object('objectSourceIntId', 0, 'type', 1, 'track_id', track_id, 'totalTime', 30.0) AS entry "
         "FROM tracks ORDER BY title)")
# Each place with the case that meets its table as the keyboard first came into it: among them
# every action and the menus compared.
PLACES = (("the library's tracks", page("tracksList"), "Add to Play Queue"),
          ("an album's page", page("albumsList"), "menus"),
          ("a playlist", page("playlistDetails", mix), "Add to Playlist"),
          ("the play queue", page("tracksPlayQueue"), "Delete"))
# What the program should store once every case has acted: what the menu's entries took, in order.
expected = {"queue": stored_queue(), "Kept": playlist("Kept"), "Mix": playlist("Mix")}
address = until(bus_address, 30)
reader = ReaderTree(address) if address else None
if not reader:
    print("no accessibility bus")
    sys.exit(1)
reader.listen()


def stops_in(text):
    return re.findall(r"Tab stop: (\w+) (\w*) \"([^\"\n]*)\"", text)


def tab_stops(mark):
    return stops_in(w.log_text()[mark:])


def tab_onto(place, test, limit=40):
    """Tab until the window's stop passes `test`; whether it did."""
    for _ in range(limit):
        before = len(tab_stops(place.mark))
        place.key("Tab")
        # Looked for as the program writes its log, which tells each stop.
        stops = w.wait_logged(lambda text: (lambda now: now if len(now) > before else None)(stops_in(text)),
                              place.mark, 10)
        if stops and test(stops[-1]):
            return True
    return False


def entries_of(menu):
    return [(name, enabled) for name, enabled, _ in menu[1]]


def choose(place, wanted):
    """Down through the open menu until `wanted` has the keyboard; whether it came."""
    for _ in range(12):
        focus = place.focus()
        if focus and focus[1] == "menu item" and focus[2] == wanted:
            return True
        since = len(place.reader.events)
        place.key("Down")
        place.focus_after(since, lambda r, role, n: role == "menu item", 5)
    return False


def act(place, name, logged=r"Table more menu:"):
    """Shift+F10, then the menu's `name` (Add to Playlist: its Kept) from the keys. Whether it
    was there to choose; None when no menu opened."""
    menu = place.menu_opened(lambda: place.key("shift+F10"), logged=logged)
    if not menu:
        return None
    wanted = next((n for n, enabled, _ in menu[1] if enabled and n == name), None)
    if not wanted or not choose(place, wanted):
        place.close_menu(menu)
        return False
    if name == "Add to Playlist":
        since = len(place.reader.events)
        place.key("Right")
        if not place.focus_after(since, lambda r, role, n: role == "menu item" and n != wanted, 10) or not choose(place, "Kept"):
            place.key("Escape")
            place.close_menu(menu)
            return False
    place.key("Return")
    place.reader.until_told(lambda: not place.menu_shown(menu[0]), 10)
    return True


def delete_by_key(place, keys="Delete"):
    """The Delete key (or `keys`) on the table, as a playlist's rows leave it (its row menu offers
    no Delete), and the question it asks answered by its Remove button, pressed as a reader
    presses it. Whether the question came and was answered."""
    since = len(place.reader.events)
    place.key(keys)
    button = place.focus_after(since, lambda r, role, n: role in ("push button", "check box"), 10)
    top = button
    while top and place.reader.role(top) not in ("dialog", "alert", "window", "frame"):
        parent = place.reader.prop(top, "Parent")
        top = (str(parent[0]), str(parent[1])) if parent is not None else None
    remove = next((ref for ref, states in place.reader.every_object(top) if SHOWING in states
                   and place.reader.role(ref) == "push button" and place.reader.name(ref) == "Remove"), None) if top else None
    if not remove or place.reader.call(remove, "DoAction", 0, interface="org.a11y.atspi.Action") is None:
        return False
    place.reader.until_told(lambda: SHOWING not in place.reader.states(remove), 10)
    return True


def menus_alike(what, place, state, focus):
    """The menu key's, Shift+F10's and a right click's menus on the keyboard's row in `state`
    have the same entries, each enabled alike."""
    keys = {}
    for opener in ("shift+F10", "Menu"):
        menu = place.menu_opened(lambda opener=opener: place.key(opener))
        keys[opener] = entries_of(menu) if menu else None
        if menu:
            place.close_menu(menu)
        set_state(place, state, False)
    box = place.reader.call(focus[0], "GetExtents", 0, interface="org.a11y.atspi.Component")
    menu = place.menu_opened(lambda: w.click(None, (int(box[0]) + int(box[2]) // 2, int(box[1]) + int(box[3]) // 2), 3),
                             pointer=True) if box else None
    clicked = entries_of(menu) if menu else None
    if menu:
        place.close_menu(menu)
    w.xdotool("mousemove", "0", "0")
    print("%s, %s selected: right click's menu %s" % (what, state, " ".join(
        "%s%s" % (n, "" if on else " (off)") for n, on in clicked or [])))
    for opener, entries in keys.items():
        if entries != clicked:
            problems.append("%s, %s selected: %s's menu %r, a right click's %r" % (what, state, opener, entries, clicked))


def one_action(what, place, state, action, focus):
    """Shift+F10's `action` on the table in `state`, the keyboard's row `focus`; what it takes
    added to what the program should store."""
    selected, table = selected_titles(place, focus[0])
    # The rows a right click on the keyboard's row takes.
    titles = [focus[2]] if state == "none" else [
        place.reader.name(place.reader.call(table, "GetAccessibleAt", r, 0, interface="org.a11y.atspi.Table"))
        for r in selected]
    since = len(place.reader.events)
    done = delete_by_key(place) if action == "Delete" and what == "a playlist" else act(place, action)
    print("%s, %s selected, %s: %s" % (what, state, action, {None: "no menu", False: "not offered", True: "chosen"}[done]))
    if done is None:
        problems.append("%s, %s: Shift+F10 opened no menu" % (what, state))
    if not done:
        return
    # What a reader is told of it, with the count of tracks it took.
    count = "1 track" if len(titles) == 1 else "%d tracks" % len(titles)
    said = {"Add to Play Queue": "%s added to the play queue" % count,
            "Play Next": "%s to play next" % count,
            "Add to Playlist": "%s added to %s" % (count, "Kept" if len(titles) == 1 else "\u201cKept\u201d"),
            "Delete": "%s removed from \u201cMix\u201d" % count if what == "a playlist"
            else "%s deleted from the play queue" % count}[action]
    heard = place.reader.until_told(lambda: said in announcements(place.reader, since), 10)
    print("%s, %s selected, %s: %s" % (what, state, action, "heard" if heard else "told %r" % announcements(place.reader, since)))
    if action == "Add to Play Queue":
        expected["queue"].extend(titles)
    elif action == "Play Next":
        # After the queue's current track, its first while nothing plays.
        at = 1 if expected["queue"] else 0
        expected["queue"][at:at] = titles
    elif action == "Add to Playlist":
        expected["Kept"].extend(titles)
    elif what == "a playlist":
        for title in titles:
            expected["Mix"].remove(title)
    elif what == "the play queue":
        for title in titles:
            expected["queue"].remove(title)


def selection_told(what, place):
    """From the first row selected alone: Shift+Down twice and Ctrl+Space each tell a reader how
    many tracks are selected."""
    set_state(place, "one", False)
    for keys, said in (("shift+Down", "2 tracks selected"), ("shift+Down", "3 tracks selected"),
                       ("ctrl+space", "2 tracks selected")):
        since = len(place.reader.events)
        place.key(keys)
        heard = place.reader.until_told(lambda: said in announcements(place.reader, since), 10)
        print("%s, %s: %s" % (what, keys, "heard %s" % said if heard else "told %r" % announcements(place.reader, since)))


def reordered_by_keys(what, place):
    """The first row moved below the second by the keys, as a keyboard user reorders a list: it
    alone selected, Ctrl+X cuts it (a playlist asks first, answered by Remove), the keyboard
    comes to the next row, chosen, and Ctrl+V pastes it after that one. A reader is told of the
    cut and of the paste, each with its count."""
    focus = set_state(place, "one", False)
    if not focus:
        return problems.append("%s: no row had the keyboard to reorder" % what)
    title = focus[2]
    where, stored = ("the play queue", "queue") if what == "the play queue" else ("\u201cMix\u201d", "Mix")
    for keys, said in (("ctrl+x", "1 track cut from %s" % where), ("ctrl+v", "1 track pasted into %s" % where)):
        since = len(place.reader.events)
        if keys == "ctrl+x" and what == "a playlist":
            done = delete_by_key(place, keys)
        else:
            place.key(keys)
            done = True
        heard = done and place.reader.until_told(lambda: said in announcements(place.reader, since), 10)
        print("%s, %s: %s" % (what, keys, "heard %s" % said if heard else "told %r" % announcements(place.reader, since)))
        if keys == "ctrl+x":
            # The keyboard on the row that came up, chosen, before the paste goes after it.
            place.reader.until_told(lambda: (lambda f: f and cell_test(*f) and f[2] != title and
                                             selected_titles(place, f[0])[0] == [0])(place.focus()), 10)
    expected[stored].remove(title)
    expected[stored].insert(1, title)


def one_place(what, place, fresh):
    """The cases of one place, the keyboard on its table's first row with none selected, as
    the keyboard first came into it: there the case `fresh` comes first (the menus compared,
    or an action), as that state is left for good by the first row selected."""
    for state in ("none", "one", "three"):
        steps = ["menus"] + list(ACTIONS)
        if state == "none":
            steps.remove(fresh)
            steps.insert(0, fresh)
        for number, step in enumerate(steps):
            focus = set_state(place, state, state == "none" and number == 0)
            if not focus:
                problems.append("%s, %s: no row had the keyboard" % (what, state))
                return
            if step == "menus":
                menus_alike(what, place, state, focus)
            else:
                one_action(what, place, state, step, focus)
    selection_told(what, place)
    if what in ("a playlist", "the play queue"):
        reordered_by_keys(what, place)


for what, item, fresh in PLACES:
    w.start_on(item)
    mark = len(w.log_text())
    run = w.start(reader=True)
    try:
        window, header = w.open_window(mark)
        app = until(lambda: next((c for c in reader.children(("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"))
                                  if reader.name(c) == "corvelane-forge"), None), 60)
        print(what, "window", "mapped" if window and app and w.wait_logged(r"Page shown: (\w+)", mark, 30) else "missing")
        if not window or not app:
            continue
        place = Place(reader, app, window, mark)
        if item["viewType"] == "albumsList":
            # The album opened from its tile, as a keyboard user opens it.
            opened = tab_onto(place, lambda stop: stop[1] == "gridView")
            shown = len(w.log_text())
            place.key("Return")
            if not opened or not w.wait_logged(r"Page shown: albumDetails", shown, 30):
                problems.append("no album page opened from the grid")
                continue
        if not tab_onto(place, lambda stop: stop[0] == "page" and "able" in stop[1]) or not place.reader.until_told(
                lambda: (lambda f: f and cell_test(*f))(place.focus()), 10):
            problems.append("Tab never reached a row of %s" % what)
            continue
        one_place(what, place, fresh)
    finally:
        since = len(w.log_text())
        w.send_keys(window, "ctrl+q")
        try:
            run[0].wait(timeout=60)
        except Exception:
            pass
        w.stop(run)


def album_titles(title):
    return w.sqlite("SELECT group_concat(t.title, ' ') FROM (SELECT t.title AS title FROM tracks AS t JOIN albums AS a "
                    "USING (album_id) WHERE a.title = '%s' ORDER BY t.title) AS t" % title.replace("'", "''")).split()


def tile_actions(what, place):
    """On the album tile the keyboard stands on, Shift+F10's Play Next, Add to Play Queue and Add
    to Playlist > Kept: each tells a reader what it did with the count of the album's tracks."""
    tile = place.reader.until_told(lambda: (lambda f: f if f and f[1] == "list item" and f[2] else None)(place.focus()), 10)
    if not tile:
        return problems.append("%s: no tile had the keyboard" % what)
    titles = next((tracks for album, tracks in ALBUMS.items() if album in tile[2]), [])
    print("%s, tile %s: %d tracks" % (what, tile[2], len(titles)))
    count = "%d tracks" % len(titles)
    for action, said in (("Play Next", "%s to play next" % count),
                         ("Add to Play Queue", "%s added to the play queue" % count),
                         ("Add to Playlist", "%s added to \u201cKept\u201d" % count)):
        since = len(place.reader.events)
        done = act(place, action, logged=None)
        heard = done and place.reader.until_told(lambda: said in announcements(place.reader, since), 15)
        print("%s, %s: %s" % (what, action, "heard %s" % said if heard else "told %r" % announcements(place.reader, since)))
        if not done or not titles:
            continue
        if action == "Play Next":
            at = 1 if expected["queue"] else 0
            expected["queue"][at:at] = titles
        elif action == "Add to Play Queue":
            expected["queue"].extend(titles)
        else:
            expected["Kept"].extend(titles)
        # Back on the tile once the menu has gone.
        place.reader.until_told(lambda: (lambda f: f and f[1] == "list item")(place.focus()), 10)


artist = int(w.sqlite("SELECT artist_id FROM artists WHERE name = 'Band'") or 0)
# Read between runs: a running program keeps the library to itself.
ALBUMS = {album: album_titles(album) for album in ("Northern Lights", "Harbour Songs")}
for what, item in (("the albums grid", page("albumsList")), ("an artist's page", page("artistDetails", artist))):
    w.start_on(item)
    mark = len(w.log_text())
    run = w.start(reader=True)
    try:
        window, header = w.open_window(mark)
        app = until(lambda: next((c for c in reader.children(("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"))
                                  if reader.name(c) == "corvelane-forge"), None), 60)
        print(what, "window", "mapped" if window and app and w.wait_logged(r"Page shown: (\w+)", mark, 30) else "missing")
        if not window or not app:
            continue
        place = Place(reader, app, window, mark)
        if not tab_onto(place, lambda stop: stop[1] == "gridView"):
            problems.append("Tab never reached the tiles of %s" % what)
            continue
        tile_actions(what, place)
    finally:
        w.send_keys(window, "ctrl+q")
        try:
            run[0].wait(timeout=60)
        except Exception:
            pass
        w.stop(run)
for name, now in (("queue", stored_queue()), ("Kept", playlist("Kept")), ("Mix", playlist("Mix"))):
    print(name, "as the menus acted" if now == expected[name] else "holds %r, not %r" % (now, expected[name]))
for problem in problems:
    print("problem:", problem)
print("problems", len(problems))
sys.exit(1 if problems else 0)
