# SPDX-License-Identifier: GPL-3.0-or-later
"""A screen reader's presses, everywhere a mouse user clicks to open or play: under a session bus
of its own (dbus-run-session), the program on the accessibility bus, on the library
reader_session.py's test makes (eight tracks, song1 to song8, on the albums Northern Lights and
Harbour Songs by Band). Every press is the reader's own (the Action interface's first action, a
reader's default), never a click; what it opened is read from the tree, as the reader then reads
it: the tracks of the page it shows.

Usage: reader_presses_session.py MODE PROGRAM TERMINAL_FILE
MODE "presses": on each page a press reached (the albums grid, a search's results, the sidebar's
Tracks, Genres and Artists pages), every object on show that a user presses or chooses offers
the reader an action. The reader's press on a search's track result plays it, the reader told
the track; on an album result read before the search was typed further, then to a query that
no longer finds it, it tells the reader the album is no longer in the list, and once the search
finds it again it opens that album. Its press on a sidebar row shows that row's page, the row
then the one selected; on the genres browser's genre, come in a refill of the list while it
showed (the genre it had chosen still the one chosen), the genre's tracks; on the artists grid's
artist, the artist's albums; on the playlists panel's playlist (the panel shown by the reader's
press on the header's Playlists), the row then the one selected and the playlist's tracks.
Prints one JSON object: "problems", "exit" (the program's status) and what was seen.
Nothing here waits on the clock but for a logged line, an event or a state, with a bound."""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from accessible_tree import SHOWING, joined_reader  # noqa: E402
from remote_client import until  # noqa: E402
from window_driver import WindowDriver, send_keys  # noqa: E402

mode, program, terminal_path = sys.argv[1:4]
summary = {"problems": [], "seen": {}}
problems = summary["problems"]
seen = summary["seen"]
driver = WindowDriver(terminal_path)
ACTION = "org.a11y.atspi.Action"
ENABLED, SELECTED = 8, 23
# What a user presses, toggles or chooses among: each offers a reader an action.
PRESSED = ("push button", "toggle button", "check box", "radio button", "list item", "tree item", "page tab",
           "combo box", "cell")
TRACK = re.compile(r"^song\d+$")


def on_show(tree, app, roles=None):
    """(ref, role, name, states) of each object on show, or of those of `roles`."""
    found = [(ref, role, states) for ref, role, states, _ in tree.walk(app)
             if SHOWING in states and (roles is None or role in roles)]
    names = tree.names([ref for ref, _, _ in found])
    return [(ref, role, name or "", states) for (ref, role, states), name in zip(found, names)]


def actions(tree, ref):
    return [str(a[0]) for a in (tree.call(ref, "GetActions", interface=ACTION) or [])]


def press(tree, ref, where):
    """The reader's default action on `ref`, its first; whether it was answered."""
    names = actions(tree, ref)
    if not names:
        problems.append("%s: no action to press: %r" % (where, tree.name(ref)))
        return False
    return tree.call(ref, "DoAction", 0, interface=ACTION) is not None


def every_press_offered(tree, app, where):
    """Every object on show of the roles a user presses offers the reader an action."""
    objects = on_show(tree, app, PRESSED)
    seen.setdefault("pressed objects", {})[where] = len(objects)
    for ref, role, name, states in objects:
        # A control that is off offers nothing, and a reader says it is off.
        if ENABLED not in states:
            continue
        if not actions(tree, ref):
            problems.append("%s: the %s %r offers the reader no action" % (where, role, name))


def tracks_shown(tree, app):
    found = sorted({name for _, _, name, _ in on_show(tree, app, ("cell",)) if TRACK.match(name)})
    return found or None


def until_tracks(tree, app, wanted, where, seconds=30):
    """Whether the page now shows the tracks `wanted` (and no other), once it does."""
    shown = until(lambda: (lambda t: t if t == wanted else None)(tracks_shown(tree, app)), seconds)
    seen.setdefault("tracks", {})[where] = shown or tracks_shown(tree, app)
    if not shown:
        problems.append("%s: the page shows the tracks %r, not %r" % (where, tracks_shown(tree, app), wanted))
    return bool(shown)


def told(tree, text, after, starting=False):
    """Whether a notification reading `text` (or starting with it) came into view after the first
    `after` events."""
    tree.pump()
    def reads(name):
        return name.startswith(text) if starting else name == text
    return any(e[0] == "StateChanged" and e[1] == "showing" and e[2] == 1 and
               tree.role((e[3], e[4])) == "notification" and reads(tree.name((e[3], e[4])) or "")
               for e in tree.events[after:])


def search_item(tree, app, name, section="Albums"):
    """The item named `name` (or starting "`name`, " where it ends in a comma) in the search
    page's list of `section`, once it shows."""
    def named(text):
        return text.startswith(name) if name.endswith(", ") else text == name
    def found():
        for ref, _, list_name, _ in on_show(tree, app, ("list",)):
            if list_name != section:
                continue
            for child in tree.children(ref):
                if tree.role(child) == "list item" and named(tree.name(child) or "") and SHOWING in tree.states(child):
                    return child
        return None
    return until(found, 30)


def typed(window, keys, query):
    """`keys` typed into the search field; whether every source answered `query`."""
    mark = len(driver.terminal())
    send_keys(window, *keys)
    return driver.logged(r'Search results for "%s":' % re.escape(query), mark, 60) is not None


def search_presses(window, tree, app):
    """A search's album result read, then the search typed further (the result still found), to
    a query that finds nothing, and back: the reader's press on the item it read tells it the
    album is gone where the search no longer finds it, and opens that album once it finds it again."""
    send_keys(window, "ctrl+f")
    if not until(lambda: (lambda f: f if f and f[2] == "Search" else None)(tree.focused_object(app)), 15):
        return problems.append("Ctrl+F did not put the keyboard in the search field")
    # A track's result plays it, as a click on it does: the reader is told the track.
    if not typed(window, tuple("song5"), "song5"):
        return problems.append("the search for song5 showed no results")
    track = search_item(tree, app, "song5, ", "Tracks")
    if not track:
        problems.append("the search for song5 shows no track song5: %r" % sorted(
            n for _, _, n, _ in on_show(tree, app, ("list item",))))
    else:
        heard = len(tree.events)
        if press(tree, track, "the track song5 found") and not until(lambda: told(tree, "song5", heard, True), 30):
            problems.append("the reader's press on the track song5 found played nothing it was told of")
    send_keys(window, *(["BackSpace"] * 5))
    if not typed(window, ("h", "a", "r"), "har"):
        return problems.append("the search for har showed no results")
    item = search_item(tree, app, "Harbour Songs, Band")
    if not item:
        return problems.append("the search for har shows no album Harbour Songs")
    every_press_offered(tree, app, "search results")
    where = "the search result read before the search was typed further"
    if not typed(window, ("b",), "harb") or not search_item(tree, app, "Harbour Songs, Band"):
        return problems.append("%s: the search for harb shows no album Harbour Songs" % where)
    where = "the search result read before the search found nothing"
    if not typed(window, ("x",), "harbx"):
        return problems.append("%s: the search for harbx never answered" % where)
    heard = len(tree.events)
    if not press(tree, item, where):
        return problems.append("%s: the reader's press was not answered" % where)
    if not until(lambda: told(tree, "Harbour Songs, Band is no longer in the list", heard), 15):
        problems.append("%s: its press told the reader nothing" % where)
    where = "the search result read before the search found it again"
    if not typed(window, ("BackSpace",), "harb") or not search_item(tree, app, "Harbour Songs, Band"):
        return problems.append("%s: the search for harb shows no album Harbour Songs" % where)
    if not press(tree, item, where):
        return problems.append("%s: the reader's press was not answered" % where)
    until_tracks(tree, app, ["song5", "song6", "song7", "song8"], where)


def sidebar_rows(tree, app):
    """(ref, name, states) of each sidebar row on show, top to bottom."""
    sidebar = next((ref for ref, _, name, _ in on_show(tree, app, ("tree",)) if name == "Sidebar"), None)
    if not sidebar:
        return []
    return [(ref, tree.name(ref) or "", states) for ref, role, states, _ in tree.walk(sidebar)
            if role == "tree item" and SHOWING in states]


def sidebar_press(tree, app, name, where):
    """The reader's press on the Local Library's row `name` (the last of that name: My Music's
    come first); whether that row is then the one selected, the page shown."""
    rows = sidebar_rows(tree, app)
    seen["sidebar"] = [row[1] for row in rows]
    places = [at for at, row in enumerate(rows) if row[1] == name]
    if not places:
        problems.append("%s: the sidebar has no row %r" % (where, name))
        return False
    place = places[-1]
    if not press(tree, rows[place][0], where):
        problems.append("%s: the reader's press was not answered" % where)
        return False
    # The sidebar is built again for the page shown: its row at the same place, read afresh.
    def chosen():
        now = sidebar_rows(tree, app)
        selected = [at for at, (_, _, states) in enumerate(now) if SELECTED in states]
        return selected if selected == [place] and now[place][1] == name else None
    if not until(chosen, 30):
        problems.append("%s: the row pressed is not the one selected: %r" % (
            where, [(at, n) for at, (_, n, s) in enumerate(sidebar_rows(tree, app)) if SELECTED in s]))
        return False
    return True


def sidebar_presses(window, tree, app, music):
    """The sidebar's Tracks, Genres and Artists rows pressed in turn, and on the two browsing
    pages a genre (the second album's files given one of their own) and the artist pressed."""
    if sidebar_press(tree, app, "Tracks", "the sidebar's Tracks"):
        if until_tracks(tree, app, ["song%d" % n for n in range(1, 9)], "the Tracks page"):
            every_press_offered(tree, app, "the Tracks page")
    # The page opens on the one genre the library has, which it chooses itself as the first;
    # only then do the second album's files get a genre of their own, so that the page's refill,
    # not its first fill, brings Jazz. Were the files tagged first, the page could open with Jazz
    # as its first genre and rightly choose it before any press.
    if sidebar_press(tree, app, "Genres", "the sidebar's Genres"):
        def genre_rows(wanted):
            genres = next((r for r, _, n, _ in on_show(tree, app, ("tree",)) if n == "Genres"), None)
            if not genres:
                return None
            rows = [(ref, tree.name(ref) or "", states) for ref, role, states, _ in tree.walk(genres)
                    if role == "tree item" and SHOWING in states]
            return rows if [name for _, name, _ in rows] == wanted else None
        first = until(lambda: genre_rows(["No Genre"]), 60)
        seen["genres at first"] = [(name, SELECTED in states) for _, name, states in first or []]
        if not first:
            problems.append("the Genres page does not show the one genre No Genre: %r" % seen["genres at first"])
        else:
            for number in range(5, 9):
                subprocess.run(["metaflac", "--remove-tag=GENRE", "--set-tag=GENRE=Jazz",
                                os.path.join(music, "%d.flac" % number)], check=True)
            rows = until(lambda: genre_rows(["Jazz", "No Genre"]), 60)
            if not rows:
                problems.append("the Genres page shows no genre Jazz")
            else:
                every_press_offered(tree, app, "the Genres page")
                seen["genres"] = [(name, SELECTED in states) for _, name, states in rows]
                jazz = next(r for r in rows if r[1] == "Jazz")
                if SELECTED in jazz[2]:
                    problems.append("the Genres page chose Jazz before the reader pressed it: %r" % seen["genres"])
                elif SELECTED not in rows[1][2]:
                    problems.append("the Genres page's refill dropped the genre it had chosen: %r" % seen["genres"])
                elif press(tree, jazz[0], "the genre Jazz"):
                    until_tracks(tree, app, ["song5", "song6", "song7", "song8"], "the genre Jazz")
    if sidebar_press(tree, app, "Artists", "the sidebar's Artists"):
        band = until(lambda: next((r for r, _, n, _ in on_show(tree, app, ("list item",)) if n.startswith("Band")), None), 30)
        if not band:
            return problems.append("the Artists page shows no artist Band")
        every_press_offered(tree, app, "the Artists page")
        if press(tree, band, "the artist Band"):
            albums = until(lambda: (lambda a: a if a >= {"Harbour Songs", "Northern Lights"} else None)(
                {n.split(",")[0] for _, _, n, _ in on_show(tree, app, ("list item",))}), 30)
            if not albums:
                problems.append("the reader's press on the artist Band shows no albums of Band: %r" % sorted(
                    n for _, _, n, _ in on_show(tree, app, ("list item",))))


def playlists_presses(tree, app):
    """The playlists panel, shown by the reader's press on the header's Playlists button: the
    reader's press on each of its playlists chooses it, the row then the one selected."""
    button = next((r for r, _, n, st in on_show(tree, app, ("check box", "toggle button")) if n == "Playlists"), None)
    if not button:
        return problems.append("the header has no Playlists button")
    press(tree, button, "the header's Playlists button")
    def rows():
        outline = next((r for r, _, n, _ in on_show(tree, app, ("tree",)) if n == "Playlists"), None)
        if not outline:
            return None
        found = [(ref, tree.name(ref) or "", states) for ref, role, states, _ in tree.walk(outline)
                 if role == "tree item" and SHOWING in states]
        return found or None
    shown = until(rows, 30)
    seen["playlists"] = [(name, SELECTED in states) for _, name, states in shown or []]
    if not shown:
        return problems.append("the playlists panel shows no rows")
    every_press_offered(tree, app, "the playlists panel")
    playlist = next((r for r in shown if r[1] == "Recently Added"), None)
    if not playlist:
        return problems.append("the playlists panel has no Recently Added: %r" % seen["playlists"])
    if SELECTED in playlist[2]:
        return problems.append("the playlists panel chose Recently Added before the reader pressed it")
    if not press(tree, playlist[0], "the playlist Recently Added"):
        return
    # The panel is built again for the page shown: its row read afresh.
    if not until(lambda: next((SELECTED in st for _, n, st in rows() or [] if n == "Recently Added"), False), 30):
        problems.append("the reader's press on Recently Added did not choose it: %r" % [
            (n, SELECTED in st) for _, n, st in rows() or []])
    until_tracks(tree, app, ["song%d" % n for n in range(1, 9)], "the playlist Recently Added")


def session(window, tree, app):
    popup = driver.logged(r"Popup shown over the main window: ([^\n]+)", 0, 60)
    if popup:
        mark = popup.end()
        send_keys(window, "--clearmodifiers", "Return")
        if not driver.logged(r"Popup answered in the main window", mark, 30):
            return problems.append("Return did not answer the debug logs' popup")
    synced = driver.logged(r"Local Library Sync: sync complete for folder (\S+)", 0, 60)
    if not synced:
        return problems.append("the start's sync of the music folder never ended")
    album = until(lambda: next((r for r, _, n, _ in on_show(tree, app, ("list item",)) if n == "Northern Lights, Band"), None), 30)
    if not album:
        return problems.append("the albums grid shows no album Northern Lights")
    every_press_offered(tree, app, "the albums grid")
    if press(tree, album, "the album Northern Lights"):
        until_tracks(tree, app, ["song1", "song2", "song3", "song4"], "the album Northern Lights")
        every_press_offered(tree, app, "the album page")
    search_presses(window, tree, app)
    sidebar_presses(window, tree, app, synced.group(1))
    playlists_presses(tree, app)


def main(window):
    tree, app = joined_reader(problems)
    tree.listen()
    # A notification is heard as it comes into view.
    registry = tree.bus.get_object("org.a11y.atspi.Registry", "/org/a11y/atspi/registry", introspect=False)
    registry.get_dbus_method("RegisterEvent", "org.a11y.atspi.Registry")(
        "object:state-changed:showing", signature="s", timeout=10)
    session(window, tree, app)
    return driver.close_and_finish(window, problems)


# The popup the window opens with is the session's to answer.
driver.run_session([program], summary, main, answer=False)
