# SPDX-License-Identifier: GPL-3.0-or-later
"""Requests an attacker on the local network can send, each followed by /version: the program
must still answer after every one. Pairs and logs in first (the deep-nesting routes take a
token; the served-file port takes none).

Usage: hostile_session.py REMOTE_PORT TERMINAL_FILE SERVED_BASE
Prints one JSON object: "problems" (empty when all went well) and "statuses"."""
import json
import os
import subprocess
import sys
import tempfile
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from remote_client import RemoteClient  # noqa: E402

port, terminal_path, served_base = sys.argv[1:4]
client = RemoteClient(port, terminal_path)
problems = client.problems
results = {}


def still_answering(after):
    status, version = client.curl("GET", "/version")
    results[after + " then /version"] = status
    if status != 200:
        problems.append("no /version after %s: status %s" % (after, status))


def served(name):
    out = subprocess.run(["curl", "-s", "--max-time", "30", "-o", "/dev/null", "-w", "%{http_code}",
                          served_base + "/" + name], capture_output=True, check=False).stdout
    return int(out or 0)


def post_large(path, form):
    """A form too large for a command line, sent from a file; the status."""
    with tempfile.NamedTemporaryFile("w", suffix=".form") as body:
        # Brackets as they are, as a form parser takes them: the body stays under the size limit.
        body.write(urllib.parse.urlencode(form, safe="["))
        body.flush()
        out = subprocess.run(["curl", "-s", "--max-time", "60", "-o", "/dev/null", "-w", "%{http_code}",
                              "-H", "X-App-Auth: " + client.token, "--data-binary", "@" + body.name,
                              client.base + path], capture_output=True, check=False).stdout
    return int(out or 0)


if client.pair_and_login("hostile-1", "Hostile"):
    still_answering("login")
    for name in ["abc", "nodot", "a.", "x/../y"]:
        status = served(name)
        results["served " + name] = status
        if status != 404:
            problems.append("served-file %s: status %s, not 404" % (name, status))
        still_answering("served " + name)
    status = post_large("/view/item",
                        {"viewType": "globalSearch", "stringId": "[" * 200000, "offset": "0", "limit": "10"})
    results["globalSearch nested 200000"] = status
    still_answering("globalSearch nested 200000")
    status = post_large("/settings/appearance/sourcelistorder", {"order": "[" * 400000})
    results["sourcelistorder nested 400000"] = status
    if status != 400:
        problems.append("sourcelistorder nested 400000: status %s, not 400" % status)
    still_answering("sourcelistorder nested 400000")
print(json.dumps({"problems": problems, "statuses": results}))
