# SPDX-License-Identifier: GPL-3.0-or-later
"""The window as a screen reader reads it, everywhere a user goes: under a session bus of its own
(dbus-run-session) the accessibility bus's launcher starts when this session asks for its
address, and the program joins it. Pages, panels and popups are reached through the reader's
own actions on the tree (a press on a sidebar row, a header button, a grid's album), as a blind
user reaches them; what each shows is read from the tree.

Usage: reader_session.py MODE PROGRAM TERMINAL_FILE
MODE "walk": the popup the window opens with, the albums grid, an album's page, its credits popover
and a track played from it (through the loud start's question), the header's panels (the sort popup
and the filters panel, with a filter column's values popup, on the first page that enables them),
the output device chooser, the mini player, each sidebar page, the search results page, every
settings tab, a help of one and an audio stage's options (through the question a playing device asks
first), and a streaming service's sign-in: every object on show that takes the keyboard or a press
is named in words, every window of the program by its title, and nothing inside a window reads as a
frame or a nameless panel, nor in a titled panel as a nameless label; popups are dialogs named by
their titles, their messages their descriptions; the sign-in's fields are named by their labels; the
appearance's choices are radio buttons; the sidebar's one selected row is the page shown's; the
position slider says its time of the whole; the album page's stars are a slider of 0 to 5 that says
its stars in words, which the reader sets to three; the reader is told each new track by its title.
MODE "orca": with the screen reader Orca listening (its debug log as the ear), a track played
from an album's page and the transport's Next: Orca speaks each new track's title.
MODE "start question": a start that asks what to do about a library file that is not where it
was, with the splash still up behind the question: the splash and the question are among the
program's windows on show, a window named by the name the splash shows and a dialog named by the
question's title, and no window of the program is a nameless pane.
MODE "text field": the header's search field asked for the text at, before and after each offset
of what the user typed, at each boundary a reader moves by: every question answered at once.
MODE "refill": the albums grid read, then the library changed under it (an album that sorts
first added to the watched folder, the other album's files taken away): the reader's press on the
item it read of the album still there opens that album's page, its tracks on show, and its press
on the item of the album gone opens nothing and tells it the album is no longer in the list.
MODE "dump": the same walk, its summary holding each place's objects with role, name, states
and description as well, for a developer.
Prints one JSON object: "problems", "exit" (the program's status) and what was seen.
Nothing here waits on the clock but for a logged line or a state, with a bound."""
import os
import re
import shutil
import subprocess
import sys
import time

import dbus

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x_windows  # noqa: E402
from accessible_tree import (CHECKED, CONTROLS, ITEMS, SHOWING, ROOT, glyph, gone, joined_reader,  # noqa: E402
                             unnamed_windows)
from remote_client import until  # noqa: E402
from screen_reader import Orca  # noqa: E402
from window_driver import WindowDriver, run, send_keys  # noqa: E402

mode, program, terminal_path = sys.argv[1:4]
summary = {"problems": [], "seen": {}}
problems = summary["problems"]
seen = summary["seen"]
driver = WindowDriver(terminal_path)
ENABLED, FOCUSABLE, SELECTED = 8, 11, 23
ACTION = "org.a11y.atspi.Action"
# The roles of what a user presses, types into or chooses among, beyond CONTROLS: the items of
# lists, tables, trees and tab rows, and menus.
INTERACTIVE = CONTROLS | ITEMS | {"cell", "page tab", "menu item", "toggle button", "list box", "table", "tree", "list",
                                  "page tab list"}


# The roles a reader says as a place of their own, by its name: a window's frame, a panel. A
# frame inside a window is heard as a window, a nameless panel as "panel" and nothing more; what
# only lays out the rest reads as a filler, which a reader passes through.
PLACES = ("frame", "panel")


def table_corner(tree, ref):
    """Whether `ref` is the toolkit's own corner between a table's two headers: a nameless panel
    of no size, the first child of every table of the toolkit, that no widget of ours makes and
    a reader never lands on."""
    parent = tree.prop(ref, "Parent")
    extents = tree.call(ref, "GetExtents", 0, interface="org.a11y.atspi.Component")
    return (parent is not None and tree.role((str(parent[0]), str(parent[1]))) == "table" and extents is not None
            and int(extents[2]) == 0 and int(extents[3]) == 0)


STATE_WORDS = {1: "active", 8: "enabled", 11: "focusable", 12: "focused", 24: "sensitive", 25: "showing",
               29: "defunct", 30: "visible"}


def described(tree, ref):
    """Where `ref` is and what it holds, as it answers now: its place by index from its window,
    its parent's role and name, its states, extents and children's roles. One failing look then
    tells which object it met; an object gone since reads as "gone"."""
    if gone(tree, ref):
        return "gone (%s)" % ref[1]
    states = tree.states(ref)
    place, at = [], ref
    for _ in range(40):
        parent = tree.prop(at, "Parent")
        index = tree.call(at, "GetIndexInParent")
        if parent is None or index is None or str(parent[1]) in ("/org/a11y/atspi/null", ROOT):
            break
        place.append(int(index))
        at = (str(parent[0]), str(parent[1]))
    parent = tree.prop(ref, "Parent")
    parent = (str(parent[0]), str(parent[1])) if parent is not None else None
    extents = tree.call(ref, "GetExtents", 0, interface="org.a11y.atspi.Component")
    return "at %s in %r, parent %s %r, states %s, extents %s, children %s" % (
        "/".join(str(i) for i in reversed(place)), tree.name(at) or "",
        tree.role(parent) if parent else None, (tree.name(parent) or "") if parent else None,
        sorted((STATE_WORDS.get(bit, bit) for bit in states), key=str),
        tuple(int(v) for v in extents) if extents is not None else None,
        [tree.role(child) for child in tree.children(ref)][:12])


def interactive(role, states):
    return role in INTERACTIVE or FOCUSABLE in states


def wordless(role, name):
    """Whether a reader hears nothing it can say: no name, or a symbol. A control's name needs a
    letter; an item's or a cell's value may be a number ("3", "02:00")."""
    if role in ITEMS | {"cell"}:
        return not re.search(r"\w", name or "")
    return glyph(name)


def on_show(tree, app, every_name=False, named=()):
    """(ref, role, name, states) of each object on show. The name is asked of the objects that
    take the keyboard or a press and of those of the roles `named`, and of the others only with
    `every_name` (or for the developer's dump): the labels and fillers were nearly half of a
    look's names, which nothing read."""
    every_name = every_name or mode == "dump"
    found = [(ref, role, states) for ref, role, states, _ in tree.walk(app) if SHOWING in states]
    asked = [ref for ref, role, states in found if every_name or role in named or interactive(role, states)]
    names = dict(zip(asked, tree.names(asked)))
    return [(ref, role, (names[ref] or "") if ref in names else "", states) for ref, role, states in found]


def look(tree, app, where, every_name=False, objects=None):
    """Every object on show that takes the keyboard or a press is named in words, as a walk now
    finds them or as `objects` (what on_show gave) hold them, every window of the program is
    named, and nothing inside a window reads as a frame (a window, to a reader) or a nameless
    panel. The objects, as on_show gives them."""
    for role, name in unnamed_windows(tree, app):
        problems.append("%s: a window of the program reads as a %s named %r" % (where, role, name))
    named = 0
    if objects is None:
        objects = on_show(tree, app, every_name)
    windows = set(tree.children(app))
    for ref, role, name, _ in objects:
        if role in PLACES and ref not in windows:
            name = name or tree.name(ref) or ""
            if (role == "frame" or glyph(name)) and not table_corner(tree, ref) and not gone(tree, ref):
                problems.append("%s: a %s inside a window of the program is named %r, %s" % (where, role, name,
                                                                                          described(tree, ref)))
    for ref, role, name, states in objects:
        if not interactive(role, states):
            continue
        named += 1
        if wordless(role, name) and not gone(tree, ref):
            problems.append("%s: a %s on show is named %r, %s" % (where, role, name, described(tree, ref)))
    seen.setdefault("interactive", {})[where] = named
    if mode == "dump":
        seen.setdefault("dump", {})[where] = [[role, name, sorted(states), str(tree.prop(ref, "Description") or "")]
                                              for ref, role, name, states in objects]
    return objects


def find(objects, role, name=None):
    return next((o for o in objects if o[1] == role and (name is None or o[2] == name)), None)


def still_shown(tree, app, objects, role, name):
    """The object of `role` named `name` among `objects` found by an earlier walk while it still
    shows (asked of it alone), else as a walk finds it now."""
    found = find(objects, role, name)
    if found and SHOWING in tree.states(found[0]):
        return found
    return find(look_quietly(tree, app, (role,)), role, name)


def act(tree, ref, wanted=("Press", "Toggle", "press", "click", "Activate")):
    """The object's first action among `wanted`, done as a reader does it; whether it was."""
    actions = tree.call(ref, "GetActions", interface=ACTION) or []
    names = [str(a[0]) for a in actions]
    for want in wanted:
        if want in names:
            return tree.call(ref, "DoAction", names.index(want), interface=ACTION) is not None
    problems.append("no action among %r on %r: %r" % (wanted, tree.name(ref), names))
    return False


def look_quietly(tree, app, roles=None):
    """(ref, role, name, states) of each object on show, or of those of `roles` alone: a poll
    for one dialog or button need not ask every label its name."""
    return [(ref, role, tree.name(ref) or "", states) for ref, role, states, _ in tree.walk(app)
            if SHOWING in states and (roles is None or role in roles)]


def check_popup(tree, app, title, where):
    """The popup titled `title` is a dialog of that name in the tree, its message (when it has
    one) its description; its controls are named, as the walk that found the dialog reads them.
    The dialog, or None; and the objects the look at its controls found."""
    def with_dialog():
        objects = on_show(tree, app, named=("dialog", "alert"))
        return objects if any(o[1] in ("dialog", "alert") and o[2] == title for o in objects) else None
    objects = until(with_dialog, 15)
    found = next(o for o in objects if o[1] in ("dialog", "alert") and o[2] == title) if objects else None
    seen.setdefault("dialogs", {})[where] = [title, str(tree.prop(found[0], "Description") or "")] if found else None
    if not found:
        roles = [(o[1], o[2]) for o in look_quietly(tree, app, ("panel", "filler", "dialog", "alert"))
                 if o[2]]
        problems.append("%s: the popup %r is no dialog of that name: %r" % (where, title, roles[:20]))
    return found, look(tree, app, where, objects=objects)


def answer_popup(window, mark):
    """Return presses the popup's default button."""
    send_keys(window, "--clearmodifiers", "Return")
    return driver.logged(r"Popup answered in the main window", mark, 30)


def session(window, tree, app):
    popup = driver.logged(r"Popup shown over the main window: ([^\n]+)", 0, 60)
    if not popup:
        return problems.append("the debug logs' popup never showed")
    check_popup(tree, app, popup.group(1), "debug logs popup")
    if not (seen["dialogs"]["debug logs popup"] or ["", ""])[1]:
        problems.append("the debug logs' popup does not give its message as its description")
    if not answer_popup(window, popup.end()):
        problems.append("Return did not answer the debug logs' popup")
    if not driver.logged(r"Grid shows \d+ tiles", 0, 60):
        problems.append("the albums grid never showed")
    album = album_page(window, tree, app, look(tree, app, "albums"))
    playing = play(window, tree, app, album) or []
    # A rating rewrites the album's files and the page's tracks: after the track cells were used.
    album_rating(tree, app, album)
    header = panels(window, tree, app)
    device_chooser(tree, app, playing)
    mini_player(window, tree, app, playing)
    sidebar_pages(window, tree, app, header)
    search_results(window, tree, app)
    sign_in(window, tree, app, settings(window, tree, app, header))


def open_first_album(tree, app, objects=()):
    """The albums grid's first album (the first among `objects`, what a look just found, when
    they hold one), opened by the reader's press; whether its page showed."""
    item = find(objects, "list item")
    # The grid fills again when the start's sign-ins answer: an item an earlier look found may be
    # gone by now, and the one that took its place is the one to press.
    if item and SHOWING not in tree.states(item[0]):
        item = None
    item = item or until(lambda: find(look_quietly(tree, app, ("list item",)), "list item"), 30)
    if not item:
        return problems.append("the albums grid has no item")
    return press_until_logged(tree, item[0], r"Page shown: albumDetails", "the reader's press on an album opened nothing")


def press_until_logged(tree, ref, pattern, failure):
    """The reader's press on `ref`; whether the program logged `pattern` after it, else `failure`
    is a problem, with whether the press was answered and what `ref` is now: an object gone
    before the press and one pressed that opened nothing are different faults."""
    mark = len(driver.terminal())
    pressed = act(tree, ref, ("Press",))
    if driver.logged(pattern, mark, 30):
        return True
    problems.append("%s (%s; the object %s)" % (failure, "pressed" if pressed else "the press was not answered",
                                                described(tree, ref)))
    return False


def play_first_track(tree, app, objects=()):
    """A double click on the album page's first track title (as `objects`, what a look just
    found, show it, when they do); its cell, or None."""
    # The row's title cell: its leading cell, named by the track too, holds the row's buttons.
    def title_cell(cells):
        return ([o for o in cells if o[1] == "cell" and re.match(r"^song\d+$", o[2])] + [None, None])[1]
    first = title_cell(objects) or until(lambda: title_cell(look_quietly(tree, app, ("cell",))), 15)
    if not first:
        return problems.append("the album page shows no track")
    found = tree.call(first[0], "GetExtents", 0, interface="org.a11y.atspi.Component")
    if not found:
        return problems.append("the album page's first track %r has no place on the screen" % first[2])
    x, y, w, h = (int(v) for v in found)
    run("xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click", "--repeat", "2", "1")
    return first


def album_page(window, tree, app, albums):
    """The albums page's first album (among `albums`, the objects the albums page showed),
    opened by the reader's press; the objects its page shows."""
    if open_first_album(tree, app, albums):
        page = look(tree, app, "album page")
        credits_popover(window, tree, app, page)
        return page
    return []


VALUE = "org.a11y.atspi.Value"


def rating_reads(tree, ref):
    """[description, minimum, maximum, current value] of the rating slider `ref`."""
    numbers = [tree.prop(ref, name, VALUE) for name in ("MinimumValue", "MaximumValue", "CurrentValue")]
    return [str(tree.prop(ref, "Description") or "")] + [None if n is None else float(n) for n in numbers]


def album_rating(tree, app, page):
    """The header's stars (among `page`, what the look at the page found) read as a slider named
    Rating of 0 to 5 stars that says its stars in words; the reader sets three stars through its
    value, and the slider says them then. The test reads the album's stored rating at the end."""
    rating = still_shown(tree, app, page, "slider", "Rating")
    if not rating:
        return problems.append("the album page's rating is no slider named Rating: %r" % [
            (o[1], o[2]) for o in page if "ating" in o[2]])
    before = rating_reads(tree, rating[0])
    if before != ["No rating", 0.0, 5.0, 0.0]:
        problems.append("the unrated album's rating reads %r, not No rating of 0 to 5" % before)
    if not tree.set_prop(rating[0], "CurrentValue", dbus.Double(3.0), interface=VALUE):
        return problems.append("the reader could not set the album's rating")
    after = until(lambda: (lambda r: r if r[0] == "3 of 5 stars" else None)(rating_reads(tree, rating[0])), 15)
    seen["rating reads"] = [before, after or rating_reads(tree, rating[0])]
    if after != ["3 of 5 stars", 0.0, 5.0, 3.0]:
        problems.append("the rating set to three stars reads %r" % (seen["rating reads"][1],))


def credits_popover(window, tree, app, page):
    """The album's credits, from the Credits button of its page's header (among `page`, what the
    look at the page found) by the reader's press: a dialog named Credits over the page, put
    away by Escape."""
    button = find(page, "push button", "Credits")
    if not button:
        return problems.append("the album page has no Credits button, though its tracks credit a composer")
    if not press_until_logged(tree, button[0], r"Credits popover shown:", "the reader's press on Credits showed no credits"):
        return
    check_popup(tree, app, "Credits", "credits popover")
    send_keys(window, "Escape")
    if not until(lambda: not any(o[2] == "Credits" for o in look_quietly(tree, app, ("dialog", "frame"))), 15):
        problems.append("Escape did not put the credits away")


def told(tree, title, after):
    """The notifications that came into view, of the events heard after the first `after`,
    named by `title` (and what follows it)."""
    tree.pump()
    return [e for e in tree.events[after:] if e[0] == "StateChanged" and e[1] == "showing" and e[2] == 1
            and tree.role((e[3], e[4])) == "notification" and (tree.name((e[3], e[4])) or "").startswith(title)]


def play(window, tree, app, album):
    """A track played from the album page (through the loud start's question, a dialog); the
    position slider says where it is in times, and the reader is told the track, then the next
    one after the transport's Next. The objects on show while it played."""
    heard = len(tree.events)
    mark = len(driver.terminal())
    first = play_first_track(tree, app, album)
    if not first:
        return
    number = int(first[2][4:])
    # The player's own volume starts at full: the loud start asks first.
    popup = driver.logged(r"Popup shown over the main window: ([^\n]+)", mark, 30)
    if not popup:
        problems.append("the loud start asked nothing")
    else:
        dialog, _ = check_popup(tree, app, popup.group(1), "loud start popup")
        button = dialog and until(lambda: next(((ref, role, tree.name(ref) or "") for ref, role, states, _ in
                                                tree.walk(dialog[0]) if role == "push button" and
                                                (tree.name(ref) or "").startswith("Play")), None), 15)
        if not button:
            return problems.append("the loud start's question has no play button")
        act(tree, button[0], ("Press",))
    # The walk that finds Pause gives the position slider too.
    transport = until(lambda: (lambda objects: objects if find(objects, "push button", "Pause") else None)(
        look_quietly(tree, app, ("push button", "slider"))), 60)
    if transport is None:
        return problems.append("the double click on %s did not play it" % first[2])
    seen["told first"] = bool(until(lambda: told(tree, first[2], heard), 15))
    if not seen["told first"]:
        problems.append("the reader was not told %s started: %r" % (first[2], [
            e[:3] for e in tree.events[heard:] if e[1] == "showing"][:10]))
    position = find(transport, "slider", "Position")
    text = until(lambda: (lambda t: t if re.match(r"^\d+:\d\d of \d+:\d\d$", t) else None)(
        str(tree.prop(position[0], "Description") or "")), 15) if position else None
    seen["position reads"] = text
    if not text:
        problems.append("the position slider reads %r, not its time of the whole" % (
            str(tree.prop(position[0], "Description") or "") if position else None))
    # The look's objects give the Next button: nothing changed since.
    playing = look(tree, app, "playing")
    heard = len(tree.events)
    act(tree, find(playing, "push button", "Next")[0], ("Press",))
    following = "song%d" % (number + 1)
    seen["told next"] = bool(until(lambda: told(tree, following, heard), 30))
    if not seen["told next"]:
        problems.append("the reader was not told %s after Next" % following)
    return playing


def device_chooser(tree, app, playing):
    """The output device chooser, shown by the reader's press on the transport's button (as the
    look while it played found it) and closed by a click on that button."""
    button = still_shown(tree, app, playing, "push button", "Choose Audio Device")
    if not button:
        return problems.append("no Choose Audio Device button on the transport bar")
    mark = len(driver.terminal())
    act(tree, button[0], ("Press",))
    if not driver.logged(r"Audio device chooser:", mark, 30):
        return problems.append("the reader's press on Choose Audio Device showed no chooser")
    look(tree, app, "device chooser")
    mark = len(driver.terminal())
    click_on(tree, button[0])
    if not driver.logged(r"Anchored window closed: audioDeviceChooser", mark, 30):
        problems.append("a click on Choose Audio Device did not close the chooser")


def mini_player(window, tree, app, playing):
    """The mini player, shown by the transport's button (as the look while it played found it)
    and left by its close button."""
    button = still_shown(tree, app, playing, "push button", "Mini Player")
    act(tree, button[0], ("Press",))
    mini = until(lambda: x_windows.shown_windows("^Corvelane Forge Mini Player$"), 30)
    if not mini:
        return problems.append("the mini player never showed")
    # Its window is one of the program's top objects, as the reader lists the windows: a frame
    # named as its title, so that switching to it tells the user a window came up.
    if not until(lambda: any(tree.role(top) == "frame" and tree.name(top) == "Corvelane Forge Mini Player"
                             and SHOWING in tree.states(top) for top in tree.children(app)), 15):
        problems.append("the reader finds no window of the mini player among the program's: %r" % [
            (tree.role(top), tree.name(top)) for top in tree.children(app)])
    close = next((o for o in look(tree, app, "mini player") if o[1] == "push button" and o[2] == "Close"), None)
    if close:
        act(tree, close[0], ("Press",))
    until(lambda: not x_windows.shown_windows("^Corvelane Forge Mini Player$"), 30)


def sign_in(window, tree, app, tabs):
    """A streaming service's sign-in, from its Connect button on the streaming tab (among the
    settings page's `tabs`, still shown), each such button named by its service: a dialog of
    its title whose fields are named by their labels."""
    tab = next((o for o in tabs if o[2] == "STREAMING"), None)
    if not tab:
        return problems.append("no streaming tab")
    click_on(tree, tab[0])
    connect = until(lambda: [o for o in look_quietly(tree, app, ("push button",)) if o[2].startswith("Connect")], 15)
    if not connect:
        return problems.append("no Connect button on the streaming tab")
    # Each service shows a logo beside its button: the button's name says the service.
    names = [o[2] for o in connect]
    seen["connect buttons"] = names
    if len(set(names)) != len(names) or not all(re.match(r"^Connect, \w", name) for name in names):
        problems.append("the streaming tab's Connect buttons do not say their services: %r" % names)
    mark = len(driver.terminal())
    act(tree, connect[-1][0], ("Press",))
    popup = driver.logged(r"Popup shown over the main window: ([^\n]+)", mark, 30)
    if not popup:
        return problems.append("the last Connect button asked nothing")
    # The look at the popup's controls gives its fields (named there: they take the keyboard)
    # and its Cancel button.
    dialog, objects = check_popup(tree, app, popup.group(1), "sign-in popup")
    fields = [(role, name) for _, role, name, states in objects if role in ("text", "password text")
              and FOCUSABLE in states]
    seen["sign-in fields"] = fields
    for wanted in (("text", "Login"), ("text", "Password")):
        if wanted not in fields and ("password " + wanted[0], wanted[1]) not in fields:
            problems.append("the sign-in has no %s named %r: %r" % (wanted[0], wanted[1], fields))
    cancel = next((o for o in objects if o[1] == "push button" and o[2].startswith("Cancel")), None)
    if cancel:
        act(tree, cancel[0], ("Press",))

    # Closed: the dialog found no longer shows (asked of it alone while it does), and no dialog
    # of its title is on show.
    def closed():
        if dialog and SHOWING in tree.states(dialog[0]):
            return False
        return not any(o[2] == popup.group(1) for o in look_quietly(tree, app, ("dialog", "alert")))
    if not until(closed, 30):
        problems.append("Cancel did not close the sign-in")


# The header's panels, by their buttons.
HEADER_PANELS = ("Playlists", "Sort", "Filter", "Metadata")
# Those that carry a title of their own over their content, by their buttons.
TITLED_PANELS = {"Playlists": "Playlists", "Metadata": "Metadata", "Filter": "Filters"}


def titled_panel(tree, app, title, objects):
    """The panel titled `title`, among `objects` (what the look at it found), docked or floating,
    reads as a panel of that name, not as a window's nameless frame inside the window, and no
    label in it is nameless (a reader says "label" and nothing more). The panel, or None."""
    panel = next((ref for ref, role, _, _ in objects if role == "panel" and tree.name(ref) == title), None)
    if not panel:
        return problems.append("%s panel: no panel named %r on show: %r" % (title, title, sorted({
            (role, tree.name(ref) or "") for ref, role, _, _ in objects if role in PLACES})[:20]))
    for ref, role, states, _ in tree.walk(panel):
        if role == "label" and SHOWING in states and not (tree.name(ref) or "").strip():
            problems.append("%s panel: a label on show in it is nameless" % title)
    return panel


def header_panel(window, tree, app, button, name):
    """The header's panel `name`, shown by the reader's press on its `button` and put away again,
    where the button is enabled; whether it was."""
    states = tree.states(button[0])
    if SHOWING not in states or ENABLED not in states:
        return False
    act(tree, button[0], ("Toggle", "Press"))
    until(lambda: CHECKED in tree.states(button[0]), 15)
    # The panel's controls are made when it shows.
    objects = look(tree, app, "%s panel" % name)
    if name in TITLED_PANELS:
        titled_panel(tree, app, TITLED_PANELS[name], objects)
    if name == "Sort":
        sort_popup(tree, app)
    if name == "Filter":
        filter_values(window, tree, app, objects)
    act(tree, button[0], ("Toggle", "Press"))
    until(lambda: CHECKED not in tree.states(button[0]), 15)
    return True


def panels(window, tree, app):
    """Each of the header's panels whose button is enabled on the album page, shown by the
    reader's press on its button and put away again. The header's check boxes, as (ref, role,
    name, states)."""
    # The header's buttons stay while its panels come and go: found once, their states read anew.
    buttons = look_quietly(tree, app, ("check box",))
    for name in HEADER_PANELS:
        button = find(buttons, "check box", name)
        if not button:
            problems.append("no %s button in the header" % name)
            continue
        header_panel(window, tree, app, button, name)
    return buttons


def sort_popup(tree, app):
    """The sort popup on show is a dialog named by its title, the page's sort, in words."""
    def with_table():
        return next(((ref, name) for ref, _, name, _ in look_quietly(tree, app, ("dialog",))
                     if any(role == "table" and tree.name(at) == "Sort Criteria" for at, role, _, _ in tree.walk(ref))),
                    None)
    dialog = until(with_table, 15)
    seen["sort popup"] = dialog[1] if dialog else None
    if not dialog or glyph(dialog[1]):
        problems.append("the sort popup is no dialog named by its title: %r" % (dialog and dialog[1]))


def table_cell(tree, table, row, column):
    """The cell of `table` at `row` and `column`, as a reader's table gives it; None for none."""
    found = tree.call(table, "GetAccessibleAt", row, column, interface="org.a11y.atspi.Table")
    return (str(found[0]), str(found[1])) if found else None


def filter_values(window, tree, app, objects):
    """A filter column added by a click on the filters panel's Add Filter (among `objects`, what
    the look at the panel found), and its values popup opened by a click on the column's values
    button: a dialog named by the column's criterion, read; then the column removed again by a
    click on its Remove."""
    table = find(objects, "table", "Filters")
    if not table:
        return problems.append("the filters panel has no table of filters")
    add = next((o for o in objects if o[1] == "cell" and "Add Filter" in o[2]), None)
    if not add:
        return problems.append("the filters panel has no Add Filter")
    mark = len(driver.terminal())
    click_on(tree, add[0])
    if not driver.logged(r"Filters editor places:[^\n]* filterValues0 ", mark, 30):
        return problems.append("a click on Add Filter added no filter column")
    # The criterion's cell reads its choice's label, "Criterion, filter 1", before the item
    # chosen, which names the popup.
    criterion = re.sub(r"^Criterion, filter \d+ ", "", tree.name(table_cell(tree, table[0], 0, 1)) or "")
    mark = len(driver.terminal())
    click_on(tree, table_cell(tree, table[0], 0, 2))
    if not driver.logged(r"Filter values shown:", mark, 30):
        return problems.append("a click on the filter column's values showed none")
    popup = until(lambda: next((o for o in look_quietly(tree, app, ("dialog",)) if o[2] == criterion), None), 15)
    seen["filter values popup"] = popup[2] if popup else None
    if not popup or glyph(criterion):
        problems.append("the filter values popup is no dialog named by the column's criterion %r: %r" % (
            criterion, [o[2] for o in look_quietly(tree, app, ("dialog", "frame"))]))
    look(tree, app, "filter values popup")
    # The press outside the popup puts it away, and the click removes the column.
    mark = len(driver.terminal())
    click_on(tree, table_cell(tree, table[0], 0, 3))
    if not driver.logged(r"Filters editor places:(?![^\n]* filterValues0 )", mark, 30):
        problems.append("a click on the filter column's Remove left it")


def settings(window, tree, app, header):
    """Every tab of the settings page, opened by the header's button (among `header`, the check
    boxes found before); the tabs, as (ref, role, name, states)."""
    button = still_shown(tree, app, header, "check box", "Settings")
    mark = len(driver.terminal())
    act(tree, button[0], ("Toggle", "Press"))
    if not driver.logged(r"Page shown: settings", mark, 30):
        problems.append("the settings button opened no settings")
        return []
    tabs = until(lambda: [o for o in look_quietly(tree, app, ("page tab",))], 15) or []
    seen["settings tabs"] = [t[2] for t in tabs]
    helped = False
    for index, tab in enumerate(tabs):
        mark = len(driver.terminal())
        click_on(tree, tab[0])
        driver.logged(r"Settings page controls of tab %d:" % index, mark, 15)
        # The appearance's choices are looked for by their names among every object on show.
        objects = look(tree, app, "settings tab %s" % tab[2], every_name=tab[2] == "APPEARANCE")
        if tab[2] == "APPEARANCE":
            appearance_choices(tree, objects)
        if tab[2] == "AUDIO":
            audio_boxes(tree, objects)
            stage_options(window, tree, app, objects, "Upsampling")
        # The first tab that shows a help button opens its help.
        helped = helped or help_popup(tree, app, find(objects, "push button", "Help"))
    return tabs


def shown_window(tree, app, role, name=None):
    """The program's window of `role` (named `name`) on show, as a reader lists the windows, once
    it is there; None after a while."""
    return until(lambda: next((top for top in tree.children(app) if tree.role(top) == role and
                               (name is None or tree.name(top) == name) and SHOWING in tree.states(top)), None), 15)


def press_in(tree, ref, name):
    """The reader's press on the push button named `name` inside the object `ref`; whether there
    was one."""
    button = next((at for at, role, _, _ in tree.walk(ref) if role == "push button" and tree.name(at) == name), None)
    return bool(button) and act(tree, button, ("Press",))


def help_popup(tree, app, button):
    """The help shown by the reader's press on a settings page's Help `button` is a dialog named
    Help among the program's windows, closed by its Close button; whether there was a button."""
    if not button:
        return False
    act(tree, button[0], ("Press",))
    popup = shown_window(tree, app, "dialog", "Help")
    if not popup:
        problems.append("a settings page's help is no dialog named Help among the program's windows: %r" % [
            (tree.role(top), tree.name(top)) for top in tree.children(app)])
    elif not press_in(tree, popup, "Close") or not until(lambda: SHOWING not in tree.states(popup), 15):
        problems.append("the Close button of a settings page's help did not close it")
    return True


# The audio tab's boxes of settings, beside the stages of the audio path.
AUDIO_BOXES = ("Computer", "Output device")


def audio_boxes(tree, objects):
    """The audio tab's boxes of settings read as the stages of the audio path beside them do, as
    panels named by their titles: a reader hears each box as one place."""
    named = {(role, tree.name(ref) or "") for ref, role, _, _ in objects if role in ("panel", "filler")}
    seen["audio boxes"] = sorted(n for n in named if n[1] in AUDIO_BOXES)
    for title in AUDIO_BOXES:
        if ("panel", title) not in named:
            problems.append("the audio tab's %r box is no panel of that name: %r" % (
                title, [role for role, name in named if name == title]))


def stage_options(window, tree, app, objects, stage):
    """The options of the audio path's `stage`, opened by the reader's press on its button in the
    stage's panel (among `objects`, what the look at the audio tab found): while a track plays the
    press asks first, a dialog whose Stop playback unlocks the settings; then the options are a
    dialog named by their title among the program's windows, read, and closed by their Close."""
    panel = next((ref for ref, role, _, _ in objects if role == "panel" and tree.name(ref) == stage), None)
    popup = None
    # A press while the page still shows the settings locked asks again: the next one follows
    # the page's next fill.
    for _ in range(3):
        mark = len(driver.terminal())
        if not panel or not press_in(tree, panel, stage):
            return problems.append("the %s stage has no button for its options" % stage)
        shown = driver.logged(r"(Popup shown over the main window: Audio settings locked|"
                              r"Audio options panel controls:)", mark, 30)
        if not shown:
            return problems.append("the press on the %s stage's button showed nothing" % stage)
        if shown.group(1).startswith("Audio options"):
            popup = shown_window(tree, app, "dialog", stage)
            break
        dialog, _ = check_popup(tree, app, "Audio settings locked", "audio settings locked popup")
        mark = len(driver.terminal())
        if not dialog or not press_in(tree, dialog[0], "Stop playback"):
            return problems.append("the audio settings' lock offers no Stop playback")
        if not driver.logged(r"Audio settings page filled", mark, 30):
            return problems.append("Stop playback did not fill the audio settings again")
    if not popup:
        return problems.append("the %s options are no dialog of that name among the program's windows: %r" % (
            stage, [(tree.role(top), tree.name(top)) for top in tree.children(app) if SHOWING in tree.states(top)]))
    seen["stage options"] = tree.name(popup)
    look(tree, app, "%s options" % stage)
    if not press_in(tree, popup, "Close") or not until(lambda: SHOWING not in tree.states(popup), 15):
        problems.append("the Close button of the %s options did not close them" % stage)


def appearance_choices(tree, objects):
    """The theme's and the text size's choices, their texts and their pictures, are radio
    buttons, one of each pair checked; each theme's choice says in its description which
    appearance it gives ("dark", "light"), as its name says the toggle before the choice."""
    choices = [(role, name, CHECKED in states) for _, role, name, states in objects
               if name.startswith("Dark Mode toggle button") or name in ("Normal text", "Large text")]
    seen["appearance choices"] = choices
    if len(choices) != 8 or any(role != "radio button" for role, _, _ in choices):
        problems.append("the appearance's choices are not eight radio buttons: %r" % choices)
    if sum(1 for _, _, on in choices if on) != 4:
        problems.append("the appearance's choices are not checked one of each pair: %r" % choices)
    for ref, _, name, _ in objects:
        if name.startswith("Dark Mode toggle button: "):
            wanted = name.rsplit(" ", 2)[1].lower()
            description = str(tree.prop(ref, "Description") or "")
            if wanted not in description.split():
                problems.append("the appearance's choice %r does not say it is the %s one: %r" % (name, wanted, description))


def the_sidebar(tree, app):
    """The sidebar's tree on show, or None."""
    return next((o[0] for o in look_quietly(tree, app, ("tree",)) if o[2] == "Sidebar"), None)


def sidebar_rows(tree, sidebar):
    """(ref, name, states) of each row on show of the sidebar's tree `sidebar`, top to bottom."""
    return [(ref, tree.name(ref) or "", states) for ref, role, states, _ in tree.walk(sidebar)
            if role == "tree item" and SHOWING in states]


def click_on(tree, ref):
    """A click in the middle of the object, where it shows on the screen."""
    found = tree.call(ref, "GetExtents", 0, interface="org.a11y.atspi.Component")
    if not found:
        return False
    x, y, w, h = (int(v) for v in found)
    run("xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click", "1")
    return True


def sidebar_pages(window, tree, app, header):
    """Each sidebar row of the library pages, chosen; the page it shows, looked at. The header's
    panels the album page could not show (among `header`, the header's check boxes), shown on
    the first page whose buttons for them are enabled."""
    owed = [name for name in HEADER_PANELS if find(header, "check box", name) and
            ENABLED not in tree.states(find(header, "check box", name)[0])]
    # The sidebar stays while its pages are shown: its rows are read from it alone, not from a
    # walk of the whole window for each look.
    sidebar = the_sidebar(tree, app)
    if not sidebar:
        return problems.append("the reader finds no sidebar")
    for index in range(len(sidebar_rows(tree, sidebar))):
        rows = sidebar_rows(tree, sidebar)
        if index >= len(rows):
            problems.append("the sidebar's rows went from %d to %d" % (index + 1, len(rows)))
            break
        ref, name, states = rows[index]
        if name in ("My Music", "Local Library"):
            continue
        where = "page %d %s" % (index, name)
        mark = len(driver.terminal())
        click_on(tree, ref)
        shown = driver.logged(r"Page shown: (\w+)", mark, 30)
        if not shown:
            problems.append("%s: the row showed no page" % where)
            continue
        look(tree, app, where)
        for name in list(owed):
            if header_panel(window, tree, app, find(header, "check box", name), name):
                owed.remove(name)
        # The row of the page shown, and it alone, is selected.
        selected = until(lambda: (lambda rows: rows if [r[0] for r in rows] == [index] else None)(
            [(at, n) for at, (_, n, s) in enumerate(sidebar_rows(tree, sidebar)) if SELECTED in s]), 15)
        seen.setdefault("selected rows", {})[where] = [n for _, n in selected] if selected else None
        if not selected:
            problems.append("%s: the sidebar's selected rows are %r" % (
                where, [n for _, n, s in sidebar_rows(tree, sidebar) if SELECTED in s]))
    for name in owed:
        problems.append("no sidebar page enables the header's %s button" % name)


def search_results(window, tree, app):
    """A query typed into the header's search field, which Ctrl+F gives the keyboard: the page of
    its results once every source answered, looked at."""
    send_keys(window, "ctrl+f")
    if not until(lambda: (lambda f: f if f and f[1] == "Search" else None)(tree.focused(app)), 15):
        return problems.append("Ctrl+F did not put the keyboard in the search field")
    mark = len(driver.terminal())
    send_keys(window, "b", "a", "n", "d")
    if not driver.logged(r'Search results for "band":[^\n]* rows [1-9]', mark, 60):
        return problems.append("the search for band showed no results")
    look(tree, app, "search results")


TEXT = "org.a11y.atspi.Text"
# The reader's boundaries of GetTextAtOffset, GetTextBeforeOffset and GetTextAfterOffset: a
# character, a word's start and end, a sentence's, a line's. (The toolkit's bridge offers no
# GetStringAtOffset: a reader falls back to these.)
BOUNDARIES = range(7)
# The longest a reader's request may take: a reader asks again at every key, and a request
# that does not answer holds the program's only thread.
ANSWER_SECONDS = 0.1


def text_field(window, tree, app):
    """The header's search field, which Ctrl+F gives the keyboard, holding "stille natt" with
    the cursor at its end (a word moved over to the left and End): every offset of its text, the
    end and one past it included, asked for its character, word, sentence and line as a reader
    asks while the user moves by word, each question answered within ANSWER_SECONDS, each answer
    the text between the offsets it gives."""
    send_keys(window, "ctrl+f")
    field = until(lambda: (lambda f: f if f and f[1] in ("text", "entry") and f[2] == "Search" else None)(
        tree.focused_object(app)), 15)
    if not field:
        return problems.append("Ctrl+F did not put the keyboard in the search field: %r" % (tree.focused(app),))
    typed = "stille natt"
    send_keys(window, *[{" ": "space"}.get(c, c) for c in typed])
    send_keys(window, "ctrl+Left")
    send_keys(window, "End")
    ref = field[0]
    if not until(lambda: tree.call(ref, "GetText", 0, -1, interface=TEXT) == typed and
                 tree.prop(ref, "CaretOffset", TEXT) == len(typed), 15):
        return problems.append("the search field holds %r, its cursor at %r" % (
            tree.call(ref, "GetText", 0, -1, interface=TEXT), tree.prop(ref, "CaretOffset", TEXT)))
    questions = [(method, offset, kind) for offset in range(len(typed) + 2)
                 for method, kinds in (("GetTextAtOffset", BOUNDARIES), ("GetTextBeforeOffset", BOUNDARIES),
                                       ("GetTextAfterOffset", BOUNDARIES))
                 for kind in kinds]
    slow, wrong = [], []
    for method, offset, kind in questions:
        started = time.monotonic()
        try:
            answer = tree.bus.call_blocking(ref[0], ref[1], TEXT, method, "iu", (offset, kind), timeout=10)
        except dbus.DBusException as error:
            answer = error.get_dbus_name()
        took = time.monotonic() - started
        if took > ANSWER_SECONDS or isinstance(answer, str):
            slow.append([method, offset, kind, round(took, 3), answer if isinstance(answer, str) else None])
            if took > 5:
                # The program no longer answers: every later question would wait as long.
                break
            continue
        text, start, end = str(answer[0]), int(answer[1]), int(answer[2])
        if text and typed[start:end] != text:
            wrong.append([method, offset, kind, text, start, end])
    seen["text questions"] = len(questions)
    if slow:
        problems.append("of %d questions to the search field, these took longer than %s s or failed: %r" % (
            len(questions), ANSWER_SECONDS, slow[:12]))
    if wrong:
        problems.append("the search field's answers are not the text between their offsets: %r" % wrong[:12])
    # Answered by the same field again afterwards: the program still runs.
    if tree.call(ref, "GetText", 0, -1, interface=TEXT) != typed:
        problems.append("the search field no longer answers after the questions")


def orca_session(window, tree, app, folder):
    """Orca started on the session's buses with its debug log in `folder`; the titles it spoke
    once a track played and after Next."""
    orca = Orca(folder)
    spoken = orca.spoken
    try:
        popup = driver.logged(r"Popup shown over the main window: ([^\n]+)", 0, 60)
        if popup and not answer_popup(window, popup.end()):
            problems.append("Return did not answer the debug logs' popup")
        # Orca speaks the window it finds active once it has read the desktop.
        if not orca.started():
            return problems.append("Orca never spoke: %r" % orca.process.poll())
        if not open_first_album(tree, app):
            return
        heard = len(spoken())
        first = play_first_track(tree, app)
        if not first:
            return
        said = orca.until(lambda: [t for t in spoken()[heard:] if re.match(r"^notification %s, " % first[2], t)] or None, 60)
        seen["orca said"] = said
        if not said:
            logged = orca.log().split("\n")
            seen["orca log"] = [l for l in logged if "FLOOD" in l or "DELUGE" in l or
                                ("showing" in l and "EVENT" in l) or "NOTIFICATION" in l.upper()][:60]
            # Orca sheds events while its queue floods (a page that opens sends hundreds, and a
            # loaded machine slows Orca down): a notification lost in that flood says nothing of
            # the program. The track change after Next, in a quiet window, is the one that must
            # be heard whatever the load.
            if any("FLOOD" in l or "DELUGE" in l for l in logged):
                seen["orca said"] = "lost in Orca's flood of the album page's events"
            else:
                problems.append("Orca did not say %r: %r" % (first[2], spoken()[heard:][-20:]))
        heard = len(spoken())
        act(tree, find(look_quietly(tree, app, ("push button",)), "push button", "Next")[0], ("Press",))
        following = "song%d" % (int(first[2][4:]) + 1)
        said = orca.until(lambda: [t for t in spoken()[heard:] if re.match(r"^notification %s, " % following, t)] or None, 60)
        seen["orca said after Next"] = said
        if not said:
            problems.append("Orca did not say %r after Next: %r" % (following, spoken()[heard:][-20:]))
    finally:
        orca.stop()


def reader():
    """The reader's tree and the program's object on its registry, once the program joined it."""
    return joined_reader(problems)


def start_question():
    """The start's question about a missing library, the splash behind it, as the reader lists
    the program's windows; the program's status once a quit signal ended it there."""
    tree, app = reader()
    question = "Unable to open the library"
    if not driver.logged(r"Popup: %s\n" % question, 0, 60):
        raise SystemExit(problems.append("the start never asked about the missing library"))

    def windows():
        return [(tree.role(top), tree.name(top) or "", SHOWING in tree.states(top)) for top in tree.children(app)]

    def both_shown():
        shown = [(role, name) for role, name, showing in windows() if showing]
        return shown if ("frame", "Corvelane Forge") in shown and ("dialog", question) in shown else None
    seen["windows shown"] = until(both_shown, 15)
    if not seen["windows shown"]:
        problems.append("the splash and the question are not windows named by their titles: %r" % windows())
    for role, name in unnamed_windows(tree, app):
        problems.append("at the start's question: a window of the program reads as a %s named %r" % (role, name))
    return driver.finish(wait=False)


def grid_albums(tree, app):
    """{name: ref} of the albums grid's items on show."""
    return {o[2]: o[0] for o in look_quietly(tree, app, ("list item",)) if o[2].endswith(", Band")}


def refill_press(window, tree, app):
    """The albums grid read, the library changed under it, and the reader's presses on the items
    it read before: the one of the album still there opens that album, the one of the album gone
    tells the reader so."""
    popup = driver.logged(r"Popup shown over the main window: ([^\n]+)", 0, 60)
    if popup and not answer_popup(window, popup.end()):
        return problems.append("Return did not answer the debug logs' popup")
    folder = driver.logged(r"Local Library Sync: sync complete for folder (\S+)", 0, 60)
    if not folder:
        return problems.append("the start's sync of the music folder never ended")
    music = folder.group(1)
    before = until(lambda: (lambda a: a if len(a) == 2 else None)(grid_albums(tree, app)), 30)
    if not before or set(before) != {"Harbour Songs, Band", "Northern Lights, Band"}:
        return problems.append("the albums grid shows %r" % sorted(before or {}))
    # An album sorting first, made aside and moved in whole; the other album's files taken away.
    aside = os.path.join(os.path.dirname(music), "9.flac")
    shutil.copyfile(os.path.join(music, "1.flac"), aside)
    subprocess.run(["metaflac", "--remove-tag=ALBUM", "--set-tag=ALBUM=Amber Roads", "--remove-tag=TITLE",
                    "--set-tag=TITLE=amber1", aside], check=True)
    shutil.move(aside, os.path.join(music, "9.flac"))
    for number in range(1, 5):
        os.remove(os.path.join(music, "%d.flac" % number))
    after = until(lambda: (lambda a: a if set(a) == {"Amber Roads, Band", "Harbour Songs, Band"} else None)(
        grid_albums(tree, app)), 60)
    seen["refill press"] = {"before": sorted(before), "after": sorted(after or grid_albums(tree, app))}
    if not after:
        return problems.append("the albums grid never showed the changed library: %r" % seen["refill press"]["after"])

    heard = len(tree.events)
    mark = len(driver.terminal())
    gone_item = before["Northern Lights, Band"]
    act(tree, gone_item, ("Press",))
    told_gone = until(lambda: told(tree, "Northern Lights, Band is no longer in the list", heard), 15)
    seen["refill press"]["gone told"] = bool(told_gone)
    if not told_gone:
        problems.append("the reader's press on the album taken away told nothing: %s, then %r" % (
            described(tree, gone_item), [e[:3] for e in tree.events[heard:] if e[1] == "showing"][:10]))
    # A page opened by that press would leave the grid before the next press, which then finds
    # no album of its own to open.
    if driver.logged(r"Page shown: albumDetails", mark, 0):
        problems.append("the reader's press on the album taken away opened a page")

    kept = before["Harbour Songs, Band"]
    if not press_until_logged(tree, kept, r"Page shown: albumDetails", "the reader's press on an album opened nothing"):
        return
    def titles():
        found = sorted({o[2] for o in look_quietly(tree, app, ("cell",)) if re.match(r"^(song|amber)\d+$", o[2])})
        return found if found else None
    shown_titles = until(titles, 30)
    seen["refill press"]["page tracks"] = shown_titles
    if shown_titles != ["song5", "song6", "song7", "song8"]:
        problems.append("the reader pressed Harbour Songs, whose page shows the tracks %r" % (shown_titles,))


def main(window):
    tree, app = reader()
    tree.listen()
    # A notification is heard as it comes into view.
    registry = tree.bus.get_object("org.a11y.atspi.Registry", "/org/a11y/atspi/registry", introspect=False)
    registry.get_dbus_method("RegisterEvent", "org.a11y.atspi.Registry")(
        "object:state-changed:showing", signature="s", timeout=10)
    if mode == "orca":
        orca_session(window, tree, app, os.path.dirname(os.path.abspath(terminal_path)))
    elif mode == "refill":
        refill_press(window, tree, app)
    elif mode == "text field":
        popup = driver.logged(r"Popup shown over the main window: ([^\n]+)", 0, 60)
        if popup and not answer_popup(window, popup.end()):
            problems.append("Return did not answer the debug logs' popup")
        text_field(window, tree, app)
    else:
        session(window, tree, app)
    return driver.close_and_finish(window, problems)


if mode == "start question":
    driver.run_alone([program], summary, start_question)
else:
    # The popup the window opens with is the session's to read before it answers it.
    driver.run_session([program], summary, main, answer=False)
