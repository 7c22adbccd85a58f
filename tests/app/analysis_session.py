# SPDX-License-Identifier: GPL-3.0-or-later
"""A companion app runs the audio analyses of the running program, with curl and
python3-websockets.

Usage: analysis_session.py PORT TERMINAL_FILE MUSIC_FOLDER BATCH_ACTIVITY_NAME
It pairs and logs in, listens on the event channel, adds MUSIC_FOLDER to the library, takes
the album the batch analysis page lists, hands it to the batch loudness analysis and waits
for the batch to end; then it asks for the quality analysis of the playing track and reads
its results. Prints one JSON object: "problems" (empty when all went well), "albumIds" (the
page before the batch), "albumIdsAfter", "batchEvents" and "auditEvents" (the M events of
each, in order), "results" (the signal-audit document, its plot's points counted in
"bandwidth"."points") and "statuses".
"""
import asyncio
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from remote_client import EventChannel, RemoteClient  # noqa: E402

port, terminal_path, music, batch_name = sys.argv[1:5]
client = RemoteClient(port, terminal_path)
summary = {"albumIds": None, "albumIdsAfter": None, "batchEvents": [], "auditEvents": [], "results": None}


def batch_page_ids():
    status, page = client.curl("POST", "/view/item",
                               form={"viewType": "dynamicsBatchAnalyzer", "offset": "0", "limit": "20"})
    if status != 200 or not isinstance(page, dict):
        client.problems.append("the batch page: status %s, %r" % (status, page))
        return None
    return [item.get("album_id") for item in page.get("items", [])]


def m_events(events, kind, since=0):
    found = []
    for frame in events[since:]:
        if frame.startswith("M{"):
            body = json.loads(frame[1:])
            if body.get("type") == kind:
                found.append(frame)
    return found


def ended_after(frames, name):
    """An activity's end ({"name":"","percent":null}) after one named `name` began (any
    name when None)."""
    began = name is None
    for frame in frames:
        body = json.loads(frame[1:])
        if body.get("name") == name and body.get("percent") is not None:
            began = True
        elif began and body.get("name") == "" and body.get("percent") is None:
            return True
    return False


async def session():
    token = client.pair_and_login("analysis-1", "Analyser", view_reload=True)
    if not token:
        return
    async with EventChannel(port, token) as channel:
        events = channel.events
        loop = asyncio.get_running_loop()

        def call(function, *args, **kwargs):
            return loop.run_in_executor(None, lambda: function(*args, **kwargs))

        async def until(condition, seconds=60):
            end = loop.time() + seconds
            while loop.time() < end:
                value = condition()
                if value:
                    return value
                await asyncio.sleep(0.05)
            return None

        # The folder's tracks join the library; its album then waits on the batch page, and
        # the scan's activity ends.
        since = len(events)
        status, _ = await call(client.curl, "POST", "/settings/local/addfolder", form={"folder": music})
        client.expect("addfolder", status, 204)
        scanned = await until(lambda: ended_after(m_events(events, "backgroundTask", since), None))
        ids = await until(lambda: batch_page_ids() or None)
        summary["albumIds"] = ids
        if not ids or not scanned:
            client.problems.append("no album on the batch page, or the scan never ended")
            return

        # The batch: its start, progress and end come as background-task events.
        since = len(events)
        status, _ = await call(client.curl, "POST", "/settings/local/albumsRgAnalysis",
                               form={"albumIds": ",".join(str(i) for i in ids)})
        client.expect("albumsRgAnalysis", status, 204)
        if not await until(lambda: ended_after(m_events(events, "backgroundTask", since), batch_name), 120):
            client.problems.append("the batch never ended")
        summary["batchEvents"] = m_events(events, "backgroundTask", since)
        # The page follows the library: the measured album leaves it.
        await until(lambda: batch_page_ids() == [])
        summary["albumIdsAfter"] = batch_page_ids()

        # The quality analysis of the playing track: progress events, then the results.
        since = len(events)
        status, body = await call(client.curl, "POST", "/audioanalysis/signalaudit")
        client.expect("signalaudit %r" % (body,), status, 204)
        finished = await until(lambda: any('"computing":false' in e for e in m_events(events, "signalAudit", since)), 120)
        if not finished:
            client.problems.append("the quality analysis never finished")
        summary["auditEvents"] = m_events(events, "signalAudit", since)
        status, results = await call(client.curl, "GET", "/audioanalysis/signalaudit/results")
        client.expect("signalaudit/results", status, 200)
        # The plot's points are counted, not listed.
        if isinstance(results, dict) and isinstance(results.get("bandwidth"), dict):
            points = results["bandwidth"].pop("frequencyResponse", None)
            results["bandwidth"]["points"] = len(points) if isinstance(points, list) else None
        summary["results"] = results


asyncio.run(session())
summary["problems"] = client.problems
summary["statuses"] = client.statuses
print(json.dumps(summary, ensure_ascii=False))
