# SPDX-License-Identifier: GPL-3.0-or-later
"""A companion app's session against the running program, with curl and python3-websockets.

Usage: remote_session.py PORT TERMINAL_FILE STRINGS_FOLDER EMPTY_FOLDER
It pairs with the code the program shows on its terminal, logs in, listens on the event
channel, browses what the program offers (sidebar, the start page and its views, the
settings pages, the folder picker), creates a playlist with a title beyond ASCII and reads it
back, tries one title that is not UTF-8, and has the user's data backed up and restored. Every
reply and event must be UTF-8 and carry no bare string-table key. Prints one JSON object: "problems" (empty when all went well), "code",
"statuses".
"""
import asyncio
import glob
import json
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from remote_client import EventChannel, RemoteClient  # noqa: E402

port, terminal_path, strings, empty_folder = sys.argv[1:5]
base = "http://127.0.0.1:%s" % port
raw = RemoteClient(port, terminal_path)
texts = {}
for path in glob.glob(strings + "/*.json") + glob.glob(strings + "/help/*.json"):
    with open(path, encoding="utf-8") as f:
        texts.update(json.load(f))
key_shape = re.compile(r"^[A-Z][A-Za-z]+$")
problems = []
statuses = {}


def check_strings(where, value):
    """A bare key is a string-table key sent where its text belongs."""
    if isinstance(value, str):
        if key_shape.match(value) and value in texts and texts[value] != value:
            problems.append("%s: the key %s instead of its text" % (where, value))
    elif isinstance(value, list):
        for item in value:
            check_strings(where, item)
    elif isinstance(value, dict):
        for name, item in value.items():
            check_strings(where, item)


def check_text(where, raw):
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError:
        problems.append("%s: a reply that is not UTF-8" % where)
        return None
    try:
        document = json.loads(text)
    except ValueError:
        return text
    check_strings(where, document)
    return document


def curl(method, path, token=None, form=None, query=None):
    status, body = raw.curl_raw(method, path, form, query, token)
    statuses["%s %s" % (method, path)] = status
    return status, check_text("%s %s" % (method, path), body)


def expect(what, status, wanted):
    if status != wanted:
        problems.append("%s: status %s, not %s" % (what, status, wanted))


def pairing_code():
    pattern = re.compile(r"\n    (\d\d) (\d\d) (\d\d)\n")
    for _ in range(600):
        with open(terminal_path, encoding="utf-8", errors="replace") as f:
            found = pattern.findall(f.read())
        if found:
            return "".join(found[-1])
        time.sleep(0.05)
    return None


def wait_started():
    """The program logs that it started a moment before its remote takes pairings (503 until
    then): the phase the remote itself reports is what counts."""
    for _ in range(600):
        status, phase = curl("GET", "/startup/phase")
        if status == 200 and isinstance(phase, dict) and phase.get("startupPhase") == "started":
            return status
        time.sleep(0.05)
    return status


def file_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


async def backup_and_restore(call, token, title):
    """The companion app names the backup's file: the program's own settings file is refused
    with a reason and left as it was; a new file at a full path is written. A restore from it,
    which nobody at this computer can confirm, is refused with a reason, never answered as done."""
    settings = os.path.join(os.environ.get("XDG_CONFIG_HOME", ""), "corvelane", "defaults.json")
    before = file_bytes(settings)
    if before is None:
        problems.append("no settings file at %s after a setting changed" % settings)
    status, refused = await call("POST", "/settings/local/backup", token, form={"file": settings})
    expect("a backup over the program's settings file", status, 400)
    if not isinstance(refused, dict) or "settings" not in refused.get("error", ""):
        problems.append("the refused backup says %r" % (refused,))
    if file_bytes(settings) != before:
        problems.append("the backup refused over the settings file changed it")
    backup = os.path.join(os.path.dirname(os.path.abspath(empty_folder)), "phone-backup.json")
    status, _ = await call("POST", "/settings/local/backup", token, form={"file": backup})
    expect("a backup at a full path", status, 204)
    for _ in range(1200):
        written = file_bytes(backup)
        if written and title.encode("utf-8") in written:
            break
        await asyncio.sleep(0.05)
    else:
        problems.append("no backup with the new playlist at %s" % backup)
    status, refusal = await call("POST", "/settings/local/import", token, form={"file": backup})
    expect("a restore nobody can confirm", status, 409)
    if not isinstance(refusal, dict) or "confirmed" not in refusal.get("error", ""):
        problems.append("the refused restore says %r" % (refusal,))


async def session():
    status = wait_started()
    expect("phase", status, 200)
    status, _ = curl("POST", "/remote/pairing", form={"command": "initiate", "uuid": "session-1",
                                                      "name": "T\u00e9l\u00e9phone \u266b"})
    expect("pairing initiate", status, 204)
    code = pairing_code()
    if not code:
        problems.append("no pairing code on the terminal")
        return None
    status, paired = curl("POST", "/remote/pairing", form={"command": "request", "uuid": "session-1",
                                                           "userkey": str(int(code))})
    expect("pairing request", status, 200)
    if not isinstance(paired, dict) or not paired.get("result"):
        problems.append("pairing refused: %r" % (paired,))
        return code
    status, login = curl("POST", "/remote/login", form={"uuid": "session-1", "key": paired["key"]})
    expect("login", status, 200)
    token = login["token"]

    async with EventChannel(port, token) as channel:
        ws = channel.ws
        events = channel.events
        loop = asyncio.get_running_loop()

        def call(*args, **kwargs):
            return loop.run_in_executor(None, lambda: curl(*args, **kwargs))

        # The computer's load: C events only while this client asks for them, each with
        # a point decimal whatever the program's locale.
        await ws.send("event=C&subscribe=1")
        for _ in range(600):
            if sum(1 for e in events if e.startswith("C")) >= 2:
                break
            await asyncio.sleep(0.05)
        loads = [e for e in events if e.startswith("C")]
        if len(loads) < 2:
            problems.append("fewer than two load events while subscribed: %r" % (loads,))
        for event in loads:
            sample = json.loads(event[1:])
            if list(sample) != ["cpu", "ram"] or not re.match(r'^C\{"cpu":\d+\.\d{6},"ram":\d+\.\d{6}\}$', event) \
                    or not all(0 <= sample[k] <= 100 for k in sample):
                problems.append("a malformed load event: %r" % event)
        await ws.send("event=C&subscribe=0")
        left_at = len(events)
        statuses["load events"] = len(loads)

        # The sidebar, then each page it leads to that the program builds (the start page
        # first), with the views of each.
        status, sidebar = await call("GET", "/sourcelist", token)
        expect("sourcelist", status, 200)
        places = [sidebar.get("initialNavItem", {})] if isinstance(sidebar, dict) else []
        for entry in sidebar.get("items", []) if isinstance(sidebar, dict) else []:
            places += [child.get("navItem", {}) for child in entry.get("children", [])]
        built = 0
        for place in places:
            form = {name: str(place[name]) for name in ("viewType", "integerId", "stringId", "otherStringId")
                    if name in place}
            status, page = await call("POST", "/view/stack", token, form=form)
            if status == 400:
                continue  # a kind of page this program does not build yet
            expect("view/stack of %s" % form.get("viewType"), status, 200)
            if not isinstance(page, dict):
                continue
            built += 1
            page_id = page.get("header", {}).get("id", 0)
            await call("GET", "/view/sort/%s" % page_id, token)
            for view in page.get("views", []):
                section = {name: str(view[name]) for name in ("viewType", "integerId", "stringId") if name in view}
                section.update({"offset": "0", "limit": "20"})
                await call("POST", "/view/item", token, form=section)
        statuses["pages built"] = built
        # The settings pages and what the picker shows of an empty folder.
        for path in ("/settings", "/settings/audio", "/settings/local", "/settings/streaming",
                     "/settings/appearance", "/settings/myaccount", "/search/allsources",
                     "/search/pastqueries", "/undo/actions", "/iconlist"):
            await call("GET", path, token)
        # The general page and its settings by identifier.
        status, general = await call("GET", "/settings/appearance", token)
        expect("settings/appearance", status, 200)
        if not isinstance(general, list) or not general or general[0].get("type") != "pageTitle":
            problems.append("the appearance page reads %r" % (general,))
        status, _ = await call("POST", "/settings/parameter/appearanceStartupView", token, form={"value": "4"})
        expect("start-up view set", status, 204)
        status, read = await call("GET", "/settings/parameter/appearanceStartupView", token)
        if read != {"key": "appearanceStartupView", "value": "4"}:
            problems.append("the start-up view reads back as %r" % (read,))
        status, _ = await call("POST", "/settings/parameter/appearanceRemotePairingCodeRequired", token,
                               form={"value": "0"})
        expect("a client switching the pairing code off", status, 400)
        status, picked = await call("GET", "/settings/local/subfolders", token,
                                    query={"folder": empty_folder, "fileExtensions": "[]"})
        expect("folder picker", status, 200)
        # A playlist named beyond ASCII, read back as it was sent.
        title = "Caf\u00e9 \u266b \u00dcn\u00efc\u00f8d\u00e9 \U0001f3b5"
        status, created = await call("POST", "/playlist/create", token, form={"title": title})
        expect("playlist/create", status, 200)
        status, listed = await call("POST", "/playlist/list", token)
        expect("playlist/list", status, 200)
        titles = [p.get("title") for p in listed] if isinstance(listed, list) else []
        if title not in titles:
            problems.append("the new playlist reads back as %r" % (titles,))
        # A title that is not UTF-8 is refused and nothing is stored.
        raw = subprocess.run(["curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "-H", "X-App-Auth: " + token,
                              "--data", "title=bad%FF%FE", base + "/playlist/create"],
                             capture_output=True, check=False).stdout.decode()
        expect("playlist/create with bytes that are not UTF-8", int(raw or 0), 400)
        status, again = await call("POST", "/playlist/list", token)
        if again != listed:
            problems.append("the refused title changed the list: %r" % (again,))
        await backup_and_restore(call, token, title)
        await asyncio.sleep(0)
    # One sample may have been on its way when the client left; none may follow it.
    late = [e for e in events[left_at:] if e.startswith("C")]
    if len(late) > 1:
        problems.append("load events after leaving: %r" % (late,))
    for event in events:
        check_strings("event " + event[:1], json.loads(event[1:]) if event[1:2] == "{" else event)
    if not events:
        problems.append("no event arrived on the event channel")
    return code


code = asyncio.run(session())
print(json.dumps({"problems": problems, "code": code, "statuses": statuses}, ensure_ascii=False))
