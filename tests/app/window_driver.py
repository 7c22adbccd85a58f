"""What the sessions that drive the program's window on an X server share: the program's
terminal output read for its log lines, the places of controls those lines give, clicks with
xdotool, the first popup answered, and the program ended and its status kept. Every wait is for
a condition with a bound."""
import json
import os
import re
import subprocess

from remote_client import until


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
        """The first match of the pattern in the output past `after`, once it is there."""
        regex = re.compile(pattern)
        return until(lambda: regex.search(self.terminal(), after), seconds)

    def last_places(self, prefix):
        lines = re.findall(re.escape(prefix) + r"[^\n]*\n", self.terminal())
        return places(lines[-1]) if lines else {}

    def main_window(self):
        """The main window once it and its first page show, with the debug-logs popup answered
        at the place its button was last laid out; None when it never showed."""
        if not self.logged("Main window shown") or not self.logged("Page shown:"):
            return None
        window = until(lambda: run("xdotool", "search", "--onlyvisible", "--name", "^Corvelane Forge$").stdout.split())
        if not window:
            return None
        window = window[0]
        run("xdotool", "windowactivate", "--sync", window)
        run("xdotool", "windowfocus", "--sync", window)
        pattern = r"Popup buttons \(Debug logs are on\): popupButton0 (\d+),(\d+) (\d+)x(\d+);"
        if self.logged(pattern):
            for _ in range(5):
                button = re.findall(pattern, self.terminal())[-1]
                mark = len(self.terminal())
                click(window, tuple(int(n) for n in button))
                if self.logged("Popup answered in the main window", mark, 10):
                    break
        return window

    def run_session(self, argv, summary, body):
        """Starts the program, runs body(window) once its main window shows and prints the
        summary with the status body gives back; a body that raises SystemExit ends early, and
        the program is ended then."""
        self.start(argv)
        status = None
        try:
            window = self.main_window()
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

    def close_and_finish(self, window, problems):
        """Closes the window as its close button does; the program's status once it ended."""
        run("/usr/bin/python3", os.path.join(os.path.dirname(os.path.abspath(__file__)), "close_window.py"), window)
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
    return subprocess.run(list(args), capture_output=True, text=True, timeout=60)


def places(line):
    """{name: (x, y, width, height)} of a places line."""
    out = {}
    for name, x, y, w, h in re.findall(r" (\w+) (-?\d+),(-?\d+) (\d+)x(\d+);", line):
        out[name] = (int(x), int(y), int(w), int(h))
    return out


def click(window, place):
    """A click in the middle of a place given in the window's coordinates."""
    x, y, w, h = place
    run("xdotool", "mousemove", "--window", window, str(x + w // 2), str(y + h // 2), "click", "1")


def click_screen(place):
    """A click in the middle of a place given in screen coordinates."""
    x, y, w, h = place
    run("xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click", "1")
