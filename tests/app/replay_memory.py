# SPDX-License-Identifier: GPL-3.0-or-later
"""Plays the library's tracks page from one row after another, as a listener double-clicks
rows, and reports the program's resident memory over the pass that ends half the passes over
the page (every format loaded, and the allocator's free lists settled: it grows by a megabyte and
a half over the first passes and then holds) and over the last pass: the least it held after any
play of each. The least, as what the plays leave behind adds up from one play to the next,
while what the track being played and those being let go hold comes and goes with the moment
of the look.
Each play counts once the device's file has grown past what it held when the play was asked
for (or, reopened at another rate, been written anew): its samples reached the device. Usage:
replay_memory.py PORT TERMINAL PID FOLDER COUNT PLAYS DEVICE_FILE
Prints "rss HALFWAY_KB LAST_KB"; exits 1 when a step failed."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from remote_client import RemoteClient, until  # noqa: E402

port, terminal, pid, folder, count, plays, device = sys.argv[1:8]
count, plays = int(count), int(plays)
client = RemoteClient(port, terminal)
if not client.pair_and_login("replays-1", "Replays"):
    print("no login", client.problems)
    sys.exit(1)
status, _ = client.curl("POST", "/settings/local/addfolder", form={"folder": folder})
if status != 204:
    print("addfolder status", status)
    sys.exit(1)


def tracks_page():
    status, page = client.curl("POST", "/view/stack", form={"viewType": "tracksList", "integerId": "-1"})
    if status != 200 or not isinstance(page, dict) or not page.get("views"):
        return None
    view = page["views"][0]
    form = {name: str(view[name]) for name in ("viewType", "integerId", "otherIntegerId") if name in view}
    status, items = client.curl("POST", "/view/item", form=dict(form, offset="0", limit=str(count + 10)))
    listed = len(items.get("items", [])) if status == 200 and isinstance(items, dict) else 0
    return form if listed >= count else None


page = until(tracks_page, 120)
if not page:
    print("the tracks page never listed", count, "tracks")
    sys.exit(1)


def resident_kb():
    with open("/proc/%s/status" % pid) as status_file:
        for line in status_file:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def device_bytes():
    return os.path.getsize(device) if os.path.exists(device) else 0


passes = max(1, plays // count)
halfway = max(1, passes // 2)
least = {}
for play in range(plays):
    before = device_bytes()
    status, _ = client.curl("POST", "/playqueue/add/viewitem",
                            form=dict(page, insertAction="replace", itemIndex=str(play % count)))
    if status != 200:
        print("play", play, "status", status)
        sys.exit(1)
    # A tenth of a second of the new play at the device; a play at another rate reopens the
    # device, which starts its file anew.
    tenth = 17640 * 2

    def arrived():
        now = device_bytes()
        return now > before + tenth or (now < before and now > tenth)

    if not until(arrived, 30):
        print("play", play, "never reached the device")
        sys.exit(1)
    this_pass = play // count + 1
    if this_pass in (halfway, passes):
        now = resident_kb()
        least[this_pass] = min(now, least.get(this_pass, now))
print("rss", least.get(halfway), least.get(passes))
