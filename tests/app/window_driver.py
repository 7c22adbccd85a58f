"""What a session that drives the program's window under an X server needs: the program's log
read as it grows, xdotool clicks at the places the program logs, screens for people, and runs
started on a chosen page. Nothing here waits on the clock but for a logged line or a state,
with a bound. Call setup() first."""
import json
import os
import re
import subprocess

from remote_client import RemoteClient, until  # noqa: F401

_paths = {}


def setup(program, log_path, library, shots):
    _paths.update(program=program, log=log_path, library=library, shots=shots)


def log_text():
    with open(_paths["log"], encoding="utf-8", errors="replace") as f:
        return f.read()


def logged_after(mark, pattern):
    """The last match of `pattern` in the log after the first `mark` characters."""
    found = re.findall(pattern, log_text()[mark:])
    return found[-1] if found else None


def wait_logged(pattern, mark=0, seconds=60):
    return until(lambda: logged_after(mark, pattern), seconds)


def xdotool(*args):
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


def click(window, point):
    xdotool("mousemove", "--window", window, str(point[0]), str(point[1]), "click", "1")


def shot(name, window="root"):
    subprocess.run(["import", "-window", window, os.path.join(_paths["shots"], name)], check=False)
    print("shot", name)


def start(*arguments):
    out = open(_paths["log"], "a")
    return subprocess.Popen([_paths["program"], *arguments], stdout=out, stderr=subprocess.STDOUT), out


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


def open_window(mark):
    """The mapped main window and its header's places; the debug-logs popup over the content is
    answered first."""
    if not wait_logged(r"Main window header:", mark):
        print("no main window")
        return None, {}
    window = until(lambda: xdotool("search", "--sync", "--onlyvisible", "--name", "^Corvelane Forge$").split("\n")[0])
    header = dict(re.findall(r" (\w+) (\d+,\d+ \d+x\d+);", logged_after(mark, r"Main window header:[^\n]*") or ""))
    button = wait_logged(r"Popup buttons \(Debug logs are on\): popupButton0 (\d+,\d+ \d+x\d+);", mark)
    if window and button:
        click(window, centre(button))
        wait_logged(r"Popup answered in the main window", mark)
    return window, header
