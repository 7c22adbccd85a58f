# SPDX-License-Identifier: GPL-3.0-or-later
"""What a companion app does before its session: wait until the program's remote takes
pairings, pair with the code the program shows (on its terminal, or in a window of its own
when it has a display) and log in. Requests go out from this process as curl would send them;
nothing here waits on the clock but for a condition, with a bound. The modules of requests and
of the event channel are imported when first used: every session imports this, and asyncio and
http.client alone took half of a session's start."""
import json
import os
import re
import subprocess
import sys
import threading
import time


def until(condition, seconds=60, longest=0.05):
    """Asks `condition` again until it gives something true; that value, or None. The looks are
    a twentieth of a second apart; with `longest`, the pause doubles after each look up to
    `longest` seconds: for a state that may be long in coming, or not come within the bound,
    where each look walks the tree and a look every twentieth of a second cost the session (and
    the program that answers) more than the rest of it. What is waited for and the bound stay
    the same."""
    end = time.monotonic() + seconds
    pause = 0.05
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        if pause > 0.05:
            # A longer pause ends at the bound, where one more look is taken: the state is
            # looked for for as long as before.
            left = end - time.monotonic()
            if left <= pause:
                time.sleep(max(0.0, left))
                return condition() or None
        time.sleep(pause)
        pause = min(pause * 2, max(longest, 0.05))
    return None


def code_from_window(x, y, w, h):
    """The six digits of a code shown at (x, y, w, h) on the screen, selected with the mouse
    and read back from the X selection as a user would copy them; None until they read."""
    import x_windows
    # The selection is emptied first: a drag that came before the code could be selected (the
    # card still being laid out on a loaded machine) left an earlier pairing's code there, which
    # read as six digits and was refused. xclip stays behind to serve the empty selection until
    # the drag takes it, so its output must hold no pipe of ours.
    subprocess.run(["xclip", "-selection", "primary", "-i", "/dev/null"], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=False)
    drag = ["mousemove", str(x + 1), str(y + h // 2), "mousedown", "1", "mousemove", str(x + w - 2), str(y + h // 2),
            "mouseup", "1"]
    if not x_windows.xdotool(*drag):
        subprocess.run(["xdotool", *drag], check=False)
    selected = subprocess.run(["xclip", "-o", "-selection", "primary"], capture_output=True, text=True,
                              check=False).stdout.replace(" ", "").strip()
    return selected if re.fullmatch(r"\d{6}", selected) else None


def give_keyboard(window, seconds=15):
    """Whether the X window `window` has the keyboard, given it first when it had not: without a
    window manager nothing else gives it."""
    # Imported here: most companion app sessions have no window to ask about.
    import x_windows

    def focused():
        return x_windows.focused_window() == str(window)
    if focused():
        return True
    subprocess.run(["xdotool", "windowfocus", "--sync", str(window)], capture_output=True, check=False, timeout=60)
    return bool(until(focused, seconds))


def send_keys(window, *args, pause=None):
    """Types keys (the arguments of xdotool's key command) on the window that has the keyboard,
    once it is `window` (None: whatever has it). Each press and release goes through the X
    server's test extension: xdotool given a window sends each event there directly unless that
    window has the keyboard, so a key whose press moved the keyboard to another window had its
    release sent directly, the server held the key down from then on, and a later press of it
    reached the program as a repeat or not at all. An xdotool started for each key cost a
    keyboard session more than its program's answers. `pause`: as x_windows.send_keys has it."""
    if window is not None and not give_keyboard(window):
        print("the keyboard never reached window %s" % window, file=sys.stderr)
    # Typed from this process's own connection, event for event as xdotool types them; what it
    # leaves (an option of xdotool's, a modifier held) xdotool types.
    import x_windows
    if not x_windows.send_keys(*args, pause=pause):
        subprocess.run(["xdotool", "key", *args], capture_output=True, text=True, check=False, timeout=60)


def paste_path(path, log_text=None, window=None):
    """Puts `path` into the focused field (of `window`, given the keyboard first, when named)
    through the clipboard, replacing what it held: one key chord, where a path typed key by key
    into a file dialog was seen to arrive changed under load (the dialog then stayed open, or took
    the parent folder). The clipboard is served by an xclip of its own, which ends with the X
    server; the chord is sent once the selection reads back.
    With `log_text` (the program's log so far), a file dialog's name field is read back from the
    log: under load the toolkit's request for the clipboard can time out and paste nothing, so
    the chord is sent again until the field holds the path (at most three times)."""
    server = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard"], stdin=subprocess.PIPE,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    server.stdin.write(path.encode())
    server.stdin.close()
    served = until(lambda: subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True,
                                          text=True, check=False).stdout == path)
    if not served:
        return False
    line = "File dialog name field: " + path + "\n"
    for _ in range(3):
        mark = len(log_text()) if log_text else 0
        send_keys(window, "--clearmodifiers", "ctrl+a", "ctrl+v")
        if not log_text or until(lambda: line in log_text()[mark:], 20):
            return True
    return False


class RemoteClient:
    def __init__(self, port, terminal_path):
        self.port = port
        self.base = "http://127.0.0.1:%s" % port
        self.terminal_path = terminal_path
        self.token = None
        # The pairing's key: a later login with it needs no new pairing.
        self.key = None
        self.problems = []
        self.statuses = {}

    def curl_raw(self, method, path, form=None, query=None, token=None):
        """(status, body bytes), as `curl -X method --data-urlencode name=value...` gets them: the
        form URL-encoded in the body, or with `query` (curl's -G) the query's and the form's
        fields in the address; status 0 when nothing answered within 30 s. The session's token
        unless another is given. A curl started for each request cost a session more CPU than
        the program's answers."""
        import http.client
        import urllib.parse
        fields = urllib.parse.urlencode(list((query or {}).items()) + list((form or {}).items()),
                                        quote_via=urllib.parse.quote)
        headers = {"Accept": "*/*"}
        token = token or self.token
        if token:
            headers["X-App-Auth"] = token
        target, body = path, None
        if query:
            target += "?" + fields
        elif form or method == "POST":
            body = fields.encode()
            headers["Content-Type"] = "application/x-www-form-urlencoded"
        try:
            connection = http.client.HTTPConnection("127.0.0.1", int(self.port), timeout=30)
            try:
                connection.request(method, target, body=body, headers=headers)
                response = connection.getresponse()
                status, data = response.status, response.read()
            finally:
                connection.close()
        except (OSError, http.client.HTTPException, TypeError, ValueError):
            status, data = 0, b""
        self.statuses["%s %s" % (method, path)] = status
        return status, data

    def curl(self, method, path, form=None, query=None):
        """(status, parsed JSON or text)."""
        status, body = self.curl_raw(method, path, form, query)
        text = body.decode("utf-8", errors="replace")
        try:
            return status, json.loads(text)
        except ValueError:
            return status, text

    def expect(self, what, status, wanted):
        if status != wanted:
            self.problems.append("%s: status %s, not %s" % (what, status, wanted))

    def until(self, condition, seconds=60):
        """Asks `condition` again until it gives something true; that value, or None."""
        return until(condition, seconds)

    def wait_started(self):
        """The program logs that it started a moment before its remote takes pairings (503
        until then): the phase the remote itself reports is what counts."""
        def started():
            status, phase = self.curl("GET", "/startup/phase")
            return status == 200 and isinstance(phase, dict) and phase.get("startupPhase") == "started"
        return bool(self.until(started, 30))

    def terminal_length(self):
        try:
            with open(self.terminal_path, encoding="utf-8", errors="replace") as f:
                return len(f.read())
        except OSError:
            return 0

    def pairing_code(self, since=0):
        """The code shown after character `since` of the terminal: a second pairing must not
        read the first one's code while its own is still on the way."""
        pattern = re.compile(r"\n    (\d\d) (\d\d) (\d\d)\n")
        place = re.compile(r"Popup code place: (\d+),(\d+) (\d+)x(\d+)")

        def shown():
            with open(self.terminal_path, encoding="utf-8", errors="replace") as f:
                text = f.read()[max(0, since - 1):]
            found = pattern.findall(text)
            if found:
                return "".join(found[-1])
            places = place.findall(text)
            if places and os.environ.get("DISPLAY"):
                return code_from_window(*(int(n) for n in places[-1]))
            return None
        return self.until(shown, 30)

    def pair_and_login(self, uuid, name, view_reload=False, while_shown=None):
        """The session token, or None with the reason in `problems`. With `view_reload` the
        client says it takes view reloads: its list views follow the library. `while_shown` is
        called once the code is read, while the program still shows it."""
        if not self.wait_started():
            self.problems.append("the remote never reported the started phase")
            return None
        since = self.terminal_length()
        status, _ = self.curl("POST", "/remote/pairing", form={"command": "initiate", "uuid": uuid, "name": name})
        self.expect("pairing initiate", status, 204)
        code = self.pairing_code(since)
        if not code:
            self.problems.append("no pairing code on the terminal")
            return None
        if while_shown:
            while_shown()
        status, paired = self.curl("POST", "/remote/pairing",
                                   form={"command": "request", "uuid": uuid, "userkey": str(int(code))})
        self.expect("pairing request", status, 200)
        if not isinstance(paired, dict) or not paired.get("result"):
            self.problems.append("pairing refused: %r" % (paired,))
            return None
        self.key = paired["key"]
        form = {"uuid": uuid, "key": paired["key"]}
        if view_reload:
            form["supportsViewReload"] = "1"
        status, login = self.curl("POST", "/remote/login", form=form)
        self.expect("login", status, 200)
        self.token = login.get("token") if isinstance(login, dict) else None
        if not self.token:
            self.problems.append("no token: %r" % (login,))
        return self.token


def section_form(view):
    """The fields a page writes for a section, as /view/item takes them back."""
    form = {}
    for name in ("viewType", "integerId", "service", "stringId", "otherIntegerId", "streamingArtistId",
                 "otherStringId"):
        if name in view:
            form[name] = str(view[name])
    if view.get("option"):
        form["option"] = "1"
    return form


def items_of(client, form, limit=20):
    """A page of a section's items, as /view/item answers it."""
    asked = dict(form)
    asked.update({"offset": "0", "limit": str(limit)})
    return client.curl("POST", "/view/item", form=asked)


def albums_grid(client):
    """The first section of the sidebar's pages that is the library's albums grid."""
    status, sidebar = client.curl("GET", "/sourcelist")
    if status != 200 or not isinstance(sidebar, dict):
        return None
    places = [sidebar.get("initialNavItem", {})]
    for entry in sidebar.get("items", []):
        places += [child.get("navItem", {}) for child in entry.get("children", [])]
    for place in places:
        form = {name: str(place[name]) for name in ("viewType", "integerId", "stringId", "otherStringId")
                if name in place}
        status, page = client.curl("POST", "/view/stack", form=form)
        if status != 200 or not isinstance(page, dict):
            continue
        for view in page.get("views", []):
            if view.get("viewType") == "albumsLocal":
                return section_form(view)
    return None


async def until_async(condition, seconds=60):
    """The same inside a session's event loop: asks again after each short yield."""
    import asyncio
    loop = asyncio.get_running_loop()
    end = loop.time() + seconds
    while loop.time() < end:
        value = condition()
        if value:
            return value
        await asyncio.sleep(0.05)
    return None


class EventChannel:
    """The program's event channel as a logged-in client holds it: `ws` to send on, and
    `events`, every frame received, in order, until the channel closes on leaving."""

    def __init__(self, port, token):
        self.port = port
        self.token = token
        self.events = []

    async def __aenter__(self):
        import asyncio
        import websockets
        self.ws = await websockets.connect("ws://127.0.0.1:%s/playbackevents" % self.port,
                                           extra_headers={"x-app-auth": self.token}, compression=None)
        self.listener = asyncio.ensure_future(self._listen())
        # Taken in by the program once it greets the channel: a subscription sent before then
        # was dropped.
        await until_async(lambda: self.events, 30)
        return self

    async def __aexit__(self, *exception):
        await self.ws.close()
        await self.listener

    async def _listen(self):
        import websockets
        try:
            while True:
                self.events.append(await self.ws.recv())
        except websockets.exceptions.ConnectionClosed:
            pass


class ArrivingEvents(list):
    """The events of a channel as they come, and in `arrived` the moment each came."""

    def __init__(self):
        super().__init__()
        self.arrived = []


def events_in_background(port, token, kind):
    """The JSON of every event of `kind` ("D", "U", ...) the program sends a logged-in client,
    appended to the list this returns as they come, on a thread of its own, once the program
    has greeted the channel; None when it did not within 30 s. The channel closes with the
    program. The list's `arrived` holds each event's arrival on the monotonic clock, in
    seconds, stamped on that thread: a session busy elsewhere still sees when each came."""
    import event_socket
    frames = ArrivingEvents()

    def arrived(message):
        if isinstance(message, str) and message.startswith(kind):
            # The stamp first: an event listed always has its arrival.
            frames.arrived.append(time.monotonic())
            frames.append(json.loads(message[len(kind):]))

    channel = event_socket.EventSocket(port, token, on_frame=arrived)
    try:
        # The program greets a channel once it has taken it in (its start-up phase first): an
        # event sent before then, such as a subscription's first, misses it.
        channel.__enter__()
    except OSError:
        return None
    return frames if channel.events else None


def paired_client(read_log, log_path, uuid, kind):
    """A companion app paired and logged in on the remote port the program logged (`read_log`
    gives the log's text), and the events of `kind` it receives from then on; the list is
    None, with the reason in the client's `problems`, when either failed."""
    port = until(lambda: re.findall(r"Remote started on port ([0-9]+)", read_log()), 60)
    client = RemoteClient(port[-1] if port else None, log_path)
    if not client.port or not client.pair_and_login(uuid, "Phone"):
        return client, None
    events = events_in_background(client.port, client.token, kind)
    if events is None:
        client.problems.append("the events socket never opened")
    return client, events
