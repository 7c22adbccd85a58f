#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The companion app of bench/app/listing-click.sh.

       listing_client.py pair PORT LOG KEYFILE
Pairs with the code the program shows in its window (its place read from LOG, the debug logs
on; tests/app/remote_client.py) and keeps the pairing's uuid and key in KEYFILE.

       listing_client.py list PORT KEYFILE STARTED STOP
Logs in with KEYFILE's pairing and reads the whole tracks list as the remote benchmark does:
its page (POST /view/stack viewType=tracksList), then POST /view/item slices of the most items
the route allows, one keep-alive connection, to the last track; pass after pass until the file
STOP exists, each pass read to its end. Writes STARTED once the first slice is in. Prints the
passes read whole; fails when a slice is refused or a pass comes short."""
import http.client
import json
import os
import sys
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "app"))
from remote_client import RemoteClient  # noqa: E402

# RemoteNavigation::kMaxSliceItems.
SLICE = 1000


def post(connection, path, form, token=None):
    headers = {"Content-Type": "application/x-www-form-urlencoded"}
    if token:
        headers["X-App-Auth"] = token
    connection.request("POST", path, urllib.parse.urlencode(form), headers)
    response = connection.getresponse()
    body = response.read()
    if response.status != 200:
        raise SystemExit("%s answered %d" % (path, response.status))
    return body


def pair(port, log, keyfile):
    client = RemoteClient(port, log)
    if not client.pair_and_login("listing-click-bench", "Bench"):
        raise SystemExit("no pairing: %s" % client.problems)
    with open(keyfile, "w") as out:
        json.dump({"uuid": "listing-click-bench", "key": client.key}, out)


def listing(port, keyfile, started, stop):
    with open(keyfile) as f:
        pairing = json.load(f)
    connection = http.client.HTTPConnection("127.0.0.1", int(port), timeout=120)
    token = json.loads(post(connection, "/remote/login", pairing))["token"]
    passes = 0
    while True:
        page = json.loads(post(connection, "/view/stack", {"viewType": "tracksList"}, token))
        view = page["views"][0]
        form = {name: str(view[name]) for name in ("viewType", "integerId", "stringId") if name in view}
        offset, total, items = 0, None, 0
        while total is None or offset < total:
            form.update({"offset": str(offset), "limit": str(SLICE)})
            body = post(connection, "/view/item", form, token)
            if total is None:
                first = json.loads(body)
                total, count = first["totalItems"], len(first["items"])
                if count == 0:
                    raise SystemExit("the first slice held no item")
            else:
                count = min(SLICE, total - offset)
            items += count
            offset += count
            if not os.path.exists(started):
                open(started, "w").close()
        if items != total:
            raise SystemExit("a pass gave %d of %d items" % (items, total))
        passes += 1
        if os.path.exists(stop):
            break
    print(passes)


if __name__ == "__main__":
    if sys.argv[1] == "pair":
        pair(*sys.argv[2:5])
    else:
        listing(*sys.argv[2:6])
