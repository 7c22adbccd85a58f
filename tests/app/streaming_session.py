"""A companion app signs the program in to Qobuz with a password, queues three Qobuz tracks
(the first one's stream address is a local file, the second plays through, the third is long)
and signs Qobuz out while the third plays.

Usage: streaming_session.py PORT TERMINAL_FILE DEVICE_FILE BYTES_BEFORE_SIGN_OUT
The sign-out waits until the device file has grown past BYTES_BEFORE_SIGN_OUT (the second
track has gone out and the third is playing). Prints one JSON object: "problems" (empty when
all went well), "statuses" and "events" (every frame of the event channel, in order).
"""
import asyncio
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from remote_client import EventChannel, RemoteClient  # noqa: E402

port, terminal_path, device_file, bytes_before = sys.argv[1:5]
client = RemoteClient(port, terminal_path)


def session():
    status, answer = client.curl("POST", "/settings/streaming/qobuz/loginlegacy",
                                 form={"username": "ann@example.org", "password": "s3cret-pw"})
    client.expect("password sign-in %r" % (answer,), status, 204)
    tracks = [{"service": "qobuz", "objectSource": "streamingTemp", "streamingId": str(n)} for n in (5811, 5810, 5812)]
    status, answer = client.curl("POST", "/playqueue/add/tracks",
                                 form={"tracks": json.dumps(tracks), "insertAction": "replace",
                                       "firstTrackToPlay": "0"})
    client.expect("queue the tracks %r" % (answer,), status, 200)

    def playing_third():
        try:
            return os.path.getsize(device_file) > int(bytes_before)
        except OSError:
            return False
    if client.until(playing_third, 120):
        status, answer = client.curl("POST", "/settings/streaming/qobuz/logout")
        client.expect("sign-out %r" % (answer,), status, 204)
    else:
        client.problems.append("the third track never played")


async def main():
    async with EventChannel(port, client.token) as channel:
        await asyncio.get_running_loop().run_in_executor(None, session)
        for _ in range(600):
            if any("signed out" in event for event in channel.events):
                break
            await asyncio.sleep(0.05)
    return channel.events


events = []
if client.pair_and_login("streaming-1", "Phone"):
    events = asyncio.run(main())
print(json.dumps({"problems": client.problems, "statuses": client.statuses, "events": events}))
