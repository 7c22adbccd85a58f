# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: the program's playlists panel driven the way a user
does with xdotool, read through the debug log and the accessibility tree. A first run without
window makes the library, into which sqlite3 writes a folder "Work" holding "Inner", a playlist
"Mix" and a smart playlist "Rules". The next run opens the panel from the header's playlists
button; the rows show the icons of their kinds; Work's disclosure button opens and closes the
folder, and so does a double click on its row; a click on Mix fills the selected-playlist box;
the pointer over Mix shows its delete button, whose click asks first and, answered, deletes the
playlist (read back with sqlite3 after quitting); the shortcut button of Rules pins it to the
sidebar; the panel's "+" button shows the new playlist's row, which Escape gives up, and named
there as it is typed, writes it; Return at once keeps the name it proposes. The program started again shows the pinned playlist in the
sidebar.
Screens of the panel go to SHOTS.

Usage: playlists_panel_session.py PROGRAM LOG LIBRARY SHOTS
Prints "name value" lines for the test to check; nothing here waits on the clock but for an
event the program logs, with a bound."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as w  # noqa: E402
import x_windows  # noqa: E402
from accessible_tree import FOCUSED, Tree, entry_states  # noqa: E402
from remote_client import until  # noqa: E402

program, log_path, library, shots = sys.argv[1:5]
w.setup(program, log_path, library, shots)
PLACE = r"(\d+,\d+ \d+x\d+)"


def parts_line(mark, pattern):
    """The last row-parts line after `mark` that matches `pattern`."""
    return w.wait_logged(r"Playlists row parts:([^\n]*" + pattern + r"[^\n]*)", mark, 30)


def icons(line):
    """{row name: (drawing, height)} of a row-parts line."""
    return {name: (icon, int(height)) for name, icon, height in re.findall(r" (\w+) (\w+) (\d+)(?: selected)?;", line)}


def text_pixels(pixels):
    """How many pixels stand out from the commonest colour (the background): a text's."""
    if not pixels:
        return 0
    ground = max(set(pixels), key=pixels.count)
    return sum(1 for p in pixels if max(abs(p[i] - ground[i]) for i in range(3)) > 40)


def double_click(window, point):
    # Two clicks close together are one double click for the window system.
    w.xdotool("mousemove", "--window", window, str(point[0]), str(point[1]), "click", "--repeat", "2", "--delay", "80", "1")


w.first_run()
w.sqlite("INSERT INTO playlists (title, type) VALUES ('Work', 2); "
         "INSERT INTO playlists (title, type, parent_id) "
         "VALUES ('Inner', 0, (SELECT playlist_id FROM playlists WHERE title = 'Work')); "
         "INSERT INTO playlists (title, type) VALUES ('Mix', 0); "
         "INSERT INTO playlists (title, type) VALUES ('Rules', 1);")

mark = len(w.log_text())
run = w.start(reader=True)
try:
    window, header = w.open_window(mark)
    print("window", "mapped" if window and "headerPlaylistButton" in header else "missing")
    if not window or "headerPlaylistButton" not in header:
        sys.exit(1)
    opened = len(w.log_text())
    w.click(window, w.centre(header["headerPlaylistButton"]))
    placement = w.wait_logged(r"Side panel playlists at (\d):", opened)
    print("panel placement", placement)
    # Floating (its first place) in a window of its own: the rows' places are in that window.
    host = window
    if placement == "1":
        host = until(lambda: next(iter(x_windows.shown_windows("^Playlists$")), None))
    line = parts_line(opened, r" Rules ") or ""
    shown = icons(line)
    for name in ("Work", "Mix", "Rules"):
        print("icon", name, shown.get(name, ("none", 0))[0])
    # The first row below the library's group is taller than the rows after it.
    for name in ("Mix", "Rules"):
        print("row height", name, shown.get(name, ("", 0))[1])
    disclosure = dict(re.findall(r" (\w+) disclosure " + PLACE + ";", line))
    print("inner shown", "yes" if "Inner" in shown else "no")

    # The folder's disclosure button opens it, and again closes it.
    if "Work" in disclosure:
        clicked = len(w.log_text())
        w.click(host, w.centre(disclosure["Work"]))
        print("disclosure", "opened" if w.wait_logged(r"Playlists row Work opened", clicked, 30) else "no")
        now = parts_line(clicked, r" Inner ") or ""
        print("after disclosure inner shown", "yes" if "Inner" in icons(now) else "no")
        print("icon open Work", icons(now).get("Work", ("none", 0))[0])
        w.shot("playlists-panel-open-folder.png")
        clicked = len(w.log_text())
        w.click(host, w.centre(disclosure["Work"]))
        print("disclosure again", "closed" if w.wait_logged(r"Playlists row Work closed", clicked, 30) else "no")

    # A double click on the folder's row starts renaming it, as on any row that can be renamed;
    # Escape leaves its name as it was.
    rows = dict(re.findall(r" (\w+) " + PLACE + ";", w.logged_after(opened, r"Playlists rows:[^\n]*") or ""))
    if "Work" in rows:
        clicked = len(w.log_text())
        x, y, width, height = w.place(rows["Work"])
        double_click(host, (x + width * 2 // 3, y + height // 2))
        renaming = w.wait_logged(r"Playlists row Work renaming", clicked, 30)
        print("double click", "renames" if renaming else "no")
        w.send_keys(host, "Escape")

    # A click on Mix shows it in the selected-playlist box.
    rows = dict(re.findall(r" (\w+) " + PLACE + ";", w.wait_logged(r"Playlists rows:([^\n]* Inner [^\n]*)", opened) or ""))
    if "Mix" in rows:
        clicked = len(w.log_text())
        x, y, width, height = w.place(rows["Mix"])
        w.click(host, (x + width // 3, y + height // 2))
        # Filled once the library has answered: its name comes at once, its figures with it.
        box = w.wait_logged(r"Selected playlist box: ([^\n]*name \"Mix\" info \"[^\"]+\"[^\n]*)", clicked, 30) or ""
        print("box name", "Mix" if box else "none")
        print("box delete", re.search(r" delete (\d)", box).group(1) if box else "-")
        info = re.search(r"info \"([^\"]*)\"", box)
        print("box info", info.group(1) if info else "none")
        # The description lies on a rounded patch of the panel's background: its corner pixel
        # is the box's own ground, a pixel inside its right edge the patch's colour.
        patch = re.search(r" descriptionScrollView " + PLACE + ";", box)
        if patch:
            px, py, pw, ph = w.place(patch.group(1))
            corner = w.window_pixels(host, "1x1+%d+%d" % (px, py))
            inside = w.window_pixels(host, "1x1+%d+%d" % (px + pw - 3, py + ph // 2))
            outside = w.window_pixels(host, "1x1+%d+%d" % (px - 3, py + ph // 2))
            print("description patch", inside[0] if inside else "none")
            print("description corner", "ground" if corner and corner == outside else corner)
        else:
            print("description patch unplaced")
        # The tree as a reader hears it: the rows' kinds and the box's controls.
        tree = Tree()
        if tree.connect():
            panel = [n for n, name in tree.windows()]
            entries = [e for node in panel for e in tree.walk(node)]
            described = {e.name: e.node.call_property("Accessible", "Description") for e in entries
                         if e.role in ("tree item", "list item", "table cell") and e.name in ("Mix", "Work")}
            print("reader Mix", described.get("Mix"))
            print("reader Work", described.get("Work"))
            print("reader box delete", "yes" if any(e.name == "Delete this playlist" and e.shown() for e in entries) else "no")
            # The empty description shows its placeholder, and no longer once it has the keyboard.
            # The text itself, not its label or the scroll view around it (named alike).
            field = next((e for e in entries if e.name == "Description" and e.shown() and e.role not in ("label", "filler")), None)
            if field:
                x0, y0, w0, h0 = field.extents
                part = "%dx%d+%d+%d" % (w0 - 8, min(h0, 24) - 4, x0 + 4, y0 + 2)
                def marks():
                    pixels = w.window_pixels("root", part)
                    return text_pixels(pixels) if pixels else None
                # The screen is read once it shows what is waited for: the box was just filled,
                # and the field paints itself again some time after it takes the keyboard.
                before = until(lambda: (lambda n: n if n and n >= 10 else None)(marks()), 20) or 0
                w.xdotool("mousemove", str(x0 + w0 // 2), str(y0 + h0 // 2), "click", "1")
                focused = until(lambda: FOCUSED in entry_states(field), 20)
                gone = focused and until(lambda: (lambda n: n is not None and n * 3 < before)(marks()), 20)
                print("description placeholder", "shown" if before >= 10 else "missing",
                      "then gone" if gone else "then kept")
            else:
                print("description placeholder none")
        else:
            print("reader none")
        w.shot("playlists-panel-selected-box.png")

        # The pointer over Mix shows its buttons; its delete button asks, and the answer deletes.
        w.xdotool("mousemove", "--window", host, str(x + width // 2), str(y + height // 2))
        line = parts_line(clicked, r" Mix delete ") or ""
        delete = re.search(r" Mix delete " + PLACE + ";", line)
        print("hover delete", "shown" if delete else "none")
        if delete:
            w.shot("playlists-panel-row-buttons.png")
            asked = len(w.log_text())
            w.click(host, w.centre(delete.group(1)))
            question = w.wait_logged(r"Popup buttons \(Delete Playlist\):([^\n]*)", asked, 30) or ""
            buttons = dict(re.findall(r" (popupButton\d) " + PLACE + ";", question))
            print("delete asks", "yes" if buttons else "no")
            if "popupButton1" in buttons:
                answered = len(w.log_text())
                w.click(window, w.centre(buttons["popupButton1"]))
                gone = until(lambda: next((l for l in re.findall(r"Playlists rows:([^\n]*)", w.log_text()[answered:])
                                           if " Work " in l and " Mix " not in l), None), 30)
                print("mix row gone", "yes" if gone else "no")
                # The shortcut button of the row under the pointer pins the playlist to the
                # sidebar, and the button shows it on.
                rows = dict(re.findall(r" (\w+) " + PLACE + ";", gone or ""))
                if "Rules" in rows:
                    x, y, width, height = w.place(rows["Rules"])
                    w.xdotool("mousemove", "--window", host, str(x + width // 2), str(y + height // 2))
                    line = parts_line(answered, r" Rules shortcut ") or ""
                    pin = re.search(r" Rules shortcut " + PLACE + ";", line)
                    print("hover shortcut", "shown" if pin else "none")
                    if pin:
                        # The sidebar names its rows by place: the pinned playlist is one more
                        # row of My Music.
                        def my_music_rows(line):
                            return len(re.findall(r" myMusic\.\d+ ", line or ""))
                        before = my_music_rows(w.logged_after(0, r"Sidebar rows:[^\n]*"))
                        pinned = len(w.log_text())
                        w.click(host, w.centre(pin.group(1)))
                        grew = until(lambda: next((l for l in re.findall(r"Sidebar rows:[^\n]*", w.log_text()[pinned:])
                                                   if my_music_rows(l) == before + 1), None), 30)
                        print("shortcut in sidebar", "yes" if grew else "no")
                        print("shortcut shown on", "yes" if parts_line(pinned, r" Rules shortcutOn ") else "no")

    # The panel's "+" button: the new playlist's row shows first in the library's group with
    # the proposed name in its editor, and the box shows the same name; typed over and
    # Return, the playlist is written.
    controls = dict(re.findall(r" (\w+) " + PLACE + ";", w.logged_after(opened, r"Side panel playlists at \d:[^\n]*") or ""))
    if "playlistsAddNormalButton" in controls:
        # Escape in the new row's editor gives the playlist up: the row and the box's name go.
        added = len(w.log_text())
        w.click(host, w.centre(controls["playlistsAddNormalButton"]))
        if w.wait_logged(r"Playlists rows:[^\n]* (New Playlist) \d", added, 30):
            given_up = len(w.log_text())
            w.send_keys(host, "--clearmodifiers", "Escape")
            rows = w.wait_logged(r"Playlists rows:([^\n]*)", given_up, 30) or ""
            print("escaped row", "shown" if "New Playlist" in rows else "gone" if rows else "never rebuilt")
            box = w.wait_logged(r"Selected playlist box: ([^\n]*)", given_up, 30) or ""
            print("escaped box", "new playlist" if "New Playlist" in box else "left")
        else:
            print("first new row never shown")
        added = len(w.log_text())
        w.click(host, w.centre(controls["playlistsAddNormalButton"]))
        row = w.wait_logged(r"Playlists rows:[^\n]* (New Playlist) \d", added, 30)
        print("new row shown", "yes" if row else "no")
        print("new in box", "yes" if w.wait_logged(r"Selected playlist box: [^\n]*name \"(New Playlist)\"", added, 30) else "no")
        w.send_keys(host, "--clearmodifiers", "ctrl+a")
        w.xdotool("type", "--delay", "20", "Later")
        w.send_keys(host, "Return")
        print("new row named", "yes" if w.wait_logged(r"Playlists rows:[^\n]* (Later) \d", added, 30) else "no")
        # Return at once keeps the proposed name: the playlist is written under it (read back
        # after quitting), its row among the others by name, no longer the new one's at the top.
        kept = len(w.log_text())
        w.click(host, w.centre(controls["playlistsAddNormalButton"]))
        if w.wait_logged(r"Playlists rows:[^\n]* (New Playlist) \d", kept, 30):
            returned = len(w.log_text())
            w.send_keys(host, "Return")
            kept_row = w.wait_logged(r"Playlists rows:[^\n]* Later \d[^\n]* (New Playlist) \d", returned, 30)
            print("proposed name kept", "yes" if kept_row else "no")
        else:
            print("third new row never shown")
    else:
        print("no add button")
finally:
    w.stop(run)
print("mix in library", w.sqlite("SELECT count(*) FROM playlists WHERE title = 'Mix'"))
print("work in library", w.sqlite("SELECT count(*) FROM playlists WHERE title = 'Work'"))
print("later in library", w.sqlite("SELECT count(*) FROM playlists WHERE title = 'Later' AND type = 0"))
print("new playlists in library", w.sqlite("SELECT group_concat(title, '|') FROM playlists WHERE title LIKE 'New Playlist%'")
      or "none")
# The pinned playlist is stored for the next start: the sidebar's saved shortcuts name it.
print("shortcuts stored", w.sqlite("SELECT group_concat(json_extract(e.value, '$.displayName'), ',') FROM preferences p, "
                                    "json_each(p.value) e WHERE p.name = 'SourceListShortcuts'") or "none")

# The next start shows the pinned playlist in My Music again, where a reader finds it.
mark = len(w.log_text())
run = w.start(reader=True)
try:
    window, _ = w.open_window(mark)
    tree = Tree()
    main = None
    if window and tree.connect():
        main = until(lambda: next((n for n, t in tree.windows() if t == "Corvelane Forge"), None), 20)

    def pinned():
        entries = tree.walk(main, prune=("table", "list", "menu bar"), shown_only=True)
        sidebar = next((e for e in entries if e.role == "tree" and e.name == "Sidebar"), None)
        return sidebar and next((e for e in entries if e.within(sidebar) and e.name == "Rules"), None)
    print("shortcut after restart", "shown" if main and until(pinned, 20) else "missing")
finally:
    w.stop(run)
