# SPDX-License-Identifier: GPL-3.0-or-later
"""Pairs with the running program, adds a music folder through the remote, waits until the
library's tracks page lists COUNT tracks and plays the page from its first item. Prints each
listed title (the reply must be UTF-8 whatever the files' names hold) and "played 200".
Usage: byte_names_session.py PORT TERMINAL FOLDER COUNT"""

import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from remote_client import RemoteClient  # noqa: E402

port, terminal_path, folder, wanted = sys.argv[1:5]
TRACKS_PAGE = {"viewType": "tracksList", "integerId": "-1"}
client = RemoteClient(port, terminal_path)
if not client.pair_and_login("byte-names-1", "Names"):
    print("no login", client.problems)
    sys.exit(1)
status, _ = client.curl("POST", "/settings/local/addfolder", form={"folder": folder})
if status != 204:
    print("addfolder status", status)
    sys.exit(1)


def listed():
    """The section of the tracks page and its items once it lists every track."""
    status, page = client.curl("POST", "/view/stack", form=TRACKS_PAGE)
    if status != 200 or not isinstance(page, dict) or not page.get("views"):
        return None
    view = page["views"][0]
    form = {name: str(view[name]) for name in ("viewType", "integerId", "otherIntegerId") if name in view}
    asked = dict(form, offset="0", limit="20")
    status, body = client.curl_raw("POST", "/view/item", form=asked)
    if status != 200:
        return None
    try:
        items = json.loads(body.decode("utf-8"))
    except ValueError as error:
        print("reply not UTF-8 JSON:", error, body[max(0, error.start - 80):error.start + 20])
        return None
    found = items.get("items", []) if isinstance(items, dict) else []
    return (form, found) if len(found) >= int(wanted) else None


seen = client.until(listed, 120)
if not seen:
    print("tracks never listed")
    sys.exit(1)
form, items = seen
for item in items:
    print("title", item.get("title"))
status, answer = client.curl("POST", "/playqueue/add/viewitem",
                             form=dict(form, insertAction="replace", itemIndex="0"))
print("played", status)
sys.exit(0 if status == 200 else 1)
