# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: the program's window with a library of a few
albums, driven the way a user does with xdotool. A first run without window makes the library
and starts the next ones on the albums page. The zoom slider dragged to its end sizes the page's
tiles (the stored cell size follows); the sort editor opened from the header's sort button gets
a second criterion, which dragged to the top reorders the page; Revert restores the order and
Save for All stores it for every albums page. A last run starts on the artist's page, whose See
All expands one section alone; then one on a smart playlist's page, whose filters editor (the
header's filter button) takes a new rule value typed into its field. A last run, under a German
number locale, opens the playlists panel from the header, docks it right with its own button,
floats it again, docks it right again and switches to the dark theme (the order that once
freed a panel with its window), then hides it; the stored placement and frame are read back.
Then the library's defragmentation asked for by a remote client: its question over the window
answered with its second button leaves "VacuumAtNextStart" unset; answered with its first it
stores the flag and the program starts again in the same process, which consumes it. Screens are written to SHOTS
for a person to look at. Before the artist's page, a run on the albums page clicks the grid's
first tile where the grid logs it, which opens that album's page, and one on the artists page
clicks the artist's portrait, which opens the artist's page; then one on the artists list
clicks Local Library's Albums row of the sidebar where the sidebar logs it.

Usage: pages_session.py PROGRAM LOG MUSIC_FOLDER LIBRARY SHOTS [folders]
With "folders", the folders and genres browsers instead (folders_session below).
Prints "name value" lines for the test to check; nothing here waits on the clock but for an
event the program logs or a state it answers, with a bound."""
import json
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x_windows  # noqa: E402
from remote_client import RemoteClient, items_of, section_form  # noqa: E402
from window_driver import click, window_pixels, window_shot  # noqa: E402

program, log_path, music, library, shots = sys.argv[1:6]


def log_text():
    with open(log_path, encoding="utf-8", errors="replace") as f:
        return f.read()


def until(condition, seconds=60):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    return None


def logged_after(mark, pattern):
    """The last match of `pattern` in the log after the first `mark` characters."""
    found = re.findall(pattern, log_text()[mark:])
    return found[-1] if found else None


def wait_logged(pattern, mark=0, seconds=60):
    return until(lambda: logged_after(mark, pattern), seconds)


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, check=False).stdout.strip()


def sqlite(query):
    return subprocess.run(["sqlite3", library, query], capture_output=True, text=True, check=False).stdout.strip()


def centre(place):
    x, y, w, h = (int(v) for v in re.split(r"[,x ]", place))
    return x + w // 2, y + h // 2


def drag(window, start, end, button="1"):
    """Pressed at `start`, moved there in steps (the toolkit starts a drag after a few points),
    released at `end`."""
    xdotool("mousemove", "--window", window, str(start[0]), str(start[1]))
    xdotool("mousedown", button)
    steps = 8
    for step in range(1, steps + 1):
        x = start[0] + (end[0] - start[0]) * step // steps
        y = start[1] + (end[1] - start[1]) * step // steps
        xdotool("mousemove", "--window", window, str(x), str(y))
    xdotool("mouseup", button)


def shot(name):
    window_shot("root", os.path.join(shots, name))
    print("shot", name)


def number_ink(window, place):
    """What the sort editor's number cell at `place` shows, read off the window: the framed
    square's left edge (an 18-point square about the cell's centre) and the moving handle's
    middle line (12 points long about the centre), each as ink against the cell's ground."""
    x, y, w, h = (int(v) for v in re.split(r"[,x ]", place))
    cx, cy = x + w // 2, y + h // 2
    ground = window_pixels(window, f"1x1+{x + 1}+{cy}")
    edge = window_pixels(window, f"3x3+{cx - 10}+{cy + 2}")
    line = window_pixels(window, f"3x3+{cx - 6}+{cy - 1}")
    if not ground:
        return None
    def inked(pixels):
        return any(sum(abs(a - b) for a, b in zip(pixel, ground[0])) > 60 for pixel in pixels)
    return ("frame" if inked(edge) else "-") + " " + ("handle" if inked(line) else "-")


ROW_PLACES = r" (row\d+|pick\d+|saveForAllButton|revertButton|add) (\d+,\d+ \d+x\d+);"


def start(*arguments, env=None):
    out = open(log_path, "a")
    return subprocess.Popen([program, *arguments], stdout=out, stderr=subprocess.STDOUT,
                            env=dict(os.environ, **(env or {}))), out


def stop(run):
    process, out = run
    process.terminate()
    process.wait(timeout=60)
    out.close()


def start_on(item):
    """The next run opens `item`: the start view is the last page, and the saved history ends
    on it."""
    sqlite("INSERT OR REPLACE INTO preferences (name, value) VALUES ('SourceListStartupView', 'lastView')")
    sqlite("INSERT OR REPLACE INTO preferences (name, value) VALUES ('LibrarySavedNavigationHistory', '%s')"
           % json.dumps([item]).replace("'", "''"))


def sort_places(mark):
    places = wait_logged(r"Sort editor places:([^\n]*)", mark)
    return dict(re.findall(ROW_PLACES, places or ""))


def open_window(mark):
    if not wait_logged(r"Main window header:", mark):
        print("no main window")
        # What the run said instead, for the test's failure message.
        for line in log_text()[mark:].splitlines()[-25:]:
            print("  program:", line)
        return None, {}
    window = until(lambda: next(iter(x_windows.shown_windows("^Corvelane Forge$")), None))
    header = dict(re.findall(r" (\w+) (\d+,\d+ \d+x\d+);", logged_after(mark, r"Main window header:[^\n]*") or ""))
    # With debug logs on, the window opens with a popup saying so over its content: answered
    # with its button, it leaves the content to the clicks that follow.
    button = wait_logged(r"Popup buttons \(Debug logs are on\): popupButton0 (\d+,\d+ \d+x\d+);", mark)
    if window and button:
        click(window, centre(button))
        wait_logged(r"Popup answered in the main window", mark)
    return window, header


def first_run():
    open(log_path, "w").close()
    run = start("--headless")
    finished = wait_logged(r"Start-up finished")
    stop(run)
    if not finished:
        print("the first run never finished its start")
        sys.exit(1)


def go_menu(window, header, letter, page, mark):
    """The Go menu opened from the keyboard, its item taken by its letter: the page it opens.
    A click on the header's empty middle first gives the window the keyboard, once the program
    has handled it: keys the display had before then went wherever its keyboard was, and one run
    beside many others at two cores opened no page. So the letter goes once the menu's own window
    shows, and a menu that has not shown within its bound is asked for again, click and keys, as
    a user does."""
    x, y, w, h = (int(v) for v in re.split(r"[,x ]", header["header"]))
    pid = x_windows.window_pid(window) or None
    for _ in range(3):
        before = set(x_windows.shown_windows(pid=pid))
        click(window, (x + 420, y + h // 2))
        xdotool("key", "alt+g")
        if until(lambda: set(x_windows.shown_windows(pid=pid)) - before, 10):
            break
    xdotool("key", letter)
    return wait_logged(r"Page shown: (%s[^\n]*)" % page, mark)


def missed(step):
    """The session ends at the first step whose sign never came, saying which, with what the
    program wrote last: every step after it waits on what this one brings, and waiting out
    each one's bound in turn only delays the same answer."""
    print("missed", step)
    for line in log_text().splitlines()[-40:]:
        print("  program:", line)
    sys.exit(1)


def folders_session():
    """The folders browser from the Go menu over a music folder of two sub-folders: Right opens
    the root in the outline once the outline shows it can be opened (its sub-folders read), Down
    chooses the first sub-folder, whose tracks the table beside shows; the genres browser
    likewise. A second run starts on the folders page: the stored folder is chosen again, and
    the remote's folders page lists that folder's tracks."""
    first_run()
    mark = len(log_text())
    run = start()
    try:
        client = RemoteClient(wait_logged(r"Remote started on port (\d+)", mark) or "0", log_path)
        window, header = open_window(mark)
        print("window", "mapped" if window else "missing")
        if not window or not client.pair_and_login("folders-1", "Folders"):
            print("problems", client.problems)
            sys.exit(1)
        status, _ = client.curl("POST", "/settings/local/addfolder", form={"folder": music})
        print("addfolder", status)
        mark = len(log_text())
        shown = go_menu(window, header, "f", "localFoldersBrowse", mark)
        print("folders page", shown)
        if not shown:
            missed("the folders page")
        # The root is chosen first and shows every track below it once the import is in.
        print("root tracks", wait_logged(r"Table shown: (4) rows", mark) or missed("the root's four tracks"))
        # The table and the outline read the library each on its own: the keyboard opens the
        # root once its button shows, its sub-folders read, as a user sees it before pressing.
        root = re.escape('"%s"' % music)
        print("outline", wait_logged(r"Folders outline:( %s closed chosen;[^\n]*)" % root, mark)
              or missed("the root shown with its sub-folders"))
        mark = len(log_text())
        xdotool("key", "Right")
        print("opened", wait_logged(r"Folders outline:([^\n]* open chosen;[^\n]*)", mark) or missed("Right"))
        mark = len(log_text())
        xdotool("key", "Down")
        print("chosen", wait_logged(r"Folders outline:[^\n]*\"(\w+)\" chosen;", mark) or missed("Down"))
        print("folder tracks", wait_logged(r"Table shown: (\d+ rows; [^\n]*)", mark)
              or missed("the sub-folder's tracks"))
        shot("folders-browser.png")
        mark = len(log_text())
        print("genres page", go_menu(window, header, "g", "localGenresBrowse", mark) or missed("the genres page"))
        print("genres", wait_logged(r"Folders outline:([^\n]*)", mark) or missed("the genres outline"))
        shot("genres-browser.png")
    finally:
        stop(run)
    stored = sqlite("SELECT value FROM preferences WHERE name = 'SavedFolderSelected'")
    print("stored folder", stored)
    start_on({"name": "Folders", "viewType": "localFoldersBrowse", "integerId": -1, "stringId": "",
              "otherStringId": "", "option": False, "isChildOfPrevnavItem": False})
    mark = len(log_text())
    run = start()
    try:
        client = RemoteClient(wait_logged(r"Remote started on port (\d+)", mark) or "0", log_path)
        window, _ = open_window(mark)
        print("again", wait_logged(r"Folders outline:[^\n]*\"(\w+)\" chosen;", mark) or missed("the stored folder"))
        if not window or not client.pair_and_login("folders-2", "Folders"):
            print("problems", client.problems)
            sys.exit(1)
        status, page = client.curl("POST", "/view/stack", form={"viewType": "localFoldersBrowse", "integerId": "-1"})
        views = page.get("views", []) if isinstance(page, dict) else []
        print("remote views", status, " ".join(str(view.get("viewType")) for view in views))
        # The remote's folders page lists the stored folder's tracks.
        folder = json.loads(stored or "{}")
        status, items = items_of(client, {"viewType": "localFolderTracks", "integerId": "-1",
                                          "stringId": folder.get("deviceUuid", ""),
                                          "otherStringId": folder.get("relPath", "")})
        rows = items.get("items", []) if isinstance(items, dict) else []
        names = sorted(str(row.get("title", row.get("name"))) for row in rows if isinstance(row, dict))
        print("remote folder", status, " ".join(names))
    finally:
        stop(run)


if len(sys.argv) > 6 and sys.argv[6] == "folders":
    folders_session()
    sys.exit(0)

first_run()
stored_before = sqlite("SELECT value FROM preferences WHERE name = 'LibraryAlbumCollectionSortDescriptors'")
start_on({"name": "Albums", "viewType": "albumsList", "integerId": 0, "stringId": "", "otherStringId": "",
          "option": False, "isChildOfPrevnavItem": False})

mark = len(log_text())
run = start()
try:
    client = RemoteClient(wait_logged(r"Remote started on port (\d+)", mark) or "0", log_path)
    window, header = open_window(mark)
    print("window", "mapped" if window else "missing")
    if not window or not client.pair_and_login("pages-1", "Pages"):
        print("problems", client.problems)
        sys.exit(1)
    status, _ = client.curl("POST", "/settings/local/addfolder", form={"folder": music})
    print("addfolder", status)
    print("start page", wait_logged(r"Page shown: (albumsList[^\n]*)", mark))
    shot("pages-start.png")

    # The zoom slider from its left end to its right one with the left button, as a user
    # drags it: pressed beside the knob, the knob comes under the pointer and follows it to
    # past the right end, where the size is the range's top.
    mark = len(log_text())
    x, y, w, h = (int(v) for v in re.split(r"[,x ]", header["zoomSlider"]))
    drag(window, (x + 3, y + h // 2), (x + w + 8, y + h // 2))
    print("zoom final", wait_logged(r"Page zoom: cell size (\d+)\n", mark))

    # The sort editor, floating in its panel window; its rows' places are in that window.
    mark = len(log_text())
    click(window, centre(header["headerSortButton"]))
    rows = sort_places(mark)
    print("sort cells", wait_logged(r"Sort editor controls:([^\n]*)", mark))
    sorter = until(lambda: next(iter(x_windows.shown_windows("^Sort$")), None))
    print("sort editor window", "shown" if sorter else "missing")
    print("sort rows", len([name for name in rows if name.startswith("row")]))
    if "row1" not in rows and "add" in rows:
        # A second criterion: added (it repeats the last one), then another picked for it.
        mark = len(log_text())
        click(sorter, centre(rows["add"]))
        print("added", wait_logged(r"Sort editor: criteria([^\n]*)", mark))
        rows = sort_places(mark)
        mark = len(log_text())
        click(sorter, centre(rows["pick1"]))
        xdotool("key", "--delay", "60", "Down", "Return")
        print("picked", wait_logged(r"Sort editor: criteria([^\n]*)", mark))
        rows = sort_places(mark)
    if "row1" in rows:
        # The numbers in their framed squares; the row under the pointer shows the moving handle
        # in place of its number, and gives it back once the pointer moves to the other row.
        for under, other in (("row1", "row0"), ("row0", "row1")):
            xdotool("mousemove", "--window", sorter, *(str(v) for v in centre(rows[under])))
            # The cells printed are the ones the wait saw: a look again after it could meet the
            # window in another frame.
            def cells():
                return number_ink(sorter, rows[under]), number_ink(sorter, rows[other])
            seen = until(lambda: (lambda found: found if found == ("- handle", "frame -") else None)(cells()), 20)
            shown = seen or cells()
            print("number cells pointer on", under, under, shown[0], other, shown[1], "" if seen else "(not settled)")
            shot("pages-sort-editor-pointer-" + under + ".png")
    shot("pages-sort-editor.png")
    if "row1" in rows:
        mark = len(log_text())
        top = centre(rows["row0"])
        drag(sorter, centre(rows["row1"]), (top[0], top[1] - 4))
        dragged = wait_logged(r"Sort editor: criteria([^\n]*)", mark)
        print("after drag", dragged)
        rows = sort_places(mark)
        mark = len(log_text())
        click(sorter, centre(rows["revertButton"]))
        reverted = wait_logged(r"Sort editor: criteria([^\n]*)", mark)
        print("after revert", reverted)
        # Two rows swapped by the drag come back in their former order.
        if dragged and reverted:
            print("revert restored", "yes" if reverted.split() == list(reversed(dragged.split())) else "no")
        rows = sort_places(mark)
        print("rows after revert", len([name for name in rows if name.startswith("row")]))
        mark = len(log_text())
        click(sorter, centre(rows["add"]))
        wait_logged(r"Sort editor: criteria([^\n]*)", mark)
        rows = sort_places(mark)
        mark = len(log_text())
        click(sorter, centre(rows["pick1"]))
        xdotool("key", "--delay", "60", "Down", "Return")
        print("picked again", wait_logged(r"Sort editor: criteria([^\n]*)", mark))
        rows = sort_places(mark)
        mark = len(log_text())
        click(sorter, centre(rows["saveForAllButton"]))
        # The buttons are set again from the page once it saved.
        sort_places(mark)
    # Put away with the header's button (else it would open again with the next run).
    click(window, centre(header["headerSortButton"]))
    print("sort editor closed",
          "yes" if until(lambda: not x_windows.shown_windows("^Sort$")) else "no")
finally:
    stop(run)
# The program holds its library's file while it runs: what it stored is read once it ended.
artist = sqlite("SELECT artist_id FROM artists WHERE name = 'Band'")
stored = sqlite("SELECT value FROM preferences WHERE name = 'LibraryAlbumCollectionSortDescriptors'")
print("stored sort changed", "yes" if stored != stored_before else "no", stored)
print("stored cell size", sqlite("SELECT value FROM preferences WHERE name = 'AlbumCollectionViewCellSize'"))
print("artist", artist)

# The albums page again, its tiles at a size that puts both in a row: a click on a tile opens
# its album's page.
start_on({"name": "Albums", "viewType": "albumsList", "integerId": 0, "stringId": "", "otherStringId": "",
          "option": False, "isChildOfPrevnavItem": False})
sqlite("INSERT OR REPLACE INTO preferences (name, value) VALUES ('AlbumCollectionViewCellSize', '200')")
mark = len(log_text())
run = start()
try:
    window, header = open_window(mark)
    print("grid page", wait_logged(r"Page shown: (albumsList[^\n]*)", mark))
    # The grid writes its places again whenever they move: the line that holds both tiles.
    tiles_line = until(lambda: logged_after(mark, r"Grid tiles:([^\n]* tile1 [^\n]*)"))
    tiles = dict(re.findall(r" (tile\d+) (\d+,\d+ \d+x\d+);", tiles_line or ""))
    print("grid tiles", len(tiles))
    if window and "tile0" in tiles:
        # Each album's file carries its own cover: red on the first, blue on the second.
        covers = [wait_logged(r"Grid cover shown: (tile%d)\n" % n, mark) for n in (0, 1)]
        print("covers shown", " ".join(c for c in covers if c))
        shot("pages-albums-grid.png")
        # The colours are read from a capture in this session's own folder: the screenshots
        # folder is shared by every run of this build, and another run at the same time could
        # be writing the same file while it is read.
        grid = os.path.join(os.path.dirname(os.path.abspath(log_path)), "albums-grid-window.png")
        window_shot(window, grid)
        for name in ("tile0", "tile1"):
            x, y, w, _ = (int(v) for v in re.split(r"[,x ]", tiles[name]))
            colour = subprocess.run(["convert", grid, "-format", "%%[pixel:p{%d,%d}]" % (x + w // 2, y + w // 2),
                                     "info:"], capture_output=True, text=True, check=False).stdout.strip()
            print("cover colour", name, colour)
        if os.path.exists(grid):
            shutil.copyfile(grid, os.path.join(shots, "pages-albums-grid-window.png"))
        # The pointer over the second tile: its veil's play button plays that album.
        hovering = len(log_text())
        xdotool("mousemove", "--window", window, *(str(v) for v in centre(tiles["tile1"])))
        veil = wait_logged(r"Grid veil on tile1: play (\d+,\d+ \d+x\d+); more (\d+,\d+ \d+x\d+);", hovering)
        print("veil shown", "yes" if veil else "no")
        if veil:
            shot("pages-albums-veil.png")
            click(window, centre(veil[0]))

            def album():
                return subprocess.run(["playerctl", "-p", "corvelane", "metadata", "xesam:album"], capture_output=True,
                                      text=True, check=False).stdout.strip()
            print("veil played", until(lambda: album() == "Second Record" and album()) or album())
        # Pressed on a cover, carried off the tiles and released there: nothing opens.
        x, y, w, h = (int(v) for v in re.split(r"[,x ]", tiles["tile0"]))
        carried = len(log_text())
        drag(window, centre(tiles["tile0"]), (x + w // 2, y + h + 120))
        # The press carried the tile's tracks off as a drag: the click waits until it ended.
        print("tile drag ended", "yes" if wait_logged(r"Grid drag of tile 0 ended", carried) else "no")
        opening = len(log_text())
        click(window, centre(tiles["tile0"]))
        opened = wait_logged(r"Page shown: (albumDetails[^\n]*)", opening)
        print("tile opened", opened)
        if not opened:
            for line in log_text()[carried:].splitlines()[-30:]:
                print("  program:", line)
        print("opened by the carried press", len(re.findall(r"Grid opens tile", log_text()[carried:opening])))
finally:
    stop(run)

# The artists page: the artist's portrait is a cover of its albums; a click on it opens the
# artist's page.
start_on({"name": "Artists", "viewType": "artistsList", "integerId": 0, "stringId": "", "otherStringId": "",
          "option": False, "isChildOfPrevnavItem": False})
mark = len(log_text())
run = start()
try:
    window, header = open_window(mark)
    print("artists page", wait_logged(r"Page shown: (artistsList[^\n]*)", mark))
    portraits = dict(re.findall(r" (tile\d+) (\d+,\d+ \d+x\d+);", wait_logged(r"Grid tiles:([^\n]*)", mark) or ""))
    print("portrait shown", wait_logged(r"Grid cover shown: (tile0)\n", mark))
    if window and "tile0" in portraits:
        shot("pages-artists-grid.png")
        opening = len(log_text())
        click(window, centre(portraits["tile0"]))
        print("portrait opened", wait_logged(r"Page shown: (artistDetails[^\n]*)", opening))
finally:
    stop(run)

# The sidebar: started on the artists list, a click on Local Library's Albums row opens the
# albums page, which the remote's sidebar document names as the window's page; a second click
# on the same row records nothing more in the history (read once the program ended). Then a
# search typed into the header's field shows the results page.
start_on({"name": "Artists", "viewType": "artistsList", "integerId": -1, "stringId": "", "otherStringId": "",
          "option": False, "isChildOfPrevnavItem": False})
mark = len(log_text())
run = start()
try:
    client = RemoteClient(wait_logged(r"Remote started on port (\d+)", mark) or "0", log_path)
    window, header = open_window(mark)
    print("sidebar start", wait_logged(r"Page shown: (artistsList[^\n]*)", mark))
    rows_line = until(lambda: logged_after(mark, r"Sidebar rows:([^\n]* localLibrary\.0 [^\n]*)"))
    rows = dict(re.findall(r" ([\w.-]+) (\d+,\d+ \d+x\d+);", rows_line or ""))
    print("sidebar rows", " ".join(sorted(name for name in rows if "." not in name)))
    if window and "localLibrary.0" in rows and client.pair_and_login("pages-2", "Sidebar"):
        opening = len(log_text())
        click(window, centre(rows["localLibrary.0"]))
        print("sidebar opened", wait_logged(r"Page shown: (albumsList[^\n]*)", opening))
        status, body = client.curl("GET", "/sourcelist")
        try:
            print("sourcelist initial", body["initialNavItem"]["viewType"])
        except (KeyError, TypeError):
            print("sourcelist answer", status, body)
        shot("sidebar-albums.png")
        again = len(log_text())
        click(window, centre(rows["localLibrary.0"]))
        print("sidebar clicked again", wait_logged(r"Sidebar click: (localLibrary\.0)", again))

        # A query typed into the header's search field: the results page, five rows at most
        # per category; the albums' see-all opens the page of every album found.
        typing = len(log_text())
        click(window, centre(header["searchField"]))
        xdotool("type", "--delay", "40", "Band")
        # The page writes its places at each paint that moves them: the line to read is one laid
        # out, where each block's see-all has a place of its own and a size (a paint in the
        # middle of the layout logs them all at one place, or a height of 0), with the results
        # of the whole query from every source. Typing is searched again at each tick and each
        # answer builds the blocks anew: a see-all of "Ba" clicked while "Band" was being
        # searched opened the albums of "Ba", or went with its button and opened nothing.
        def laid_out():
            for line in reversed(re.findall(r'Search results for "Band":([^\n]* albums rows [1-9][^\n]*)',
                                            log_text()[typing:])):
                places = re.findall(r"see all (\d+,\d+ (\d+)x(\d+));", line)
                if len(places) == len(set(places)) and all(int(w) and int(h) for _, w, h in places):
                    return line
            return None
        found = until(laid_out)
        if not found:
            print("timed out after 60 s waiting for the laid-out results of Band from every source")
            for line in re.findall(r"[^\n]*(?:Search results for|[Ss]earch field|Search text)[^\n]*", log_text()[typing:])[-6:]:
                print("logged", line[:400])
        print("search results", found)
        blocks = re.findall(r" (\w+) rows (\d+)", found or "")
        print("search most rows", max((int(count) for _, count in blocks), default=0))
        see_all = re.search(r" albums rows \d+ see all (\d+,\d+ \d+x\d+);", found or "")
        if see_all:
            shot("search-results-window.png")
            opening = len(log_text())
            click(window, centre(see_all.group(1)))
            print("search see all", wait_logged(r"Page shown: (searchAlbums[^\n]*)", opening))
            print("search see all title", wait_logged(r'Page header: "" breadcrumb "([^"\n]*)"', opening))
    else:
        print("problems", client.problems)
finally:
    stop(run)
try:
    saved = json.loads(sqlite("SELECT value FROM preferences WHERE name = 'LibrarySavedNavigationHistory'") or "[]")
    print("sidebar history", " ".join(item.get("viewType", "?") for item in saved))
except ValueError:
    print("sidebar history unreadable")

# The artist's page: a page of several sections, each with its See All.
start_on({"name": "Band", "viewType": "artistDetails", "integerId": int(artist or 0), "stringId": "",
          "otherStringId": "", "option": False, "isChildOfPrevnavItem": False})
mark = len(log_text())
run = start()
try:
    window, header = open_window(mark)
    print("artist page", wait_logged(r"Page shown: (artistDetails[^\n]*)", mark))
    # Both sections with rows shown, the first one's button is where it stays.
    wait_logged(r"Page section 1 see all at", mark)
    see_all = wait_logged(r"Page section (0) see all at (\d+,\d+ \d+x\d+)", mark)
    if see_all:
        section, place = see_all
        shot("pages-artist-collapsed.png")
        expanding = len(log_text())
        click(window, centre(place))
        print("expanded", wait_logged(r"Page section (%s) expanded" % section, expanding))
        shot("pages-artist-expanded.png")
    else:
        print("no see all button")
finally:
    stop(run)

# A smart playlist's page and its filters editor: the rule's value typed and Return pressed.
sqlite("INSERT INTO playlists (title, type, predicate) VALUES ('Picked', 1, '%s')" % json.dumps(
    {"type": 2, "compoundType": 1, "subPreds": [{"type": 1, "comparisonType": 4, "option": 0,
     "left": {"type": 4, "key": 3}, "right": {"type": 0, "constant": 3, "value": "Song2"}}]},
    separators=(",", ":")))
smart = sqlite("SELECT playlist_id FROM playlists WHERE title = 'Picked'")
print("smart playlist", smart)
start_on({"name": "Picked", "viewType": "playlistDetails", "integerId": int(smart or 0), "stringId": "",
          "otherStringId": "", "option": False, "isChildOfPrevnavItem": False})
mark = len(log_text())
run = start()
try:
    window, header = open_window(mark)
    print("playlist page", wait_logged(r"Page shown: (playlistDetails[^\n]*)", mark))
    click(window, centre(header["headerFilterButton"]))
    places = wait_logged(r"Filters editor places:([^\n]*)", mark)
    value = dict(re.findall(r" (value\d+) (\d+,\d+ \d+x\d+);", places or "")).get("value0")
    panel = until(lambda: next(iter(x_windows.shown_windows("^Filters$")), None))
    print("filters panel", "shown" if panel and value else "missing")
    if panel and value:
        shot("pages-filters-editor.png")
        applied = len(log_text())
        click(panel, centre(value))
        # Without a window manager the window takes the keyboard itself once it has the click;
        # keys sent before that reached the main window.
        print("filters panel has the keyboard",
              bool(until(lambda: x_windows.focused_window() == str(panel), 15)))
        xdotool("key", "ctrl+a")
        xdotool("type", "--delay", "30", "Song1")
        xdotool("key", "Return")
        print("rules written", wait_logged(r"Filters editor: rules applied \((\d+)\)", applied))
finally:
    stop(run)
print("stored rule", sqlite("SELECT predicate FROM playlists WHERE title = 'Picked'"))
print("stored rules pane", sqlite("SELECT value FROM preferences WHERE name = 'FiltersEditorRulesRowHeight'"))

# The playlists panel: opened from the header (floating, where it was last), docked right by its
# own button, floated and docked right again, then the dark theme and the header's button again.
panel_places = r" (playlistsPanel\w+) (\d+,\d+ \d+x\d+);"


def dock_right(mark, placement_before):
    """Clicks the panel's dock-right button where the last move logged it; the new placement."""
    line = wait_logged(r"Side panel playlists at %d:([^\n]*)" % placement_before, mark)
    buttons = dict(re.findall(panel_places, line or ""))
    if "playlistsPanelDockRightButton" not in buttons:
        return None
    if placement_before == 1:
        host = until(lambda: next(iter(x_windows.shown_windows("^Playlists$")), None))
    else:
        host = window
    moved = len(log_text())
    click(host, centre(buttons["playlistsPanelDockRightButton"]))
    return wait_logged(r"Side panel playlists at (\d):", moved)


# The German locale the test program compiled (the system need not have one).
german = {"LOCPATH": os.environ["CORVELANE_GERMAN_LOCALES"], "LC_NUMERIC": "de_DE.UTF-8", "LC_ALL": ""}
print("german numbers", subprocess.run(["/usr/bin/printf", "%.2f", "1.5"], capture_output=True, text=True,
                                       env=dict(os.environ, **german), check=False).stdout)
mark = len(log_text())
run = start(env=german)
try:
    client = RemoteClient(wait_logged(r"Remote started on port (\d+)", mark) or "0", log_path)
    window, header = open_window(mark)
    # The filters editor the run before left open comes back floating; docked right by its
    # own button, it goes through the theme switch below as well.
    restored = wait_logged(r"Side panel filters at 1:([^\n]*)", mark)
    print("filters panel restored", "floating" if restored else "no")
    buttons = dict(re.findall(r" (filters\w+Button) (\d+,\d+ \d+x\d+);", restored or ""))
    filters_window = until(lambda: next(iter(x_windows.shown_windows("^Filters$")), None))
    if filters_window and "filtersDockRightButton" in buttons:
        moved = len(log_text())
        click(filters_window, centre(buttons["filtersDockRightButton"]))
        print("filters panel docked", wait_logged(r"Side panel filters at (\d):", moved))
    opened = len(log_text())
    click(window, centre(header["headerPlaylistButton"]))
    print("panel opened", wait_logged(r"Side panel playlists at (\d):", opened))
    print("panel docked", dock_right(opened, 1))
    shot("panels-playlists-docked-right.png")
    # The smart playlist's row in the panel's tree: a double click, a new name and Return. The
    # rows are read once the docked panel logs them: until then the last rows line is the
    # floating panel's, in that window's places, which in the main window lie over the sidebar.
    docked = log_text().find("Side panel playlists at 3:", opened)
    rows_line = until(lambda: logged_after(docked if docked >= 0 else opened,
                                           r"Playlists rows:([^\n]* Picked [^\n]*)"), 30)
    picked = re.search(r" Picked (\d+,\d+ \d+x\d+);", rows_line or "")
    print("playlists row", "shown" if picked else "missing")
    if picked:
        renaming = len(log_text())
        point = centre(picked.group(1))
        xdotool("mousemove", "--window", window, str(point[0]), str(point[1]), "click", "--repeat", "2", "1")
        # Keys sent before the row's name editor is open reach the tree instead; the tree logs
        # the editor's opening, and only then is the name typed.
        editing = wait_logged(r"Playlists row Picked (renaming)\n", renaming)
        print("playlists row editor", "open" if editing else "closed")
        if editing:
            xdotool("key", "ctrl+a")
            xdotool("type", "--delay", "30", "Chosen")
            xdotool("key", "Return")
        print("playlists renamed", "yes" if editing and wait_logged(r"Playlists rows:[^\n]* (Chosen) ", renaming, 30) else "no")
    print("panel floated", dock_right(opened, 3))
    shot("panels-playlists-floating.png")
    print("panel docked again", dock_right(opened, 1))
    if client.pair_and_login("pages-2", "Panels"):
        status, _ = client.curl("POST", "/settings/parameter/appearanceDarkMode", form={"value": "1"})
        print("dark theme", status)
    else:
        print("problems", client.problems)
    shot("panels-playlists-docked-right-dark.png")
    hidden = len(log_text())
    click(window, centre(header["headerPlaylistButton"]))
    print("panel hidden", wait_logged(r"Side panel playlists at (\d):", hidden))
    print("still running", "yes" if run[0].poll() is None else "no")
finally:
    stop(run)
print("renamed playlist", sqlite("SELECT title FROM playlists WHERE playlist_id = %d" % int(smart or 0)))
print("stored docking", sqlite("SELECT value FROM preferences WHERE name = 'PlaylistsPanelDockedState'"))
print("stored frame", sqlite("SELECT value FROM preferences WHERE name = 'PlaylistsPanelPopupFrame'"))


def defrag_question(run, mark, uuid):
    """In the started `run`: the window, paired with the remote as `uuid`, and the question the
    remote defragmentation raises over it with its buttons' places; (None, {}) without them."""
    client = RemoteClient(wait_logged(r"Remote started on port (\d+)", mark) or "0", log_path)
    window, _ = open_window(mark)
    if not client.pair_and_login(uuid, "Defrag"):
        print("problems", client.problems)
        return None, {}
    asked = len(log_text())
    status, _ = client.curl("POST", "/settings/action/localMaintenanceDefrag")
    buttons = wait_logged(r"Popup buttons \(Compact the library\):([^\n]*)", asked)
    buttons = dict(re.findall(r" (popupButton\d) (\d+,\d+ \d+x\d+);", buttons or ""))
    print("defrag asked", status, sorted(buttons))
    return window, buttons


def vacuum_flag():
    return sqlite("SELECT value FROM preferences WHERE name = 'VacuumAtNextStart'")


mark = len(log_text())
run = start()
try:
    window, buttons = defrag_question(run, mark, "pages-3")
    if "popupButton1" in buttons:
        answered = len(log_text())
        click(window, centre(buttons["popupButton1"]))
        print("defrag declined", "yes" if wait_logged(r"Popup answered in the main window", answered) else "no")
finally:
    stop(run)
print("vacuum flag after declining", repr(vacuum_flag()))

mark = len(log_text())
run = start()
try:
    window, buttons = defrag_question(run, mark, "pages-4")
    if "popupButton0" in buttons:
        answered = len(log_text())
        click(window, centre(buttons["popupButton0"]))
        # The run ends and execs itself: a second window in the same process.
        shown = until(lambda: len(re.findall(r"Main window shown", log_text()[mark:])) >= 2, 120)
        print("restarted", "yes" if shown else "no")
        mine = subprocess.run(["pgrep", "-P", str(os.getpid()), "-x", os.path.basename(program)],
                              capture_output=True, text=True, check=False).stdout.split()
        print("processes", len(mine), "same pid", "yes" if mine == [str(run[0].pid)] else "no")
        wait_logged(r"Popup buttons \(Debug logs are on\)", answered)
finally:
    stop(run)
print("vacuum flag after restarting", repr(vacuum_flag()))
