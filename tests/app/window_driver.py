# SPDX-License-Identifier: GPL-3.0-or-later
"""What a session that drives the program's window under an X server needs: the program's log
read as it grows, xdotool clicks at the places the program logs, screens for people, and runs
started on a chosen page (module functions, after setup()); or, for a session around one run,
a WindowDriver that starts the program, answers its first popup, ends it and keeps its status.
Nothing here waits on the clock but for a logged line or a state, with a bound."""
import codecs
import ctypes
import io
import json
import os
import re
import select
import subprocess
import sys
import time

import x_windows
from remote_client import RemoteClient, give_keyboard, paired_client, send_keys, until  # noqa: F401
from x_windows import shown_windows  # noqa: F401

_paths = {}


def setup(program, log_path, library, shots):
    _paths.update(program=program, log=log_path, library=library, shots=shots, scale=1)


def set_scale(scale):
    """The program's scale factor (QT_SCALE_FACTOR): the places it logs are in its points, each
    `scale` pixels of the screen each way."""
    _paths["scale"] = scale


class _GrowingLog:
    """A file that is only appended to, as read so far: each look reads the bytes added since the
    last one, and the text is what a whole read of the file would give (UTF-8, bad bytes
    replaced, any line end made "\n"). A session looks at its log after every step of a long
    run; reading the whole log at each look cost more the longer the run went. A file that
    shrank or was replaced is read again from its start."""

    def __init__(self):
        self._reset(None)

    def _reset(self, identity):
        self._identity = identity
        self._offset = 0
        self._text = ""
        self._decoder = io.IncrementalNewlineDecoder(codecs.getincrementaldecoder("utf-8")(errors="replace"), True)

    def text(self, path):
        with open(path, "rb") as f:
            status = os.fstat(f.fileno())
            identity = (path, status.st_dev, status.st_ino)
            if identity != self._identity or status.st_size < self._offset:
                self._reset(identity)
            f.seek(self._offset)
            added = f.read()
        if added:
            self._offset += len(added)
            self._text += self._decoder.decode(added)
        # What the bytes of a character or a line end split by the last look would read as at
        # the file's end, as a whole read gives them; taken back for the next look.
        state = self._decoder.getstate()
        if state == (b"", 0):
            return self._text
        tail = self._decoder.decode(b"", True)
        self._decoder.setstate(state)
        return self._text + tail


class _FileChanges:
    """Waits for a file to be written to, through inotify (the C library's, as python has none
    of its own); where it cannot watch, each wait ends after a twentieth of a second. Only the
    time a waiter takes to notice depends on this, never what it finds: every wait looks at the
    file again when it ends, and ends within a quarter of a second whether or not an event came."""

    IN_MODIFY, IN_ATTRIB, IN_CLOSE_WRITE, IN_MOVE_SELF, IN_DELETE_SELF = 0x2, 0x4, 0x8, 0x800, 0x400

    def __init__(self):
        self._fd = -1
        try:
            self._libc = ctypes.CDLL(None, use_errno=True)
            self._fd = self._libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        except (OSError, AttributeError):
            self._libc = None

    def watch(self, path):
        """Starts (or goes on) watching `path`, and forgets the changes seen so far: a change after
        this call ends the next wait. Whether it watches."""
        if self._fd < 0:
            return False
        mask = self.IN_MODIFY | self.IN_ATTRIB | self.IN_CLOSE_WRITE | self.IN_MOVE_SELF | self.IN_DELETE_SELF
        watched = self._libc.inotify_add_watch(self._fd, os.fsencode(path), mask) >= 0
        try:
            while os.read(self._fd, 65536):
                pass
        except BlockingIOError:
            pass
        return watched

    def wait(self, watched, seconds):
        seconds = max(0.0, seconds)
        if watched:
            select.select([self._fd], [], [], min(seconds, 0.25))
        else:
            time.sleep(min(seconds, 0.05))


_log = _GrowingLog()
_log_changes = None


def log_text():
    return _log.text(_paths["log"])


def logged_after(mark, pattern):
    """The last match of `pattern` in the log after the first `mark` characters."""
    found = re.findall(pattern, log_text()[mark:])
    return found[-1] if found else None


def wait_logged(pattern, mark=0, seconds=60):
    """The last match of `pattern` after `mark` once the log holds one, looked for again each time
    the program writes to its log; None if none came within `seconds`. A `pattern` that is a
    function is given the log's text after `mark` instead, and what it gives, once true, is the
    answer: a state that several lines make up together."""
    global _log_changes
    if _log_changes is None:
        _log_changes = _FileChanges()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        watched = _log_changes.watch(_paths["log"])
        value = pattern(log_text()[mark:]) if callable(pattern) else logged_after(mark, pattern)
        if value:
            return value
        _log_changes.wait(watched, end - time.monotonic())
    return None


def dialog_descriptions(tree, title):
    """The descriptions (their words) of the program's shown dialogs and alerts named `title`,
    as a reader finds them on `tree`."""
    found = []
    for node, _ in tree.windows():
        for entry in tree.walk(node, lazy=True, shown_only=True):
            if entry.role in ("dialog", "alert") and entry.name == title:
                found.append(str(entry.node.call_property("Accessible", "Description") or ""))
    return found


def tab_stops(mark):
    """The Tab stops the program's keyboard trail names after `mark`: (role, object name, name)."""
    return re.findall(r"Tab stop: (\w+) (\w*) \"([^\"\n]*)\"", log_text()[mark:])


def tab_onto(window, mark, test, limit=40):
    """Presses Tab until the stop the keyboard lands on passes `test`, each press waiting for its
    stop; that stop, or None after `limit` presses."""
    for _ in range(limit):
        before = len(tab_stops(mark))
        send_keys(window, "--clearmodifiers", "Tab")
        stops = wait_logged(lambda _: (lambda now: now if len(now) > before else None)(tab_stops(mark)), mark, 10)
        if stops and test(stops[-1]):
            return stops[-1]
    return None


def xdotool(*args):
    """What `xdotool ARGS` prints; its keys and pointer commands are sent from the session's own
    connection to the X server (x_windows.xdotool, which prints nothing, as xdotool does for them)."""
    if x_windows.xdotool(*args):
        return ""
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, check=False).stdout.strip()


def sqlite(query):
    return subprocess.run(["sqlite3", _paths["library"], query], capture_output=True, text=True,
                          check=False).stdout.strip()


def place(text):
    """(x, y, w, h) of a logged "x,y wxh"."""
    return tuple(int(v) for v in re.split(r"[,x ]", text))


def centre(text):
    x, y, w, h = place(text)
    return x + w // 2, y + h // 2


def click(window, point, button=1):
    """A click of `button` at `point` of `window` (in the program's points; None: of the
    screen, in its pixels), as `xdotool mousemove
    [--window WINDOW] X Y click BUTTON` makes it, sent from the session's own connection to the
    X server: an xdotool started for each click cost more than the click."""
    if window is not None:
        point = (point[0] * _paths.get("scale", 1), point[1] * _paths.get("scale", 1))
    xdotool("mousemove", *(["--window", str(window)] if window is not None else []), str(point[0]), str(point[1]),
            "click", str(button))


def window_shot(window, path, part=None):
    """Writes `window` (an id, or "root"), or only its part "WxH+X+Y", to the PNG file `path` with
    the build's capture tool (CORVELANE_WINDOW_SHOT, set by the test program); whether it did.
    What went wrong goes to the standard error."""
    done = subprocess.run([os.environ["CORVELANE_WINDOW_SHOT"], str(window), path, *([part] if part else [])],
                          capture_output=True, text=True, timeout=60)
    if done.returncode != 0:
        print("no shot", os.path.basename(path) + ":", done.stderr.strip(), file=sys.stderr)
    return done.returncode == 0


def window_pixels(window, part):
    """The (r, g, b) of each pixel of the part "WxH+X+Y" of `window`, a row after the other;
    empty when it could not be read (what went wrong goes to the standard error)."""
    # Read as binary PPM: a whole window's pixel lines took seconds of CPU to print and parse.
    done = subprocess.run([os.environ["CORVELANE_WINDOW_SHOT"], str(window), "ppm:-", part],
                          capture_output=True, timeout=60)
    header = re.match(rb"P6\n(\d+) (\d+)\n255\n", done.stdout)
    if done.returncode != 0 or not header:
        print("no pixels:", done.stderr.decode(errors="replace").strip(), file=sys.stderr)
        return []
    data = done.stdout[header.end():]
    return list(zip(data[0::3], data[1::3], data[2::3]))


def window_colours(window, part):
    """The colour of each pixel of the part "WxH+X+Y" of `window`, a row after the other, each an
    int 0xRRGGBB, as a memoryview of them; empty when it could not be read. A whole window's
    pixels as a tuple each took a tenth of a second to make and as long again to let go, at every
    look of a session that reads every text of a window."""
    done = subprocess.run([os.environ["CORVELANE_WINDOW_SHOT"], str(window), "ppm:-", part],
                          capture_output=True, timeout=60)
    header = re.match(rb"P6\n(\d+) (\d+)\n255\n", done.stdout)
    if done.returncode != 0 or not header:
        print("no pixels:", done.stderr.decode(errors="replace").strip(), file=sys.stderr)
        return memoryview(b"").cast("I")
    data = done.stdout[header.end():]
    count = len(data) // 3
    wide = bytearray(4 * count)
    # Each pixel's bytes laid out as the machine reads an unsigned int of 0xRRGGBB.
    red, green, blue = (2, 1, 0) if sys.byteorder == "little" else (1, 2, 3)
    wide[red::4], wide[green::4], wide[blue::4] = data[0:3 * count:3], data[1:3 * count:3], data[2:3 * count:3]
    return memoryview(wide).cast("I")


def shot(name, window="root"):
    window_shot(window, os.path.join(_paths["shots"], name))
    print("shot", name)


def start(*arguments, reader=False):
    """The program started with `arguments`; with `reader`, its accessibility tree is served
    whether or not a screen reader runs yet."""
    out = open(_paths["log"], "a")
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1") if reader else None
    return subprocess.Popen([_paths["program"], *arguments], stdout=out, stderr=subprocess.STDOUT, env=env), out


def stop(run):
    process, out = run
    process.terminate()
    process.wait(timeout=60)
    out.close()


def first_run():
    """A run without window makes the library."""
    open(_paths["log"], "w").close()
    run = start("--headless")
    finished = wait_logged(r"Start-up finished")
    stop(run)
    if not finished:
        print("the first run never finished its start")
        raise SystemExit(1)


def start_on(item):
    """The next run opens `item`: the start view is the last page, and the saved history ends
    on it."""
    sqlite("INSERT OR REPLACE INTO preferences (name, value) VALUES ('SourceListStartupView', 'lastView')")
    sqlite("INSERT OR REPLACE INTO preferences (name, value) VALUES ('LibrarySavedNavigationHistory', '%s')"
           % json.dumps([item]).replace("'", "''"))


def answer_questions(window):
    """Answers each of the program's question windows shown over the main window `window` by
    Return on its default button, and waits until it is gone: a question's window holds the
    main one, which takes no click until it is answered (one shown when the window opened, a
    failed sign-in's, held the debug-logs popup's button)."""
    pid = x_windows.window_pid(window)
    if not pid:
        return

    def others():
        return [w for w in shown_windows(pid=pid) if w != window]
    for other in others():
        send_keys(other, "Return")
        until(lambda: other not in others(), 30)


def open_window(mark):
    """The mapped main window and its header's places; the debug-logs popup over the content is
    answered first."""
    if not wait_logged(r"Main window header:", mark):
        print("no main window")
        return None, {}
    window = until(lambda: next(iter(shown_windows("^Corvelane Forge$")), None))
    header = dict(re.findall(r" (\w+) (\d+,\d+ \d+x\d+);", logged_after(mark, r"Main window header:[^\n]*") or ""))
    buttons = r"Popup buttons \(Debug logs are on\): popupButton0 (\d+,\d+ \d+x\d+);"
    # The debug logs' notice gives way to any question shown while it shows (the start's notice
    # of a music folder it cannot read): that one takes its place over the content, and a click
    # where the notice's button was answers nothing. The session answers the question itself.
    replaced = r"Popup shown over the main window: (?!Debug logs are on\n)"
    if window and wait_logged(buttons, mark):
        for _ in range(5):
            answer_questions(window)
            clicked = len(log_text())
            if re.search(replaced, log_text()[log_text().rfind("Popup shown over the main window: Debug logs are on"):]):
                break
            click(window, centre(logged_after(mark, buttons)))
            # The log keeps the order of what the program did: a question logged before the
            # answer showed before the click came, and the window it blocks ate the click.
            answered = wait_logged(lambda text: re.search(r"Popup answered in the main window|Popup: |" + replaced, text),
                                   clicked)
            if not answered or answered.group(0) != "Popup: ":
                break
    return window, header


def playlists_panel_left_shown():
    """Whether the last run left the playlists panel shown, so that the next one puts it back;
    asked between runs, as a running program keeps the library to itself."""
    return sqlite("SELECT value FROM preferences WHERE name = 'PlaylistsPanelVisible'") not in ("", "0")


def open_playlists_panel_docked(window, header, playlist, mark, restored=False):
    """Opens the playlists panel from the header's button and, when it floats in a window of its
    own, docks it on the left by its own button; `mark` is the log's length at the run's start,
    `restored` whether the run puts the panel back (playlists_panel_left_shown() before it
    started). (whether it docked, the place "x,y wxh" of
    `playlist`'s row in the main window, the x where the panel ends, the log's length where the
    docked panel's lines begin); the place is None when the panel did not dock or the row never
    showed."""
    # A run puts the panel the last one left shown back in its place some time after its window
    # shows, clicks or not: a click before that meets a panel about to be placed, and the line
    # that places it reads as the click's answer.
    if restored:
        wait_logged(r"Side panel playlists at [1-3]:", mark)
    opened = len(log_text())
    click(window, centre(header["headerPlaylistButton"]))
    placement = wait_logged(r"Side panel playlists at (\d):", opened)
    if placement == "0":
        # It showed already, where an earlier run left it: the click put it away, and its rows
        # stay where the run logged them.
        opened = len(log_text())
        click(window, centre(header["headerPlaylistButton"]))
        placement = wait_logged(r"Side panel playlists at (\d):", opened)
    # The floating panel's rows line can be the only one for a while after the docking, until
    # the docked panel logs its own.
    rows_mark = mark
    if placement == "1":
        panel = until(lambda: next(iter(shown_windows("^Playlists$")), None))
        line = logged_after(opened, r"Side panel playlists at 1:([^\n]*)") or ""
        dock = dict(re.findall(r" (playlistsPanelDockLeftButton) (\d+,\d+ \d+x\d+);", line))
        docking = len(log_text())
        if panel and dock:
            click(panel, centre(dock["playlistsPanelDockLeftButton"]))
            placement = wait_logged(r"Side panel playlists at (\d):", docking)
            placed = log_text().find("Side panel playlists at 2:", docking)
            rows_mark = placed if placed >= 0 else docking
    if placement != "2":
        return False, None, 0, rows_mark
    rows_line = until(lambda: logged_after(rows_mark, r"Playlists rows:([^\n]* %s [^\n]*)" % re.escape(playlist)), 30)
    target = re.search(r" %s (\d+,\d+ \d+x\d+);" % re.escape(playlist), rows_line or "")
    if not target:
        return True, None, 0, rows_mark
    right = sum(int(v) for v in re.match(r"(\d+),\d+ (\d+)x", target.group(1)).groups())
    return True, target.group(1), right, rows_mark


def drag_onto_playlist(window, start, target, started_pattern, playlist):
    """Pressed at `start` (on the screen), moved in steps onto `target` (a row's place in the
    window), to and fro there until the log shows `started_pattern` and then the row's drop
    mark, and released on the row. (whether the drag started, whether the mark showed)."""
    ex, ey = centre(target)
    # Window and screen share their origin: the main window lies at the screen's corner.
    origin = dict(re.findall(r"(\w+)=(-?\d+)", xdotool("getwindowgeometry", "--shell", window)))
    ex, ey = ex + int(origin.get("X", 0)), ey + int(origin.get("Y", 0))
    sx, sy = start
    dragged = [len(log_text())]

    # Moves over the target, to and fro, until the log after the press shows `pattern`.
    def to_and_fro_until(pattern, seconds):
        turn = [0]

        def shown():
            if re.search(pattern, log_text()[dragged[0]:]):
                return True
            turn[0] += 1
            xdotool("mousemove", str(ex + (2 if turn[0] % 2 else -2)), str(ey))
            return False
        return bool(until(shown, seconds))

    # Moves made before the drag runs never reach its drop target: over the target until the
    # source says the drag started. A press the view took for no drag's start (once, on a
    # loaded machine, nothing logged after it in a minute of moves) is released over the
    # target, where it clicks nothing, and pressed again. The drag reaches the row some moves after it
    # started (a busy display takes a while to answer them): over it until the row shows the
    # drop mark, then the release.
    started = False
    for _ in range(3):
        dragged[0] = len(log_text())
        xdotool("mousemove", str(sx), str(sy))
        xdotool("mousedown", "1")
        for step in range(1, 9):
            xdotool("mousemove", str(sx + (ex - sx) * step // 8), str(sy + (ey - sy) * step // 8))
        started = to_and_fro_until(started_pattern, 20)
        if started:
            break
        xdotool("mouseup", "1")
        # A drag that started with the release has dropped already: no second press.
        if re.search(started_pattern, log_text()[dragged[0]:]):
            return True, bool(re.search(r"Playlists drop mark on %s\n" % re.escape(playlist), log_text()[dragged[0]:]))
    mark = started and to_and_fro_until(r"Playlists drop mark on %s\n" % re.escape(playlist), 30)
    xdotool("mousemove", str(ex), str(ey))
    xdotool("mouseup", "1")
    return started, mark


ALBUMS_PAGE = {"name": "Albums", "viewType": "albumsList", "integerId": 0, "stringId": "", "otherStringId": "",
               "option": False, "isChildOfPrevnavItem": False}


def open_first_album(music, device_id, device_name, prepare=None, reader=False):
    """A first run makes the library (then `prepare()`, when given, runs); the next starts on the
    albums page, with `reader` serving its accessibility tree, pairs a remote client
    (`device_id`, `device_name`), adds `music` through it and clicks the first tile where the grid
    logs it. Prints the window, addfolder, grid tiles and album page lines. The run (stop it), the
    window, the client and the log's length before the click; the run and window only when the
    window or the pairing failed (the process is then stopped and the session ends)."""
    first_run()
    if prepare:
        prepare()
    start_on(ALBUMS_PAGE)
    mark = len(log_text())
    run = start(reader=reader)
    client = RemoteClient(wait_logged(r"Remote started on port (\d+)", mark) or "0", _paths["log"])
    window, _ = open_window(mark)
    print("window", "mapped" if window else "missing")
    if not window or not client.pair_and_login(device_id, device_name):
        print("problems", client.problems)
        stop(run)
        raise SystemExit(1)
    status, _ = client.curl("POST", "/settings/local/addfolder", form={"folder": music})
    print("addfolder", status)
    tiles_line = until(lambda: logged_after(mark, r"Grid tiles:([^\n]* tile0 [^\n]*)"))
    tiles = dict(re.findall(r" (tile\d+) (\d+,\d+ \d+x\d+);", tiles_line or ""))
    print("grid tiles", len(tiles))
    opening = len(log_text())
    if "tile0" in tiles:
        click(window, centre(tiles["tile0"]))
        print("album page", wait_logged(r"Page shown: (albumDetails)", opening))
    return run, window, client, opening


class WindowDriver:
    def __init__(self, terminal_path):
        self.terminal_path = terminal_path
        self.proc = None

    def start(self, argv):
        with open(self.terminal_path, "w") as out:
            self.proc = subprocess.Popen(argv, stdout=out, stderr=subprocess.STDOUT)

    def terminal(self):
        with open(self.terminal_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def logged(self, pattern, after=0, seconds=60):
        """The first match of the pattern in the output past `after`, once it is there; None
        once the program has ended without it, as it writes nothing more."""
        regex = re.compile(pattern)
        end = time.monotonic() + seconds
        while True:
            # Whether it ended is asked before its output is read, so that all it wrote is read.
            ended = self.proc is not None and self.proc.poll() is not None
            found = regex.search(self.terminal(), after)
            if found or ended or time.monotonic() >= end:
                return found
            time.sleep(0.05)

    def written(self, condition, seconds=60):
        """What `condition` gives of the program's output once it is true, looked at again each
        time the program writes to it (as wait_logged looks at the log); None after `seconds`."""
        global _log_changes
        if _log_changes is None:
            _log_changes = _FileChanges()
        end = time.monotonic() + seconds
        while True:
            watched = _log_changes.watch(self.terminal_path)
            value = condition(self.terminal())
            if value:
                return value
            left = end - time.monotonic()
            if left <= 0:
                return None
            _log_changes.wait(watched, left)

    def last_places(self, prefix):
        lines = re.findall(re.escape(prefix) + r"[^\n]*\n", self.terminal())
        return places(lines[-1]) if lines else {}

    def main_window(self, keys=False, answer=True):
        """The main window once it and its first page show, with the debug-logs popup answered
        at the place its button was last laid out (or, with `keys`, by Return on its default
        button, which has the keyboard; or, without `answer`, left for the session); None when
        it never showed."""
        if not self.logged("Main window shown") or not self.logged("Page shown:"):
            return None
        window = until(lambda: shown_windows("^Corvelane Forge$"))
        if not window:
            return None
        window = window[0]
        run("xdotool", "windowactivate", "--sync", window)
        run("xdotool", "windowfocus", "--sync", window)
        pattern = r"Popup buttons \(Debug logs are on\): popupButton0 (\d+),(\d+) (\d+)x(\d+);"
        # A first start's welcome sheet comes in the popup's place.
        first = self.logged(r"(?P<popup>%s)|Onboarding shown" % pattern) if answer else None
        if first and first.group("popup"):
            for _ in range(5):
                button = re.findall(pattern, self.terminal())[-1]
                mark = len(self.terminal())
                # The notice gives way to any question asked while it shows, in its place: a
                # click at its button would answer that question instead.
                if self.notice_gave_way():
                    break
                if keys:
                    send_keys(window, "--clearmodifiers", "Return")
                else:
                    click_place(window, tuple(int(n) for n in button))
                if self.logged("Popup answered in the main window", mark, 10):
                    break
        return window

    def notice_gave_way(self):
        """Whether another popup has been shown over the main window since the debug-logs
        notice last was."""
        shown = re.findall(r"Popup shown over the main window: ([^\n]*)\n", self.terminal())
        return bool(shown) and shown[-1] != "Debug logs are on"

    def only_window_shown(self, window, seconds=30):
        """Whether the main window is soon the program's only one shown (a pairing window
        gone): a click meets nothing while another shows."""
        return bool(until(lambda: shown_windows(pid=self.proc.pid) == [window], seconds))

    def run_session(self, argv, summary, body, keys=False, answer=True):
        """Starts the program, runs body(window) once its main window shows and prints the
        summary with the status body gives back; a body that raises SystemExit ends early, and
        the program is ended then. `keys`: the first popup is answered from the keyboard;
        without `answer`, it is left to the body."""
        self.start(argv)
        status = None
        try:
            window = self.main_window(keys, answer)
            if not window:
                raise SystemExit(summary["problems"].append("the window never showed"))
            status = body(window)
        except SystemExit:
            pass
        finally:
            if status is None:
                self.finish(wait=False)
        summary["exit"] = status
        print(json.dumps(summary))

    def run_alone(self, argv, summary, body):
        """Starts the program, runs body() (a session that needs no main window: one opening on
        the mini player) and prints the summary with the status body gives back; a body that
        raises SystemExit ends early, and the program is ended then."""
        self.start(argv)
        status = None
        try:
            status = body()
        except SystemExit:
            pass
        finally:
            if status is None:
                self.finish(wait=False)
        summary["exit"] = status
        print(json.dumps(summary))

    def close_and_finish(self, window, problems):
        """Closes the window as its close button does; the program's status once it ended."""
        x_windows.close(window)
        status = self.finish()
        if status is None:
            problems.append("the program did not end after its window closed")
        return status

    def finish(self, wait=True):
        """The program's status once it ended (after SIGTERM when `wait` is false), or None."""
        status = None
        if not wait and self.proc.poll() is None:
            self.proc.terminate()
        try:
            status = self.proc.wait(timeout=120)
        except subprocess.TimeoutExpired:
            pass
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=60)
            except subprocess.TimeoutExpired:
                self.proc.kill()
        return status


def run(*args):
    """The program run to its end; an xdotool's keys and pointer commands are sent from the
    session's own connection to the X server instead (x_windows.xdotool)."""
    if args[:1] == ("xdotool",) and x_windows.xdotool(*args[1:]):
        return subprocess.CompletedProcess(list(args), 0, "", "")
    return subprocess.run(list(args), capture_output=True, text=True, timeout=60)


def places(line):
    """{name: (x, y, width, height)} of a places line."""
    out = {}
    for name, x, y, w, h in re.findall(r" (\w+) (-?\d+),(-?\d+) (\d+)x(\d+);", line):
        out[name] = (int(x), int(y), int(w), int(h))
    return out


def click_place(window, place):
    """A click in the middle of an (x, y, width, height) place given in the window's coordinates."""
    x, y, w, h = place
    click(window, (x + w // 2, y + h // 2))


def click_screen(place):
    """A click in the middle of a place given in screen coordinates."""
    x, y, w, h = place
    click(None, (x + w // 2, y + h // 2))


# The tree menu_bar_item reads (one a session).
_menu_trees = []


def menu_bar_item(menu, item):
    """Clicks the menu bar's MENU, then its ITEM, where the accessibility tree places them;
    "chosen", or what was missing."""
    # Imported here: most sessions never read the accessibility tree.
    from accessible_tree import Tree
    # One tree for every choice of a session, connected again each time to the program now
    # running: the roles it learnt of the window's objects are not asked again.
    if not _menu_trees:
        _menu_trees.append(Tree())
    tree = _menu_trees[0]
    if not tree.connect():
        return "no accessibility tree"
    main = until(lambda: next((n for n, name in tree.windows() if name == "Corvelane Forge"), None), 30)
    if not main:
        return "no main window on the tree"
    # Lazy walks: of the window's objects only the menu bar's role is read, and of the bar's the
    # menu's title by name and its place; every name and place of both was asked before.
    bar = until(lambda: next((e for e in tree.walk(main, prune=("table", "tree", "list", "filler"), depth=4,
                                                   lazy=True)
                              if e.role == "menu bar"), None), 30)
    entries = tree.walk(bar.node, prune=("popup menu",), lazy=True) if bar else []
    title = next((e for e in entries if e.role == "menu item" and e.name == menu and e.shown()), None)
    if not title:
        return "no %s in the menu bar" % menu
    # The tree's places are in the program's points, the clicks in the screen's pixels.
    scale = _paths.get("scale", 1)

    def scaled(place):
        return tuple(v * scale for v in place)
    click_screen(scaled(title.extents))
    # The open menu's items have their places on the screen once it shows.
    popup = next((n for n in title.node.children() if n.role() == "popup menu"), None)

    def shown_item():
        found = next((n for n in (popup.children() if popup else []) if n.name() == item), None)
        extents = found.extents() if found else None
        return extents if extents and extents[2] > 0 and popup.extents()[2] > 0 else None
    place = until(shown_item, 30)
    if not place:
        return "no %s in the %s menu" % (item, menu)
    click_screen(scaled(place))
    return "chosen"


def playing_with_sound(device_file, seconds=30):
    """Whether the program reports playing over its media controls, and whether sound (a byte
    that is not zero) reached the file device, each waited for up to `seconds`."""
    playing = bool(playerctl_reaches("Playing", "status", seconds=seconds))

    def sound():
        if not os.path.exists(device_file):
            return False
        with open(device_file, "rb") as f:
            return any(f.read())
    return playing, bool(until(sound, seconds))


def wheel_up_over_volume_slider(driver, window, problems):
    """One wheel click away from the user over the transport bar's volume slider, from half
    level: the volume the desktop reads once it is 0.55 (False when it never is), and whether
    the slider showed that level; None when the bar has no slider."""
    bar = driver.last_places("Main window transport:")
    if "audioVolumeSlider" not in bar:
        problems.append("no volume slider: %r" % (bar,))
        return None
    x, y, w, h = bar["audioVolumeSlider"]
    after = len(driver.terminal())
    run("xdotool", "mousemove", "--window", window, str(x + w // 2), str(y + h // 2))
    run("xdotool", "click", "4")
    level = playerctl_reaches("0.550000", "volume", seconds=30)
    shown = bool(driver.logged(r"Volume slider in transportBar: 0\.5500 0\.5500\n", after, 30))
    return (level and "0.550000"), shown


def playerctl(*args):
    """What playerctl says of this program's player."""
    return run("playerctl", "-p", "corvelane", *args).stdout.strip()


_player_bus = []


def player_property(name):
    """The property `name` of this program's player (org.mpris.MediaPlayer2.Player's
    PlaybackStatus, Position...) as the desktop reads it, asked over the session's one connection
    to the session bus; None when no player answers within 5 s. A session that polls the player
    (the position, or the status beside the device's bytes) started a playerctl or a gdbus for
    each look, which cost more than the look."""
    import dbus
    try:
        if not _player_bus:
            _player_bus.append(dbus.SessionBus())
        return _player_bus[0].call_blocking("org.mpris.MediaPlayer2.corvelane", "/org/mpris/MediaPlayer2",
                                            "org.freedesktop.DBus.Properties", "Get", "ss",
                                            ("org.mpris.MediaPlayer2.Player", name), timeout=5)
    except dbus.DBusException:
        return None


def player_status():
    """What the desktop's media controls show, as `playerctl status` prints it: Playing, Paused,
    Stopped, or "" without a player."""
    status = player_property("PlaybackStatus")
    return str(status) if status in ("Playing", "Paused", "Stopped") else ""


def player_position():
    """The player's position in seconds as `playerctl position` prints it ("12.345678"), or ""
    without a player."""
    position = player_property("Position")
    return "%f" % (int(position) / 1000000.0) if position is not None else ""


def playerctl_reaches(wanted, *args, seconds=60):
    """What playerctl's `args` ("status", "metadata xesam:title", "volume", a metadata --format)
    say of this program's player once they say `wanted` (a text, or a test of the text), or None
    when they never did within `seconds`. One playerctl follows the player's changes for the
    whole wait (it prints the value, then each change): one started every twentieth of a second
    cost the sessions that wait on the desktop's controls more CPU than the program did."""
    test = wanted if callable(wanted) else (lambda value: value == wanted)
    follower = subprocess.Popen(["playerctl", "-p", "corvelane", "--follow", *args], stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, bufsize=0)
    try:
        end = time.monotonic() + seconds
        pending = b""
        while True:
            while b"\n" in pending:
                line, pending = pending.split(b"\n", 1)
                value = line.decode("utf-8", errors="replace").strip()
                if test(value):
                    return value
            left = end - time.monotonic()
            if left <= 0 or not select.select([follower.stdout], [], [], left)[0]:
                return None
            added = os.read(follower.stdout.fileno(), 65536)
            if not added:
                return None
            pending += added
    finally:
        follower.kill()
        follower.wait()


class StatusFollower:
    """MPRIS's status of the player as one playerctl following it prints it (the status, then
    each change), read without waiting as often as a poll asks: a playerctl started for each
    poll of the twentieth of a second was most of the session's CPU."""

    def __init__(self):
        self.process = subprocess.Popen(["playerctl", "-p", "corvelane", "--follow", "status"],
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, bufsize=0)
        self.pending = b""
        self.status = None
        # Every status printed, with when it was read: a change too short for a poll to meet
        # is still in it.
        self.history = []

    def now(self, seconds=0):
        """The last status printed; with `seconds`, waits that long at most for the first."""
        end = time.monotonic() + seconds
        while True:
            wait = 0 if self.status is not None else max(0, end - time.monotonic())
            ready = select.select([self.process.stdout], [], [], wait)[0]
            added = os.read(self.process.stdout.fileno(), 65536) if ready else b""
            self.pending += added
            *lines, self.pending = self.pending.split(b"\n")
            read_at = time.monotonic()
            for line in lines:
                self.history.append((read_at, line.decode("utf-8", errors="replace").strip()))
            if lines:
                self.status = lines[-1].decode("utf-8", errors="replace").strip()
            if not added and (self.status is not None or time.monotonic() >= end):
                return self.status or ""

    def close(self):
        self.process.terminate()
        self.process.wait()


class CapturingRenderer:
    """gmediarender named `name` with the UDN `uuid` on the namespace's interface, every sample it
    renders written as one WAVE file at `capture`, its log beside it."""

    def __init__(self, name, uuid, capture):
        self.capture = capture
        self.log = capture + ".renderer.log"
        with open(self.log, "w") as out:
            self.process = subprocess.Popen(
                ["gmediarender", "-I", "v0", "-f", name, "-u", uuid, "--logfile", "stdout", "--gstout-audiopipe",
                 "audioconvert ! audio/x-raw,format=S16LE,channels=2 ! wavenc ! filesink sync=true location=" + capture],
                stdout=out, stderr=subprocess.STDOUT)

    def ready(self):
        with open(self.log, encoding="utf-8", errors="replace") as f:
            return "Ready for rendering" in f.read()

    def captured(self):
        """The bytes of samples written so far, past the WAVE header."""
        try:
            return max(0, os.path.getsize(self.capture) - 44)
        except OSError:
            return 0

    def run_session(self, driver, arguments, session):
        """The window session `session` of the program with `arguments`, once the renderer is
        ready; the renderer is ended however the session ends."""
        try:
            if not until(self.ready, 30):
                print("the renderer never got ready")
                raise SystemExit(1)
            driver.run_session(arguments, {"problems": []}, session)
        finally:
            if self.process.poll() is None:
                self.process.kill()


def renderer_found_with_companion(driver, window, log_path, phone, kind, found=r"UPnP Device added",
                                  start_at_renderer=False):
    """Waits until the renderer the preferences name is found (the log's `found` line), pairs a
    companion app `phone` that receives the events of `kind`, and stops what the file given on
    the command line started: on the local device when the renderer was found after it, on the
    renderer when before, which the line "first start stopped" says. Either stop leaves Play
    usable. With `start_at_renderer`, the start stopped is one made at the renderer and stopped
    as it opens the served track, as a command line's start is when the renderer was found
    first. (client, events); on a failure the reason is printed and the session ends."""
    def fail(text):
        print(text)
        raise SystemExit(1)
    if not driver.logged(found, 0, 90):
        fail("the renderer was never found")
    client, events = paired_client(driver.terminal, log_path, phone, kind)
    if events is None:
        fail("no companion app: %r" % (client.problems,))
    if not driver.only_window_shown(window):
        fail("the pairing window never went")
    if start_at_renderer:
        playerctl("stop")
        if not playerctl_reaches("Stopped", "status", seconds=20):
            fail("the command line's start never stopped")
        before = len(driver.terminal())
        playerctl("play")
        if not until(lambda: "UPnP open file" in driver.terminal()[before:], 20):
            fail("the start at the renderer never opened its track")
    rendered = re.search(r"UPnP Received new transport state PLAYING|Chromecast: receiver state PLAYING", driver.terminal())
    playerctl("stop")
    if not playerctl_reaches("Stopped", "status", seconds=20):
        fail("the first start never stopped")
    print("first start stopped", "after a renderer played it" if rendered else "before any renderer played it")
    return client, events


class DeviceMarks:
    """An ALSA "file" device's output file and its size at named steps, for a test to compare
    the samples written between them."""

    def __init__(self, path, marks):
        self.path = path
        self.marks = marks

    def size(self):
        return os.path.getsize(self.path) if os.path.exists(self.path) else 0

    def grown_by(self, start, amount):
        return until(lambda: self.size() >= start + amount, 60)

    def mark(self, name):
        self.marks[name] = self.size()


def start_window_manager():
    """Openbox on the display, as a desktop runs one, once it has taken the screen (it keeps an
    active window, which a reader follows); None when it never did. The caller ends it."""
    manager = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if until(lambda: "window id" in run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK").stdout, 30):
        return manager
    manager.kill()
    manager.wait(timeout=30)
    return None
