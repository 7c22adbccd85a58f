# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: smart playlists and a folder made in the program's
window the way a user does, with xdotool, read through the debug log's places, the accessibility
tree and, after quitting, sqlite3. The library holds the music folder's Blue and Red (Jazz),
Green (Rock) and White (Pop), and a playlist "Mix". The window is made as wide as the screen
first.

The playlists panel is opened and docked on the left. Its smart button starts a new playlist
whose title is typed in its row; the folder button switches it to a folder and the smart button
back, the title typed so far kept; Return writes "Jazz Picks". Its page opens with the filters
editor on its empty rules: a rule is added, its criterion set to Genre in its list and its value
typed, and the page lists Blue and Red. metaflac retags Green as Jazz, and the list takes it in.
File > New Smart Playlist makes another, renamed "Pop Picks" in the selected playlist's box,
whose rule (genre is Pop) lists White. The folder button makes "Crate", and Mix dragged onto its
row moves into it. Screens go to SHOTS.

Usage: playlists_creation_session.py PROGRAM LOG LIBRARY SHOTS MUSIC
Prints "name value" lines for the test to check; nothing here waits on the clock but for an
event the program logs or a state it shows, with a bound."""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as w  # noqa: E402
import x_windows  # noqa: E402
from accessible_tree import FOCUSED, Tree, entry_states  # noqa: E402
from remote_client import until  # noqa: E402

program, log_path, library, shots, music = sys.argv[1:6]
w.setup(program, log_path, library, shots)
PLACE = r"(\d+,\d+ \d+x\d+)"
TITLES = ("Blue", "Green", "Red", "White")


def places(line):
    """{name: "x,y wxh"} of a places line."""
    return dict(re.findall(r" (\w+) " + PLACE + ";", line or ""))


def type_text(text):
    w.xdotool("type", "--delay", "20", text)


def returned_row(window, title):
    """Return ends the title typed; the row named `title` once the tree shows it, else None."""
    typed = len(w.log_text())
    w.send_keys(window, "Return")
    return w.wait_logged(r"Playlists rows:[^\n]* (%s) \d" % re.escape(title), typed, 30)


def pending_icon(mark, pattern=r"\w+"):
    """The drawing of the new playlist's row once a row-parts line after `mark` shows it."""
    return w.wait_logged(r"Playlists row parts:[^\n]* New Playlist (" + pattern + r") \d+", mark, 30)


def listed_titles(tree, main, wanted):
    """The titles among TITLES the page's track table shows to a reader, once they are `wanted`
    (a text of names in order), or the last ones seen."""
    seen = [""]

    def now():
        names = set()
        for entry in tree.walk(main, prune=("tree", "list", "menu bar", "combo box"), lazy=True):
            if entry.role in ("cell", "table cell") and entry.name in TITLES:
                names.add(entry.name)
        seen[0] = " ".join(sorted(names))
        return seen[0] == wanted
    until(now, 30)
    return seen[0] or "none"


def filters_places(mark, pattern):
    """The filters editor's places on the first line after `mark` that matches `pattern`."""
    return places(w.wait_logged(r"Filters editor places:([^\n]*" + pattern + r"[^\n]*)", mark, 30))


def empty_rules_places(mark):
    """The filters editor's places once it shows a smart playlist without a rule after `mark`."""
    return places(w.wait_logged(r"Filters editor places:((?![^\n]* key0 )[^\n]* rulesAdd [^\n]*)", mark, 30))


def filters_window(main_window):
    """The filters editor's own window while it floats, else the main window."""
    return until(lambda: next(iter(x_windows.shown_windows("^Filters$")), None), 15) or main_window


def add_rule(window, editor, value):
    """Adds a rule in the filters editor (its places `editor` in `window`): criterion Genre,
    chosen in its list as a user picks it, and `value` typed. (added, chosen, written) as words."""
    # A click that only ends the title being typed elsewhere (the editor's window taking the
    # pointer for the first time on a loaded machine) adds nothing: clicked again until a row is.
    rule = {}
    for _ in range(3):
        added = len(w.log_text())
        w.click(window, w.centre(editor["rulesAdd"]))
        found = w.wait_logged(r"Filters editor places:([^\n]* key0 [^\n]*)", added, 10)
        if found:
            rule = places(found)
            break
    if "key0" not in rule:
        return "no", "no", "no"
    # The criterion's list opens over the editor in a window of its own; typed into, it moves to
    # the criterion named, which Return picks.
    pid = x_windows.window_pid(window)
    criterion = None
    # The new rule's first control takes the keyboard as the row appears: a click that lands
    # before that moment can have its list closed again, so the list is asked for until shown.
    for _ in range(3):
        before = set(x_windows.shown_windows(pid=pid))
        chosen = len(w.log_text())
        w.click(window, w.centre(rule["key0"]))
        if not until(lambda: set(x_windows.shown_windows(pid=pid)) - before, 10):
            continue
        type_text("Genre")
        w.send_keys(None, "Return")
        criterion = w.wait_logged(r"Filters editor: rules applied \(1\)", chosen, 15)
        if criterion:
            break
        w.send_keys(None, "Escape")
    rule = filters_places(chosen, r" value0 ") if criterion else {}
    if "value0" not in rule:
        return "yes", "no", "no"
    typed = len(w.log_text())
    w.click(window, w.centre(rule["value0"]))
    w.send_keys(window, "--clearmodifiers", "ctrl+a")
    type_text(value)
    w.send_keys(window, "Return")
    written = w.wait_logged(r"Filters editor: rules applied \(1\)", typed, 30)
    return "yes", "yes", "yes" if written else "no"


# The library was made before: this run is the log's first.
open(log_path, "a").close()
mark = len(w.log_text())
run = w.start(reader=True)
try:
    window, header = w.open_window(mark)
    print("window", "mapped" if window and "headerPlaylistButton" in header else "missing")
    if not window or "headerPlaylistButton" not in header:
        sys.exit(1)
    # The header's playlists button stays where it was: the window grows to the right.
    w.xdotool("windowsize", window, "1600", "960")
    until(lambda: "WIDTH=1600" in w.xdotool("getwindowgeometry", "--shell", window), 30)
    docked, mix, _, rows_mark = w.open_playlists_panel_docked(window, header, "Mix", mark)
    print("panel docked", "yes" if docked and mix else "no")
    if not docked:
        sys.exit(1)
    controls = places(w.wait_logged(r"Side panel playlists at 2:([^\n]*)", rows_mark, 30))
    print("add buttons", " ".join(sorted(name for name in controls if name.startswith("playlistsAdd"))))
    tree = Tree()
    main = until(lambda: next((n for n, name in tree.windows() if name == "Corvelane Forge"), None), 30) \
        if tree.connect() else None
    if "playlistsAddSmartButton" not in controls or "playlistsAddFolderButton" not in controls or not main:
        sys.exit(1)

    # The smart button's new row, its title typed; the folder button switches its kind, the
    # smart button switches it back, and what was typed stays.
    added = len(w.log_text())
    w.click(window, w.centre(controls["playlistsAddSmartButton"]))
    print("pending icon", pending_icon(added))
    w.send_keys(window, "--clearmodifiers", "ctrl+a")
    type_text("Jazz")
    switched = len(w.log_text())
    w.click(window, w.centre(controls["playlistsAddFolderButton"]))
    print("switched icon", pending_icon(switched, r"drawPlaylistsFolder\w+"))
    back = len(w.log_text())
    w.click(window, w.centre(controls["playlistsAddSmartButton"]))
    print("switched back icon", pending_icon(back, r"drawPlaylistsSmart\w+"))
    w.shot("playlists-creation-pending.png")
    type_text(" Picks")
    committed = len(w.log_text())
    print("smart row", returned_row(window, "Jazz Picks") or "missing")

    # Its page with the filters editor on its empty rules; a rule added lists the genre's tracks.
    editor = empty_rules_places(committed)
    print("filters editor shown", "with no rule" if "rulesAdd" in editor else "no")
    if "rulesAdd" in editor:
        outcome = add_rule(filters_window(window), editor, "Jazz")
        for name, value in zip(("rule added", "criterion chosen", "value written"), outcome):
            print(name, value)
    print("listed", listed_titles(tree, main, "Blue Red"))
    w.shot("playlists-creation-smart.png")
    # Another program retags Green: the library follows its folder, and the list the rule.
    subprocess.run(["metaflac", "--remove-tag=GENRE", "--set-tag=GENRE=Jazz", os.path.join(music, "2.flac")],
                   check=False)
    print("retagged listed", listed_titles(tree, main, "Blue Green Red"))

    # File > New Smart Playlist: written at once, its page open and shown in the box, its title
    # offered in its row's name editor, where it is renamed; its own rule lists its genre.
    chose = len(w.log_text())
    # The main window has the display's keyboard as a click on its menu bar gives it where a
    # window manager runs; here the filters editor's window kept it.
    w.xdotool("windowfocus", "--sync", str(window))
    print("menu", w.menu_bar_item("File", "New Smart Playlist"))
    # Once its row is in the tree and the box shows it as the selection (its delete button on).
    w.wait_logged(r"Playlists rows:[^\n]* (New Playlist) \d", chose, 30)
    box = places(w.wait_logged(r"Selected playlist box: [^\n]*name \"New Playlist\"[^\n]* delete 1([^\n]*)", chose, 30))
    print("menu playlist in box", "yes" if "playlistName" in box else "no")
    # Its title offered at once: its row's name editor has the keyboard, holding the proposed
    # title, and what is typed there names it.
    field = until(lambda: next((e for e in tree.walk(main, prune=("tree", "list", "table", "menu bar"), lazy=True)
                                if e.role == "text" and e.name == "Playlist Name" and e.shown()
                                and FOCUSED in entry_states(e)), None), 30)
    offered = field and str(field.node.call("Text.GetText", 0, -1) or "")
    print("menu title offered", offered or "no")
    if field:
        w.send_keys(window, "--clearmodifiers", "ctrl+a")
        type_text("Pop Picks")
        print("menu row", returned_row(window, "Pop Picks") or "missing")
    editor = empty_rules_places(chose)
    print("menu filters editor", "with no rule" if "rulesAdd" in editor else "no")
    if "rulesAdd" in editor:
        print("menu rule added", " ".join(add_rule(filters_window(window), editor, "Pop")))
    print("menu listed", listed_titles(tree, main, "White"))

    # The folder button's folder, named in its row; Mix dragged onto it moves into it.
    made = len(w.log_text())
    w.click(window, w.centre(controls["playlistsAddFolderButton"]))
    pending_icon(made, r"drawPlaylistsFolder\w+")
    w.send_keys(window, "--clearmodifiers", "ctrl+a")
    type_text("Crate")
    named = len(w.log_text())
    returned_row(window, "Crate")
    rows = places(w.wait_logged(r"Playlists rows:([^\n]* Crate [^\n]*)", named, 30))
    print("folder row", "Crate" if "Crate" in rows else "missing")
    if "Crate" in rows and "Mix" in rows:
        origin = dict(re.findall(r"(\w+)=(-?\d+)", w.xdotool("getwindowgeometry", "--shell", window)))
        x, y = w.centre(rows["Mix"])
        start = (x + int(origin.get("X", 0)), y + int(origin.get("Y", 0)))
        dropped = len(w.log_text())
        started, mark_shown = w.drag_onto_playlist(window, start, rows["Crate"], r"Playlists drag started", "Crate")
        print("drag started", "yes" if started else "no")
        print("drop mark", "on Crate" if mark_shown else "never shown")

        # The tree is read again once the move is in: Mix is below Crate (further right), or
        # out of sight in the closed folder.
        def moved(text):
            for found in re.findall(r"Playlists rows:([^\n]*)", text):
                at = {name: int(x) for name, x in re.findall(r" (Crate|Mix) (\d+),", found)}
                if "Crate" in at and at.get("Mix", at["Crate"] + 1) > at["Crate"]:
                    return found
            return None
        print("mix below crate", "yes" if w.wait_logged(moved, dropped, 30) else "no")
        w.shot("playlists-creation-folder.png")
finally:
    w.stop(run)
for line in w.sqlite("SELECT title || '|' || type FROM playlists WHERE type IN (0, 1, 2) ORDER BY title").splitlines():
    print("stored", line)
rule = w.sqlite("SELECT predicate FROM playlists WHERE title = 'Jazz Picks'")
print("jazz rule stored", "yes" if '"Jazz"' in rule else "no: " + rule)
print("mix parent", "crate" if w.sqlite("SELECT parent_id FROM playlists WHERE title = 'Mix'")
      == w.sqlite("SELECT playlist_id FROM playlists WHERE title = 'Crate'") else "other")
