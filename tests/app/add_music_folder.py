# SPDX-License-Identifier: GPL-3.0-or-later
"""Pairs with the running program, adds a music folder through the remote and waits until the
library's tracks page lists the folder's tracks (the running program keeps its library to
itself); with FOLDER "-" nothing is added, only waited for (what a start found in the
folders it watches). Usage: add_music_folder.py PORT TERMINAL FOLDER COUNT
Prints "tracks N" once the page lists at least COUNT tracks; exits 1 otherwise."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from remote_client import RemoteClient  # noqa: E402

port, terminal_path, folder, wanted = sys.argv[1:5]
# The library's tracks page.
TRACKS_PAGE = {"viewType": "tracksList", "integerId": "-1"}
client = RemoteClient(port, terminal_path)
if not client.pair_and_login(sys.argv[5] if len(sys.argv) > 5 else "tables-1", "Tables"):
    print("no login", client.problems)
    sys.exit(1)
if folder != "-":
    status, _ = client.curl("POST", "/settings/local/addfolder", form={"folder": folder})
    if status != 204:
        print("addfolder status", status)
        sys.exit(1)


def held():
    status, page = client.curl("POST", "/view/stack", form=TRACKS_PAGE)
    if status != 200 or not isinstance(page, dict) or not page.get("views"):
        return None
    view = page["views"][0]
    form = {name: str(view[name]) for name in ("viewType", "integerId", "otherIntegerId") if name in view}
    # Enough items to count every track of the folder.
    form.update({"offset": "0", "limit": str(max(20, int(wanted)))})
    status, items = client.curl("POST", "/view/item", form=form)
    if status != 200 or not isinstance(items, dict):
        return None
    count = len(items.get("items", []))
    return count if count >= int(wanted) else None


count = client.until(held)
print("tracks", count)
sys.exit(0 if count else 1)
