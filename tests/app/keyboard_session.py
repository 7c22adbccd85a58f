# SPDX-License-Identifier: GPL-3.0-or-later
"""The window without a mouse, read the way a screen reader reads it: under a session bus of its
own (dbus-run-session) the accessibility bus's launcher starts when this session asks for its
address, and the program joins it. The keys go in through xdotool; what the window shows is
read from the accessibility tree, and where each Tab went from the program's debug log.

Usage: keyboard_session.py MODE PROGRAM TERMINAL_FILE TITLES_JSON
MODE "round": Tab goes round the window, a reader follows it and the keys of the albums grid, a
track table and the volume slider do their work. MODE "tasks": the everyday tasks from a first
start, each step naming what has the keyboard: through the welcome sheet, an album opened from
the grid and played, a title edited in the metadata panel and saved, the theme switched, the
mini player opened and left, the album rated with the arrows on its stars, and the quit.
MODE "menus": an album tile's, a track row's and a found track's menus from the menu key and
Shift+F10, a page's More from Space and Return and the folders' More from Space (under its
button), as a reader hears them, a tile's menu from a right click, and the menu bar's Play Next.
MODE "menu keys": the menu key and Shift+F10 on every row of the sidebar, an album's tile, the
tracks of an album, of the library, of a playlist and of the play queue and a row of the
playlists panel open what a right click opens there (a menu, or nothing), the program alive
after each; a queue row's menu from its first item, its Delete, and the Delete key after it.
MODE "description": Tab five times from a playlist's Description in the floating and in the
docked playlists panel leaves the field. MODE "dock": the playlists panel docked and floated
by its Dock Right from the keyboard, and the floating filters editor beside it docked.
MODE "panel": under openbox, the metadata panel from the keyboard: its window active while it
has the keyboard, its header's buttons stops, Next, Escape and Close; a track row's menu from
Shift+F10 heard at its first item at once; opened from the Go menu,
each control its Tab reaches heard as a reader follows a focus event, and a title saved by
Ctrl+S; Tab into the albums grid told its first tile; the settings' tabs told by name as Ctrl+,
opens them and as Left and Right walk them; the albums filtered by a filter column made, its
criterion and value chosen, with the keyboard alone, and F6 from the values opened again going on
to the transport after the editor.
MODE "orca panel": under openbox, with the screen reader Orca listening (its debug log as the
ear), the metadata panel opened from the Go menu, twice: Orca speaks each control its Tab
reaches. MODE "orca first panel": the same with Orca started before the program.
MODE "tour": the welcome sheet's pages and its tour's steps as a reader is told them. MODE
"folders": the welcome sheet's folders page, where every key that leaves a part leaves the
folder's row, none of its cells then saying it is focused, and Escape there goes back to the
page's default button.
MODE "audit": from a first start every kind of page, the welcome sheet's, the albums grid, an
album's (then played, through the loud volume's popup), the artists and an artist's with the
artists' filters editor, a playlist, a smart
playlist with its filters editor, the queue, the history, the search results, each settings
tab and the mini player: every control on show named in words, no cell of a table of controls
reading nothing, and on show (of every object, hidden or not) and at each of a dozen Tabs (of
what can be reached) only what has the keyboard saying it is focused; the floating filters editor (and the floating playlists panel beside it) left by
Escape and F6 and come back to by Shift+F6, the display's keyboard following; beside a chosen
row of the playlists panel, floating and docked, round the main window from a track by
Shift+Tab, at the header's List, Sort, Filter and Back and the transport's device button that
control alone focused in every window of the program that shows.
MODE "heard": what opens from the keyboard is told to a reader (the notifications it hears come
into view) and the keys work where it opened: an album played; the metadata panel's fields
named apart, an unsaved title's question cancelled by Escape and then saved; a page chosen in
the sidebar told by its title, the sidebar's keyboard staying on its row; the settings and the
search results page told by their titles, Ctrl+F finding the field on the results; the audio
settings' load gauges not read as progress bars; each appearance choice one Tab stop; a new
playlist's row keeping the keyboard, and again once renamed by F2 (Down going on below it); in
the mini player Ctrl+Right playing the next track, told from there, and the next, titled the
same, told again; no old track told back in the main window, and Ctrl+Q ending the program.
MODE "desktop": under openbox, as a desktop runs, the whole session from a first start (the
welcome sheet, an album played and a track put next, a folder added, the third track kept
through the rating, a title edited and saved, the unsaved title's question cancelled by
Escape, the settings, a search's results, the mini player's track change and quit), and after
each step what a reader acts on: the focused object named with its role, in the one active
window, the last focus told and told after that window's activation.
MODE "marks": on a first start, the window as large as the screen, every Tab stop of the welcome
sheet's pages, of the window round its albums page, of the folders page and of each settings
tab shows that it has the keyboard:
its pixels on the screen with the keyboard on it differ from those without, and none is a pane.
TITLES_JSON: {"albums": [album titles], "tracks": {album: [track titles in order]}, "music":
the folder whose files N.flac hold the tracks in the order made}.
Prints one JSON object: "problems", "exit" (the program's status) and what was seen.
Nothing here waits on the clock but for a logged line or a state, with a bound."""
import json
import os
import re
import shutil
import subprocess
import sys
import time

import dbus

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import session_memory  # noqa: E402

session_memory.keep_large_buffers()
import x_windows  # noqa: E402
from accessible_tree import (ACTIVE, CHECKED, CONTROLS, FOCUSED, ITEMS, SHOWING, ReaderTree as Tree, bus_address as accessibility_bus, glyph,  # noqa: E402
                             gone, overlap, unnamed_windows)
from remote_client import until  # noqa: E402
from screen_reader import Orca  # noqa: E402
from window_driver import WindowDriver, click, run, send_keys, start_window_manager  # noqa: E402

mode, program, terminal_path, titles_json = sys.argv[1:5]
titles = json.loads(titles_json)
summary = {"problems": [], "seen": {}}
problems = summary["problems"]
seen = summary["seen"]
driver = WindowDriver(terminal_path)
# The screen reader started before the program, in the mode that starts it first.
early_orca = None


def key(window, *keys):
    """The keys as the keyboard types them: to the window the display gives the keyboard to,
    which in the everyday tasks must be the one the program meant; round the window, `window`
    is given the keyboard first. The audit waits after each key for the focus event it brings,
    or the output's line of its stop, so its keys go without xdotool's pause after each press
    and release: those pauses were half of its wall time."""
    send_keys(None if mode in ("tasks", "heard", "desktop", "audit", "menu keys", "description", "dock") else window,
              "--clearmodifiers", *keys, pause=0 if mode == "audit" else None)


# The state bit of an object that can take the keyboard.
FOCUSABLE = 11

# The roles of what only holds controls: a stop there shows nothing of its own.
PANES = {"scroll pane", "panel", "filler", "frame", "viewport", "layered pane", "unknown"}


def stops_in(text):
    return re.findall(r"Tab stop: (\w+) (\w*) \"([^\"\n]*)\"", text)


def tab_stops():
    return stops_in(driver.terminal())


def press_for_stop(window, keys):
    """The stop the keys reached as the window logs it (region, object name, accessible name),
    or None."""
    before = len(tab_stops())
    key(window, keys)
    # Looked for as the program writes its output, which tells each stop.
    stops = driver.written(lambda text: (lambda now: now if len(now) > before else None)(stops_in(text)), 15)
    return tuple(stops[before]) if stops else None


def press_tab(window, back=False):
    return press_for_stop(window, "shift+Tab" if back else "Tab")


def tab_until(window, wanted, limit=60):
    """Tabs on until `wanted(stop)` holds; that stop, or None."""
    for _ in range(limit):
        stop = press_tab(window)
        if not stop:
            problems.append("a Tab moved the keyboard nowhere")
            return None
        if wanted(stop):
            return stop
    return None


def check_names(tree, app, when, walked=None):
    """Every control on show has a name that is a word, not a glyph; `walked`, the tree's walk
    of `app` already read for another check of the same moment."""
    named = []
    controls = [(ref, role) for ref, role, states, _ in (walked if walked is not None else tree.walk(app))
                if role in CONTROLS and SHOWING in states]
    for (ref, role), name in zip(controls, tree.names([ref for ref, _ in controls])):
        name = name or ""
        named.append([role, name])
        if glyph(name) and not gone(tree, ref):
            problems.append("%s: a %s on show is named %r" % (when, role, name))
    seen.setdefault("controls", {})[when] = named


def check_tab_round(window, tree, app):
    """40 Tabs from the start: header, sidebar, page, transport and round again, no control
    twice in a round, each stop focused in the tree and named there, and none a pane that only
    holds the controls."""
    order = {"header": 0, "sidebar": 1, "page": 2, "panel": 3, "transport": 4}
    stops = []
    for _ in range(40):
        stop = press_tab(window)
        if not stop:
            problems.append("a Tab moved the keyboard nowhere after %r" % (stops[-1:],))
            break
        focus = until(lambda: tree.focused(app), 10)
        stops.append([stop[0], stop[1], stop[2], focus[0] if focus else None, focus[1] if focus else None])
        if not focus:
            problems.append("nothing in the tree is focused at stop %r" % (stop,))
        elif glyph(focus[1]) and focus[0] in CONTROLS:
            problems.append("the focused %s at stop %r has no name" % (focus[0], stop))
        elif focus[0] in PANES:
            problems.append("the stop %r is the %s that holds the controls, not one of them" % (stop, focus[0]))
    seen["tabs"] = stops
    regions = [order.get(stop[0], -1) for stop in stops]
    # Rounds start where the region order falls back to the header.
    rounds, current = [], []
    for index, region in enumerate(regions):
        if index > 0 and region < regions[index - 1]:
            rounds.append(current)
            current = []
        current.append(stops[index])
    rounds.append(current)
    seen["rounds"] = len(rounds)
    if len(rounds) < 2 or rounds[1][0][0] != "header":
        problems.append("40 Tabs never came back round to the header: %r" % regions)
    for number, one in enumerate(rounds):
        names = [(stop[0], stop[1]) for stop in one]
        if len(names) != len(set(names)):
            problems.append("round %d visits a control twice: %r" % (number, names))
        whole = 0 < number < len(rounds) - 1
        if whole and set(stop[0] for stop in one) - {"panel"} != {"header", "sidebar", "page", "transport"}:
            problems.append("round %d misses a part of the window: %r" % (number, names))
    back = press_tab(window, back=True)
    seen["shift tab"] = list(back) if back else None
    if not back or len(stops) < 2 or (back[0], back[1]) != (stops[-2][0], stops[-2][1]):
        problems.append("Shift+Tab did not go back to %r but to %r" % (stops[-2:-1], back))


def find(tree, app, test):
    for ref, role, states, _ in tree.walk(app):
        if test(ref, role, states):
            return ref
    return None


def album_items(tree, app):
    """The names of the items of the albums grid: the list whose items name the albums."""
    for ref, role, states, _ in tree.walk(app):
        if role == "list":
            names = [tree.name(child) or "" for child in tree.children(ref)]
            if any(name.startswith(titles["albums"][0]) for name in names):
                return names
    return None


def play_button_names(tree, app):
    """The names of the play buttons on show: the transport's, and a page's own."""
    return [tree.name(ref) for ref, role, states, _ in tree.walk(app)
            if role in ("push button", "toggle button") and SHOWING in states and tree.name(ref) in ("Play", "Pause")]


def readable(tree, app, text):
    return find(tree, app, lambda r, role, states: role not in CONTROLS and tree.name(r) == text) is not None


def past_three_seconds(text):
    """The position's text once it reads three seconds or more, else None. A busy machine may
    first ask well after the tenth second."""
    found = re.match(r"(\d+):(\d\d)", text)
    return text if found and int(found.group(1)) * 60 + int(found.group(2)) >= 3 else None


def keyboard_session(window, tree, app):
    """The volume slider's keys change the volume, arrows choose an album, Enter opens it,
    Enter on a track plays it."""
    terminal = driver.terminal
    volume = tab_until(window, lambda stop: stop[0] == "transport" and stop[1] == "audioVolumeSlider")
    if not volume:
        return problems.append("Tab never reached the volume slider")
    slider = find(tree, app, lambda r, role, states: role == "slider" and tree.name(r) == "Volume")
    before = tree.prop(slider, "CurrentValue", "org.a11y.atspi.Value") if slider else None
    # Below the loud-volume warning's 90 %, a step at a time.
    key(window, *(["Down"] * 15))
    after = until(lambda: (lambda v: v if v is not None and v < 0.9 else None)(
        tree.prop(slider, "CurrentValue", "org.a11y.atspi.Value")), 15) if slider else None
    seen["volume"] = [float(before) if before is not None else None, float(after) if after is not None else None]
    if after is None:
        problems.append("the volume slider's keys did not change the volume")
    else:
        seen["volume reads"] = str(tree.prop(slider, "Description") or "")
    grid = tab_until(window, lambda stop: stop[0] == "page" and stop[1] == "gridView")
    if not grid:
        return problems.append("Tab never reached the albums grid")
    mark = len(terminal())
    heard_before = len(tree.events)
    key(window, "Right")
    moved = driver.logged(r"Grid keyboard on tile (\d+)", mark, 15)
    seen["arrow"] = moved.group(1) if moved else None
    if not moved or moved.group(1) != "1":
        return problems.append("the Right arrow did not move to the second album")
    # The grid's own order (by title), as the reader reads it.
    second = (album_items(tree, app) or ["", ""])[1].split(", ")[0]
    seen["second album"] = second
    focus = until(lambda: (lambda f: f if f and second and f[1].startswith(second) else None)(tree.focused(app)), 15)
    seen["focused album"] = focus[1] if focus else None
    if not focus:
        problems.append("the tree does not show the second album with the keyboard")
    told = until(lambda: [e for e in tree.heard("StateChanged", "focused", lambda ref: (tree.name(ref) or "").startswith(second))
                          if e in tree.events[heard_before:] and e[2] == 1], 15)
    seen["told focus"] = bool(told)
    if not told:
        problems.append("the reader was not told the second album has the keyboard")
    mark = len(terminal())
    key(window, "Return")
    opened = driver.logged(r"Page shown: (\w+)", mark, 30)
    seen["enter on album"] = opened.group(1) if opened else None
    if not opened:
        return problems.append("Enter on the album opened nothing")
    table = tab_until(window, lambda stop: stop[0] == "page" and "able" in stop[1])
    seen["table stop"] = list(table) if table else None
    if not table:
        return problems.append("Tab never reached the album's tracks")
    mark = len(terminal())
    key(window, "Down")
    key(window, "Return")
    played = driver.logged(r"Table play from row (\d+)", mark, 30)
    seen["enter on track"] = played.group(1) if played else None
    if not played:
        return problems.append("Enter on a track played nothing")
    # A loud volume asks first: answered from the keyboard, Tab going round the popup's
    # controls to the button that plays and Return pressing it. The start logs that it opens
    # the device only once every question of a start was answered, so whichever of the two
    # comes first says whether one is asked.
    popup = driver.logged(r"Popup shown over the main window: ([^\n]+)|Info: Initialising the audio device", mark, 30)
    if popup and popup.group(1):
        seen["popup"] = popup.group(1)
        stop = tab_until(window, lambda stop: stop[1] == "popupButton1", 6)
        seen["popup stop"] = list(stop) if stop else None
        if not stop or stop[0] != "popup":
            problems.append("Tab did not reach the popup's play button but %r" % (stop,))
        mark = len(terminal())
        key(window, "Return")
        if not driver.logged(r"Popup answered in the main window", mark, 30):
            problems.append("Return did not answer the popup")
    track = titles["tracks"].get(second, [""] * 12)[int(played.group(1))]
    seen["pause"] = until(lambda: "Pause" in play_button_names(tree, app), 60) is not None
    if not seen["pause"]:
        problems.append("while playing, the play buttons read %r" % play_button_names(tree, app))
    seen["title readable"] = until(lambda: readable(tree, app, track), 30) is not None
    if not seen["title readable"]:
        problems.append("the playing title %r cannot be read" % track)
    # The track change is told once per label showing the title, not again at every tick of
    # the position: heard over a few seconds of playing.
    position = find(tree, app, lambda r, role, states: role == "slider" and tree.name(r) == "Position")
    ticked = until(lambda: past_three_seconds(str(tree.prop(position, "Description") or "")), 30) if position else None
    names = tree.heard("PropertyChange", "accessible-name", lambda ref: tree.name(ref) == track)
    per_label = {}
    for event in names:
        per_label[event[4]] = per_label.get(event[4], 0) + 1
    seen["title told"] = [ticked, sorted(per_label.values())]
    if not ticked:
        problems.append("the position never ticked three seconds")
    if not per_label or max(per_label.values()) != 1:
        problems.append("the title's change was told %r times per label, not once" % sorted(per_label.values()))
    check_names(tree, app, "playing")
    position = find(tree, app, lambda r, role, states: role == "slider" and tree.name(r) == "Position")
    seen["position reads"] = str(tree.prop(position, "Description") or "") if position else None
    if not position or " of " not in seen["position reads"]:
        problems.append("the position slider reads %r, not the elapsed and total time" % seen["position reads"])
    # The search key from anywhere, and Escape leaves the field again.
    key(window, "ctrl+f")
    searching = until(lambda: (lambda f: f if f and f[1] == "Search" else None)(tree.focused(app)), 15)
    seen["ctrl f"] = searching[1] if searching else None
    if not searching:
        problems.append("Ctrl+F did not put the keyboard in the search field")
    key(window, "Escape")
    left = until(lambda: (lambda f: True if not f or f[1] != "Search" else None)(tree.focused(app)), 15)
    if not left:
        problems.append("Escape did not leave the search field")
    # Return on the header's playlists button opens the panel, whose controls are named too.
    if not tab_until(window, lambda stop: stop[0] == "header" and stop[1] == "headerPlaylistButton"):
        return problems.append("Tab never reached the playlists button")
    key(window, "Return")
    opened = until(lambda: find(tree, app, lambda r, role, states: role in CONTROLS and SHOWING in states and
                                tree.name(r) == "New Playlist"), 30)
    seen["playlists panel"] = opened is not None
    if not opened:
        return problems.append("Return on the playlists button did not show the panel's controls")
    check_names(tree, app, "playlists panel")


def focused_place(tree, app):
    """(x, y, width, height) on the screen of what has the keyboard, as focused() finds it: below
    the object the last focus event named while it has the keyboard, not by a walk of the whole
    window for every stop."""
    found = tree.focused_object(app)
    ref = found[0] if found else None
    found = tree.call(ref, "GetExtents", dbus.UInt32(0), interface="org.a11y.atspi.Component") if ref else None
    return tuple(int(v) for v in found) if found is not None and len(found) == 4 else None


def reads_before(a, b):
    """Whether the place `a` comes before `b` reading the screen: a row above, or the same row
    (each one's middle beside the other) further left."""
    a_middle, b_middle = a[1] + a[3] / 2, b[1] + b[3] / 2
    same_row = a[1] <= b_middle < a[1] + a[3] or b[1] <= a_middle < b[1] + b[3]
    return b[0] > a[0] if same_row else b_middle >= a[1] + a[3]


def page_in_reading_order(window, tree, app, what):
    """From the page's first stop, Tab through the page: each stop, as the reader places it
    on the screen, comes after the one before it reading the screen."""
    places = [(("page",) + tuple(f for f in (focus_now(tree, app) or ("", "")))), focused_place(tree, app)]
    order = [places]
    for _ in range(20):
        stop = press_tab(window)
        if not stop or stop[0] != "page":
            break
        focus = focus_now(tree, app)
        order.append([(stop[0], stop[1]) + tuple(focus or ("no focus", "")), focused_place(tree, app)])
    seen.setdefault("reading order", {})[what] = order
    for before, after in zip(order, order[1:]):
        if not before[1] or not after[1] or not reads_before(before[1], after[1]):
            problems.append("on %s Tab went from %r at %r to %r at %r" % (what, before[0], before[1], after[0], after[1]))


def focus_now(tree, app, test=lambda focus: True, seconds=15):
    """(role, name) of what has the keyboard once `test` holds for it, or None."""
    return until(lambda: (lambda f: f if f and test(f) else None)(tree.focused(app)), seconds)


def question_has_the_keyboard(title, seconds=15):
    """The X window of the question `title` once the display gives it the keyboard, as a user
    sees it come up before typing to it (a question the program asked may take the input focus
    a moment after it shows); None if it never does."""
    def focused():
        window = run("xdotool", "getwindowfocus").stdout.strip()
        return window if window and run("xdotool", "getwindowname", window).stdout.strip() == title else None
    return until(focused, seconds)


def read_as_dialog(tree, app, title):
    """The question in a window of its own is, among the program's windows, a dialog named by
    its title with its question as its description: a reader tells the user a question came up,
    where a pane would pass unsaid."""
    dialog = until(lambda: next((child for child in tree.children(app)
                                 if tree.role(child) == "dialog" and tree.name(child) == title), None), 15)
    windows = [[tree.role(child), tree.name(child) or ""] for child in tree.children(app)]
    seen.setdefault("question windows", {})[title] = windows
    if not dialog:
        return problems.append("the question %r is no dialog among the program's windows: %r" % (title, windows))
    if not str(tree.prop(dialog, "Description") or ""):
        problems.append("the question %r does not give its question as its description" % title)


def step(tree, app, what, test=lambda focus: True):
    """Names what has the keyboard after a step; "no focus" is a problem, as is a focus that
    fails `test`."""
    focus = focus_now(tree, app, test)
    seen.setdefault("steps", []).append([what] + (list(focus) if focus else ["no focus"]))
    if not focus:
        problems.append("after %s: %s" % (what, "no focus" if not tree.focused(app) else
                                          "the keyboard is at %r" % (tree.focused(app),)))
    elif mode == "desktop":
        as_a_reader_hears(tree, app, what)
    return focus


def services_named(tree, app):
    """The sheet's streaming page: each service's Connect button says the service it signs in
    to, as a reader Tabbing through the buttons hears them."""
    names = until(lambda: [tree.name(ref) or "" for ref, role, states, _ in tree.walk(app) if role == "push button"
                           and SHOWING in states and (tree.name(ref) or "").startswith("Connect")] or None, 15)
    seen["sheet's connect buttons"] = names
    if not names or len(set(names)) != len(names) or not all(re.match(r"^Connect, \w", n) for n in names):
        problems.append("the sheet's Connect buttons do not say their services: %r" % (names,))


def through_the_sheet(window, tree, app, on_each_page=None):
    """The welcome sheet from the keyboard: its default button has the keyboard, Tab stays
    among its controls, Return goes on and Escape skips; the streaming page's buttons say their
    services. `on_each_page(next)`, called on each page before the key to the page `next`,
    leaves the keyboard on the page's default button again, or says False to stop there."""
    if not driver.logged(r"Onboarding shown: the initial setup", 0, 60):
        return problems.append("the welcome sheet never showed")
    step(tree, app, "the welcome sheet", lambda f: f[0] == "push button")
    regions = [(press_tab(window) or ("nowhere",))[0] for _ in range(4)]
    seen["sheet tabs"] = regions
    if set(regions) != {"sheet"}:
        problems.append("Tab left the welcome sheet: %r" % regions)
    key(window, "shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab")
    for page, keys in ((2, "Return"), (3, "Return"), (4, "Return"), (5, "Escape")):
        if on_each_page and not on_each_page(page):
            return
        mark = len(driver.terminal())
        key(window, keys)
        if not driver.logged(r"Onboarding page %d places:" % page, mark, 30):
            return problems.append("%s did not lead to the sheet's page %d" % (keys, page))
        step(tree, app, "%s to the sheet's page %d" % (keys, page), lambda f: f[0] == "push button")
        if page == 3:
            services_named(tree, app)
    mark = len(driver.terminal())
    key(window, "Escape")
    if not driver.logged(r"Onboarding finished", mark, 30):
        return problems.append("Escape on the last page did not end the sheet")
    step(tree, app, "the sheet closed")


def within(tree, ref, outer):
    """Whether `ref` is `outer` or lies inside it, however deep, as the reader's parents go."""
    for _ in range(60):
        if ref == outer:
            return True
        parent = tree.prop(ref, "Parent")
        if parent is None or str(parent[1]) == "/org/a11y/atspi/null":
            return False
        ref = (str(parent[0]), str(parent[1]))
    return False


def out_of_the_row(window, tree, app, table, keys, presses):
    """`keys`, up to `presses` times (each once the keyboard moved on), from inside the folder
    table `table`: where the keyboard then is outside it, as (ref, role, name); None when it
    stayed inside."""
    for _ in range(presses):
        before = tree.focused_object(app)
        key(window, keys)
        now = until(lambda: (lambda f: f if f and (not before or f[0] != before[0]) else None)(
            tree.focused_object(app)), 5)
        if now and not within(tree, now[0], table):
            return now
    return None


def into_the_row(window, tree, app, table):
    """Tab on until the keyboard is inside the folder table `table`; whether it came there."""
    for _ in range(12):
        before = tree.focused_object(app)
        if not press_tab(window):
            continue
        # Where the Tab took the keyboard, once the reader is told it moved.
        now = until(lambda: (lambda f: f if f and (not before or f[0] != before[0]) else None)(
            tree.focused_object(app)), 5)
        if now and within(tree, now[0], table):
            return True
    return False


def the_folders_page(window, tree, app):
    """The welcome sheet's folders page, its folder's row reached by Tab past Next: every key
    that leaves a part leaves the row (Tab and Shift+Tab past its stops, Ctrl+Tab, Ctrl+Shift+Tab,
    F6 and Shift+F6 at once), no cell of it then saying it is focused, and Escape there goes back to the page's default button, the page
    staying as Escape from its buttons leaves it."""
    if not driver.logged(r"Onboarding shown: the initial setup", 0, 60):
        return problems.append("the welcome sheet never showed")
    step(tree, app, "the welcome sheet", lambda f: f[0] == "push button")
    mark = len(driver.terminal())
    key(window, "Return")
    if not driver.logged(r"Onboarding page 2 places:", mark, 30):
        return problems.append("Return did not lead to the sheet's folders page")
    table = until(lambda: next((ref for ref, role, states, _ in tree.walk(app) if role == "table" and SHOWING in states),
                               None), 15)
    if not table:
        return problems.append("the folders page shows no table of folders")
    left = {}
    for keys, presses in (("Tab", 3), ("shift+Tab", 3), ("ctrl+Tab", 1), ("ctrl+shift+Tab", 1), ("F6", 1),
                          ("shift+F6", 1)):
        if not into_the_row(window, tree, app, table):
            return problems.append("Tab never reached the folder's row (before %s)" % keys)
        now = out_of_the_row(window, tree, app, table, keys, presses)
        left[keys] = list(now[1:]) if now else None
        if not now:
            problems.append("%s from the folder's row left the keyboard in it: %r" % (keys, tree.focused(app)))
        else:
            # Out of the row, none of its cells says it is focused still.
            focus_audit(tree, app, "%s out of the folder's row" % keys)
    seen["out of the folder's row"] = left
    if not into_the_row(window, tree, app, table):
        return problems.append("Tab never reached the folder's row (before Escape)")
    # The page has no Skip: Escape leaves the page as it is, and from the row the keyboard goes
    # to the page's default button, where the sheet put it when the page opened.
    now = out_of_the_row(window, tree, app, table, "Escape", 1)
    seen["Escape from the folder's row"] = list(now[1:]) if now else None
    if not now or now[1:] != ("push button", "Next"):
        problems.append("Escape in the folder's row left the keyboard at %r, not on Next" % (tree.focused(app),))
    if SHOWING not in tree.states(table):
        problems.append("Escape in the folder's row left the folders page, which has no Skip")


def sheet_titles():
    """The welcome sheet's page titles in English, by their keys, as the program's strings
    hold them."""
    strings = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources", "strings", "en",
                           "help", "onboarding.json")
    with open(strings, encoding="utf-8") as f:
        return json.load(f)


def told(tree, after, test):
    """The names of the notifications that came into view among the events heard after the
    first `after`, those passing `test(name)`."""
    tree.pump()
    names = [tree.name((e[3], e[4])) or "" for e in tree.events[after:] if e[0] == "StateChanged" and
             e[1] == "showing" and e[2] == 1 and tree.role((e[3], e[4])) == "notification"]
    return [name for name in names if test(name)]


def the_tour(window, tree, app):
    """The welcome sheet and its tour as a reader hears them: each page the keyboard leads to
    is told by its title, and the tour's callout is a dialog named by its step's title and
    described by its text, which holds the keyboard; each step, Next's Return keeping the
    keyboard on Next, is told by its title and text; Escape out of the tour tells the page it
    comes back to."""
    strings = sheet_titles()
    if not driver.logged(r"Onboarding shown: the initial setup", 0, 60):
        return problems.append("the welcome sheet never showed")
    registry = tree.bus.get_object("org.a11y.atspi.Registry", "/org/a11y/atspi/registry", introspect=False)
    registry.get_dbus_method("RegisterEvent", "org.a11y.atspi.Registry")(
        "object:state-changed:showing", signature="s", timeout=10)
    step(tree, app, "the welcome sheet", lambda f: f[0] == "push button")
    heard = {}

    def page_told(keys, page, title):
        after = len(tree.events)
        mark = len(driver.terminal())
        key(window, keys)
        if not driver.logged(r"Onboarding page %d places:" % page, mark, 30):
            return problems.append("%s did not lead to the sheet's page %d" % (keys, page))
        said = until(lambda: told(tree, after, lambda name: name.startswith(title + "\n")), 15)
        heard["page %d" % page] = said
        if not said:
            problems.append("%s to the sheet's page %d did not tell a reader %r: %r" % (keys, page, title,
                                                                                      told(tree, after, bool)))
    for keys, page, title in (("Return", 2, "OnboardingSetupFindMusicTitle"), ("Return", 3, "OnboardingSetupStreamingTitle"),
                              ("Return", 4, "OnboardingTourDiscoveryTitle")):
        page_told(keys, page, strings[title])

    def dialog_now():
        return next(((ref, tree.name(ref) or "", str(tree.prop(ref, "Description") or "")) for ref, role, states, _
                     in tree.walk(app) if role == "dialog" and SHOWING in states), None)
    steps = []
    for keys in ("Return", "Return", "Return"):
        after = len(tree.events)
        before = tuple(steps[-1][:2]) if steps else None
        mark = len(driver.terminal())
        key(window, keys)
        if not driver.logged(r"Tour step|Tour places", mark, 30):
            problems.append("%s on the tour's Next showed no step" % keys)
        dialog = until(lambda: (lambda d: d if d and d[1] and d[1:] != before else None)(dialog_now()), 15)
        if not dialog:
            problems.append("the tour's step after %r is no new dialog named by its title: %r" % (before, dialog_now()))
            break
        steps.append(list(dialog[1:]))
        if not dialog[2]:
            problems.append("the tour's step %r has no description" % dialog[1])
        said = until(lambda: told(tree, after, lambda name: name == dialog[1] + "\n" + dialog[2]), 15)
        steps[-1].append(bool(said))
        if not said:
            problems.append("the tour's step %r was not told a reader: %r" % (dialog[1], told(tree, after, bool)))
        focus = tree.focused_object(app)
        if not focus or not within(tree, focus[0], dialog[0]):
            problems.append("the keyboard is not in the tour's step %r: %r" % (dialog[1], focus[1:] if focus else None))
    heard["tour"] = steps
    seen["told"] = heard
    page_told("Escape", 5, strings["OnboardingTourNoDiscoveryTitle"])
    mark = len(driver.terminal())
    key(window, "Escape")
    # Closing, the sheet hands the keyboard to the window, which names the stop it came to:
    # once that is told, the next Tab's stop is the next one named.
    if not driver.logged(r"Onboarding closed", mark, 30):
        problems.append("Escape on the last page did not end the sheet")


def top_window(tree, app, ref):
    """The program's window that holds `ref`, as a reader finds it: the ancestor that is a
    child of the program's object; None for an object outside it."""
    for _ in range(60):
        parent = tree.prop(ref, "Parent")
        if parent is None or str(parent[1]) == "/org/a11y/atspi/null":
            return None
        above = (str(parent[0]), str(parent[1]))
        if above == app:
            return ref
        ref = above
    return None


def focus_in_active_window(tree, app, what, test=lambda f: True, after=None, away_from=None):
    """What has the keyboard once `test` holds for it, (ref, role, name), in a window that says
    it is active, the only one that does: a reader drops the focus of a window that does not.
    With `after` (the events heard before the step, which took the keyboard to another window):
    the window told a reader it became active, and a focus inside it came after, as a reader
    reads the events in their order and drops a focus in a window not yet active. With
    `away_from` (a window), only a focus outside it counts: a menu that closes gives the keyboard
    back to its window for a moment before the window it opened takes it."""
    def wanted():
        f = tree.focused_object(app)
        if not f or not test(f[1:]):
            return None
        if away_from is not None and top_window(tree, app, f[0]) == away_from:
            return None
        return f
    found = until(wanted, 15)
    if not found:
        problems.append("after %s: the keyboard is at %r" % (what, tree.focused(app)))
        return None
    holder = top_window(tree, app, found[0])
    if after is not None and holder:
        tree.pump()
        events = tree.events[after:]
        active_at = next((i for i, e in enumerate(events) if e[0] == "Activate" and (e[3], e[4]) == holder), None)
        focus_at = next((i for i, e in enumerate(events) if e[0] == "StateChanged" and e[1] == "focused" and e[2] == 1
                         and i > (active_at if active_at is not None else len(events))
                         and top_window(tree, app, (e[3], e[4])) == holder), None)
        seen.setdefault("activation order", []).append([what, active_at, focus_at])
        if focus_at is None:
            problems.append("after %s: %r said it was active at event %r, and no focus in it came after: %r" % (
                what, tree.name(holder), active_at, [e[:3] for e in events][-20:]))
    active = until(lambda: (lambda tops: tops if tops == [holder] else None)(
        [top for top in tree.children(app) if ACTIVE in tree.states(top)]), 15)
    seen.setdefault("active windows", []).append([what, list(found[1:]), tree.role(holder) if holder else None,
                                                  tree.name(holder) if holder else None, bool(active)])
    if not active:
        problems.append("after %s: %r has the keyboard in %r, but the active windows are %r" % (
            what, found[1:], (tree.role(holder), tree.name(holder)) if holder else None,
            [(tree.role(top), tree.name(top)) for top in tree.children(app) if ACTIVE in tree.states(top)]))
    return found


def as_a_reader_follows(tree, app, ref):
    """What a reader does with a focus event from `ref` (the event's source, not a walk of the
    tree): it climbs the source's parents to the program through live objects, and speaks only
    where the window it reaches says it is active.
    A problem's text, or None."""
    chain = [ref]
    for _ in range(60):
        if tree.call(chain[-1], "GetState") is None:
            return "a parent of the focused %r no longer exists: %r" % (tree.name(ref), chain[-1])
        parent = tree.prop(chain[-1], "Parent")
        if parent is None or str(parent[1]) == "/org/a11y/atspi/null":
            return "the focused %r's parents end at %r before the program" % (tree.name(ref), tree.name(chain[-1]))
        above = (str(parent[0]), str(parent[1]))
        if tree.call(above, "GetState") is None:
            return "the focused %r's parent %r no longer exists" % (tree.name(ref), above)
        if above == app:
            if ACTIVE not in tree.states(chain[-1]):
                return "the window of the focused %r, %r, lacks state active" % (tree.name(ref), tree.name(chain[-1]))
            return None
        chain.append(above)
    return "the focused %r's parents never reach the program" % tree.name(ref)


def told_focus_heard(tree, app, test, after):
    """The last object a focus event after the first `after` told of, when `test(role, name)`
    holds for it and a reader follows it there (as_a_reader_follows); (ref, role, name) or None,
    with a problem said for the last one told."""
    tree.pump()
    told = last_focus(tree.events[after:])
    if not told:
        return None
    found = (told, tree.role(told), tree.name(told) or "")
    if not test(found[1:]):
        return None
    return found


def field_text(tree, ref):
    return str(tree.call(ref, "GetText", 0, -1, interface="org.a11y.atspi.Text") or "")


def reads_typed(tree, app, text):
    """Whether the field with the keyboard reads `text`, once the keys typed into it have all
    arrived. With a reader's bus on, the toolkit holds each typed key until the bus's registry
    has answered for it, while a key that is a shortcut (Escape, F6, Ctrl+S) acts at once: on a
    loaded machine a shortcut pressed after a word acted on half of it (a title saved as
    "Save" of "Saved By Key"), as it would for a user who does not look before pressing it."""
    def reads():
        found = tree.focused_object(app)
        return bool(found) and field_text(tree, found[0]) == text
    return bool(until(reads, 15))


def panel_title_field(tree, panel):
    """The metadata panel's field named Title, as (ref, its text), or None."""
    found = next((ref for ref, role, states, _ in tree.walk(panel) if role == "text" and SHOWING in states and
                  tree.name(ref) == "Title"), None)
    return (found, field_text(tree, found)) if found else None


def metadata_button_checked(tree, app):
    found = find(tree, app, lambda r, role, states: role == "check box" and tree.name(r) == "Metadata")
    return found and CHECKED in tree.states(found)


def an_album_tile(focus):
    """Whether `focus` is one of the grid's tiles, as a reader is told it. A grid Tabbed into
    while its tiles are still coming (the page shown again reloads them) says only "Vignettes"
    until they are there, and Return then has nothing to open: a user acts on the tile they
    are told of."""
    return focus[0] == "list item" and focus[1] != ""


def to_an_albums_tracks(window, tree, app):
    """From the albums grid, the first album's page opened by Return and Tab on to its tracks;
    whether the keyboard came there (a problem said where it did not)."""
    if not tab_until(window, lambda stop: stop[0] == "page" and stop[1] == "gridView"):
        return problems.append("Tab never reached the albums grid")
    if not focus_now(tree, app, an_album_tile):
        return problems.append("Tab to the albums grid put the keyboard on no tile: %r" % (tree.focused(app),))
    mark = len(driver.terminal())
    key(window, "Return")
    if not driver.logged(r"Page shown: albumDetails", mark, 30):
        return problems.append("Return on the album opened nothing")
    if not tab_until(window, lambda stop: stop[0] == "page" and "able" in stop[1]):
        return problems.append("Tab never reached the album's tracks")
    return True


def a_rows_menu_heard_at_once(tree, app, row):
    """Shift+F10 on a track's row opens its menu, and the last focus a reader is told is the
    menu's first item, named in words, followed to the program in the active window (not the
    row told again once the menu is up); Escape gives the row the keyboard back."""
    after = len(tree.events)
    key(None, "shift+F10")
    item = until(lambda: tab_told(tree, app, after, lambda f: f[0] == "menu item" and not glyph(f[1])), 10)
    # What a reader reads once the menu's window took the keyboard: the events since, in order.
    settled = until(lambda: tree.focused(app) if item and tree.focused(app) == item else None, 10)
    tree.pump()
    last = told_focus_heard(tree, app, lambda f: True, after)
    seen["row's menu heard"] = [list(item) if item else None, list(last[1:]) if last else None]
    if not item or not settled or not last or last[1:] != item:
        problems.append("Shift+F10 on the row %r: a reader was told %r last, not the menu's first item %r" % (
            row[2], last[1:] if last else None, item))
    key(None, "Escape")
    if not until(lambda: tree.focused(app) == row[1:], 10):
        problems.append("Escape from the row's menu left the keyboard at %r" % (tree.focused(app),))


def the_metadata_panel(window, tree, app):
    """Under a window manager, as a desktop runs: a track of an album's page chosen, the header's
    metadata button's Return opens the panel with the keyboard in it, in the panel's window,
    which says it is active; Tab reaches its Previous, Next, Close and Help; Return on Next shows
    the next track; Escape closes the panel and gives the keyboard back to the main window, now
    the active one; opened again, Return on Close closes it. Each window the keyboard goes to
    tells a reader it is active before the focus inside it."""
    # A reader listens to the windows' activations: the toolkit tells of them only then.
    def heard(*args, **where):
        tree.events.append((where["member"], str(args[0]) if args else "", int(args[1]) if len(args) > 1 else 0,
                            where["sender"], where["path"]))
    tree.bus.add_signal_receiver(heard, dbus_interface="org.a11y.atspi.Event.Window", member_keyword="member",
                                 sender_keyword="sender", path_keyword="path")
    registry = tree.bus.get_object("org.a11y.atspi.Registry", "/org/a11y/atspi/registry", introspect=False)
    for event in ("object:state-changed:active", "window:activate", "window:deactivate"):
        registry.get_dbus_method("RegisterEvent", "org.a11y.atspi.Registry")(event, signature="s", timeout=10)
    # Tab into the albums grid: a reader is told its first tile, not the grid alone.
    after = len(tree.events)
    if not tab_until(window, lambda stop: stop[0] == "page" and stop[1] == "gridView"):
        return problems.append("Tab never reached the albums grid")
    tile = until(lambda: tab_told(tree, app, after, lambda f: f[0] == "list item" and not glyph(f[1])), 10)
    seen["grid's first tile told"] = list(tile) if tile else None
    if not tile:
        problems.append("Tab into the albums grid told a reader no tile: %r" % [
            (tree.role((e[3], e[4])), tree.name((e[3], e[4]))) for e in tree.events[after:] if e[1] == "focused"][-4:])
    key(window, "shift+Tab")
    if not to_an_albums_tracks(window, tree, app):
        return
    key(window, "Down")
    row = focus_in_active_window(tree, app, "Down on the album's tracks", lambda f: f[0] in ("cell", "table cell"))
    if row:
        a_rows_menu_heard_at_once(tree, app, row)

    def open_panel(what):
        if not tab_until(window, lambda stop: stop[0] == "header" and stop[1] == "headerMetadataButton"):
            return problems.append("Tab never reached the metadata button (%s)" % what)
        after = len(tree.events)
        key(None, "Return")
        found = focus_in_active_window(tree, app, "Return on the metadata button (%s)" % what, lambda f: f[1] != "Metadata",
                                       after)
        return found and top_window(tree, app, found[0])
    panel = open_panel("first")
    if not panel:
        return
    title = until(lambda: panel_title_field(tree, panel), 15)
    # A round of Tab from where the panel put the keyboard, then on to Next.
    first = tree.focused_object(app)
    stops = [first[1:]] if first else []
    for _ in range(80):
        before = tree.focused_object(app)
        after_key = len(tree.events)
        key(None, "Tab")
        found = until(lambda: (lambda f: f if f and (not before or f[0] != before[0]) else None)(
            tree.focused_object(app)), 5)
        if not found:
            break
        if found[0] == first[0] and "round" not in seen:
            seen["round"] = len(stops)
        if "round" not in seen:
            stops.append(found[1:])
            # The stop as a reader hears it: told by a focus event of its own, followed to
            # the program through live parents, in the active window.
            told = until(lambda: told_focus_heard(tree, app, lambda f: f == found[1:], after_key), 5)
            followed = as_a_reader_follows(tree, app, told[0]) if told else "no focus event told it"
            if followed:
                problems.append("a reader hears nothing for the panel's %r: %s" % (found[1:], followed))
            seen.setdefault("panel stops heard", []).append([list(found[1:]), followed is None])
        elif found[1:] == ("push button", "Next"):
            break
    seen["panel stops"] = stops
    for name in ("Previous", "Next", "Close", "Help"):
        if ("push button", name) not in stops:
            problems.append("Tab never reached the panel's %s: %r" % (name, stops))
    if tree.focused(app) != ("push button", "Next"):
        problems.append("Tab never reached the panel's Next: %r" % stops)
    elif title:
        key(None, "Return")
        after = until(lambda: (lambda t: t if t and t[1] != title[1] else None)(panel_title_field(tree, panel)), 15)
        seen["panel titles"] = [title[1], after[1] if after else None]
        if not after:
            problems.append("Return on the panel's Next did not show another track: still %r" % title[1])
        focus_in_active_window(tree, app, "Return on the panel's Next", lambda f: f == ("push button", "Next"))
    else:
        problems.append("the metadata panel shows no Title field")
    after = len(tree.events)
    key(None, "Escape")
    if not until(lambda: not metadata_button_checked(tree, app), 15):
        problems.append("Escape in the metadata panel did not close it")
    focus_in_active_window(tree, app, "Escape in the metadata panel", after=after)
    if metadata_button_checked(tree, app):
        return
    panel = open_panel("again")
    if not panel:
        return
    for _ in range(40):
        key(None, "Tab")
        found = until(lambda: tree.focused_object(app), 5)
        if found and found[1:] == ("push button", "Close"):
            break
    else:
        return problems.append("Tab never came to the panel's Close again")
    after = len(tree.events)
    key(None, "Return")
    if not until(lambda: not metadata_button_checked(tree, app), 15):
        problems.append("Return on the metadata panel's Close did not close it")
    focus_in_active_window(tree, app, "Return on the panel's Close", after=after)
    for part in (the_panel_from_the_go_menu, the_settings_tabs_heard, a_filter_made_by_keyboard):
        if problems:
            return
        part(window, tree, app)


def tab_told(tree, app, after, test):
    """The last focus told a reader after the first `after` events, as (role, name), when
    `test(role, name)` holds for it and a reader follows it to the program in the active
    window; else None."""
    told = told_focus_heard(tree, app, test, after)
    return told[1:] if told and not as_a_reader_follows(tree, app, told[0]) else None


def first_focus_told(tree, since):
    """The place among the events and the object of the first focus told after the first `since`
    events, or None."""
    tree.pump()
    return next(((i, (e[3], e[4])) for i, e in enumerate(tree.events) if i >= since and e[0] == "StateChanged"
                 and e[1] == "focused" and e[2] == 1), None)


def the_settings_tabs_heard(window, tree, app):
    """Ctrl+, opens the settings with the keyboard on their tabs: the first focus a reader is told
    after the key is the chosen tab, by name (not the tab list, nor a header button passed on the
    way), and nothing the page shows was told by name ahead of it (a reader takes its events in
    turn: the names the page's controls were given as it was built came first, and the tab was
    heard seconds late). Right walks every tab and Left walks back, each tab's name told as it is
    chosen; Ctrl+, goes back."""
    # What the keys before told is heard first: the last focus told is where the keyboard is.
    until(lambda: (lambda told, now: told is not None and now is not None and told == now[0])(
        last_focus(tree.events), tree.focused_object(app)) or tree.pump(), 10)
    since = len(tree.events)
    mark = len(driver.terminal())
    key(None, "ctrl+comma")
    if not driver.logged(r"Page shown: settings", mark, 30):
        return problems.append("Ctrl+, did not open the settings")
    first = until(lambda: first_focus_told(tree, since), 15)
    if not first:
        return problems.append("Ctrl+, told a reader no focus at all")
    at, tab = first
    opened = (tree.role(tab), tree.name(tab) or "")
    seen["settings opened told"] = [list(opened), SELECTED in tree.states(tab)]
    if opened[0] != "page tab" or glyph(opened[1]) or SELECTED not in tree.states(tab):
        return problems.append("the first focus Ctrl+, told a reader was %r, not the chosen settings tab: %r" % (
            opened, [(tree.role((e[3], e[4])), tree.name((e[3], e[4]))) for e in tree.events[since:]
                     if e[1] == "focused" and e[2] == 1][:6]))
    # The page that holds the tab list.
    page = tab
    for _ in range(2):
        parent = tree.prop(page, "Parent") if page else None
        page = (str(parent[0]), str(parent[1])) if parent is not None else None
    # A live gauge's reading (the computer's load, "35.1%") may change while the page opens;
    # what a reader must not wait behind is the page's controls named as they were built.
    ahead = [name for name in (tree.name((e[3], e[4])) for e in tree.events[since:at]
                               if e[0] == "PropertyChange" and e[1] == "accessible-name" and page and
                               SHOWING in tree.states((e[3], e[4])) and within(tree, (e[3], e[4]), page))
             if not re.fullmatch(r"[\d.,]+ ?%", name or "")]
    seen["settings names told before the tab"] = len(ahead)
    if ahead:
        problems.append("Ctrl+, told a reader %d names of the settings page's controls before the tab %r: %r" % (
            len(ahead), opened[1], ahead[:10]))
    walked = [opened[1]]
    # The tabs in the order the tab list holds them, which is the arrows' order.
    bar = tree.prop(tab, "Parent")
    bar = (str(bar[0]), str(bar[1])) if bar is not None else None
    order = [tree.name(child) or "" for child in (tree.children(bar) if bar else []) if tree.role(child) == "page tab"]
    seen["settings tabs in order"] = order
    if len(order) < 3 or opened[1] != order[0]:
        problems.append("the settings opened on %r of the tabs %r a reader is given" % (opened[1], order))

    def arrowed(keys, moved_from):
        """The tab told a reader once `keys` were typed, when it is another than `moved_from`."""
        after = len(tree.events)
        key(None, *keys)
        return until(lambda: tab_told(tree, app, after, lambda f: f[0] == "page tab" and f[1] != moved_from), 15)

    # Right to the last tab, then Left back to the first: each way ends at an arrow that moves
    # nowhere and tells nothing new. That arrow is followed at once by the arrow back, and the
    # tab told after both is the one beside the end: told nothing of its own, the arrow at the
    # end is heard as the toolkit's events come in their order, where a wait of seconds for
    # nothing to come was the walk's longest part.
    for arrow, back in (("Right", "Left"), ("Left", "Right")):
        end = (order[-1] if arrow == "Right" else order[0]) if order else None
        for _ in range(8):
            if walked[-1] != end:
                told = arrowed([arrow], walked[-1])
                if not told:
                    problems.append("%s on the settings' tab %r told a reader nothing: the keyboard is at %r" % (
                        arrow, walked[-1], tree.focused(app)))
                    break
                walked.append(told[1])
                continue
            beside = order[-2] if arrow == "Right" else order[1] if len(order) > 1 else None
            told = arrowed([arrow, back], end)
            if not told or told[1] != beside:
                problems.append("%s on the settings' last tab %r, then %s, told a reader %r, not %r: the keyboard is at %r" % (
                    arrow, end, back, told and told[1], beside, tree.focused(app)))
            elif arrow == "Right":
                # The way back has begun.
                walked.append(told[1])
            else:
                # Back to the first tab, where the walk ended.
                told = arrowed([arrow], beside)
                if not told or told[1] != end:
                    problems.append("%s from the settings' tab %r told a reader %r, not %r" % (
                        arrow, beside, told and told[1], end))
            break
    seen["settings tabs heard"] = walked
    if len(set(walked)) < 3 or walked[-1] != walked[0]:
        problems.append("Left and Right on the settings' tabs were heard as %r" % walked)
    mark = len(driver.terminal())
    key(None, "ctrl+comma")
    if not driver.logged(r"Page shown: (\w+)", mark, 30):
        problems.append("Ctrl+, did not leave the settings")


def grid_albums(tree, app):
    """The albums the albums grid shows, by name; None before a grid shows any."""
    for ref, role, states, _ in tree.walk(app):
        if role == "list" and SHOWING in states:
            names = [tree.name(child) or "" for child in tree.children(ref)]
            shown = sorted(name for name in names if any(name.startswith(album) for album in titles["albums"]))
            if shown:
                return shown
    return None


def a_filter_made_by_keyboard(window, tree, app):
    """Back on the albums, the library's albums playlist filtered with the keyboard alone: Return
    on the header's Filter button gives the keyboard to the filters editor, Tab reaches its
    "+ Add Filter", whose Return gives the keyboard to the new column's criterion, told a reader;
    the arrows choose Album there (the criterion named by its label, its description the item
    chosen), Tab goes on to its values button, Return opens the values with the
    keyboard in their search field, the album's name typed, Tab to the values, Down and Space
    check it: the grid shows that album alone. The values closed, the keyboard is back on their
    button, which names the album chosen."""
    mark = len(driver.terminal())
    key(None, "alt+Left")
    if not driver.logged(r"Page shown: (\w+)", mark, 30) or not until(lambda: grid_albums(tree, app), 30):
        return problems.append("Alt+Left did not go back to the albums")
    if not tab_until(window, lambda stop: stop[0] == "header" and stop[1] == "headerFilterButton"):
        return problems.append("Tab never reached the header's Filter button")
    after = len(tree.events)
    key(None, "Return")
    opened = focus_in_active_window(tree, app, "Return on the Filter button", lambda f: f[1] != "Filter", after)
    if not opened:
        return
    made = [list(opened[1:])]
    for _ in range(30):
        # A control in a table's cell is told as the cell, named by it.
        if made[-1] and made[-1][0] in ("push button", "cell") and "Add Filter" in made[-1][1]:
            break
        after = len(tree.events)
        key(None, "Tab")
        found = until(lambda: tab_told(tree, app, after, lambda f: True), 5)
        made.append(list(found) if found else None)
    else:
        return problems.append("Tab in the filters editor never reached + Add Filter: %r" % made)
    after = len(tree.events)
    key(None, "Return")
    criterion = until(lambda: tab_told(tree, app, after, lambda f: f[0] in ("combo box", "cell") and "Add" not in f[1]), 10)
    made.append(list(criterion) if criterion else None)
    if not criterion:
        told = told_focus_heard(tree, app, lambda f: True, after)
        return problems.append("Return on + Add Filter told a reader no criterion: the keyboard is at %r, told %r: %s" % (
            tree.focused(app), told, told and as_a_reader_follows(tree, app, told[0])))
    # The criteria read in their sorted order: Up towards the first, then Down past it. The
    # choice is named by its label, its description reads the item chosen.
    def on_album():
        found = tree.focused_object(app)
        return bool(found) and found[1] in ("combo box", "cell") and (found[2] or "").startswith("Criterion") and \
            str(tree.prop(found[0], "Description")) == "Album"
    for arrow in ("Up",) * 12 + ("Down",) * 24:
        if on_album():
            break
        after = len(tree.events)
        key(None, arrow)
        until(lambda: tab_told(tree, app, after, lambda f: f[0] in ("combo box", "cell")), 5)
    else:
        return problems.append("Down on the new column's criterion never chose Album: %r" % (tree.focused(app),))
    after = len(tree.events)
    key(None, "Tab")
    values = until(lambda: tab_told(tree, app, after, lambda f: f[0] in ("push button", "cell") and not (f[1] or "").startswith("Criterion")), 5)
    made.append(list(values) if values else None)
    if not values:
        return problems.append("Tab from the criterion told no values button: %r" % (tree.focused(app),))
    key(None, "Return")
    if not focus_now(tree, app, lambda f: f[0] == "text", 10):
        return problems.append("Return on the values button left the keyboard at %r" % (tree.focused(app),))
    album = titles["albums"][1]
    run("xdotool", "type", "--delay", "20", album)
    key(None, "Tab")
    if not focus_now(tree, app, lambda f: f[0] in ("list", "list item"), 10):
        return problems.append("Tab from the values' search left the keyboard at %r" % (tree.focused(app),))
    key(None, "Down")
    on_value = focus_now(tree, app, lambda f: f[0] == "list item", 10)
    key(None, "space")
    shown = until(lambda: (lambda names: names if names and len(names) == 1 and names[0].startswith(album) else None)(
        grid_albums(tree, app)), 20)
    seen["filter made by keyboard"] = [made, on_value, shown]
    if not shown:
        problems.append("checking %r in the values did not filter the albums: %r" % (album, grid_albums(tree, app)))
    # The values close with the page refiltered, or by Escape: the keyboard is on their button.
    before = tree.focused(app)
    if before and before[0] in ("list", "list item", "text"):
        key(None, "Escape")
    if not focus_now(tree, app, lambda f: f[0] in ("push button", "cell") and f[1].startswith(album), 10):
        problems.append("the values closed (the keyboard at %r) left the keyboard at %r, not on their button" % (
            before, tree.focused(app)))
        return
    # Opened again, the values lie over the editor in its window: F6 from their search field goes
    # on to the main window's part after the editor, as from the editor's own controls.
    key(None, "Return")
    if not focus_now(tree, app, lambda f: f[0] == "text", 10):
        return problems.append("Return on the values button again left the keyboard at %r" % (tree.focused(app),))
    stop = press_for_stop(None, "F6")
    seen["F6 from the values"] = stop
    if not stop or stop[0] != "transport":
        problems.append("F6 from the filter's values went to %r, not on to the transport after the editor" % (stop,))


def the_panel_from_the_go_menu(window, tree, app):
    """The metadata panel opened from the Go menu (Alt+G, the arrows, Return): every control its
    Tab reaches is heard by a reader, which follows each focus event's source to the program
    through live objects in the active window; the title edited and saved by Ctrl+S, as
    metaflac reads the file."""
    start = tree.focused_object(app)
    main = start and top_window(tree, app, start[0])
    key(None, "alt+g")
    if not down_to_menu_item(None, tree, app, "Metadata Panel", 14):
        return problems.append("the Go menu never came to Metadata Panel: %r" % (tree.focused(app),))
    after = len(tree.events)
    key(None, "Return")
    found = focus_in_active_window(tree, app, "Return on the Go menu's Metadata Panel", lambda f: f[0] != "menu item", after,
                                   away_from=main)
    panel = found and top_window(tree, app, found[0])
    if not panel:
        return
    title = until(lambda: panel_title_field(tree, panel), 15)
    heard = []
    for _ in range(40):
        before = tree.focused_object(app)
        after_key = len(tree.events)
        key(None, "Tab")
        moved = until(lambda: (lambda f: f if f and (not before or f[0] != before[0]) else None)(tree.focused_object(app)), 5)
        if not moved:
            break
        told = until(lambda: told_focus_heard(tree, app, lambda f: f == moved[1:], after_key), 5)
        followed = as_a_reader_follows(tree, app, told[0]) if told else "no focus event told it"
        heard.append([list(moved[1:]), followed])
        if followed:
            problems.append("from the Go menu, a reader hears nothing for the panel's %r: %s" % (moved[1:], followed))
        if title and moved[0] == title[0]:
            break
    seen["panel from the Go menu heard"] = heard
    if not title or tree.focused(app) != ("text", "Title"):
        return problems.append("Tab never came to the panel's Title from the Go menu: %r" % heard)
    key(None, "ctrl+a")
    run("xdotool", "type", "--delay", "20", "Saved By Key")
    if not reads_typed(tree, app, "Saved By Key"):
        return problems.append("the panel's Title never read what was typed into it")
    key(None, "ctrl+s")
    saved = until(lambda: tag_in_music("Saved By Key"), 30)
    seen["saved by Ctrl+S"] = bool(saved)
    if not saved:
        problems.append("Ctrl+S in the metadata panel did not save the title typed")
    # Saved, the panel closes by Escape with no question of unsaved changes.
    key(None, "Escape")
    if not until(lambda: not metadata_button_checked(tree, app), 15):
        problems.append("Escape after Ctrl+S did not close the metadata panel: the keyboard is at %r, windows %r" % (
            tree.focused(app), [(tree.role(top), tree.name(top)) for top in tree.children(app) if ACTIVE in tree.states(top)]))


def orca_spoke_focus(orca, tree, app, since, seconds=60):
    """Whether Orca, after its first `since` utterances, spoke what has the keyboard now, its
    name first, as it presents a focus. Orca reads the events in its own time, and the toolkit
    hands it each key and waits for its answer only so long: a key typed while Orca still reads
    a flood of events (a window that opened or closed) reached the program out of its order, so
    each key waits for Orca to have caught up with the one before. The tree is read again only
    once Orca said more, or once a second while it is quiet: its log grows by many lines of
    other things while it reads a flood."""
    looked = [-1, 0.0]

    def spoken():
        said = orca.told(since)
        if not said or (len(said) == looked[0] and time.monotonic() - looked[1] < 1):
            return False
        looked[:] = [len(said), time.monotonic()]
        focused = tree.focused(app)
        name = focused[1] if focused else ""
        return bool(name) and any(one.startswith(name) for one in said)
    return bool(orca.until(spoken, seconds))


def menu_by_letter(orca, tree, app, letter):
    """The menu bar's menu of `letter` opened by Alt and the letter, with Orca listening;
    whether it opened (the keyboard on one of its items). The toolkit hands each key to the
    reader and takes it back once the reader let it by, or once it waited for the answer long
    enough (and then once more when the answer comes); a shortcut's letter it acts on at once.
    Typed together, the Alt came back after the menu had opened, and the lone Alt's release
    closed the menu again; a reader slowed by a flood of events doubles a key. Alt is held until
    Orca let it by, as a user's hand is slower than a reader, and where the menu closed again
    the chord is typed again once Orca spoke the place the keyboard went back to."""
    pressed = "PROCESS ATSPI_KEY_PRESSED_EVENT: 'Alt_L'"
    for attempt in range(3):
        before = tree.focused(app)
        heard = len(orca.spoken())
        presses = orca.log().count(pressed)
        run("xdotool", "keydown", "alt")
        orca.until(lambda: orca.log().count(pressed) > presses, 15)
        run("xdotool", "key", letter)
        run("xdotool", "keyup", "alt")
        if until(lambda: (lambda f: f if f and f[0] == "menu item" and f != before else None)(tree.focused(app)), 15) \
                and orca_spoke_focus(orca, tree, app, heard, 15):
            seen.setdefault("menu chords typed", []).append(attempt + 1)
            return True
        orca_spoke_focus(orca, tree, app, heard, 15)
    return False


def the_panel_from_the_go_menu_heard(orca, tree, app, what):
    """The metadata panel opened from the Go menu (Alt, G, the arrows, Return): each control its
    Tab reaches, through the Title field and on past the artists' rows' New Artist to the field
    after it, is spoken by Orca as it presents a focus, by its name first. The panel's window,
    or None."""
    start = tree.focused_object(app)
    main = start and top_window(tree, app, start[0])
    if not menu_by_letter(orca, tree, app, "g"):
        return problems.append("Alt and G did not open the Go menu (%s): %r" % (what, tree.focused(app)))
    for _ in range(14):
        if tree.focused(app) == ("menu item", "Metadata Panel"):
            break
        heard = len(orca.spoken())
        key(None, "Down")
        orca_spoke_focus(orca, tree, app, heard, 15)
    else:
        return problems.append("the Go menu never came to Metadata Panel (%s): %r" % (what, tree.focused(app)))
    heard = len(orca.spoken())
    key(None, "Return")
    found = focus_in_active_window(tree, app, "Return on the Go menu's Metadata Panel (%s)" % what,
                                   lambda f: f[0] != "menu item", away_from=main)
    panel = found and top_window(tree, app, found[0])
    if not panel:
        return None
    title = until(lambda: panel_title_field(tree, panel), 15)
    # The first Tab once Orca read the flood of the window's opening, which it ends by saying
    # the window.
    window_name = tree.name(panel) or ""
    if not orca.until(lambda: any(said.startswith(window_name) for said in orca.told(heard)), 60):
        problems.append("Orca did not say the panel's window %r (%s): %r" % (window_name, what, orca.spoken()[heard:]))
    said = []
    # On past the Title to the field after the artists' rows, the new artist's among them.
    reached_title = reached_new_artist = False
    for _ in range(40):
        before = tree.focused_object(app)
        heard = len(orca.spoken())
        key(None, "Tab")
        moved = until(lambda: (lambda f: f if f and (not before or f[0] != before[0]) else None)(
            tree.focused_object(app)), 5)
        if not moved:
            break
        name = moved[2]
        spoken = orca.until(lambda: [t for t in orca.told(heard) if name and t.startswith(name)] or None, 30)
        said.append([list(moved[1:]), spoken])
        if not spoken:
            problems.append("Orca said nothing of the panel's %r (%s): %r" % (moved[1:], what, orca.spoken()[heard:]))
        if reached_new_artist:
            break
        reached_title = reached_title or bool(title and moved[0] == title[0])
        reached_new_artist = reached_title and name == "New Artist"
    seen.setdefault("orca said in the panel", {})[what] = said
    if not reached_title:
        problems.append("Tab never came to the panel's Title (%s): %r" % (what, said))
    elif not reached_new_artist:
        problems.append("Tab never came to the panel's New Artist after its Title (%s): %r" % (what, said))
    return panel


def the_panel_heard_by_orca(window, tree, app):
    """With Orca listening, its debug log as the ear: a track of an album's page chosen, the
    metadata panel opened from the Go menu, and Orca speaks each control the panel's Tab
    reaches; closed by Escape and opened the same way again (in a new window), Orca speaks
    each again. Orca is the one started before the program, or one started now."""
    orca = early_orca or Orca(os.path.dirname(os.path.abspath(terminal_path)))
    try:
        if not orca.started():
            return problems.append("Orca never spoke: %r" % orca.process.poll())
        if not to_an_albums_tracks(window, tree, app):
            return
        heard = len(orca.spoken())
        key(window, "Down")
        row = focus_in_active_window(tree, app, "Down on the album's tracks", lambda f: f[0] in ("cell", "table cell"))
        if not row:
            return
        # Orca reads the events in its own time: the keys after wait for it to have read the row
        # (by its track's title: the cell the tree says is focused may be an earlier one's).
        # Back on the table, Orca may speak the table alone. Far behind the keys, Orca takes
        # the cell that has the keyboard by then as its focus while echoing a key, without a
        # word, and the cell's own focus then tells it nothing new: what it says of the row is
        # its selection alone.
        def row_spoken():
            return any(re.match(r"song\d+\.?$", said) or said.startswith("table with") or said == "selected"
                       for said in orca.told(heard))
        if not orca.until(row_spoken, 60):
            return problems.append("Orca never spoke the row %r: %r (its focus: %r)" % (
                row[2], orca.spoken()[heard:], orca.focus_changes()[-6:]))
        if not the_panel_from_the_go_menu_heard(orca, tree, app, "first"):
            return
        heard = len(orca.spoken())
        key(None, "Escape")
        if not until(lambda: not metadata_button_checked(tree, app), 15):
            return problems.append("Escape in the metadata panel did not close it")
        if not focus_in_active_window(tree, app, "Escape in the metadata panel") or not orca.until(row_spoken, 60):
            return problems.append("Orca said nothing once Escape closed the panel: %r" % orca.spoken()[heard:])
        the_panel_from_the_go_menu_heard(orca, tree, app, "again")
    finally:
        if orca is not early_orca:
            orca.stop()


MENU_ROLES = ("menu", "popup menu")
SELECTED = 23


def menu_heard(tree, app, after):
    """The menu items a reader was told had the keyboard among the events heard after the first
    `after`: (ref, name) of each, in order, that reads as an item of a menu whose children are
    named items in words."""
    tree.pump()
    items = []
    for e in tree.events[after:]:
        if e[0] != "StateChanged" or e[1] != "focused" or e[2] != 1:
            continue
        ref = (e[3], e[4])
        if tree.role(ref) != "menu item":
            continue
        parent = tree.prop(ref, "Parent")
        above = (str(parent[0]), str(parent[1])) if parent is not None else None
        names = [tree.name(child) or "" for child in tree.children(above)
                 if tree.role(child) == "menu item"] if above else []
        if above and tree.role(above) in MENU_ROLES and names and not any(glyph(n) for n in names if n):
            items.append((ref, tree.name(ref) or ""))
    return items


def last_focus(events):
    """The object the last of `events` that told a focus named."""
    return next(((e[3], e[4]) for e in reversed(events) if e[0] == "StateChanged" and e[1] == "focused" and e[2] == 1),
                None)


def a_menu_read(window, tree, app, keys, what, on, while_open=None):
    """`keys` on `on`, the name of what has the keyboard, opens a menu a reader is told of: an
    item of a menu has the keyboard at once, and Down moves it to the next, each named in words;
    Escape closes it and the keyboard is back where it was, as the last focus a reader was told.
    `while_open(menu)`, given the menu's object, looks at it while it shows. The names heard, or
    None."""
    def told_on():
        # The focus a reader was last told is `on`, or the list whose focused item is `on`.
        told = last_focus(tree.events)
        if not told or tree.name(told) == on:
            return told
        found = tree.focused_object(app)
        parent = tree.prop(found[0], "Parent") if found and found[2] == on else None
        return told if parent is not None and (str(parent[0]), str(parent[1])) == told else None
    before = until(told_on, 10)
    if not before:
        return problems.append("before %s on %s a reader was last told of %r, not %r" % (
            keys, what, tree.name(last_focus(tree.events)) if last_focus(tree.events) else None, on))
    after = len(tree.events)
    key(window, keys)
    opened = until(lambda: menu_heard(tree, app, after) or None, 10)
    if not opened:
        problems.append("%s on %s: no item of a menu was told a reader: %r" % (keys, what, [
            (e[1], tree.role((e[3], e[4])), tree.name((e[3], e[4])))
            for e in tree.events[after:] if e[1] == "focused"][:10]))
        key(window, "Escape")
        return None
    if while_open:
        parent = tree.prop(opened[0][0], "Parent")
        while_open((str(parent[0]), str(parent[1])) if parent is not None else None)
    key(window, "Down")
    moved = until(lambda: (lambda items: items if len(items) > len(opened) and items[-1][0] != opened[-1][0] else None)(
        menu_heard(tree, app, after)), 10)
    if not moved:
        problems.append("Down in the menu of %s told a reader nothing new after %r" % (what, [n for _, n in opened]))
    closing = len(tree.events)
    key(window, "Escape")
    # The item itself, which a reader reads, even where a list was told last before the menu.
    back = until(lambda: tree.pump() or (lambda told: told and tree.name(told) == on)(
        last_focus(tree.events[closing:])), 10)
    if not back:
        now = last_focus(tree.events[closing:])
        problems.append("Escape from the menu of %s told a reader the keyboard went to %r, not back to %r" % (
            what, (tree.role(now), tree.name(now)) if now else None, on))
    return [n for _, n in (moved or opened)]


def act_on(tree, ref):
    """The reader's first action on `ref` (a press, a click); whether it was done."""
    actions = tree.call(ref, "GetActions", interface="org.a11y.atspi.Action") or []
    return bool(actions) and tree.call(ref, "DoAction", 0, interface="org.a11y.atspi.Action") is not None


def the_menus(window, tree, app):
    """Every menu from the keyboard, as a reader hears it: an album tile's, a track row's and a
    found track's, each from the menu key and from Shift+F10, and a page's More from Space and
    Return, read as a menu whose items take the keyboard; and the menu bar offers Play Next."""
    if not tab_until(window, lambda stop: stop[0] == "page" and stop[1] == "gridView"):
        return problems.append("Tab never reached the albums grid")
    album = step(tree, app, "Tab to the albums grid", an_album_tile)
    if not album:
        return
    heard = {}
    for keys in ("Menu", "shift+F10"):
        heard["album " + keys] = a_menu_read(window, tree, app, keys, "an album's tile", album[1])
    a_tiles_menu_from_a_right_click(tree, app)
    mark = len(driver.terminal())
    key(window, "Return")
    if not driver.logged(r"Page shown: albumDetails", mark, 30):
        return problems.append("Return on the album opened nothing")
    # A button's menu, opened by the keys that press a button.
    if not tab_until(window, lambda stop: stop[0] == "page" and stop[1] == "pageMoreButton"):
        return problems.append("Tab never reached the album page's More")
    if step(tree, app, "Tab to the album page's More", lambda f: f[1] == "More"):
        for keys in ("space", "Return"):
            heard["page More " + keys] = a_menu_read(window, tree, app, keys, "the album page's More", "More")
    if not tab_until(window, lambda stop: stop[0] == "page" and "able" in stop[1]):
        return problems.append("Tab never reached the album's tracks")
    key(window, "Down")
    row = step(tree, app, "Down on the album's tracks", lambda f: f[0] == "cell" and f[1] != "")
    if not row:
        return
    for keys in ("Menu", "shift+F10"):
        heard["row " + keys] = a_menu_read(window, tree, app, keys, "a track row", row[1])
    key(window, "ctrl+f")
    if not step(tree, app, "Ctrl+F", lambda f: f[1] == "Search"):
        return
    mark = len(driver.terminal())
    key(window, *letters("song"))
    if not driver.logged(r'Search results for "song":[^\n]* tracks rows [1-9]', mark, 60):
        return problems.append("the search for song found no track")
    found = tab_until(window, lambda stop: stop[0] == "page" and stop[1] == "searchResult" and
                      stop[2].startswith("song"))
    if not found:
        return problems.append("Tab never reached a found track")
    for keys in ("shift+F10", "Menu"):
        heard["found " + keys] = a_menu_read(window, tree, app, keys, "a found track", found[2])
    seen["menus heard"] = heard
    # The menu bar's entries, its menus' too, shown or not.
    bar = find(tree, app, lambda r, role, states: role == "menu bar")
    entries, stack = [], [(child, 0) for child in tree.children(bar)] if bar else []
    while stack:
        ref, depth = stack.pop()
        if tree.role(ref) == "menu item":
            entries.append((ref, tree.name(ref) or ""))
        if depth < 3:
            stack.extend((child, depth + 1) for child in tree.children(ref))
    seen["menu bar entries"] = sorted({name for _, name in entries})
    play_next = next((ref for ref, name in entries if name == "Play Next"), None)
    if not play_next:
        return problems.append("no entry of the menu bar offers Play Next: %r" % seen["menu bar entries"])
    # The menu bar's Play Next on the found track and back on the track row puts each in the
    # queue, which the play queue's page then shows.
    found_title = found[2].split(", ")[0]
    play_next_from_the_edit_menu(window, tree, app, "a found track")
    key(window, "Escape", "Escape")
    mark = len(driver.terminal())
    key(window, "alt+Left")
    if not driver.logged(r"Page shown: albumDetails", mark, 30):
        return problems.append("Back did not lead to the album's page")
    if not tab_until(window, lambda stop: stop[0] == "page" and "able" in stop[1]):
        return problems.append("Tab never came back to the album's tracks")
    row = step(tree, app, "Tab back to the album's tracks", lambda f: f[0] == "cell" and f[1] != "")
    if not row:
        return
    if not play_next_from_the_edit_menu(window, tree, app, "a track row"):
        return
    queue = next((ref for ref, name in entries if name == "Play Queue"), None)
    mark = len(driver.terminal())
    if not queue or not act_on(tree, queue) or not driver.logged(r"Page shown: (\w+)", mark, 30):
        return problems.append("the menu bar's Play Queue showed no page: %r" % driver.terminal()[mark:][-400:])
    seen["queue page"] = driver.logged(r"Page shown: (\w+)", mark, 30).group(1)
    for title in (row[1], found_title):
        if not until(lambda: find(tree, app, lambda r, role, states: role == "cell" and SHOWING in states and
                                  tree.name(r) == title), 15):
            problems.append("the menu bar's Play Next on %r did not put it in the play queue: %r" % (title, [
                tree.name(r) for r, role, states, _ in tree.walk(app) if role == "cell" and SHOWING in states][:20]))
    a_buttons_menu_under_it(window, tree, app, heard)


def a_tiles_menu_from_a_right_click(tree, app):
    """A right click on the second album's tile shows its menu, the tile the one chosen for it:
    Down there gives an item of a menu with Play Next the keyboard; Escape puts it away."""
    found = tree.focused_object(app)
    parent = tree.prop(found[0], "Parent") if found else None
    tiles = tree.children((str(parent[0]), str(parent[1]))) if parent is not None else []
    second = extents(tree, tiles[1]) if len(tiles) > 1 else None
    if not second:
        return problems.append("the albums grid shows no second tile: %r" % [tree.name(t) for t in tiles])
    after = len(tree.events)
    click(None, (second[0] + second[2] // 2, second[1] + second[3] // 3), 3)
    # The menu opens under the pointer; the first Down gives its first item the keyboard.
    items = None
    for _ in range(10):
        send_keys(None, "Down")
        items = until(lambda: menu_heard(tree, app, after) or None, 2)
        if items:
            break
    menu = tree.prop(items[-1][0], "Parent") if items else None
    names = [tree.name(item) for item in tree.children((str(menu[0]), str(menu[1])))] if menu is not None else None
    seen["album right click"] = [tree.name(tiles[1]), names, SELECTED in tree.states(tiles[1])]
    if not names or "Play Next" not in names:
        problems.append("a right click on %r showed no menu with Play Next: %r" % (tree.name(tiles[1]), names))
    elif SELECTED not in tree.states(tiles[1]):
        problems.append("the menu of a right click on %r is not that tile's: it is not the one chosen" %
                        tree.name(tiles[1]))
    closing = len(tree.events)
    send_keys(None, "--clearmodifiers", "Escape")
    run("xdotool", "mousemove", "0", "0")
    # The next key once a reader is told the keyboard is back on a tile, as a user looks for
    # the menu to go first: a Return that came while the menu was still closing reached the
    # menu, and the album never opened.
    def on_a_tile():
        tree.pump()
        told = last_focus(tree.events[closing:])
        return told and tree.role(told) == "list item" and tree.name(told)

    if not until(on_a_tile, 10):
        problems.append("Escape from the menu of a right click on %r told a reader of no tile: %r" % (
            tree.name(tiles[1]), tree.focused(app)))


def extents(tree, ref):
    """(x, y, width, height) of `ref` on the screen, or None."""
    found = tree.call(ref, "GetExtents", dbus.UInt32(0), interface="org.a11y.atspi.Component") if ref else None
    return tuple(int(v) for v in found) if found is not None and len(found) == 4 else None


def a_buttons_menu_under_it(window, tree, app, heard):
    """The folders browser's More, from Space with the pointer far away in a corner of the
    screen: its menu is read as a menu and drops from under the button, not at the pointer."""
    mark = len(driver.terminal())
    key(window, "alt+g", "f")
    if not driver.logged(r"Page shown: localFoldersBrowse", mark, 30):
        return problems.append("the Go menu's Folders showed no folders page")
    more = tab_until(window, lambda stop: stop[0] == "page" and stop[1] == "foldersMoreButton")
    if not more:
        return problems.append("Tab never reached the folders' More")
    button = focus_now(tree, app, lambda f: f[1] == more[2]) and extents(tree, tree.focused_object(app)[0])
    run("xdotool", "mousemove", "0", "0")

    def placed(menu):
        shown = extents(tree, menu)
        seen["folders' More and its menu"] = [button, shown]
        # Its top edge on the button's bottom edge, its left edge at the button's.
        if not button or not shown or abs(shown[1] - (button[1] + button[3])) > 4 or abs(shown[0] - button[0]) > 4:
            problems.append("the folders' More menu at %r is not under its button at %r" % (shown, button))
    heard["folders More space"] = a_menu_read(window, tree, app, "space", "the folders' More", more[2], placed)


def play_next_from_the_edit_menu(window, tree, app, what):
    """The Edit menu opened from the keyboard on `what`, Down until its Play Next has the
    keyboard (Down passes an entry that cannot be chosen), and Return; whether it was reached."""
    after = len(tree.events)
    key(window, "alt+e")
    if not until(lambda: menu_heard(tree, app, after) or None, 10):
        problems.append("Alt+E on %s opened no menu a reader was told of" % what)
        return False
    for _ in range(15):
        if menu_heard(tree, app, after)[-1][1] == "Play Next":
            break
        told = len(menu_heard(tree, app, after))
        key(window, "Down")
        until(lambda: len(menu_heard(tree, app, after)) > told or None, 10)
    heard = [name for _, name in menu_heard(tree, app, after)]
    seen.setdefault("edit menu heard", {})[what] = heard
    if heard[-1] != "Play Next":
        key(window, "Escape")
        problems.append("Down in the Edit menu on %s never reached Play Next: %r" % (what, heard))
        return False
    key(window, "Return")
    return True


def between_the_parts(window, tree, app, parts):
    """F6 goes round `parts` (the regions the window logs) from the first, Shift+F6 back
    round, the tree's focus named after each press and the same as the stop's."""
    for keys, order in (("F6", parts[1:] + parts[:1]), ("shift+F6", list(reversed(parts)))):
        reached = []
        for _ in order:
            stop = press_for_stop(window, keys)
            if not stop:
                problems.append("%s moved the keyboard nowhere after %r" % (keys, reached))
                break
            focus = step(tree, app, "%s to the %s" % (keys, stop[0]),
                         lambda f, name=stop[2]: f[1] != "" and (not name or f[1] == name))
            reached.append([stop[0], stop[1], focus[1] if focus else None])
            if keys == "F6":
                # At the part's first stop: Shift+Tab leaves the part, and F6 from there comes
                # back to the same stop.
                before = press_tab(window, back=True)
                again = press_for_stop(window, "F6")
                if not before or before[0] == stop[0] or not again or again[:2] != stop[:2]:
                    problems.append("F6 to the %s did not land on its first stop %r (Shift+Tab %r, F6 %r)" %
                                    (stop[0], stop, before, again))
        seen.setdefault("parts", []).append([keys, reached])
        if [r[0] for r in reached] != order:
            problems.append("%s went %r, not %r" % (keys, [r[0] for r in reached], order))


def volume_settings(window, tree, app):
    """Return on the transport's volume settings button puts the keyboard in its panel; Escape
    closes the panel and gives the keyboard back to the button."""
    if not tab_until(window, lambda stop: stop[0] == "transport" and stop[1] == "volumeSettingsButton"):
        return problems.append("Tab never reached the volume settings button")
    button = step(tree, app, "Tab to the volume settings button")
    mark = len(driver.terminal())
    key(window, "Return")
    if not driver.logged(r"Audio volume settings:", mark, 30):
        return problems.append("Return on the volume settings button showed no panel")
    step(tree, app, "Return on the volume settings button", lambda f: button and f != button)
    # Its window, among the program's as a reader lists them, is said by its title.
    for role, name in unnamed_windows(tree, app):
        problems.append("the volume settings: a window of the program reads as a %s named %r" % (role, name))
    panel = until(lambda: run("xdotool", "getwindowfocus").stdout.strip() or None, 15)
    key(panel, "Escape")
    if not driver.logged(r"Anchored window closed: audioVolumeSettings", mark, 30):
        problems.append("Escape did not close the volume settings")
    step(tree, app, "Escape from the volume settings", lambda f: button and f == button)


def played_past_the_popup(window, tree, app, mark, on_popup=None):
    """After a key that plays (logged after `mark`): the popup a loud volume asks first, when it
    shows, answered by its play button (`on_popup()` called while it shows); whether the play
    button then reads Pause."""
    popup = driver.logged(r"Popup shown over the main window: ([^\n]+)|Info: Initialising the audio device", mark, 30)
    if popup and popup.group(1):
        step(tree, app, "the popup before playing")
        if on_popup:
            on_popup()
        if not tab_until(window, lambda stop: stop[1] == "popupButton1", 6):
            problems.append("Tab did not reach the popup's play button")
        key(window, "Return")
    return until(lambda: "Pause" in play_button_names(tree, app), 60) is not None


def play_an_album(window, tree, app):
    """The grid's first album opened with Return, its first track played with Return."""
    if not tab_until(window, lambda stop: stop[0] == "page" and stop[1] == "gridView"):
        return problems.append("Tab never reached the albums grid")
    album = step(tree, app, "Tab to the albums grid", an_album_tile)
    seen["played album"] = album[1].split(", ")[0] if album else None
    mark = len(driver.terminal())
    key(window, "Return")
    if not driver.logged(r"Page shown: albumDetails", mark, 30):
        return problems.append("Return on the album opened nothing")
    step(tree, app, "Return on the album")
    page_in_reading_order(window, tree, app, "the album's page")
    if not tab_until(window, lambda stop: stop[0] == "page" and "able" in stop[1]):
        return problems.append("Tab never reached the album's tracks")
    mark = len(driver.terminal())
    key(window, "Down", "Return")
    if not driver.logged(r"Table play from row (\d+)", mark, 30):
        return problems.append("Return on a track played nothing")
    if not played_past_the_popup(window, tree, app, mark):
        problems.append("Return on a track did not play it")
    # The row's leading cell, which shows no text, is named by its track.
    step(tree, app, "playing", lambda f: f[1] != "")


def album_ratings_in_music():
    """The ALBUMRATING tags of the music folder's files, as metaflac reads them."""
    names = sorted(n for n in os.listdir(titles["music"]) if n.endswith(".flac") and not n.startswith("."))
    done = run("metaflac", "--show-tag=ALBUMRATING", *(os.path.join(titles["music"], n) for n in names))
    return re.findall(r"ALBUMRATING=(\d+)", done.stdout)


def spoken_for_the_slider(tree, ref, since):
    """What a reader speaks, unasked, for the slider `ref` that has the keyboard, from the events
    heard after the first `since`: for a change of its value the value's words (the object's
    valuetext attribute) or else its bare number; the notifications that came into view."""
    spoken = []
    # Each notification's name read once, as it came.
    announcements(tree, since)
    for at in range(since, len(tree.events)):
        event = tree.events[at]
        if event[:2] == ("PropertyChange", "accessible-value") and (event[3], event[4]) == ref:
            attributes = tree.call(ref, "GetAttributes") or {}
            number = tree.prop(ref, "CurrentValue", "org.a11y.atspi.Value")
            spoken.append(str(attributes.get("valuetext") or ("%g" % float(number) if number is not None else "")))
        elif at in told_names and told_names[at] is not None:
            spoken.append(told_names[at])
    return spoken


def rate_the_album(window, tree, app):
    """Back on the album's page, Tab goes on to its stars, which the reader hears as a slider
    named Rating; Right twice gives the album two stars, which the slider then says and the
    album's four files hold. The test reads the stored rating once the program ended. (A rating
    rewrites the album's files and reloads its tracks, and with them the tracks' selection that
    the metadata panel edits: the last step on the page.)"""
    if not tab_until(window, lambda stop: stop[0] == "page" and stop[1] == "pageRating", 8):
        return problems.append("Tab never reached the album's rating")
    if not step(tree, app, "Tab to the album's rating", lambda f: f == ("slider", "Rating")):
        return
    registry = tree.bus.get_object("org.a11y.atspi.Registry", "/org/a11y/atspi/registry", introspect=False)
    for event in ("object:property-change:accessible-value", "object:state-changed:showing"):
        registry.get_dbus_method("RegisterEvent", "org.a11y.atspi.Registry")(event, signature="s", timeout=10)
    slider = tree.focused_object(app)
    mark = len(driver.terminal())
    heard_before = len(tree.events)
    # One star at a time: each is spoken before the next.
    for stars in ("1 of 5 stars", "2 of 5 stars"):
        key(window, "Right")
        until(lambda: stars in spoken_for_the_slider(tree, slider[0], heard_before), 15)
    said = until(lambda: (lambda found: found and str(tree.prop(found[0], "Description") or "") == "2 of 5 stars")(
        tree.focused_object(app)), 15)
    if not said:
        found = tree.focused_object(app)
        problems.append("Right twice on the rating: the reader hears %r" % (
            (found[1:], str(tree.prop(found[0], "Description") or "")) if found else None,))
    # Each step is spoken as the stars in words, never as a bare number. The page just come back
    # to may be told by its title meanwhile, through the same notice, renamed by the next.
    spoken = spoken_for_the_slider(tree, slider[0], heard_before)
    seen["rating spoken"] = spoken
    page_title = (seen.get("played album") or "").split(", ")[0]
    words = [said for said in spoken if said != page_title]
    if sorted(set(words)) != ["1 of 5 stars", "2 of 5 stars"] or words[0] != "1 of 5 stars":
        problems.append("Right twice on the rating: a reader speaks %r, not the stars in words" % (spoken,))
    tags = until(lambda: (lambda found: found if found == ["2"] * 4 else None)(album_ratings_in_music()), 30)
    seen["album rating tags"] = tags or album_ratings_in_music()
    if not tags:
        problems.append("Right twice on the rating: the files' album ratings are %r" % (seen["album rating tags"],))
    # Each star written changes the album's row, and the page follows it (its header logs each
    # time): through that the keyboard stays on the stars, and the reader hears of no focus
    # change, for the keyboard did not move.
    followed = driver.logged(r'(?s)Page header: ".*Page header: "', mark, 30)
    seen["page followed the rating"] = bool(followed)
    if not followed:
        problems.append("the album's page did not follow the rating's change of the album")
    focus = tree.focused(app)
    moves = [e for e in tree.heard("StateChanged", "focused", lambda ref: True) if e in tree.events[heard_before:]]
    seen["focus changes told while rating"] = len(moves)
    if focus != ("slider", "Rating") or moves:
        problems.append("after the rating the keyboard is at %r, and the reader heard %d focus changes" % (
            focus, len(moves)))


def down_twice(window, tree, app, what, test):
    """Down twice in a track table, and the step naming where the keyboard went: after the
    table logged both selections (a line each), on a row that is not the one before the keys.
    Asked at once, the focus under load was still the row before, which passes a test that any
    row passes, and the step named a row the keyboard was about to leave."""
    before = tree.focused(app)
    mark = len(driver.terminal())
    key(window, "Down", "Down")
    if not driver.logged(r"(?s)Table selection: [^\n]*\n.*Table selection: [^\n]*\n", mark, 30):
        problems.append("%s: the table logged no two selections" % what)
    return step(tree, app, what, lambda f: test(f) and f != before)


def track_told(tree, app, title):
    """Whether a notice of the program's on show tells the track `title` (with its artists)."""
    for window in tree.children(app):
        for ref in tree.children(window):
            if tree.role(ref) == "notification" and (tree.name(ref) or "").startswith(title + ", "):
                return True
    return False


def pause_what_plays(window, tree, app):
    """What plays paused by the keyboard's play key, the play buttons then reading Play, once
    the track playing was told a reader, ahead of the rating: the album's tracks are two
    minutes long, and in a slow session one ended during the rating, which heard the next
    track's title told among its stars' words."""
    if "Pause" not in play_button_names(tree, app):
        return
    key(window, "XF86AudioPlay")
    if not until(lambda: "Pause" not in play_button_names(tree, app), 30):
        return problems.append("the play key did not pause the player: %r" % (play_button_names(tree, app),))
    # A track is told a moment after it starts: the one paused is, before the session goes on.
    title = re.findall(r"Transport bar title: (\S+)", driver.terminal())
    if title and not until(lambda: track_told(tree, app, title[-1]), 15):
        problems.append("the paused track %r was never told a reader" % title[-1])


def to_a_track_before_the_rating(window, tree, app):
    """Back on the album's page, Tab goes on to its tracks and Down twice to the third, then
    Shift+Tab back above the stars, for the rating to come; the keyboard's row is the one the
    rating's reloads of the tracks must keep."""
    if not tab_until(window, lambda stop: stop[0] == "page" and stop[1] == "trackTable", 12):
        return problems.append("Tab never reached the album's tracks before the rating")
    if not down_twice(window, tree, app, "Down twice in the tracks", lambda f: f[0] == "cell"):
        return
    seen["track before the rating"] = tree.focused(app)[1]
    for _ in range(8):
        stop = press_tab(window, back=True)
        if stop and stop[0] == "page" and stop[1] == "pageFavoriteButton":
            return
    problems.append("Shift+Tab never came back above the album's rating")


def the_tracks_after_the_rating(window, tree, app):
    """After the rating, whose files the library reads again, Tab goes on to the tracks, where
    the keyboard is on the row it was on before and Return plays that track."""
    wanted = seen.get("track before the rating")
    if not wanted:
        return
    stop = tab_until(window, lambda stop: stop[0] == "page" and stop[1] == "trackTable", 8)
    if not stop:
        return problems.append("Tab never reached the album's tracks after the rating")
    step(tree, app, "Tab back to the tracks after the rating", lambda f: f == ("cell", wanted))
    mark = len(driver.terminal())
    key(window, "Return")
    played = driver.logged(r"Transport bar title: (\S+)", mark, 30)
    seen["played after the rating"] = played.group(1) if played else None
    if not played or played.group(1) != wanted:
        problems.append("Return on the tracks after the rating played %r, not %r" % (
            seen["played after the rating"], wanted))


def play_next(window, tree, app):
    """In the playing album's tracks, the row menu's key opens the row's menu; its Play Next
    puts that track after the one playing, which the next-track key then plays, and which the
    reader can read and is told."""
    tracks = titles["tracks"].get(seen.get("played album", ""), [])
    row = down_twice(window, tree, app, "Down to the album's last track", lambda f: f[1] in tracks)
    if not row:
        return
    for keys in ("Menu", "shift+F10"):
        mark = len(driver.terminal())
        key(window, keys)
        menu = driver.logged(r"Table more menu: \"([^\"]+)\"", mark, 15)
        seen.setdefault("row menu", {})[keys] = menu.group(1) if menu else None
        if not menu or menu.group(1) != "Play Next":
            return problems.append("%s on a track row opened no menu that starts with Play Next: %r" %
                                   (keys, menu.group(1) if menu else None))
        if keys == "Menu":
            key(window, "Escape")
            step(tree, app, "Escape from the row menu", lambda f: f[1] == row[1])
    mark = len(driver.terminal())
    key(window, "Return")
    step(tree, app, "Return on the menu's Play Next", lambda f: f[1] == row[1])
    # Still the track that played before; the next-track key then plays the one put next.
    if re.search(r"Table play from row|Transport bar title:", driver.terminal()[mark:]):
        problems.append("Return in the row menu played the row instead of putting it next")
    registry = tree.bus.get_object("org.a11y.atspi.Registry", "/org/a11y/atspi/registry", introspect=False)
    registry.get_dbus_method("RegisterEvent", "org.a11y.atspi.Registry")(
        "object:state-changed:showing", signature="s", timeout=10)
    since = len(tree.events)
    key(window, "ctrl+Right")
    playing = driver.logged(r"Transport bar title: (\S+)", mark, 30)
    seen["after play next"] = playing.group(1) if playing else None
    if not playing or playing.group(1) != row[1]:
        problems.append("after Play Next on %r the next track was %r" % (row[1], seen["after play next"]))
    elif until(lambda: readable(tree, app, row[1]), 30) is None:
        problems.append("the reader cannot read the track played next, %r" % row[1])
    # The new track is told a moment after it starts: waited for here, where it was played, and
    # not heard later among the words of whatever step is then under way (a rating's stars).
    elif not first_told(tree, since, lambda name: name.startswith(row[1] + ","), 30):
        problems.append("the reader was not told the track played next, %r: %r" % (
            row[1], [t[0] for t in announcements(tree, since)]))


def tab_once(window, tree, app, back=False, told=False):
    """One Tab (in a window whose Tab is the toolkit's own) and the focus it gave, once the
    keyboard has left the object that had it before the key. Read at once, the focus under load
    was still the one before: a field reached by the previous Tab was taken for this one's, while
    this Tab was already moving the keyboard past it, and the letters meant for it went on to
    the next control. With `told`, the tree is read once the program told a listener of the
    focus's move (a window of one stop tells none, and is read after the same bound): read while
    the key was on its way, each look walked the whole active window."""
    before = tree.focused_object(app)
    mark = len(tree.events)
    key(window, "shift+Tab" if back else "Tab")
    moved_told = not told or tree.focus_told_since(mark, 5)
    moved = until(lambda: (lambda f: f if f and (not before or f[0] != before[0]) else None)(
        tree.focused_object(app)), 5 if moved_told else 0.5)
    # A window of one stop keeps the keyboard where it was.
    return tuple(moved[1:]) if moved else focus_now(tree, app, seconds=5)


def tab_in_window(window, tree, app, wanted, limit=40, back=False):
    """Tabs (in a window whose Tab is the toolkit's own) until the focus passes `wanted`; the
    focus, or None."""
    for _ in range(limit):
        focus = tab_once(window, tree, app, back)
        if focus and wanted(focus):
            return focus
    return None


def letters(text):
    return ["space" if c == " " else c for c in text]


def tag_in_music(title):
    """The file of the music folder whose TITLE tag reads `title`, as metaflac reads it."""
    for name in sorted(os.listdir(titles["music"])):
        # Not the writer's temporary copy on its way to the file's name.
        if name.startswith(".") or not name.endswith(".flac"):
            continue
        path = os.path.join(titles["music"], name)
        done = run("metaflac", "--show-tag=TITLE", path)
        if done.stdout.strip() == "TITLE=" + title:
            return name
    return None


def edit_a_title(window, tree, app):
    """The header's metadata button opens the panel with the keyboard in it; a title typed
    there is saved with its Save button, and another one through the question that closing
    the panel with Escape asks: each reaches the file."""
    if not tab_until(window, lambda stop: stop[0] == "header" and stop[1] == "headerMetadataButton"):
        return problems.append("Tab never reached the metadata button")
    key(window, "Return")
    panel = step(tree, app, "Return on the metadata button", lambda f: f[1] != "Metadata")
    if not panel:
        return
    panel_window = until(lambda: run("xdotool", "getwindowfocus").stdout.strip() or None, 15)
    if not panel_window:
        return problems.append("no window has the keyboard after the panel opened")
    if not tab_in_window(panel_window, tree, app, lambda f: f[1] == "Title"):
        return problems.append("Tab never reached the panel's title field")
    key(panel_window, "ctrl+a", *letters("keyed"))
    if not tab_in_window(panel_window, tree, app, lambda f: f[1] == "Save"):
        return problems.append("Tab never reached the panel's Save button")
    step(tree, app, "Tab to Save")
    saving = len(driver.terminal())
    key(panel_window, "Return")
    seen["saved with Save"] = until(lambda: tag_in_music("keyed"), 30)
    if not seen["saved with Save"]:
        problems.append("Return on Save did not write the title to the file")
    # The file is written before the library takes the save: until the panel says the save
    # finished, it takes no edit, and a title typed then was never one to ask about.
    elif not driver.logged(r"Track panel save finished", saving, 30):
        problems.append("the panel never said its save finished")
    step(tree, app, "Return on Save")
    # Another title, left unsaved: Escape closes the panel as its Close does, which asks first;
    # Left chooses Save and Return saves it; the window under the question has the keyboard
    # again after.
    if not tab_in_window(panel_window, tree, app, lambda f: f[1] == "Title", back=True):
        return problems.append("Tab never came back to the panel's title field")
    key(panel_window, "ctrl+a", *letters("twice"))
    if not reads_typed(tree, app, "twice"):
        return problems.append("the panel's Title never read what was typed into it")
    mark = len(driver.terminal())
    key(panel_window, "Escape")
    if not driver.logged(r"Popup: Unsaved changes", mark, 30):
        return problems.append("Escape in the panel with an unsaved title asked nothing")
    step(tree, app, "the question about the unsaved title", lambda f: f[1] == "Cancel")
    read_as_dialog(tree, app, "Unsaved changes")
    question = question_has_the_keyboard("Unsaved changes")
    key(question, "Left")
    step(tree, app, "Left in the question", lambda f: f[1] == "Save")
    key(question, "Return")
    seen["saved from the question"] = until(lambda: tag_in_music("twice"), 30)
    if not seen["saved from the question"]:
        problems.append("the question's Save did not write the title to the file")
    # The header's toggle shows the panel closed.
    if until(lambda: find(tree, app, lambda r, role, states: role == "check box" and tree.name(r) == "Metadata" and
                          CHECKED not in states), 15) is None:
        problems.append("the question's Save did not close the panel")
    step(tree, app, "Return on the question's Save", lambda f: f[1] == "Metadata")
    # The window's own keys answer again: F6 moves on from the header.
    stop = press_for_stop(window, "F6")
    seen["F6 after the question"] = list(stop) if stop else None
    if not stop or stop[0] != "sidebar":
        problems.append("F6 after the question's Save did not reach the sidebar but %r" % (stop,))
    key(window, "shift+F6")
    step(tree, app, "Shift+F6 back to the header", lambda f: f[1] != "" and f[0] != "tree item")


def add_a_folder(window, tree, app):
    """Ctrl+, and the arrows reach the library settings, Tab its Add button; Return opens the
    folder dialog with the keyboard in its name field, the folder's path typed there and Return
    add it: the window under the dialog has the keyboard again, and the library shows the
    album in the folder."""
    folder = os.path.join(os.path.dirname(titles["music"]), "more music")
    os.makedirs(folder, exist_ok=True)
    added = os.path.join(folder, "added.flac")
    shutil.copy(os.path.join(titles["music"], "1.flac"), added)
    run("metaflac", "--remove-tag=ALBUM", "--remove-tag=TITLE", "--set-tag=ALBUM=Added By Keys", "--set-tag=TITLE=keys",
        added)
    mark = len(driver.terminal())
    key(window, "ctrl+comma")
    if not driver.logged(r"Page shown: settings", mark, 30):
        return problems.append("Ctrl+, did not open the settings")
    key(window, "Right")
    step(tree, app, "Right to the library settings", lambda f: f[0] == "page tab")
    if not tab_until(window, lambda stop: stop[1] == "addFolderButton"):
        return problems.append("Tab never reached the library's Add button")
    add = step(tree, app, "Tab to the library's Add button")
    key(window, "Return")
    if not step(tree, app, "Return on Add", lambda f: f[0] == "text"):
        return
    mark = len(driver.terminal())
    key(window, "ctrl+a")
    run("xdotool", "type", "--delay", "20", folder)
    if not driver.logged(r"File dialog name field: " + re.escape(folder) + r"\n", mark, 30):
        return problems.append("the folder's path never reached the dialog's name field")
    key(window, "Return")
    if not driver.logged(r"Folder added from the settings page: " + re.escape(folder), mark, 30):
        return problems.append("Return in the folder dialog added no folder")
    if not step(tree, app, "Return in the folder dialog", lambda f: f == add):
        return
    a_folder_refused(window, tree, app, add)
    key(window, "ctrl+comma")
    step(tree, app, "Ctrl+, back from the settings")
    seen["added album"] = until(lambda: any(name.startswith("Added By Keys") for name in album_items(tree, app) or []), 60)
    if not seen["added album"]:
        problems.append("the added folder's album is not in the library: %r" % album_items(tree, app))


def a_folder_refused(window, tree, app, add):
    """Return on Add again and the disk's root typed into the folder dialog: the library cannot
    follow it, and the alert saying so, answered by Return, leaves the window under it with the
    keyboard, back on the Add button (`add`, as the reader named it)."""
    key(window, "Return")
    if not step(tree, app, "Return on Add again", lambda f: f[0] == "text"):
        return
    mark = len(driver.terminal())
    key(window, "ctrl+a")
    run("xdotool", "type", "--delay", "20", "/")
    if not driver.logged(r"File dialog name field: /\n", mark, 30):
        return problems.append("the root's path never reached the dialog's name field")
    key(window, "Return")
    if not driver.logged(r"Folder added from the settings page: / \(1\)", mark, 30):
        return problems.append("Return in the folder dialog did not try the root")
    alert = until(lambda: x_windows.shown_windows("^The folder could not be added$"), 30)
    if not alert:
        return problems.append("the refused folder asked nothing")
    step(tree, app, "the refused folder's alert", lambda f: f[0] == "push button" and f[1] == "OK")
    key(window, "Return")
    gone = until(lambda: alert[0] not in x_windows.shown_windows("^The folder could not be added$"), 30)
    if not gone:
        return problems.append("Return left the refused folder's alert open")
    # No window manager keeps the active window: the display's keyboard focus is asked instead.
    def focus():
        return x_windows.focused_window()
    seen["keyboard after the alert"] = until(lambda: focus() == window, 15)
    if not seen["keyboard after the alert"]:
        problems.append("the window under the alert never had the keyboard again: %r" % focus())
    step(tree, app, "Return on the alert", lambda f: f == add)


def make_a_playlist(window, tree, app):
    """Return on the header's playlists button opens the panel with the keyboard in it; its
    New Playlist button makes a row whose name is typed in place and Return keeps it; heard,
    F2 then renames it, the keyboard staying on its row."""
    if not tab_until(window, lambda stop: stop[0] == "header" and stop[1] == "headerPlaylistButton"):
        return problems.append("Tab never reached the playlists button")
    key(window, "Return")
    step(tree, app, "Return on the playlists button", lambda f: f[1] != "Playlists")
    if not tab_in_window(window, tree, app, lambda f: f[1] == "New Playlist"):
        return problems.append("Tab never reached the panel's New Playlist button")
    mark = len(driver.terminal())
    key(window, "Return")
    if not driver.logged(r"Playlists rows:[^\n]* New Playlist \d", mark, 30):
        return problems.append("Return on New Playlist made no row")
    # The name is typed in place, in an editor the reader finds focused and names.
    step(tree, app, "New Playlist's name editor", lambda f: f == ("text", "Playlist Name"))
    key(window, "ctrl+a")
    run("xdotool", "type", "--delay", "20", "Typed Keys")
    key(window, "Return")
    named = driver.logged(r"Playlists rows:[^\n]* (Typed Keys) \d", mark, 30)
    seen["playlist named"] = bool(named)
    if not named:
        problems.append("the new playlist did not keep the name typed")
    # The keyboard stays on the new playlist's row: the reader hears it, and the arrows go on
    # from there.
    if not step(tree, app, "Return on the new playlist's name", lambda f: f == ("tree item", "Typed Keys")):
        return
    # Heard, F2 renames it: Down then goes on to another playlist's page, which the everyday
    # tasks after this one do not start from.
    if mode == "heard":
        rename_a_playlist(window, tree, app, "Typed Keys", "Keys Typed Again")
    key(window, "Escape")
    step(tree, app, "Escape from the playlists panel", lambda f: f[1] == "Playlists")


def outline_rows(tree, app):
    """The names of the playlists outline's rows on show, top to bottom."""
    outline = find(tree, app, lambda r, role, states: role == "tree" and tree.name(r) == "Playlists" and SHOWING in states)
    return [tree.name(ref) or "" for ref, role, states, _ in tree.walk(outline)
            if role == "tree item" and SHOWING in states] if outline else []


def rename_a_playlist(window, tree, app, name, new_name):
    """With the keyboard on the playlist `name`'s row, F2 opens its name in place, the new name
    typed and Return keep it: the keyboard stays on that playlist's row, wherever the outline
    now sorts it, so that Down goes on to the row below it, not to the first row."""
    mark = len(driver.terminal())
    key(window, "F2")
    step(tree, app, "F2 on the playlist's row", lambda f: f == ("text", "Playlist Name"))
    key(window, "ctrl+a")
    run("xdotool", "type", "--delay", "20", new_name)
    key(window, "Return")
    if not driver.logged(r"Playlists rows:[^\n]* (%s) \d" % re.escape(new_name), mark, 30):
        return problems.append("the playlist did not take the name %r typed" % new_name)
    renamed = step(tree, app, "Return on the playlist's new name", lambda f: f == ("tree item", new_name))
    rows = until(lambda: (lambda shown: shown if new_name in shown else None)(outline_rows(tree, app)), 15) or []
    seen["outline after the rename"] = rows
    if not renamed:
        return
    after = rows[rows.index(new_name) + 1:] if new_name in rows else []
    if not after:
        return problems.append("no row below the renamed playlist to go on to: %r" % rows)
    key(window, "Down")
    below = step(tree, app, "Down after the rename", lambda f: f[0] == "tree item" and f != renamed)
    seen["down after the rename"] = [new_name, below[1] if below else None, after]
    if not below or below[1] not in after:
        problems.append("Down after renaming %r went to %r, not on below it to one of %r" % (
            new_name, below[1] if below else None, after))


def switch_the_theme(window, tree, app):
    """Ctrl+, opens the settings with the keyboard on its tabs; the arrows reach Appearance,
    Tab the light theme's choice and the space bar chooses it."""
    mark = len(driver.terminal())
    key(window, "ctrl+comma")
    if not driver.logged(r"Page shown: settings", mark, 30):
        return problems.append("Ctrl+, did not open the settings")
    step(tree, app, "Ctrl+, to the settings")
    key(window, "Right", "Right", "Right")
    step(tree, app, "Right to the appearance settings")
    light = tab_until(window, lambda stop: stop[1] == "lightThemeButton")
    if not light:
        return problems.append("Tab never reached the light theme's choice")
    mark = len(driver.terminal())
    key(window, "space")
    # The page styles itself again in the theme chosen.
    chosen = driver.logged(r"Settings page styled: \w+ font, light", mark, 15)
    seen["light chosen"] = chosen is not None
    if not chosen:
        problems.append("the space bar on the light theme's choice did not choose it")
    step(tree, app, "space on the light theme")
    # The sidebar's order is a table that Tab leaves again, as every control.
    if not tab_until(window, lambda stop: stop[1] == "sourceOrderTable"):
        return problems.append("Tab never reached the sidebar's order")
    after = press_tab(window)
    seen["tab after the sidebar's order"] = list(after) if after else None
    if not after or after[1] == "sourceOrderTable":
        problems.append("Tab did not leave the sidebar's order: %r" % (after,))
    key(window, "ctrl+comma")
    step(tree, app, "Ctrl+, back from the settings")


def mini_player_opened(window, tree, app):
    """Tab on to the transport's mini player button and Return: the mini player's windows once
    one shows, or None (a problem said why)."""
    if not tab_until(window, lambda stop: stop[0] == "transport" and stop[1] == "showMiniPlayerButton"):
        return problems.append("Tab never reached the mini player button")
    key(window, "Return")
    mini = until(lambda: x_windows.shown_windows("^Corvelane Forge Mini Player$"), 30)
    if not mini:
        problems.append("Return on the mini player button showed no mini player")
    return mini


def the_mini_player(window, tree, app):
    """The transport's mini player button opens the mini player with the keyboard in it; Tab
    reaches each of its controls, Escape and its close button go back to the main window."""
    mini = mini_player_opened(window, tree, app)
    if not mini:
        return
    step(tree, app, "Return on the mini player button")
    check_names(tree, app, "mini player")
    wanted = {"Close", "Add to Playlist", "More", "Full Screen", "Technical Page"}
    reached = set()
    for _ in range(30):
        focus = tab_once(mini[0], tree, app)
        if focus:
            reached.add(focus[1])
        if wanted <= reached:
            break
    seen["mini player stops"] = sorted(reached)
    if not wanted <= reached:
        problems.append("Tab in the mini player never reached %r" % sorted(wanted - reached))
    # Escape goes back to the main window from any control; Return on the bar's button opens
    # the mini player again.
    key(mini[0], "Escape")
    if until(lambda: not x_windows.shown_windows("^Corvelane Forge Mini Player$"), 30) is None:
        return problems.append("Escape did not leave the mini player")
    step(tree, app, "Escape in the mini player", lambda f: f[1] == "Mini Player")
    key(window, "Return")
    mini = until(lambda: x_windows.shown_windows("^Corvelane Forge Mini Player$"), 30)
    if not mini:
        return problems.append("Return on the mini player button did not open it again")
    if not tab_in_window(mini[0], tree, app, lambda f: f[1] == "Close"):
        return problems.append("Tab never came back to the mini player's close button")
    key(mini[0], "space")
    if until(lambda: not x_windows.shown_windows("^Corvelane Forge Mini Player$"), 30) is None:
        problems.append("the space bar on the close button did not leave the mini player")
    step(tree, app, "space on the mini player's close button")


def search_field(window, tree, app):
    """Ctrl+F puts the keyboard in the search field; once it holds a letter its clear button
    shows, named in words; Escape leaves the field."""
    key(window, "ctrl+f")
    step(tree, app, "Ctrl+F", lambda f: f[1] == "Search")
    key(window, "x")
    if until(lambda: find(tree, app, lambda r, role, states: role == "push button" and SHOWING in states and
                          tree.name(r) == "Clear Search"), 15) is None:
        problems.append("the search field's clear button is not named: %r" % [
            tree.name(r) for r, role, states, _ in tree.walk(app) if role == "push button" and SHOWING in states][:40])
    key(window, "BackSpace", "Escape")
    step(tree, app, "Escape from the search field", lambda f: f[1] != "Search")


# The name each notification heard had when it was first looked at, by the event's place among
# those heard: a window tells everything through one notification, renamed each time.
told_names = {}


def announcements(tree, since=0):
    """(name, ref) of each notification the reader heard come into view after the first `since`
    events, as read once it came: what a reader speaks unasked."""
    tree.pump()
    told = []
    for at in range(since, len(tree.events)):
        event = tree.events[at]
        if event[0] == "StateChanged" and event[1] == "showing" and event[2] == 1:
            ref = (event[3], event[4])
            if at not in told_names:
                told_names[at] = tree.name(ref) or "" if tree.role(ref) == "notification" else None
            if told_names[at] is not None:
                told.append((told_names[at], ref))
    return told


def first_told(tree, since, wanted, seconds=15):
    """The first notification heard after `since` whose name passes `wanted`, once one came."""
    return until(lambda: next((t for t in announcements(tree, since) if wanted(t[0])), None), seconds)


def window_of(tree, app, ref):
    """The name of the program's window that holds `ref`."""
    window = top_window(tree, app, ref)
    return tree.name(window) if window else None


def sidebar_rows(tree, app):
    """The names of the sidebar's rows on show, top to bottom."""
    sidebar = find(tree, app, lambda r, role, states: role == "tree" and tree.name(r) == "Sidebar")
    return [tree.name(ref) or "" for ref, role, states, _ in tree.walk(sidebar)
            if role == "tree item" and SHOWING in states] if sidebar else []


def a_sidebar_page_heard(window, tree, app):
    """A page chosen in the sidebar with Down and Return is told by its title, and the sidebar's
    keyboard stays on the row chosen: the next Down goes on to the row below it."""
    stop = None
    for _ in range(5):
        stop = press_for_stop(window, "F6")
        if stop and stop[0] == "sidebar":
            break
    if not stop or stop[0] != "sidebar":
        return problems.append("F6 never reached the sidebar")
    rows = sidebar_rows(tree, app)
    start = step(tree, app, "F6 to the sidebar", lambda f: f[0] == "tree item")
    if not start:
        return
    # Past the row of the page shown.
    key(window, "Down", "Down")
    chosen = step(tree, app, "Down twice in the sidebar", lambda f: f[0] == "tree item" and f != start)
    if not chosen or chosen[1] not in rows:
        return problems.append("Down in the sidebar reached %r, no row of %r" % (chosen, rows))
    since = len(tree.events)
    mark = len(driver.terminal())
    key(window, "Return")
    if not driver.logged(r"Page shown: (\w+)", mark, 30):
        return problems.append("Return on the sidebar's %r showed no page" % chosen[1])
    heard = first_told(tree, since, lambda name: name == chosen[1])
    seen["sidebar page told"] = [heard[0] if heard else None, [t[0] for t in announcements(tree, since)]]
    if not heard:
        problems.append("the page chosen in the sidebar, %r, was not told: the reader heard %r" % (
            chosen[1], [t[0] for t in announcements(tree, since)]))
    step(tree, app, "Return on the sidebar's %s" % chosen[1], lambda f: f == chosen)
    below = rows[rows.index(chosen[1]) + 1] if rows.index(chosen[1]) + 1 < len(rows) else None
    key(window, "Down")
    after = step(tree, app, "Down after the page chosen", lambda f: f[0] == "tree item" and f != chosen)
    seen["down after the page chosen"] = [chosen[1], after[1] if after else None, below]
    if not after or after[1] != below:
        problems.append("Down after choosing %r went to %r, not to the row below, %r" % (
            chosen[1], after[1] if after else None, below))


def the_settings_heard(window, tree, app):
    """Ctrl+, opens the settings, told by their title at once; Ctrl+, again goes back."""
    since = len(tree.events)
    mark = len(driver.terminal())
    key(window, "ctrl+comma")
    if not driver.logged(r"Page shown: settings", mark, 30):
        return problems.append("Ctrl+, did not open the settings")
    heard = first_told(tree, since, lambda name: name == "Settings")
    seen["settings told"] = [t[0] for t in announcements(tree, since)]
    if not heard:
        problems.append("the settings were not told: the reader heard %r" % seen["settings told"])
    step(tree, app, "Ctrl+, to the settings")
    mark = len(driver.terminal())
    key(window, "ctrl+comma")
    if not driver.logged(r"Page shown: (\w+)", mark, 30):
        problems.append("Ctrl+, did not leave the settings")
    step(tree, app, "Ctrl+, back from the settings")


def search_results_heard(window, tree, app):
    """A query typed after Ctrl+F shows the search results page, told by its title; there Tab
    leaves the field and Ctrl+F puts the keyboard in it again."""
    key(window, "ctrl+f")
    if not step(tree, app, "Ctrl+F", lambda f: f[1] == "Search"):
        return
    since = len(tree.events)
    mark = len(driver.terminal())
    key(window, *letters("song"))
    if not driver.logged(r'Search results for "song":[^\n]* rows [1-9]', mark, 60):
        return problems.append("the search for song showed no results")
    heard = first_told(tree, since, lambda name: name == "Search Results")
    seen["search results told"] = [t[0] for t in announcements(tree, since)]
    if not heard:
        problems.append("the search results page was not told: the reader heard %r" % seen["search results told"])
    key(window, "Tab")
    step(tree, app, "Tab from the search field on its results", lambda f: f[1] != "Search")
    mark = len(driver.terminal())
    key(window, "ctrl+f")
    step(tree, app, "Ctrl+F on the search results", lambda f: f[1] == "Search")
    if re.search(r"Page shown: ", driver.terminal()[mark:]):
        problems.append("the search results page was left before Ctrl+F")
    key(window, "Escape")
    step(tree, app, "Escape from the search field again", lambda f: f[1] != "Search")


def the_mini_player_heard(window, tree, app):
    """In the mini player the main window's keys work: Ctrl+Right plays the next track, which
    the reader is told from the mini player while the keyboard stays where it was, and heard, the
    next one, titled the same, is told again; back in the
    main window no track that played before is told again; Ctrl+Q there ends the program."""
    before = driver.logged(r"Transport bar title: (\S+)", 0, 30)
    if not before:
        return problems.append("no track played before the mini player")
    playing = before.group(1)
    if not tab_until(window, lambda stop: stop[0] == "transport" and stop[1] == "showMiniPlayerButton"):
        return problems.append("Tab never reached the mini player button")
    key(window, "Return")
    mini = until(lambda: x_windows.shown_windows("^Corvelane Forge Mini Player$"), 30)
    if not mini:
        return problems.append("Return on the mini player button showed no mini player")
    focus = step(tree, app, "Return on the mini player button")
    if not focus:
        return
    since = len(tree.events)
    key(mini[0], "ctrl+Right")
    heard = first_told(tree, since, lambda name: name.startswith("song") and not name.startswith(playing + ","), 30)
    seen["mini player told"] = [(t[0], window_of(tree, app, t[1])) for t in announcements(tree, since)]
    if not heard:
        problems.append("Ctrl+Right in the mini player told no new track: the reader heard %r" % seen["mini player told"])
    elif window_of(tree, app, heard[1]) != "Corvelane Forge Mini Player":
        problems.append("the mini player's new track was told from %r" % window_of(tree, app, heard[1]))
    step(tree, app, "Ctrl+Right in the mini player", lambda f: f == focus)
    # Heard, the album's track after that one has its title (on a desktop the album ends there).
    if heard and mode == "heard":
        heard = the_same_title_told_again(mini[0], tree, heard[0]) or heard
    # Back in the main window: once the keyboard is there, nothing heard on the way told a
    # track that is not the one playing.
    since = len(tree.events)
    key(mini[0], "Escape")
    if until(lambda: not x_windows.shown_windows("^Corvelane Forge Mini Player$"), 30) is None:
        return problems.append("Escape did not leave the mini player")
    step(tree, app, "Escape in the mini player", lambda f: f[1] == "Mini Player")
    now = heard[0].split(",")[0] if heard else None
    stale = [t[0] for t in announcements(tree, since) if not now or not t[0].startswith(now + ",") and t[0] != now]
    seen["told on the way back"] = [t[0] for t in announcements(tree, since)]
    if stale:
        problems.append("back from the mini player the reader was told %r, not the track playing, %r" % (stale, now))
    key(window, "Return")
    mini = until(lambda: x_windows.shown_windows("^Corvelane Forge Mini Player$"), 30)
    if not mini:
        return problems.append("Return on the mini player button did not open it again")
    step(tree, app, "Return on the mini player button again")
    key(mini[0], "ctrl+q")
    ended = until(lambda: driver.proc.poll() is not None, 30)
    status = driver.finish(wait=bool(ended)) if ended else None
    seen["quit from the mini player"] = status
    if status is None:
        problems.append("Ctrl+Q in the mini player did not end the program")
    return status


def the_same_title_told_again(mini, tree, told):
    """Ctrl+Right once more in the mini player, to a track with the title and the artist of the
    one just told (`told`, as the reader heard it): a new track, told as one although its words
    are the same. What was heard, or None."""
    since = len(tree.events)
    key(mini, "ctrl+Right")
    again = first_told(tree, since, lambda name: name.startswith("song"), 30)
    seen["mini player told again"] = [t[0] for t in announcements(tree, since)]
    if not again:
        problems.append("Ctrl+Right in the mini player to another track titled %r told nothing: the reader heard %r" % (
            told, seen["mini player told again"]))
    elif again[0] != told:
        problems.append("the track after %r was told as %r: its title is the same" % (told, again[0]))
    return again


def settings_tab(window, tree, app, tab):
    """Ctrl+, and Right until the keyboard is on the settings' tab named `tab` (in any case);
    whether it came there. The settings show in either case."""
    mark = len(driver.terminal())
    key(window, "ctrl+comma")
    if not driver.logged(r"Page shown: settings", mark, 30):
        problems.append("Ctrl+, did not open the settings for the %s tab" % tab)
        return False
    at = focus_now(tree, app, lambda f: f[0] == "page tab", 3)
    for _ in range(8):
        if at and at[1].lower() == tab.lower():
            return True
        key(window, "Right")
        # Each Right is followed to the tab it reaches, not waited out as a look for the one
        # wanted: a tab on the way cost the whole three seconds.
        at = focus_now(tree, app, lambda f, before=at: f[0] == "page tab" and f != before, 3)
    problems.append("Right on the settings' tabs never reached %s: %r" % (tab, tree.focused(app)))
    return False


def quiet_gauges(window, tree, app):
    """The audio settings' processor and memory gauges follow the load every second: a reader
    hears a progress bar's every change, and the texts beside them say the same, so none of
    them reads as one."""
    if settings_tab(window, tree, app, "audio"):
        gauges_heard(tree, app)
    key(window, "ctrl+comma")
    step(tree, app, "Ctrl+, back from the audio settings")


def gauges_heard(tree, app):
    box = until(lambda: find(tree, app, lambda r, role, states: role == "panel" and tree.name(r) == "Computer" and
                             SHOWING in states), 30)
    if not box:
        return problems.append("the audio settings show no Computer box")
    inside = {ref for ref, _, _, _ in tree.walk(box)}
    since = len(tree.events)
    mark = len(driver.terminal())
    # Three turns of the gauges, each following the load.
    if not driver.logged(r"(?s)(Audio settings load shown.*){3}", mark, 30):
        return problems.append("the Computer box's gauges never followed the load")
    changes = [e for e in tree.heard("PropertyChange", "accessible-value", lambda ref: ref in inside)
               if e in tree.events[since:]]
    heard = sorted({tree.role((e[3], e[4])) for e in changes})
    seen["gauge changes heard as"] = [len(changes), heard]
    if "progress bar" in heard:
        problems.append("the Computer box's gauges read as progress bars, heard at every change: %r" % heard)


def one_stop_per_choice(window, tree, app):
    """On the appearance settings each choice of the theme and of the text size is one stop:
    Tab meets each of their names once."""
    if settings_tab(window, tree, app, "appearance"):
        stops_of_choices(window)
    key(window, "ctrl+comma")
    step(tree, app, "Ctrl+, back from the appearance settings")


def stops_of_choices(window):
    names = ("Dark Mode toggle button: Dark Mode", "Dark Mode toggle button: Light Mode", "Normal text", "Large text")
    stops = []
    for _ in range(30):
        stop = press_tab(window)
        if not stop or stop[1] == "sourceOrderTable":
            break
        stops.append(stop[2])
    seen["appearance stops"] = stops
    for name in names:
        if stops.count(name) != 1:
            problems.append("Tab on the appearance settings met %r %d times: %r" % (name, stops.count(name), stops))


def unsaved_changes_cancelled(window, tree, app):
    """The metadata panel names each of its fields apart; a title typed there and left unsaved
    makes closing the panel ask first, and Escape cancels the question: the panel stays open
    with the title unsaved and the keyboard back where it was. The question's Save then closes
    it."""
    if not tab_until(window, lambda stop: stop[0] == "header" and stop[1] == "headerMetadataButton"):
        return problems.append("Tab never reached the metadata button")
    key(window, "Return")
    if not step(tree, app, "Return on the metadata button", lambda f: f[1] != "Metadata"):
        return
    panel_window = until(lambda: run("xdotool", "getwindowfocus").stdout.strip() or None, 15)
    if not tab_in_window(panel_window, tree, app, lambda f: f[1] == "Title"):
        return problems.append("Tab never reached the panel's title field")
    fields = [tree.name(ref) or "" for ref, role, states, _ in tree.walk(app)
              if role == "text" and SHOWING in states and tree.name(ref) != "Search"]
    seen["metadata fields"] = fields
    twice = sorted({name for name in fields if fields.count(name) > 1})
    if twice:
        problems.append("the metadata panel's fields share the names %r: %r" % (twice, fields))
    key(panel_window, "ctrl+a", *letters("unsaved"))
    if not reads_typed(tree, app, "unsaved"):
        return problems.append("the panel's Title never read what was typed into it")
    # F6 out of the panel to the header, where Return on the metadata button closes the panel.
    for _ in range(6):
        stop = press_for_stop(panel_window, "F6")
        if stop and stop[0] == "header":
            break
    if not tab_until(window, lambda stop: stop[0] == "header" and stop[1] == "headerMetadataButton"):
        return problems.append("Tab never came back to the metadata button")
    button = step(tree, app, "Tab back to the metadata button", lambda f: f[1] == "Metadata")
    mark = len(driver.terminal())
    key(window, "Return")
    if not driver.logged(r"Popup: Unsaved changes", mark, 30):
        return problems.append("closing the panel with an unsaved title asked nothing")
    step(tree, app, "the question about the unsaved title", lambda f: f[1] == "Cancel")
    question = question_has_the_keyboard("Unsaved changes")
    key(question, "Escape")
    asked = lambda: [c for c in tree.children(app) if tree.role(c) == "dialog" and tree.name(c) == "Unsaved changes" and
                     SHOWING in tree.states(c)]
    if until(lambda: not asked(), 15) is None:
        return problems.append("Escape did not cancel the Unsaved changes question")
    step(tree, app, "Escape in the question", lambda f: button and f == button)
    if until(lambda: find(tree, app, lambda r, role, states: role == "check box" and tree.name(r) == "Metadata" and
                          CHECKED in states), 15) is None:
        problems.append("Escape in the question closed the panel")
    if tag_in_music("unsaved"):
        problems.append("Escape in the question saved the title")
    mark = len(driver.terminal())
    key(window, "Return")
    if not driver.logged(r"Popup: Unsaved changes", mark, 30):
        return problems.append("closing the panel again asked nothing")
    question = question_has_the_keyboard("Unsaved changes")
    key(question, "Left")
    step(tree, app, "Left in the question", lambda f: f[1] == "Save")
    key(question, "Return")
    if not until(lambda: tag_in_music("unsaved"), 30):
        problems.append("the question's Save did not write the title to the file")
    step(tree, app, "Return on the question's Save", lambda f: f[1] == "Metadata")


def heard(window, tree, app):
    """What opens from the keyboard is told to the reader, and the keys work where it opened."""
    registry = tree.bus.get_object("org.a11y.atspi.Registry", "/org/a11y/atspi/registry", introspect=False)
    for event in ("object:state-changed:showing", "object:property-change:accessible-value"):
        registry.get_dbus_method("RegisterEvent", "org.a11y.atspi.Registry")(event, signature="s", timeout=10)
    # Each step starts where the one before left the window: after a step that went wrong the
    # window is in no known state, and the session ends there.
    for part in (play_an_album, unsaved_changes_cancelled, a_sidebar_page_heard, the_settings_heard,
                 search_results_heard, quiet_gauges, one_stop_per_choice, make_a_playlist):
        part(window, tree, app)
        if problems:
            return driver.close_and_finish(window, problems)
    status = the_mini_player_heard(window, tree, app)
    if status is None:
        return driver.close_and_finish(window, problems)
    return status


def hear_windows(tree):
    """The windows' activations join the events heard, as a reader hears them: it drops a focus
    told in a window that is not the active one."""
    def activation(*args, **where):
        tree.events.append((where["member"], str(args[0]) if args else "", int(args[1]) if len(args) > 1 else 0,
                            where["sender"], where["path"], None))
    tree.bus.add_signal_receiver(activation, dbus_interface="org.a11y.atspi.Event.Window", member_keyword="member",
                                 sender_keyword="sender", path_keyword="path")
    registry = tree.bus.get_object("org.a11y.atspi.Registry", "/org/a11y/atspi/registry", introspect=False)
    for event in ("window:activate", "window:deactivate", "object:state-changed:showing",
                  "object:property-change:accessible-value"):
        registry.get_dbus_method("RegisterEvent", "org.a11y.atspi.Registry")(event, signature="s", timeout=10)


def as_a_reader_hears(tree, app, what):
    """After a step on a desktop, what a reader acts on: the object that has the keyboard is
    named and has a role, its window is the program's one active window, and the last focus
    the reader was told is that object, told after its window's last activation (a focus told
    before it, in a window not yet active, is dropped)."""
    found = tree.focused_object(app)
    holder = top_window(tree, app, found[0]) if found else None

    # A reader told the focus on a tab list, a list or a table follows its current item from
    # there: the item or the view that holds it.
    parent = tree.prop(found[0], "Parent") if found else None
    tellers = {found[0], (str(parent[0]), str(parent[1]))} if parent is not None else {found[0]} if found else set()

    def told_last():
        tree.pump()
        focus_at = next((at for at in range(len(tree.events) - 1, -1, -1) if tree.events[at][:3] ==
                         ("StateChanged", "focused", 1) and tree.events[at][3] == app[0]), None)
        active_at = next((at for at in range(len(tree.events) - 1, -1, -1) if tree.events[at][0] == "Activate" and
                          (tree.events[at][3], tree.events[at][4]) == holder), -1)
        # The keyboard's first place was told before this session listened, as the program
        # started: a reader started before it heard it.
        if focus_at is None and active_at < 0:
            return "before listening", None
        if focus_at is None or (tree.events[focus_at][3], tree.events[focus_at][4]) not in tellers or focus_at < active_at:
            return None
        return focus_at, active_at
    heard = until(told_last, 15) if found and holder else None
    active = until(lambda: (lambda tops: tops if tops == [holder] else None)(
        [top for top in tree.children(app) if ACTIVE in tree.states(top)]), 15) if holder else None
    window = tree.name(holder) if holder else None
    seen.setdefault("a reader hears", []).append([what, list(found[1:]) if found else None, window, bool(active),
                                                  list(heard) if heard else None])
    if not found or not found[2] or not found[1]:
        problems.append("after %s a reader hears no name and role: %r" % (what, found[1:] if found else None))
    elif not active:
        problems.append("after %s the keyboard's window %r is not the one active window: %r" % (
            what, window, [tree.name(top) for top in tree.children(app) if ACTIVE in tree.states(top)]))
    elif not heard:
        tree.pump()
        last = [(e[0], e[1], e[2], tree.role((e[3], e[4])), tree.name((e[3], e[4]))) for e in tree.events
                if e[0] in ("StateChanged", "Activate") and e[1] in ("focused", "")][-6:]
        problems.append("after %s a reader was not told the focus on %r in %r last, after its window's activation: %r" % (
            what, found[1:], window, last))


def desktop(window, tree, app):
    """The whole session under a window manager, as a desktop runs, a reader's view checked
    after each step: a first start through the welcome sheet and its tour, a folder added, an
    album played and a track put next, the album's third track kept through its rating and
    played, a title edited in the metadata panel and saved through the question its closing
    asks, an unsaved title's question cancelled by Escape, the settings and back, a search's
    results, and the mini player with a track change and the quit."""
    hear_windows(tree)
    # Each step starts where the one before left the window: after a step that went wrong the
    # window is in no known state, and the session ends there.
    for part in (through_the_sheet, play_an_album, play_next, pause_what_plays, add_a_folder, to_a_track_before_the_rating,
                 rate_the_album, the_tracks_after_the_rating, edit_a_title, unsaved_changes_cancelled,
                 the_settings_heard, search_results_heard):
        part(window, tree, app)
        seen.setdefault("desktop parts", []).append(part.__name__)
        if problems:
            return driver.close_and_finish(window, problems)
    status = the_mini_player_heard(window, tree, app)
    if status is None:
        return driver.close_and_finish(window, problems)
    return status


def tasks(window, tree, app):
    through_the_sheet(window, tree, app)
    between_the_parts(window, tree, app, ["header", "sidebar", "page", "transport"])
    search_field(window, tree, app)
    play_an_album(window, tree, app)
    play_next(window, tree, app)
    volume_settings(window, tree, app)
    edit_a_title(window, tree, app)
    make_a_playlist(window, tree, app)
    switch_the_theme(window, tree, app)
    the_mini_player(window, tree, app)
    pause_what_plays(window, tree, app)
    add_a_folder(window, tree, app)
    to_a_track_before_the_rating(window, tree, app)
    rate_the_album(window, tree, app)
    the_tracks_after_the_rating(window, tree, app)
    mark = len(driver.terminal())
    key(window, "ctrl+q")
    status = driver.finish()
    seen["quit"] = status
    if status is None:
        problems.append("Ctrl+Q did not end the program")
    return status


def focused_objects(tree, root, reachable=False, objects=None):
    """(ref, role, name) of every object under `root` that says it has the keyboard, the items
    of views that lost it among them: what a reader finds asking each object's state. With
    `reachable`, what a hidden object holds is not asked (ReaderTree.every_object); `objects`,
    every_object's reading of them made already."""
    return [(ref, tree.role(ref), tree.name(ref)) for ref, states in
            (objects if objects is not None else tree.every_object(root, reachable)) if FOCUSED in states]


def every_focused(tree, root):
    """(role, name) of every object under `root` that says it has the keyboard, the items of
    views that lost it among them: what a reader finds asking each object's state."""
    return [found[1:] for found in focused_objects(tree, root)]


def one_focus(focused, at):
    """Whether `focused`, every object saying it is focused, is `at` alone, or `at` with the one
    list, table or tree holding it when `at` is an item of theirs."""
    rest = list(focused)
    if at not in rest:
        return False
    rest.remove(at)
    items = {"list item": "list", "cell": "table", "table cell": "table", "tree item": "tree", "page tab": "page tab list"}
    return not rest or (len(rest) == 1 and rest[0][0] == items.get(at[0]))


def a_choice_closed(window, tree, app):
    """The keyboard on an album's track, then on a choice of the settings whose popup opens from
    Alt+Down and closes by Escape, then back: at each step only what has the keyboard says it is
    focused (a table's cell with its table), not also the sidebar's current row, the tracks'
    current cell or the closed popup's item, which the toolkit marks focused whether or not
    their view has the keyboard; back on the album's page the keyboard comes to the track it
    left."""
    if not to_an_albums_tracks(window, tree, app):
        return
    key(window, "Down")
    track = focus_now(tree, app, lambda f: f[0] in ("cell", "table cell"))
    if not track:
        return problems.append("Down on the album's tracks left the keyboard at %r" % (tree.focused(app),))
    seen["track"] = list(track)
    focused = every_focused(tree, app)
    seen["focused on a track"] = focused
    if not one_focus(focused, track):
        problems.append("with the keyboard on a track %d objects say they are focused: %r" % (len(focused), focused))
    # Out of the table and back: the keyboard comes back to the track it left.
    past = tab_once(window, tree, app)
    focused = every_focused(tree, app)
    seen["focused past the tracks"] = focused
    if not past or not one_focus(focused, past):
        problems.append("with the keyboard past the tracks on %r, %d objects say they are focused: %r" %
                        (past, len(focused), focused))
    back = tab_once(window, tree, app, back=True)
    if back != track:
        problems.append("Shift+Tab back to the album's tracks came to %r, not to %r" % (back, track))
    if not settings_tab(window, tree, app, "appearance"):
        return
    stops = []
    choice = tab_in_window(window, tree, app, lambda f: stops.append(f) or f[0] == "combo box")
    if not choice:
        return problems.append("Tab on the settings never reached a choice: %r" % stops)
    seen["choice"] = list(choice)
    since = len(tree.events)
    key(window, "alt+Down")
    opened = until(lambda: [e for e in tree.events[since:] if e[0] == "StateChanged" and e[1] == "focused" and e[2] == 1
                            and tree.role((e[3], e[4])) in ("list item", "menu item")] or tree.pump(), 15)
    if not opened:
        problems.append("Alt+Down on the choice %r opened no list with the keyboard in it" % (choice,))
    key(window, "Escape")
    if not focus_now(tree, app, lambda f: f == choice):
        problems.append("Escape on the choice's popup left the keyboard at %r" % (tree.focused(app),))
    focused = every_focused(tree, app)
    seen["focused after the popup"] = focused
    if not one_focus(focused, choice):
        problems.append("after the choice's popup closed %d objects say they are focused: %r" % (len(focused), focused))
    key(window, "ctrl+comma")
    step(tree, app, "Ctrl+, back from the settings")


# A focus mark is seen when at least half as many pixels of the control as lie along its edge
# (and never fewer than MARK_PIXELS) change as the keyboard comes and goes, each by MARK_STEP
# or more over its three channels: a 2-point ring changes about twice its edge, antialiasing
# and a text's caret a handful.
MARK_PIXELS = 20
MARK_STEP = 48
# A ring may be drawn round a control, just outside its place: so far round it is looked at.
MARK_MARGIN = 6


def screen_size():
    """(width, height) of the screen, as xdotool reads it; (0, 0) when no server answers."""
    return x_windows.display_size() or (0, 0)


def on_screen(rect, margin=0):
    """The part of `rect` (x, y, width, height), grown by `margin` on each side, on the screen,
    or None."""
    if not rect:
        return None
    rect = (rect[0] - margin, rect[1] - margin, rect[2] + 2 * margin, rect[3] + 2 * margin)
    screen = screen_size()
    left, top = max(0, rect[0]), max(0, rect[1])
    right, bottom = min(screen[0], rect[0] + rect[2]), min(screen[1], rect[1] + rect[3])
    return (left, top, right - left, bottom - top) if right > left and bottom > top else None


def changed_pixels(a, b, rect, besides=None):
    """How many pixels of `rect` differ by MARK_STEP or more between its two looks `a` and `b`
    (the screen's bytes of it), leaving out those inside `besides` (the next stop's place)."""
    if not a or not b or len(a) != len(b):
        return 0
    x, y, width, height = rect
    line = len(a) // height
    size = line // width
    count = 0
    for row in range(height):
        start = row * line
        if a[start:start + line] == b[start:start + line]:
            continue
        for column in range(width):
            if besides and besides[0] <= x + column < besides[0] + besides[2] and \
                    besides[1] <= y + row < besides[1] + besides[3]:
                continue
            at = start + column * size
            # Most pixels of a changed line are the same in both looks.
            if a[at:at + 3] != b[at:at + 3]:
                count += abs(a[at] - b[at]) + abs(a[at + 1] - b[at + 1]) + abs(a[at + 2] - b[at + 2]) >= MARK_STEP
    return count


def settled_look(rect):
    """The screen's bytes of `rect` once two looks in a row agree (a repaint under way has
    landed), or the last one read."""
    last = [x_windows.screen_pixels(*rect)]

    def same():
        now = x_windows.screen_pixels(*rect)
        agreed, last[0] = now == last[0], now
        return agreed
    until(same, 3)
    return last[0]


def focus_named(tree, app, name, seconds=10):
    """(ref, role, name) of what has the keyboard once it is named `name` (None: any), or None."""
    return until(lambda: (lambda f: f if f and (name is None or f[2] == name) else None)(tree.focused_object(app)),
                 seconds)


def part_of(whole, rect):
    """The bytes of `rect` in `whole`, the screen's bytes read at once."""
    screen = screen_size()
    line = len(whole) // screen[1]
    size = line // screen[0]
    x, y, width, height = rect
    return b"".join(whole[row * line + x * size:row * line + (x + width) * size] for row in range(y, y + height))


def marks_on_the_way(window, tree, app, stop, inside, what, focus=None):
    """From `stop`, where the keyboard is (the object `focus` when known), Tab on while
    `inside(stop)` holds: each stop is a control, not a pane that holds them, and its look
    with the keyboard on it differs from its look once Tab took the keyboard on, by at least
    half its edge's length in pixels outside the next stop's place (each place with the margin
    round it where a ring may be drawn); a control that hides or
    moves once the keyboard leaves it (the bar's volume settings show only while the keyboard
    is in the bar), or that the next stop lies over (a table's cell holding a button), is held
    to its look before Tab came to it instead, outside the place of the stop before. A page of
    one stop, where Tab keeps the keyboard, has no look without it. The stop Tab reached past
    them."""
    met = set()
    before = None
    while stop and inside(stop) and stop not in met:
        met.add(stop)
        focus = focus or focus_named(tree, app, stop[2])
        place = on_screen(extents(tree, focus[0])) if focus else None
        rect = on_screen(place, MARK_MARGIN)
        if not rect:
            problems.append("%s: the stop %r shows nowhere on the screen: %r, the keyboard at %r" % (
                what, stop, focus and focus[1:], tree.focused(app)))
            stop, focus, before = press_tab(window), None, None
            continue
        if focus[1] in PANES:
            problems.append("%s: the stop %r is the %s that holds the controls, not one of them" % (what, stop, focus[1]))
        keyed = settled_look(rect)
        whole = x_windows.screen_pixels(0, 0, *screen_size())
        after = press_tab(window)
        if not after:
            problems.append("%s: a Tab moved the keyboard nowhere from %r" % (what, stop))
            return None
        moved = focus_named(tree, app, after[2])
        least = max(MARK_PIXELS, place[2] + place[3])
        most = [0]
        besides = on_screen(extents(tree, moved[0]), MARK_MARGIN) if moved else None
        if after == stop:
            # The page's one stop: Tab keeps the keyboard there, and no look of it is without.
            seen.setdefault("alone", []).append([what, stop[1]])
            return stop
        if on_screen(extents(tree, focus[0])) == place and overlap(rect, besides or (0, 0, 0, 0)) * 2 < rect[2] * rect[3]:
            def mark_gone():
                most[0] = max(most[0], changed_pixels(keyed, x_windows.screen_pixels(*rect), rect, besides))
                return most[0] >= least
            until(mark_gone, 3)
        elif before:
            most[0] = changed_pixels(keyed, part_of(before[0], rect), rect, before[1])
        else:
            problems.append("%s: %r left the screen or gave its place to the next stop as Tab left it, and Tab came "
                            "to it first" % (what, stop))
        seen.setdefault("marks", []).append([what, stop[1], stop[2], focus[1], list(rect), most[0]])
        if most[0] < least:
            problems.append("%s: the keyboard on %s %r (%s) shows no mark: %d pixels changed, not %d" % (
                what, stop[1], stop[2], focus[1], most[0], least))
        stop, focus, before = after, moved, (whole, rect)
    return stop


def marks_of_the_sheet(window, tree, app):
    """Every Tab stop of each page of the welcome sheet, round each page from its default
    button and back to it, where Return goes on to the next page (Escape on the last)."""
    if not driver.logged(r"Onboarding shown: the initial setup", 0, 60):
        return problems.append("the welcome sheet never showed")
    for page, keys in ((1, "Return"), (2, "Return"), (3, "Return"), (4, "Escape"), (5, "Escape")):
        # The folders page round once its folder's first synchronisation has ended: one that
        # starts while Tab goes round turns the row's Synchronise off, and the keyboard on it goes
        # to the row's table (as a keyboard user's does), which is not the round this looks at.
        if page == 2 and not driver.logged(r"Local Library Sync: sync complete for folder", 0, 60):
            return problems.append("the sheet's folder was never synchronised")
        focus = focus_named(tree, app, None)
        if not focus:
            return problems.append("nothing has the keyboard on the sheet's page %d" % page)
        # The default button's stop as Tab names it: round the page and back.
        first = press_tab(window, back=True) and press_tab(window)
        if not first:
            return problems.append("Tab moved the keyboard nowhere on the sheet's page %d" % page)
        back = marks_on_the_way(window, tree, app, first, lambda stop: stop[0] == "sheet", "sheet page %d" % page)
        if back != first:
            return problems.append("Tab round the sheet's page %d came to %r, not back to %r" % (page, back, first))
        mark = len(driver.terminal())
        key(window, keys)
        if page < 5 and not driver.logged(r"Onboarding page %d places:" % (page + 1), mark, 30):
            return problems.append("%s did not lead to the sheet's page %d" % (keys, page + 1))
    # Closing, the sheet hands the keyboard to the window, which names the stop it came to:
    # once that is told, the next Tab's stop is the next one named.
    if not driver.logged(r"Onboarding closed", mark, 30):
        problems.append("Escape on the last page did not end the sheet")


def focus_marks(window, tree, app):
    """Every Tab stop of the welcome sheet, of the window round its albums page (header,
    sidebar, page and transport bar), of the folders page and of each settings tab shows that
    it has the keyboard, in the appearance the program was started in."""
    # The window as large as the screen, so that no settings page scrolls as Tab goes down it,
    # and the pointer in its corner, away from the controls: one under it would show its hover.
    screen = screen_size()
    run("xdotool", "windowmove", "--sync", window, "0", "0")
    run("xdotool", "windowsize", "--sync", window, str(screen[0]), str(screen[1]))
    frame = until(lambda: next((child for child in tree.children(app) if tree.name(child) == "Corvelane Forge" and
                                (extents(tree, child) or (0, 0, 0, 0))[2:] == screen), None), 30)
    if not frame:
        return problems.append("the window never took the screen's size %r" % (screen,))
    run("xdotool", "mousemove", str(screen[0] - 1), str(screen[1] - 1))
    marks_of_the_sheet(window, tree, app)
    if problems:
        return
    first = tab_until(window, lambda stop: stop[0] == "header")
    if not first:
        return problems.append("Tab never reached the header")
    marks_on_the_way(window, tree, app, first, lambda stop: True, "the window")
    mark = len(driver.terminal())
    key(window, "alt+g", "f")
    if not driver.logged(r"Page shown: localFoldersBrowse", mark, 30):
        return problems.append("the Go menu's Folders showed no folders page")
    # The page shows with the keyboard in it: from the sidebar, Tab comes to its first stop.
    first = tab_until(window, lambda stop: stop[0] == "sidebar") and tab_until(window, lambda stop: stop[0] == "page")
    if not first:
        return problems.append("Tab never came round to the folders page")
    marks_on_the_way(window, tree, app, first, lambda stop: stop[0] == "page", "the folders page")
    mark = len(driver.terminal())
    key(window, "ctrl+comma")
    if not driver.logged(r"Page shown: settings", mark, 30):
        return problems.append("Ctrl+, did not open the settings")
    tabs = []
    for tab in range(5):
        bar = tab_until(window, lambda stop: stop[1] == "settingsTabBar")
        if not bar:
            return problems.append("Tab never came to the settings' tabs")
        focus = focus_named(tree, app, None)
        if tab:
            # The next tab chosen: the keyboard stays on the tabs, now on that one.
            mark = len(driver.terminal())
            key(window, "Right")
            if not driver.logged(r"Settings page tab %d:" % tab, mark, 30):
                return problems.append("Right on the settings' tabs did not show tab %d" % tab)
            focus = until(lambda: (lambda f: f if f and f[2] != tabs[-1] else None)(tree.focused_object(app)), 10)
        tabs.append(focus[2] if focus else None)
        marks_on_the_way(window, tree, app, bar, lambda stop: stop[0] == "page", "settings tab %r" % tabs[-1], focus)
    seen["settings tabs"] = tabs
    mark = len(driver.terminal())
    key(window, "ctrl+comma")
    if not driver.logged(r"Page shown: (\w+)", mark, 30):
        problems.append("Ctrl+, did not leave the settings")


def parent_of(tree, ref):
    parent = tree.prop(ref, "Parent")
    return (str(parent[0]), str(parent[1])) if parent is not None and str(parent[1]) != "/org/a11y/atspi/null" else None


def focus_audit(tree, app, what, reachable=False, objects=None):
    """At most the one object with the keyboard says it is focused: with it only the view whose
    item it is, or the cell a control laid over a table's cell reads as (a reader walks the
    table's cells, never the widgets over them). A problem names every other. Every object of
    every window is asked, the hidden ones too; with `reachable`, only what shows and the
    hidden objects that hold it, not what they hold: a Tab, an F6 or an arrow moves the
    keyboard within the windows that show, and what each page and window holds, hidden or not,
    is asked as it comes on show (audit_here). `objects`: every_object's reading of the whole
    program made already for this moment."""
    at = tree.focused_object(app)
    focused = focused_objects(tree, app, reachable, objects)
    if not at:
        # An item of a view that is no widget of its own (a search result): it alone.
        rest = focused[1:]
    else:
        # The object a focus event named may be another object for the same item.
        rest = [f for f in focused if f[0] != at[0] and f[1:] != at[1:]]
        if at[1] in ITEMS | {"cell", "page tab"}:
            view = parent_of(tree, at[0])
            rest = [f for f in rest if f[0] != view]
        else:
            cells = [f for f in rest if f[1] in ("cell", "table cell") and within(tree, at[0], parent_of(tree, f[0]))]
            rest = [f for f in rest if f not in cells[:1]]
    seen.setdefault("focus audit", {})[what] = [list(at[1:]) if at else None, [list(f[1:]) for f in focused]]
    if rest:
        problems.append("%s: with the keyboard at %r, %r also say they are focused" % (
            what, at[1:] if at else None, [f[1:] for f in rest]))


def name_audit(tree, app, what, walked=None):
    """check_names, every item on show of a list, tree, tab list or menu named in words too, and
    no cell on show of a table of controls reads empty: a reader walking its cells hears nothing
    where a control or a word should be."""
    # One walk serves both checks: each reads every object on show. `walked`: that walk made
    # already.
    walked = list(tree.walk(app)) if walked is None else walked
    check_names(tree, app, what, walked)
    for ref, role, states, _ in walked:
        # The items a reader moves through by the arrows are read by their names as controls are.
        if role in ("list item", "tree item", "page tab", "menu item") and SHOWING in states and glyph(tree.name(ref)) \
                and not gone(tree, ref):
            problems.append("%s: a %s on show is named %r" % (what, role, tree.name(ref)))
        if role != "table" or SHOWING not in states:
            continue
        cells = [cell for cell in tree.children(ref) if tree.role(cell) in ("cell", "table cell")]
        cells = [cell for cell, states in zip(cells, tree.states_of(cells)) if SHOWING in states]
        cells = [(cell, name or "") for cell, name in zip(cells, tree.names(cells))]
        blank = [name for _, name in cells if not name.strip()]
        seen.setdefault("blank cells", {}).setdefault(what, []).append([tree.name(ref), len(cells), len(blank)])
        # A track list's empty field is the track's (no composer); elsewhere a cell stands for
        # a control or a word.
        if blank and tree.name(ref) != "Tracks":
            problems.append("%s: %d of the %d cells on show of the table %r read nothing" % (
                what, len(blank), len(cells), tree.name(ref)))


def audit_here(tree, app, what):
    """name_audit and focus_audit of every object of the program, from one reading of them: the
    names' walk of what shows was a part of the focus's walk of everything."""
    shown = []
    objects = tree.every_object(app, shown=shown)
    name_audit(tree, app, what, shown)
    focus_audit(tree, app, what, objects=objects)


def audit_tabs(window, tree, app, what, count):
    """Up to `count` Tabs from where the keyboard is, each stop audited for its focus; a window
    of one stop, where Tab keeps the keyboard, once."""
    last = tree.focused(app)
    for number in range(count):
        stop = tab_once(window, tree, app, told=True)
        if stop == last:
            break
        last = stop
        focus_audit(tree, app, "%s, Tab %d at %r" % (what, number + 1, stop), reachable=True)


def audit_page_stops(window, tree, app, what, count):
    """F6 to the window's page, then Tab through up to `count` stops of the page and the panel
    beside it, each audited for its focus."""
    for _ in range(5):
        stop = press_for_stop(window, "F6")
        if stop and stop[0] == "page":
            break
    else:
        stop = tab_until(window, lambda stop: stop[0] == "page", 50)
        if not stop:
            # A page without a stop of its own (nothing listed yet).
            return seen.setdefault("pages without stops", []).append(what)
    focus_audit(tree, app, "%s, F6 at %r" % (what, stop), reachable=True)
    for number in range(count):
        stop = press_tab(window)
        if not stop or stop[0] not in ("page", "panel"):
            break
        # A search result is an item of a view that is no widget of its own, which focused()
        # never finds: waited for as the audit reads it, or every Tab there would wait the
        # whole two seconds, walking the window again each twentieth of a second.
        until(lambda: tree.focused(app) or (stop[1] == "searchResult" and focused_objects(tree, app, True)), 2)
        focus_audit(tree, app, "%s, Tab %d at %r" % (what, number + 1, stop), reachable=True)
    seen.setdefault("stops audited", {})[what] = number + 1


def to_sidebar_row(window, tree, app, wanted, last=False):
    """F6 to the sidebar, the arrows to its row `wanted` (the last of that name with `last`) and
    Return: the page shown's kind, or None (a problem said why)."""
    for _ in range(5):
        stop = press_for_stop(window, "F6")
        if stop and stop[0] == "sidebar":
            break
    else:
        return problems.append("F6 never reached the sidebar for %s" % wanted)
    rows = sidebar_rows(tree, app)
    if wanted not in rows:
        return problems.append("the sidebar has no row %r: %r" % (wanted, rows))
    at = len(rows) - 1 - rows[::-1].index(wanted) if last else rows.index(wanted)
    key(window, "Home")
    focus_now(tree, app, lambda f: f == ("tree item", rows[0]), 5)
    for row in rows[1:at + 1]:
        key(window, "Down")
        focus_now(tree, app, lambda f: f == ("tree item", row), 5)
    if tree.focused(app) != ("tree item", wanted):
        return problems.append("the arrows in the sidebar never came to %r: %r" % (wanted, tree.focused(app)))
    mark = len(driver.terminal())
    key(window, "Return")
    shown = driver.logged(r"Page shown: (\w+)", mark, 30)
    if not shown:
        problems.append("Return on the sidebar's %r showed no page" % wanted)
    return shown.group(1) if shown else None


def down_to_menu_item(window, tree, app, item, limit):
    """Down through an open menu, up to `limit` times, until the keyboard is on `item`;
    whether it came there. Each arrow is followed to the item it reaches rather than waited
    out: a look holds once the keyboard is on another item than before."""
    last = None
    for _ in range(limit):
        now = until(lambda: (lambda f: f if f and f[0] == "menu item" and f != last else None)(tree.focused(app)), 2)
        if now == ("menu item", item):
            return True
        last = now or last
        key(window, "Down")
    return False


def from_a_menu(window, tree, app, menu, item):
    """The menu bar's `menu` opened by its Alt key, the arrows to `item` and Return: whether it
    came there."""
    key(window, "alt+" + menu)
    if down_to_menu_item(window, tree, app, item, 20):
        key(window, "Return")
        return True
    problems.append("the menu %s never came to %r: %r" % (menu, item, tree.focused(app)))
    key(window, "Escape", "Escape")
    return False


def audit_parts(window, tree, app, what):
    """F6 twice and Shift+F6 twice between the window's parts, exactly one object focused after
    each: the one with the keyboard (with the view whose item it is)."""
    for keys in ("F6", "F6", "shift+F6", "shift+F6"):
        stop = press_for_stop(window, keys)
        if not stop:
            problems.append("%s: %s moved the keyboard nowhere" % (what, keys))
            continue
        if not focus_now(tree, app, seconds=5):
            problems.append("%s: after %s to %r nothing says it is focused" % (what, keys, stop))
        focus_audit(tree, app, "%s, %s at %r" % (what, keys, stop), reachable=True)


def page_audited(window, tree, app, what, shown, tabs=16):
    """The main window's page once `shown` holds, audited on show, at each of up to `tabs` Tabs
    through the page and its panel, and after F6 and Shift+F6 between the window's parts."""
    if not shown:
        return problems.append("%s never showed" % what)
    audit_here(tree, app, what)
    audit_page_stops(window, tree, app, what, tabs)
    audit_parts(window, tree, app, what)


def filters_audited(window, tree, app, what):
    """The header's Filter button's Return opens the filters editor on the page (closed first
    where the page opened with it), audited on show and at each of eight Tabs from where it put
    the keyboard; the keys then leave the editor's window and come back (keys_leave_the_panel),
    none of the editor's cells saying it is focused once the keyboard left; the button's Return
    closes the editor again."""
    if not tab_until(window, lambda stop: stop[0] == "header" and stop[1] == "headerFilterButton"):
        return problems.append("Tab never reached the header's Filter button for %s" % what)

    def filters():
        return find(tree, app, lambda r, role, states: role == "table" and SHOWING in states and tree.name(r) == "Filters")

    if filters():
        key(window, "Return")
        if not until(lambda: not filters(), 15):
            return problems.append("Return on the Filter button did not close the filters for %s" % what)
    key(window, "Return")
    if not until(filters, 15):
        return problems.append("Return on the Filter button showed no filters for %s" % what)
    focus_now(tree, app, lambda f: f[1] != "Filter")
    audit_here(tree, app, what)
    audit_tabs(window, tree, app, what, 8)
    if not keys_leave_the_panel(window, tree, app, what):
        return
    if not tab_until(window, lambda stop: stop[0] == "header" and stop[1] == "headerFilterButton"):
        return problems.append("Tab never came back to the header's Filter button from %s" % what)
    key(window, "Return")
    if not until(lambda: not filters(), 15):
        problems.append("Return on the Filter button did not close the filters for %s" % what)


def x_focus():
    return run("xdotool", "getwindowfocus").stdout.strip()


def moved_by(window, tree, app, keys, what, test, into):
    """`keys` typed where the keyboard is: the display's keyboard then in the X window `into`,
    and a reader told a focus `test` holds for in the one active window, after its activation,
    only it saying it is focused. The focus, or None (a problem says why)."""
    after = len(tree.events)
    key(window, keys)
    placed = until(lambda: x_focus() == into, 15)
    if not placed:
        problems.append("%s left the display's keyboard in %s" % (what, x_focus()))
        return None
    found = focus_in_active_window(tree, app, what, test, after)
    if found:
        focus_audit(tree, app, what, reachable=True)
    return found


def keys_leave_the_panel(window, tree, app, what):
    """From the floating filters editor, as from a docked panel: Escape gives the keyboard back
    to where it was in the main window (the Filter button it came from), Shift+F6 goes round the
    main window's parts back into the editor, F6 on to the main window's next part and Shift+F6
    back in; a floating playlists panel too is left by Escape. Whether all of it held."""
    # A reader follows the windows' activations too: a focus told in a window it was not told
    # became active goes unsaid.
    if not getattr(tree, "windows_heard", False):
        hear_windows(tree)
        tree.windows_heard = True
    panel = x_focus()
    if not panel or panel == window:
        problems.append("%s has the keyboard in the main window, not in a window of its own" % what)
        return False
    if not moved_by(window, tree, app, "Escape", "Escape in %s" % what, lambda f: f == ("check box", "Filter"), window):
        return False
    path = []
    for _ in range(8):
        stop = press_for_stop(window, "shift+F6")
        path.append(stop)
        if x_focus() == panel:
            break
    seen.setdefault("Shift+F6 into the panels", {})[what] = path
    if x_focus() != panel or not path[-1] or path[-1][0] != "panel":
        problems.append("Shift+F6 from the main window never came back into %s: %r" % (what, path))
        return False
    into = focus_in_active_window(tree, app, "Shift+F6 into %s" % what)
    if not into:
        return False
    # The part after the panels is the transport.
    if not moved_by(window, tree, app, "F6", "F6 from %s" % what, lambda f: True, window):
        return False
    if not moved_by(window, tree, app, "shift+F6", "Shift+F6 back into %s" % what, lambda f: f == into[1:], panel):
        return False
    # Further back, a floating playlists panel: Escape there gives the keyboard back too.
    stop = press_for_stop(window, "shift+F6")
    if stop and stop[0] == "panel" and x_focus() not in (panel, window):
        seen.setdefault("the playlists panel left by Escape", []).append(what)
        if not moved_by(window, tree, app, "Escape", "Escape in the playlists panel beside %s" % what,
                        lambda f: True, window):
            return False
    elif x_focus() != window:
        problems.append("Shift+F6 from %s left the display's keyboard in %s" % (what, x_focus()))
        return False
    return True


def the_sheet_audited(window, tree, app):
    """Through the welcome sheet, each page audited on show and at each of five Tabs; on its
    folders page the folder's row entered and left."""
    def audited(page):
        what = "the welcome sheet before page %d" % page
        default = focus_now(tree, app)
        audit_here(tree, app, what)
        audit_tabs(window, tree, app, what, 5)
        if page == 3:
            table = find(tree, app, lambda r, role, states: role == "table" and SHOWING in states)
            if not table or not into_the_row(window, tree, app, table):
                problems.append("Tab never reached the sheet's folder row")
            else:
                audit_tabs(window, tree, app, "the sheet's folder row", 4)
        # Round to the page's default button again, whose key goes on.
        if tree.focused(app) == default or tab_in_window(window, tree, app, lambda f: f == default, 16):
            return True
        problems.append("Tab never came back to the sheet's %r" % (default,))
        return False

    through_the_sheet(window, tree, app, audited)


# The controls round a track table that say nothing of any other object: with the keyboard on
# one, it alone says it is focused in every window of the program.
ALONE_AT = {"headerListButton": "List", "headerSortButton": "Sort", "headerFilterButton": "Filter",
            "backButton": "Back", "dacSelectionButton": "Choose Audio Device"}


def alone_focused(tree, app, what, name):
    """Exactly one object of all the program's windows that show says it is focused: the
    control named `name` that has the keyboard (what their hidden objects hold is asked as each
    page comes on show, focus_audit)."""
    def named_among(found):
        return found if any(f[2] == name for f in found) else None
    focused = until(lambda: named_among(focused_objects(tree, app, True)), 5) or focused_objects(tree, app, True)
    seen.setdefault("alone focused", {})[what] = [list(f[1:]) for f in focused]
    if [f[1:] for f in focused if f[2] == name][:1] != [tuple(f[1:]) for f in focused]:
        problems.append("%s: with the keyboard on %r, %r say they are focused" % (what, name, [f[1:] for f in focused]))


def playlists_outline(tree, app):
    return find(tree, app, lambda r, role, states: role == "tree" and tree.name(r) == "Playlists" and SHOWING in states)


def arrows_to_row(window, tree, app, row):
    """The arrows in the playlists outline, off `row` and back onto it, which chooses it as they
    come to it; whether its page showed. Each arrow goes toward `row` by the order the outline
    shows its rows in, so that every press moves the keyboard and each wait is for that move:
    an arrow pressed at the outline's end moves nothing, and its wait would run out."""
    def rows_shown():
        """The outline's rows in the order it shows them, each with whether the keyboard can
        stop on it from a row beside it (a group's heading may not take it)."""
        outline = playlists_outline(tree, app)
        rows = [(tree.name(ref), FOCUSABLE in states) for ref, role, states, _ in tree.walk(outline)
                if role == "tree item" and SHOWING in states] if outline else []
        names = [name for name, _ in rows]
        return rows if row in names and len(set(names)) == len(names) else None

    rows = rows_shown()
    names = [name for name, _ in rows or []]
    now = focus_now(tree, app, lambda f: f[0] == "tree item")
    if not rows or not now or now[1] not in names:
        problems.append("the playlists outline's rows were not told in order: %r, the keyboard on %r" % (rows, now))
        return None
    # A row the keyboard started on is chosen by coming back to it.
    left = now[1] != row
    for _ in range(2 * len(names) + 2):
        here, there = names.index(now[1]), names.index(row)
        if here == there:
            # On the row already: off it first, to a neighbour that takes the keyboard.
            arrow = "Up" if here > 0 and rows[here - 1][1] or here + 1 == len(rows) else "Down"
        else:
            arrow = "Up" if there < here else "Down"
        mark = len(driver.terminal())
        key(window, arrow)
        was = now
        now = focus_now(tree, app, lambda f: f[0] == "tree item" and f != was, 15)
        if not now or now[1] not in names:
            problems.append("%s from %r in the playlists outline moved the keyboard to %r, its rows %r" % (
                arrow, was[1], now, names))
            return None
        if now[1] == row and left:
            return driver.logged(r"Page shown: \w+", mark, 30)
        left = True
    return None


def a_panel_row_chosen(window, tree, app, placement, row="Recently Added"):
    """The playlists panel open with the keyboard in it, `placement` ("floating", or "docked"
    by its Dock Right button), and its `row` chosen by the arrows, its page shown; the keyboard
    then back in the main window by Escape. Whether all of it held."""
    if not tab_until(window, lambda stop: stop[0] == "header" and stop[1] == "headerPlaylistButton"):
        return problems.append("Tab never reached the playlists button (%s)" % placement)
    if playlists_outline(tree, app):
        # Open already: the button's Return puts it away first.
        key(window, "Return")
        until(lambda: not playlists_outline(tree, app), 15)
    key(window, "Return")
    if not until(lambda: playlists_outline(tree, app), 15) or not step(
            tree, app, "Return on the playlists button (%s)" % placement, lambda f: f[1] != "Playlists"):
        return problems.append("Return on the playlists button never opened the panel (%s)" % placement)
    if (placement == "docked") == bool(x_windows.shown_windows("^Playlists$")):
        dock = find(tree, app, lambda r, role, states: tree.name(r) == "Dock Right" and SHOWING in states)
        if not dock or not act_on(tree, dock):
            return problems.append("the panel's Dock Right could not be pressed (%s)" % placement)
        if not until(lambda: bool(x_windows.shown_windows("^Playlists$")) != (placement == "docked"), 15):
            return problems.append("Dock Right never put the playlists panel %s" % placement)
    # Floating, the panel's window Tabs by the toolkit's own round. Docked, the keyboard stays
    # on the dock button, now in the main window, whose Tab goes round the window's parts: the
    # stop the window tells is the outline, the focus one of its rows.
    if placement == "floating":
        rows = tab_in_window(window, tree, app, lambda f: f[0] == "tree item", 20)
    else:
        rows = tab_until(window, lambda stop: stop[1] == "playlistsOutline", 50) and focus_now(
            tree, app, lambda f: f[0] == "tree item", 5)
    if not rows:
        return problems.append("Tab never reached the playlists panel's rows (%s): %r" % (placement, tree.focused(app)))
    if not arrows_to_row(window, tree, app, row):
        return problems.append("the arrows never chose %r in the panel (%s): %r" % (row, placement, tree.focused(app)))
    if placement == "floating":
        return moved_by(window, tree, app, "Escape", "Escape from the floating playlists panel", lambda f: True, window)
    # Docked, the panel is a part of the main window, whose activation stays.
    key(window, "Escape")
    return step(tree, app, "Escape from the docked playlists panel", lambda f: f != ("tree item", row))


def one_focus_beside_a_chosen_row(window, tree, app):
    """The playlists panel floating, then docked, its row Recently Added chosen, the albums
    chosen in the sidebar and left by Back, and the keyboard then on a track of that
    playlist's page: round the main window by Shift+Tab from
    the tracks, only the object with the keyboard says it is focused, and at the header's List,
    Sort, Filter and Back and the transport's device button that control alone, in every
    window of the program: neither the panel's chosen row nor the track's cell. The panel
    floats again afterwards."""
    for placement in ("floating", "docked"):
        if not a_panel_row_chosen(window, tree, app, placement):
            return
        # Another page chosen in the main window, the panel's row left chosen, and Back.
        if not to_sidebar_row(window, tree, app, "Albums", last=True):
            return
        focus_now(tree, app, lambda f: f == ("tree item", "Albums"), 5)
        focus_audit(tree, app, "the sidebar's Albums chosen beside the %s panel's chosen row" % placement)
        if not tab_until(window, lambda stop: stop[1] == "backButton"):
            return problems.append("Tab never reached Back from the albums (%s)" % placement)
        focus_audit(tree, app, "Back beside the %s panel's chosen row" % placement)
        mark = len(driver.terminal())
        key(window, "Return")
        if not driver.logged(r"Page shown: playlistDetails", mark, 30):
            return problems.append("Back from the albums never showed Recently Added again (%s)" % placement)
        if not tab_until(window, lambda stop: stop[0] == "page" and stop[1] == "trackTable"):
            return problems.append("Tab never reached the tracks of Recently Added (%s)" % placement)
        key(window, "Down")
        focus_now(tree, app, lambda f: f[0] in ("cell", "table cell"), 5)
        met = []
        # Backwards, through the page, the sidebar, the header and the transport: forwards a
        # docked panel comes after the page.
        for number in range(60):
            stop = press_tab(window, back=True)
            if not stop or stop[0] == "panel":
                break
            what = "beside the %s panel's chosen row, Shift+Tab %d at %r" % (placement, number + 1, stop)
            if stop[1] in ALONE_AT:
                met.append(ALONE_AT[stop[1]])
                alone_focused(tree, app, what, ALONE_AT[stop[1]])
            else:
                focus_now(tree, app, seconds=2)
                focus_audit(tree, app, what, reachable=True)
            if stop[0] == "page" and stop[1] == "trackTable":
                break
        if stop and stop[0] == "panel":
            # Back out of the docked panel, whose description would take the next Tab.
            key(window, "Escape")
            step(tree, app, "Escape from the docked panel's %s" % stop[1], lambda f: f[1] != stop[2])
        seen.setdefault("alone at", {})[placement] = met
        missing = [name for name in ALONE_AT.values() if name not in met]
        if missing:
            problems.append("a Shift+Tab round from the tracks (%s panel) never came to %r" % (placement, missing))
    # Floating again, as a new user's: the docked panel's Dock Right pops it out.
    dock = find(tree, app, lambda r, role, states: tree.name(r) == "Dock Right" and SHOWING in states)
    if not dock or not act_on(tree, dock) or not until(lambda: x_windows.shown_windows("^Playlists$"), 15):
        problems.append("Dock Right never floated the docked playlists panel again")


def every_page_audited(window, tree, app):
    """Every kind of page, window and panel, from a first start: on each, every control on show
    named in words, no cell of a table of controls blank, and at each of a dozen Tabs only what
    has the keyboard says it is focused."""
    the_sheet_audited(window, tree, app)
    page_audited(window, tree, app, "the albums grid", until(lambda: grid_albums(tree, app), 30))
    if to_an_albums_tracks(window, tree, app):
        page_audited(window, tree, app, "an album's page", True)
        # Played, the album fills the queue and the history the audit comes to later.
        mark = len(driver.terminal())
        if not tab_until(window, lambda stop: stop[0] == "page" and stop[1] == "pagePlayAllButton"):
            problems.append("Tab never reached the album's Play All")
        else:
            key(window, "Return")
            if not played_past_the_popup(window, tree, app, mark,
                                         lambda: audit_here(tree, app, "the popup before playing")):
                problems.append("Return on the album's Play All did not play it")
    kind = to_sidebar_row(window, tree, app, "Artists", last=True)
    page_audited(window, tree, app, "the artists", kind)
    if kind:
        filters_audited(window, tree, app, "the artists' filters")
        if not tab_until(window, lambda stop: stop[0] == "page" and stop[1] == "gridView"):
            problems.append("Tab never reached the artists' grid")
        else:
            mark = len(driver.terminal())
            key(window, "Return")
            page_audited(window, tree, app, "an artist's page", driver.logged(r"Page shown: (\w+)", mark, 30))
    make_a_playlist(window, tree, app)
    one_focus_beside_a_chosen_row(window, tree, app)
    page_audited(window, tree, app, "a playlist", to_sidebar_row(window, tree, app, "Typed Keys"))
    mark = len(driver.terminal())
    if from_a_menu(window, tree, app, "f", "New Smart Playlist"):
        # Its title is offered for typing over, in its row's name editor, which alone says it
        # is focused.
        offered = focus_now(tree, app, lambda f: f == ("text", "Playlist Name"), 15)
        seen["a smart playlist's title offered"] = offered and field_text(tree, tree.focused_object(app)[0])
        if not offered or field_text(tree, tree.focused_object(app)[0]) != "New Playlist":
            problems.append("File > New Smart Playlist offered no title to type: the keyboard at %r" % (tree.focused(app),))
        else:
            alone_focused(tree, app, "the smart playlist's title offered", "Playlist Name")
        # Its filters editor shows with it.
        page_audited(window, tree, app, "a smart playlist", driver.logged(r"Page shown: (\w+)", mark, 30))
        filters_audited(window, tree, app, "a smart playlist's filters")
    for item, what in (("Play Queue", "the queue"), ("History", "the history")):
        mark = len(driver.terminal())
        if from_a_menu(window, tree, app, "g", item):
            page_audited(window, tree, app, what, driver.logged(r"Page shown: (\w+)", mark, 30))
    key(window, "ctrl+f")
    mark = len(driver.terminal())
    key(window, *letters("song"))
    page_audited(window, tree, app, "the search results",
                 driver.logged(r'Search results for "song":[^\n]* rows [1-9]', mark, 60))
    key(window, "Escape")
    mark = len(driver.terminal())
    key(window, "ctrl+comma")
    if driver.logged(r"Page shown: settings", mark, 30):
        tabs = []
        # Right on the last tab moves nothing: the tabs the bar shows are all it leads to, and a
        # wait for one more would run out after the last.
        bar = find(tree, app, lambda r, role, states: role == "page tab list" and SHOWING in states)
        shown = [ref for ref, role, states, _ in tree.walk(bar) if role == "page tab" and SHOWING in states] if bar else []
        for _ in range(10):
            if shown and len(tabs) >= len(shown):
                break
            tab = focus_now(tree, app, lambda f: f[0] == "page tab" and f[1] not in tabs, 4)
            if not tab:
                break
            tabs.append(tab[1])
            page_audited(window, tree, app, "the settings' %s" % tab[1], True, 8)
            # Back to the tabs by Shift+Tab, each key's stop as the window tells it: a look at
            # the tree for a tab after every key waited its whole bound wherever there was none.
            for _ in range(10):
                stops = tab_stops()
                if stops and stops[-1][1] == "settingsTabBar":
                    break
                press_tab(window, back=True)
            focus_now(tree, app, lambda f: f[0] == "page tab", 5)
            key(window, "Right")
        seen["settings tabs audited"] = tabs
        # Audio, the local library, streaming, appearance and the account.
        if len(tabs) != 5:
            problems.append("the settings' tabs audited were %r" % tabs)
        key(window, "ctrl+comma")
    else:
        problems.append("Ctrl+, did not open the settings")
    mini = mini_player_opened(window, tree, app)
    if not mini:
        return
    step(tree, app, "Return on the mini player button")
    audit_here(tree, app, "the mini player")
    for number in range(8):
        stop = tab_once(mini[0], tree, app, told=True)
        focus_audit(tree, app, "the mini player, Tab %d at %r" % (number + 1, stop), reachable=True)
    key(mini[0], "Escape")
    until(lambda: not x_windows.shown_windows("^Corvelane Forge Mini Player$"), 30)


def menu_or_not(window, tree, app, press, sync, moved):
    """`press()` where the keyboard is, then the key `sync`: "menu" once an item of a menu has the
    keyboard (the menu then put away by Escape, the keyboard back out of it), "none" once a focus
    told after it passes `moved(role, name)` (the key moved the keyboard as it does outside a
    menu), "ended" once the program ended; None when none of them came."""
    after = len(tree.events)
    press()
    key(window, sync)

    def outcome():
        if driver.proc.poll() is not None:
            return "ended"
        tree.pump()
        for e in tree.events[after:]:
            if e[0] == "StateChanged" and e[1] == "focused" and e[2] == 1:
                role = tree.role((e[3], e[4]))
                if role == "menu item":
                    return "menu"
                if moved(role, tree.name((e[3], e[4])) or ""):
                    return "none"
        return None
    found = until(outcome, 15)
    if found == "menu":
        closing = len(tree.events)
        key(window, "Escape")
        until(lambda: tree.pump() or (lambda told: told and tree.role(told) != "menu item")(
            last_focus(tree.events[closing:])), 10)
    return found


# The key that moves the keyboard on in each kind of place, and the one that moves it back.
SYNC_KEYS = {"Down": "Up", "Up": "Down"}


def menu_keys_where_the_mouse(window, tree, app, what, menu, sync="Down", alike=lambda role: role != "menu item"):
    """On `what`, whose item has the keyboard: a right click on that item, the menu key and
    Shift+F10 each open its menu when `menu`, else none; the program alive after each. `sync`
    moves the keyboard on to another item of the same place (whose role `alike` holds for) and
    back. What each did, as seen["menu keys"][what]."""
    focus = tree.focused_object(app)
    if not focus:
        return problems.append("nothing had the keyboard on %s" % what)
    ref, role, origin = focus
    box = extents(tree, ref)
    done = {}
    for press_with in ("right click", "Menu", "shift+F10"):
        if press_with == "right click":
            def press():
                click(None, (box[0] + box[2] // 2, box[1] + box[3] // 2), 3)
        else:
            def press(keys=press_with):
                key(window, keys)
        found = menu_or_not(window, tree, app, press, sync, lambda r, name: alike(r) and name != origin)
        done[press_with] = found
        if found == "ended":
            seen.setdefault("menu keys", {})[what] = done
            raise SystemExit(problems.append("%s on %s ended the program" % (press_with, what)))
        wanted = "menu" if menu else "none"
        if found != wanted:
            problems.append("%s on %s %r: %s" % (press_with, what, origin, {
                "menu": "opened a menu", "none": "opened no menu", None: "left the keyboard nowhere"}[found]))
        if press_with == "right click":
            run("xdotool", "mousemove", "0", "0")
        # Back on the item the keys are pressed on.
        if found == "none" or (found == "menu" and tree.focused(app) != (role, origin)):
            if found == "none":
                key(window, SYNC_KEYS[sync])
            if not focus_now(tree, app, lambda f: f == (role, origin), 10):
                return problems.append("the keyboard never came back to %r on %s: %r" % (origin, what, tree.focused(app)))
    seen.setdefault("menu keys", {})[what] = done


def to_a_row_of(window, tree, app, stop_test, what, cell=True):
    """Tab until the window's stop passes `stop_test`, and Down onto its second row; whether a
    row then has the keyboard."""
    if not tab_until(window, stop_test, 60):
        return problems.append("Tab never reached %s" % what)
    key(window, "Down")
    return focus_now(tree, app, lambda f: f[0] in (("cell", "table cell") if cell else ("tree item",)) and f[1] != "",
                     10) or problems.append("Down on %s gave no row the keyboard: %r" % (what, tree.focused(app)))


def sidebar_row_chosen(window, tree, app, rows, index):
    """F6 to the sidebar (when it has not the keyboard) and the arrows to its row `index` of
    `rows`, which choose each row's page as they come to it; whether the row has the keyboard."""
    for _ in range(5):
        if tree.focused(app) in [("tree item", row) for row in rows]:
            break
        stop = press_for_stop(window, "F6")
        if stop and stop[0] == "sidebar":
            break
    else:
        return problems.append("F6 never reached the sidebar")
    key(window, "Home")
    for row in rows[:index + 1]:
        if not focus_now(tree, app, lambda f: f == ("tree item", row), 10):
            return problems.append("the arrows in the sidebar never came to %r: %r" % (row, tree.focused(app)))
        if row is not rows[index]:
            key(window, "Down")
    return True


def table_rows(tree, ref):
    """How many rows the table whose cell `ref` is has, or None."""
    parent = tree.prop(ref, "Parent") if ref else None
    count = tree.prop((str(parent[0]), str(parent[1])), "NRows", interface="org.a11y.atspi.Table") if parent else None
    return int(count) if count is not None else None


def a_queue_row_deleted_from_its_menu(window, tree, app):
    """On a row of the play queue the menu key opens the row's menu with the keyboard on its
    first item, in that menu (Down goes on through its own items, none of Add to Playlist's
    submenu); its Delete takes the row away, the keyboard is back on a row of the queue, and the
    Delete key there takes that row away too."""
    focus = tree.focused_object(app)
    before = table_rows(tree, focus[0]) if focus and focus[1] in ("cell", "table cell") else None
    if not before:
        return problems.append("no row of the queue had the keyboard before its menu: %r" % (tree.focused(app),))
    after = len(tree.events)
    key(window, "Menu")
    heard = until(lambda: menu_heard(tree, app, after) or None, 10)
    if not heard:
        return problems.append("the menu key on the queue's row told no item of a menu")
    parent = tree.prop(heard[0][0], "Parent")
    entries = [tree.name(child) for child in tree.children((str(parent[0]), str(parent[1])))] if parent else []
    seen["queue row menu"] = [heard[0][1], entries]
    # Down through the menu's own items to its Delete.
    last = heard[-1]
    for _ in range(len(entries) + 1):
        if last[1] == "Delete":
            break
        told = len(menu_heard(tree, app, after))
        key(window, "Down")
        moved = until(lambda: (lambda items: items[-1] if len(items) > told else None)(menu_heard(tree, app, after)), 10)
        if not moved:
            break
        last = moved
    if last[1] != "Delete":
        key(window, "Escape", "Escape")
        return problems.append("Down in the queue row's menu never came to Delete: %r, first told %r in %r" % (
            [name for _, name in menu_heard(tree, app, after)], heard[0][1], entries))
    closing = len(tree.events)
    key(window, "Return")
    back = until(lambda: (lambda told: told if told and tree.role(told) in ("cell", "table cell") else None)(
        last_focus(tree.pump() or tree.events[closing:])), 10)
    # The rows are counted from the cell the keyboard is on as each question is asked: the one
    # first told may be an object of the rows before the removal, which the table's reset ends.
    def rows_now():
        now = tree.focused_object(app)
        return table_rows(tree, now[0]) if now and now[1] in ("cell", "table cell") else None
    rows = until(lambda: (lambda n: n if n == before - 1 else None)(rows_now()), 10) if back else None
    seen["queue rows after the menu's Delete"] = [before, rows, tree.focused(app)]
    if not back or rows != before - 1:
        return problems.append("the menu's Delete left the queue %r rows of %r, the keyboard at %r" % (
            table_rows(tree, back) if back else None, before, tree.focused(app)))
    key(window, "Delete")
    rows = until(lambda: (lambda n: n if n == before - 2 else None)(table_rows(tree, tree.focused_object(app)[0])), 10)
    seen["queue rows after the Delete key"] = [rows, tree.focused(app)]
    if rows != before - 2:
        problems.append("the Delete key after the menu's Delete took no row of the queue away: the keyboard at %r" % (
            tree.focused(app),))


def menu_keys_everywhere(window, tree, app):
    """The menu key and Shift+F10 on an item of every place that has items: every row of the
    sidebar (which has no row menus), a tile of the albums grid, the tracks of an album, of the
    library, of a playlist and of the play queue, and a row of the playlists panel:
    each opens the menu a right click opens there, and nothing where a right click opens none;
    the program alive after each."""
    rows = sidebar_rows(tree, app)
    seen["sidebar rows"] = rows
    if not rows or not sidebar_row_chosen(window, tree, app, rows, 0):
        return problems.append("no row of the sidebar took the keyboard: %r" % rows)
    for index, row in enumerate(rows):
        if not focus_now(tree, app, lambda f: f == ("tree item", row), 10):
            return problems.append("the arrows in the sidebar never came to %r: %r" % (row, tree.focused(app)))
        menu_keys_where_the_mouse(window, tree, app, "the sidebar's row %d" % index, False,
                                  "Down" if index + 1 < len(rows) else "Up", lambda role: role == "tree item")
        if index + 1 < len(rows):
            key(window, "Down")
    # The library's own Albums and Tracks, below the shortcuts of the same names.
    if not sidebar_row_chosen(window, tree, app, rows, len(rows) - 1 - rows[::-1].index("Albums")):
        return
    if not tab_until(window, lambda stop: stop[0] == "page" and stop[1] == "gridView"):
        return problems.append("Tab never reached the albums grid")
    if step(tree, app, "Tab to the albums grid", an_album_tile):
        # The three albums lie in one row: Down moves the keyboard only in a menu.
        menu_keys_where_the_mouse(window, tree, app, "an album's tile", True, "Down", lambda role: role == "list item")
    mark = len(driver.terminal())
    key(window, "Return")
    if not driver.logged(r"Page shown: albumDetails", mark, 30):
        return problems.append("Return on the album opened nothing")
    if to_a_row_of(window, tree, app, lambda stop: stop[0] == "page" and "able" in stop[1], "the album's tracks"):
        menu_keys_where_the_mouse(window, tree, app, "the album's tracks", True)
    if sidebar_row_chosen(window, tree, app, rows, len(rows) - 1 - rows[::-1].index("Tracks")) and to_a_row_of(
            window, tree, app, lambda stop: stop[0] == "page" and stop[1] == "trackTable", "the library's tracks"):
        menu_keys_where_the_mouse(window, tree, app, "the library's tracks", True)
    mark = len(driver.terminal())
    if from_a_menu(window, tree, app, "g", "Play Queue") and driver.logged(r"Page shown: \w+", mark, 30) and to_a_row_of(
            window, tree, app, lambda stop: stop[0] == "page" and stop[1] == "trackTable", "the play queue"):
        menu_keys_where_the_mouse(window, tree, app, "the play queue", True)
        a_queue_row_deleted_from_its_menu(window, tree, app)
    if not tab_until(window, lambda stop: stop[0] == "header" and stop[1] == "headerPlaylistButton"):
        return problems.append("Tab never reached the playlists button")
    key(window, "Return")
    if not until(lambda: playlists_outline(tree, app), 15):
        return problems.append("Return on the playlists button never opened the panel")
    if not tab_in_window(window, tree, app, lambda f: f[0] == "tree item", 20):
        return problems.append("Tab never reached the playlists panel's rows: %r" % (tree.focused(app),))
    if not arrows_to_row(window, tree, app, "Mix"):
        return problems.append("the arrows never chose Mix in the panel: %r" % (tree.focused(app),))
    menu_keys_where_the_mouse(window, tree, app, "the playlists panel", True, "Up", lambda role: role == "tree item")
    key(window, "Escape")
    if not step(tree, app, "Escape from the playlists panel", lambda f: f != ("tree item", "Mix")):
        return
    if to_a_row_of(window, tree, app, lambda stop: stop[0] == "page" and stop[1] == "trackTable", "a playlist's tracks"):
        menu_keys_where_the_mouse(window, tree, app, "a playlist's tracks", True)


def tabs_out_of_the_description(window, tree, app, placement, typed):
    """In the chosen playlist's Description (the panel `placement`), `typed` typed and Tab
    pressed five times: the first Tab takes the keyboard out of the field and none comes back
    into it; Shift+Tab from the next stop leaves it again backwards. The stops reached."""
    into = tab_in_window(window, tree, app, lambda f: f == ("text", "Description"), 30) if placement == "floating" else (
        tab_until(window, lambda stop: stop[1] == "descriptionTextView", 60) and focus_now(
            tree, app, lambda f: f == ("text", "Description"), 10))
    if not into:
        return problems.append("Tab never reached the Description of the %s panel: %r" % (placement, tree.focused(app)))
    key(window, "ctrl+End")
    run("xdotool", "type", "--delay", "20", typed)
    reached = []
    for number in range(5):
        if placement == "floating":
            focus = tab_once(window, tree, app, told=True)
        else:
            stop = press_tab(window)
            focus = stop and focus_now(tree, app, lambda f: f[1] != "" or f[0] != "text", 5)
        reached.append(list(focus) if focus else None)
        if not focus or focus == ("text", "Description"):
            problems.append("Tab %d in the %s panel's Description left the keyboard %s" % (
                number + 1, placement, "nowhere" if not focus else "in the field"))
            break
    seen.setdefault("tabs from the description", {})[placement] = reached
    return reached


def the_description_left_by_tab(window, tree, app):
    """The playlist Mix chosen in the floating playlists panel: Tab pressed five times from its
    Description, after a few words typed there, leaves the field at the first and never comes
    back to it; the same once the panel is docked. The words are kept as typed."""
    if not tab_until(window, lambda stop: stop[0] == "header" and stop[1] == "headerPlaylistButton"):
        return problems.append("Tab never reached the playlists button")
    key(window, "Return")
    if not until(lambda: playlists_outline(tree, app), 15) or not tab_in_window(
            window, tree, app, lambda f: f[0] == "tree item", 20):
        return problems.append("Return on the playlists button never gave the panel's rows the keyboard")
    if not arrows_to_row(window, tree, app, "Mix"):
        return problems.append("the arrows never chose Mix in the panel: %r" % (tree.focused(app),))
    if not tabs_out_of_the_description(window, tree, app, "floating", "Quiet songs"):
        return
    dock = find(tree, app, lambda r, role, states: tree.name(r) == "Dock Right" and SHOWING in states)
    if not dock or not act_on(tree, dock) or not until(lambda: not x_windows.shown_windows("^Playlists$"), 15):
        return problems.append("the panel's Dock Right never docked it")
    tabs_out_of_the_description(window, tree, app, "docked", " for late")


def panel_extents(tree, app, name):
    """(x, y, width, height) on the screen of the program's panel `name` on show, or None."""
    panel = find(tree, app, lambda r, role, states: role == "panel" and tree.name(r) == name and SHOWING in states)
    return extents(tree, panel) if panel else None


def docked_and_floated_by_keys(window, tree, app):
    """The playlists panel opened from the header's button floats in its window; Tab reaches its
    Dock Right, whose Return docks it in the main window, and the keyboard is still on that
    button, whose Return floats the panel again; docked again, the filters editor opened from
    the header's Filter button floats beside it, not over it; the panel floated once more."""
    if not tab_until(window, lambda stop: stop[0] == "header" and stop[1] == "headerPlaylistButton"):
        return problems.append("Tab never reached the playlists button")
    key(window, "Return")
    if not until(lambda: x_windows.shown_windows("^Playlists$") and playlists_outline(tree, app), 15):
        return problems.append("Return on the playlists button floated no playlists panel")
    if not tab_in_window(window, tree, app, lambda f: f[1] == "Dock Right", 20):
        return problems.append("Tab in the floating playlists panel never reached Dock Right: %r" % (tree.focused(app),))
    done = []
    for turn, (docked, keys) in enumerate(((True, "Return"), (False, "space"), (True, "Return"))):
        key(window, keys)
        placed = until(lambda: (not x_windows.shown_windows("^Playlists$")) == docked and playlists_outline(tree, app), 15)
        outline = playlists_outline(tree, app)
        # Docked, the panel's rows are in the main window's part of the tree.
        in_main = outline and window_of(tree, app, outline) == "Corvelane Forge"
        done.append([keys, "docked" if docked else "floating", bool(placed), bool(in_main)])
        if not placed or bool(in_main) != docked:
            return problems.append("%s on Dock Right left the playlists panel %s, not %s" % (
                keys, "in the main window" if in_main else "in a window of its own", "docked" if docked else "floating"))
        if turn < 2 and not focus_now(tree, app, lambda f: f[1] == "Dock Right", 10):
            return problems.append("the keyboard left Dock Right as the panel went %s: %r" % (
                "docked" if docked else "floating", tree.focused(app)))
    seen["dock right by keys"] = done
    if not tab_until(window, lambda stop: stop[0] == "header" and stop[1] == "headerFilterButton"):
        return problems.append("Tab never reached the header's Filter button")
    key(window, "Return")
    filters = until(lambda: x_windows.shown_windows("^Filters$"), 15)
    docked = panel_extents(tree, app, "Playlists")
    shown = until(lambda: (lambda place: place if place and place[2] > 0 else None)(
        x_windows.client_place(filters[0])), 15) if filters else None
    seen["filters beside the docked playlists"] = [shown, docked]
    if not shown or not docked:
        return problems.append("the floating filters editor %r or the docked playlists panel %r is not on show" % (
            shown, docked))
    if overlap(shown, docked):
        problems.append("the floating filters editor %r lies over the docked playlists panel %r" % (shown, docked))


def session(window):
    address = accessibility_bus()
    if not address:
        raise SystemExit(problems.append("the accessibility bus gave no address"))
    tree = Tree(address)
    registry = ("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")
    app = until(lambda: next((child for child in tree.children(registry) if tree.name(child) == "corvelane-forge"),
                             None), 60)
    if not app:
        raise SystemExit(problems.append("the program never joined the accessibility registry"))
    if not driver.logged(r"Grid shows \d+ tiles", 0, 60):
        problems.append("the albums grid never showed")
    # The grid may be read while its tiles are still being named (a tile's name comes with its
    # album's record): wait until every album is there, or for the bound, and judge the last look.
    def every_album_exposed():
        found = album_items(tree, app)
        seen["album items"] = found
        return found and all(any(name.startswith(album) for name in found) for album in titles["albums"])
    until(every_album_exposed, 30)
    items = seen["album items"]
    for album in titles["albums"]:
        if not items or not any(name.startswith(album) for name in items):
            problems.append("the albums grid does not expose %r: %r" % (album, items))
    tree.listen()
    if mode == "tasks":
        return tasks(window, tree, app)
    if mode == "folders":
        the_folders_page(window, tree, app)
        return driver.close_and_finish(window, problems)
    if mode == "tour":
        the_tour(window, tree, app)
        return driver.close_and_finish(window, problems)
    if mode == "panel":
        the_metadata_panel(window, tree, app)
        return driver.close_and_finish(window, problems)
    if mode in ("orca panel", "orca first panel"):
        the_panel_heard_by_orca(window, tree, app)
        return driver.close_and_finish(window, problems)
    if mode == "heard":
        return heard(window, tree, app)
    if mode == "desktop":
        return desktop(window, tree, app)
    if mode == "menus":
        the_menus(window, tree, app)
        return driver.close_and_finish(window, problems)
    if mode == "menu keys":
        menu_keys_everywhere(window, tree, app)
        return driver.close_and_finish(window, problems)
    if mode == "description":
        the_description_left_by_tab(window, tree, app)
        return driver.close_and_finish(window, problems)
    if mode == "dock":
        docked_and_floated_by_keys(window, tree, app)
        return driver.close_and_finish(window, problems)
    if mode == "choice":
        a_choice_closed(window, tree, app)
        return driver.close_and_finish(window, problems)
    if mode == "marks":
        focus_marks(window, tree, app)
        return driver.close_and_finish(window, problems)
    if mode == "audit":
        every_page_audited(window, tree, app)
        return driver.close_and_finish(window, problems)
    check_names(tree, app, "start")
    check_tab_round(window, tree, app)
    keyboard_session(window, tree, app)
    return driver.close_and_finish(window, problems)


# On a desktop a window manager keeps the active window a reader follows.
UNDER_MANAGER = ("panel", "orca panel", "orca first panel", "desktop")
manager = start_window_manager() if mode in UNDER_MANAGER else None
if mode in UNDER_MANAGER and not manager:
    problems.append("openbox never took the screen")
    summary["exit"] = None
    print(json.dumps(summary))
else:
    if mode == "orca first panel":
        # Orca up and speaking before the program starts, as on a desktop that starts it first.
        early_orca = Orca(os.path.dirname(os.path.abspath(terminal_path)))
        if not early_orca.started():
            problems.append("Orca never spoke before the program started: %r" % early_orca.process.poll())
    driver.run_session([program], summary, session, keys=mode in ("tasks", "folders", "tour", "heard", "desktop", "menus", "menu keys", "description", "dock", "choice", "audit", "marks")
                       or mode in UNDER_MANAGER)
    if early_orca:
        early_orca.stop()
if manager:
    manager.terminate()
    manager.wait(timeout=30)
