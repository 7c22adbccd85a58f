# SPDX-License-Identifier: GPL-3.0-or-later
"""A companion app's streaming session. Mode "qobuz": it signs the program in to Qobuz with a
password, queues three Qobuz tracks (the first one's stream address is a local file, the
second plays through, the third is long) and signs Qobuz out while the third plays. Mode
"directory": it queues a station and a podcast episode of the radio directory. Mode "tidal":
it signs the program in to TIDAL on the service's web page (the address the program asks for,
then the redirect with its code) and queues one TIDAL track.

Usage: streaming_session.py PORT TERMINAL_FILE DEVICE_FILE BYTES MODE
The sign-out (the end of the directory and TIDAL sessions) waits until the device file has grown past
BYTES. Prints one JSON object: "problems" (empty when
all went well), "statuses" and "events" (every frame of the event channel, in order).
"""
import json
import os
import sys
from urllib.parse import parse_qs, urlencode, urlsplit

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from event_socket import EventSocket  # noqa: E402
from remote_client import RemoteClient  # noqa: E402

port, terminal_path, device_file, bytes_before, mode = sys.argv[1:6]
client = RemoteClient(port, terminal_path)


def played_past():
    try:
        return os.path.getsize(device_file) > int(bytes_before)
    except OSError:
        return False


def directory_session():
    tracks = [{"objectSource": "radio", "streamingId": "1234/56"}, {"objectSource": "podcast", "streamingId": "7001/9"}]
    status, answer = client.curl("POST", "/playqueue/add/tracks",
                                 form={"tracks": json.dumps(tracks), "insertAction": "replace",
                                       "firstTrackToPlay": "0"})
    client.expect("queue the station and the episode %r" % (answer,), status, 200)
    if not client.until(played_past, 120):
        client.problems.append("the station and the episode never went out")


def tidal_session():
    status, answer = client.curl("GET", "/settings/streaming/tidal/loginauthuri")
    client.expect("the sign-in address %r" % (answer,), status, 200)
    if not isinstance(answer, dict) or "requesturi" not in answer or "redirecturi" not in answer:
        client.problems.append("no sign-in address: %r" % (answer,))
        return
    # The service's page signs the user in and sends the browser to the redirect address
    # with a code and the state of the address it was opened at.
    state = parse_qs(urlsplit(answer["requesturi"]).query).get("state", [""])[0]
    redirect = answer["redirecturi"] + "?" + urlencode({"code": "C7", "state": state})
    status, answer = client.curl("POST", "/settings/streaming/tidal/loginoauthcode", form={"responseuri": redirect})
    client.expect("the code %r" % (answer,), status, 204)
    tracks = [{"service": "tidal", "objectSource": "streamingTemp", "streamingId": "5900"}]
    status, answer = client.curl("POST", "/playqueue/add/tracks",
                                 form={"tracks": json.dumps(tracks), "insertAction": "replace",
                                       "firstTrackToPlay": "0"})
    client.expect("queue the TIDAL track %r" % (answer,), status, 200)
    if not client.until(played_past, 120):
        client.problems.append("the TIDAL track never went out")


def session():
    if mode == "directory":
        return directory_session()
    if mode == "tidal":
        return tidal_session()
    status, answer = client.curl("POST", "/settings/streaming/qobuz/loginlegacy",
                                 form={"username": "ann@example.org", "password": "s3cret-pw"})
    client.expect("password sign-in %r" % (answer,), status, 204)
    status, answer = client.curl("POST", "/settings/streaming/lastfm/loginoauthcode",
                                 form={"responseuri": "forge://lastfm?token=tok1"})
    client.expect("Last.fm sign-in %r" % (answer,), status, 204)
    tracks = [{"service": "qobuz", "objectSource": "streamingTemp", "streamingId": str(n)} for n in (5811, 5810, 5812)]
    status, answer = client.curl("POST", "/playqueue/add/tracks",
                                 form={"tracks": json.dumps(tracks), "insertAction": "replace",
                                       "firstTrackToPlay": "0"})
    client.expect("queue the tracks %r" % (answer,), status, 200)
    if client.until(played_past, 120):
        status, answer = client.curl("POST", "/settings/streaming/qobuz/logout")
        client.expect("sign-out %r" % (answer,), status, 204)
    else:
        client.problems.append("the third track never played")


def main():
    with EventSocket(port, client.token) as channel:
        session()
        if mode == "qobuz":
            client.until(lambda: any("signed out" in event for event in list(channel.events)), 30)
    return channel.events


events = []
if client.pair_and_login("streaming-1", "Phone"):
    events = main()
print(json.dumps({"problems": client.problems, "statuses": client.statuses, "events": events}))
