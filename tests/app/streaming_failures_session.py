# SPDX-License-Identifier: GPL-3.0-or-later
"""A companion app's streaming session while the network misbehaves. The program is signed
in to Qobuz with a password (and to Last.fm for the "reports" mode) and then, by MODE:

- "hang-stop": queues a track whose file host never answers, stops once the program asks
  for it, and queues a short track that plays;
- "hang-quit": queues the track whose host never answers and returns while it hangs (the
  test then quits the program);
- "sign-in": only the sign-in, whose host hangs or refuses (the test says which);
- "sign-ins": every service's sign-in at once, each against a host that never answers:
  Qobuz's and HRA's password sign-ins, TIDAL's and Last.fm's sign-in addresses and
  Last.fm's token exchange;
- "failures": queues a track whose file address the service refuses (404), then one it
  answers 401 for once: the password session has nothing to renew, so the account is signed
  out (the settings are read); signed in again, that same track plays;
- "renewal": signs in to Qobuz through the web sign-in (a session whose access token the
  account service renews), queues two tracks whose file addresses the service refuses with
  401 (the test says how often, and whether the account service gives a new token), and waits
  for the line that says to sign in again; the settings are read then;
- "refused-adds": queues a track the service does not know (404 from its track look-up),
  named with the title the app holds, then one without a title whose look-up meets an
  ended session (401), which a password session cannot renew (the settings are read);
- "resume": queues a track whose host closes the connection half-way (it serves ranges) and
  one after it, which plays once the first has;
- "live": plays the directory's station, whose host closes its live stream once it has
  been heard (the stub's release): the companion waits for the line that says it was joined
  again, then for the rest of the station's six seconds of sound;
- "failed-adds": plays a track, then replaces the queue with a track whose look-up meets a
  server error (500) and with one whose look-up answer is no JSON: both are told, and the
  track plays on;
- "stall": queues a track whose file host stops sending half-way (and refuses to go on from
  there) and one after it, which must play once the reader gives up on the first;
- "stall-resume": queues a track whose file host stops sending half-way and holds the rest
  until let go, and one after it: once the player says it waits (and the media controls are
  read then), the host is let go; the track plays on to its end and the next one plays;
- "early-failures": queues two tracks whose hosts send the header blocks only and break off
  once the player shows the track (one closes, one then refuses to go on with 403), and one
  that plays: the first two are told, the third plays;
- "tidal-renewal": signs in to TIDAL on the web and queues its track, whose look-up the
  service refuses with 401 once: once its stream is asked for, the settings are read;
- "hls-gap": queues a track served as HLS whose second segment the host does not have (404)
  and one after it: once its first second has reached the device, the early end is told and
  the second track plays;
- "redirect": queues a track whose address redirects to a host that closes the connection
  half-way (it serves ranges) and one after it, which plays once the first has;
- "cut-refused": queues a track whose host sends half of it, closes the connection once the
  track plays and answers 403 to the request that would go on, and two after it: once the early end is told, the second
  plays (the media controls are read then), then the third; "cut-refused-second" queues
  a track that plays ahead of them;
- "idle-resume": queues a track whose host goes quiet half-way on an open connection (and
  answers a request with a range) and one after it, which plays once the first has;
- "silent-start": queues a track whose host sends its head and then nothing, and one after
  it: the first is told ("told_5872", from its request on), the second plays;
- "slow-start": queues a track whose host sends its bytes seconds after its head, and
  waits for its end report;
- "reasons": queues sixteen tracks whose streams cannot be had (the test says why) and one that
  plays: each skip is told, then the last plays;
- "redirect-chains": queues a track whose address redirects 25 times and one whose address
  redirects 6 times: the first is told, the second plays to its end;
- "album-pages": opens the album pages of three Qobuz albums whose look-ups fail (the test
  says how) and keeps each page's header title ("album_<id>");
- "next-failed": queues three tracks, the second's stream address failing with a server
  error: the device's size when its skip is told ("device_at_told_5882"), then the third
  plays; "next-failed-tidal" signs in to TIDAL on the web too and queues its track second,
  "next-failed-station" the directory's station, "next-failed-hra" signs in to HRA with a
  password and queues its track;
- "cut-expired": queues a track whose host drops the connection half-way and presents an
  expired certificate when asked to go on, and one after it: the early end is told, and the
  second plays;
- "hls-rate": queues a track served as HLS whose segments change from 44.1 to 48 kHz and
  waits until its four seconds have reached the device (a device path with "%r" in it is
  the file device's one file per rate: the device's size is theirs together);
- "hls-rate-fmp4": the same with fragmented MP4 segments, each part under its own
  initialisation section;
- "live-metadata": plays the directory's station, whose stream carries metadata blocks it
  was not asked for, until its six seconds of sound have reached the device;
- "live-rate": plays the directory's second station, whose address redirects to a stream
  that comes at the rate it plays: the device is watched for twenty seconds from its first
  sound ("heard", and "longest_gap" without sound);
- "live-slow": plays the directory's second station, whose stream comes at half the rate it
  plays: from its first stall on, the media controls' changes and the runs of sound at the
  device are watched for half a minute ("status_changes", "runs", "shortest_run"); meanwhile,
  once it is told slow, for each of its next two silences at the device of over a second, the
  remote's last play status, info line and window line while it lasts and, for the first, once
  the sound is back ("silences"); the session ends when both are done;
- "slow-load": queues a track whose host trickles it at 8 KB/s and waits for the line that
  says so ("told_slow" from the queue on);
- "quit-during-ID": queues track ID (or, for "station", the directory's second station) and
  ends once its stream is asked for (the station: once it sounds), its fault under way, for
  the test to quit then;
- "reports": ends one streamed track each way: the next track starts on its own, the queue
  ends, Stop, the next command, the sign-out, and (the test does it) the quit.

Usage: streaming_failures_session.py PORT TERMINAL_FILE DEVICE_FILE REQUEST_LOG MODE STUB_BASE CA_FILE
(the stub's address and the certificate it is trusted by, to let go of a request it holds)
Prints one JSON object: "problems" (empty when all went well), "statuses", "answers" (the
bodies of the sign-in answers), "timings" (seconds, measured here), "events" (every frame
of the event channel, in order) and "silent_playing" (the longest stretch, in seconds, in
which the desktop's media controls said Playing while the device received no sound; -1
without a session bus).
"""
import glob
import json
import os
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from event_socket import EventSocket  # noqa: E402
from remote_client import RemoteClient  # noqa: E402

port, terminal_path, device_file, request_log, mode, stub_base, ca_file = sys.argv[1:8]
client = RemoteClient(port, terminal_path)
timings = {}
answers = {}
channel = None


def device_size():
    if "%r" in device_file:
        return sum(os.path.getsize(f) for f in glob.glob(device_file.replace("%r", "*")))
    try:
        return os.path.getsize(device_file)
    except OSError:
        return 0


def heard_since(offset):
    """Whether sound (new bytes, not all zeros) reached the device past `offset`, and the
    device's size now."""
    size = device_size()
    if size <= offset:
        return False, offset
    with open(device_file, "rb") as device:
        device.seek(offset)
        return any(device.read(size - offset)), size


def asked(line):
    try:
        with open(request_log) as log:
            return sum(1 for seen in log if seen.strip() == line)
    except OSError:
        return 0


def release_held(track_id=None):
    """Lets the stub answer the requests it holds (those of one track when given)."""
    # Imported here, as the media controls' reader below: most sessions need neither, and
    # each session is a program start of its own.
    import ssl
    import urllib.request
    context = ssl.create_default_context(cafile=ca_file)
    address = stub_base + "/stub/release" + ("?track_id=%d" % track_id if track_id else "")
    with urllib.request.urlopen(urllib.request.Request(address, method="POST", data=b""),
                                context=context) as reply:
        if reply.status != 204:
            client.problems.append("the stub did not let go: %s" % reply.status)


def info_lines():
    lines = []
    for event in list(channel.events):
        if not event.startswith("L"):
            continue
        try:
            text = json.loads(event[1:]).get("text", "")
        except ValueError:
            continue
        if text:
            lines.append(text)
    return lines


def queue(ids, action="replace", titles=None):
    tracks = []
    for n in ids:
        entry = {"service": "qobuz", "objectSource": "streamingTemp", "streamingId": str(n)}
        if titles and n in titles:
            entry["title"] = titles[n]
        tracks.append(entry)
    started = time.monotonic()
    status, answer = client.curl("POST", "/playqueue/add/tracks",
                                 form={"tracks": json.dumps(tracks), "insertAction": action, "firstTrackToPlay": "0"})
    client.expect("queue %r %r" % (ids, answer), status, 200)
    return time.monotonic() - started


def queue_station(stream_id):
    """Replaces the queue with the directory's station of `stream_id` and plays it."""
    tracks = [{"objectSource": "radio", "streamingId": stream_id}]
    status, answer = client.curl("POST", "/playqueue/add/tracks",
                                 form={"tracks": json.dumps(tracks), "insertAction": "replace",
                                       "firstTrackToPlay": "0"})
    client.expect("queue the station %r" % (answer,), status, 200)


def command(path):
    started = time.monotonic()
    status, answer = client.curl("POST", path)
    if status not in (200, 204):
        client.problems.append("%s: status %s %r" % (path, status, answer))
    return time.monotonic() - started


def sign_in(what="password sign-in"):
    started = time.monotonic()
    status, answer = client.curl("POST", "/settings/streaming/qobuz/loginlegacy",
                                 form={"username": "ann@example.org", "password": "s3cret-pw"})
    timings["sign_in"] = time.monotonic() - started
    answers["sign_in"] = [status, answer if isinstance(answer, str) else json.dumps(answer)]
    return status


SIGN_INS = {
    "qobuz": ("POST", "/settings/streaming/qobuz/loginlegacy", {"username": "ann@example.org", "password": "pw"}),
    "hra": ("POST", "/settings/streaming/hrastreaming/loginlegacy", {"username": "ann@example.org", "password": "pw"}),
    "tidal": ("GET", "/settings/streaming/tidal/loginauthuri", None),
    "lastfm_page": ("GET", "/settings/streaming/lastfm/loginauthuri", None),
    "lastfm_token": ("POST", "/settings/streaming/lastfm/loginoauthcode", {"responseuri": "forge://lastfm?token=tok1"}),
}


def sign_ins():
    def one(name):
        method, path, form = SIGN_INS[name]
        started = time.monotonic()
        status, answer = client.curl(method, path, form=form)
        timings[name] = time.monotonic() - started
        if isinstance(answer, dict):
            answer = answer.get("error", json.dumps(answer))
        answers[name] = [status, answer if isinstance(answer, str) else json.dumps(answer)]
    threads = [threading.Thread(target=one, args=(name,)) for name in SIGN_INS]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()


def mpris_status():
    """What the desktop's media controls show: Playing, Paused, Stopped, or "" without a player."""
    from window_driver import player_status
    return player_status()


class SilenceWatch(threading.Thread):
    """Samples the media controls' status and the device's new bytes a few times a second and
    keeps the longest stretch in which the status said Playing while no sound arrived (no new
    bytes, or only zeros)."""

    def __init__(self):
        super().__init__(daemon=True)
        self.stop = threading.Event()
        self.longest = -1.0 if not os.environ.get("DBUS_SESSION_BUS_ADDRESS") else 0.0
        self.statuses = []
        self.last_sound = time.monotonic()

    def run(self):
        if self.longest < 0:
            return
        offset = device_size()
        silent_since = None
        while not self.stop.wait(0.1):
            status = mpris_status()
            sound, offset = heard_since(offset)
            now = time.monotonic()
            if sound:
                self.last_sound = now
            if not self.statuses or self.statuses[-1] != status:
                self.statuses.append(status)
            if status == "Playing" and not sound:
                silent_since = now if silent_since is None else silent_since
                self.longest = max(self.longest, now - silent_since)
            else:
                silent_since = None


watch = SilenceWatch()


def told(what, words, seconds=60):
    """Waits for an info line holding every one of `words`; the seconds it took, or None."""
    started = time.monotonic()
    if client.until(lambda: any(all(w in line for w in words) for line in info_lines()), seconds):
        return time.monotonic() - started
    client.problems.append("%s was not told: %r" % (what, info_lines()))
    return None


def playing_past(size, seconds=60):
    return client.until(lambda: device_size() > size, seconds)



def hang_stop():
    queue([5820])
    if not client.until(lambda: asked("GET /files/5820.flac?track_id=5820"), 60):
        client.problems.append("the hanging file was never asked for")
        return
    timings["stop"] = command("/transport/stop")
    before = device_size()
    started = time.monotonic()
    timings["add_after_stop"] = queue([5850])
    if not playing_past(before):
        client.problems.append("the track after the stop never played")
    timings["sound_after_stop"] = time.monotonic() - started


def hang_quit():
    queue([5820])
    if not client.until(lambda: asked("GET /files/5820.flac?track_id=5820"), 60):
        client.problems.append("the hanging file was never asked for")


def qobuz_connected(service="qobuz"):
    """Whether the streaming settings show the service signed in, or None when they could not
    be read."""
    status, answer = client.curl("GET", "/settings/streaming")
    if status != 200 or not isinstance(answer, list):
        return None
    return next((item.get("boolValue") for item in answer if isinstance(item, dict) and
                 item.get("settingId") == service), None)


def signed_out_after_told():
    """Waits for the settings to show Qobuz signed out (the sign-out follows the line that
    told the ended session); what they say then."""
    client.until(lambda: qobuz_connected() is False, 10)
    return qobuz_connected()


def failures():
    # "Loading <title>..." names the track too: the wait is for the line that tells the skip.
    queue([5831])
    if not client.until(lambda: any("Far Away" in line and "skipped" in line for line in info_lines()), 60):
        client.problems.append("the refusal was not told: %r" % (info_lines(),))
    queue([5840])
    if not client.until(lambda: any("Late Night" in line and "skipped" in line for line in info_lines()), 60):
        client.problems.append("the expired session was not told: %r" % (info_lines(),))
    answers["connected_after_expiry"] = [0, json.dumps(signed_out_after_told())]
    # The user signs in again, as the line asks, and plays it again: the service takes it
    # this time.
    if sign_in() != 204:
        client.problems.append("the sign-in after the ended session: %r" % (answers["sign_in"],))
    before = device_size()
    queue([5840])
    command("/transport/play")
    if not playing_past(before):
        client.problems.append("the track did not play once the service took it")


def refused_adds():
    queue([5860], titles={5860: "Gone Song"})
    if not client.until(lambda: any("Gone Song" in line and "skipped" in line for line in info_lines()), 60):
        client.problems.append("the unknown track was not told: %r" % (info_lines(),))
    queue([5861])
    if not client.until(lambda: any("5861" in line and "skipped" in line for line in info_lines()), 60):
        client.problems.append("the ended session was not told: %r" % (info_lines(),))
    answers["connected_after"] = [0, json.dumps(signed_out_after_told())]


def resume():
    # The first track's host closes the connection half-way; the second plays once it ended.
    queue([5846, 5847])
    plays(5847, 0)


def live():
    queue_station("1234/56")
    # Half a second of the station, then its host closes the connection.
    if not playing_past(88200):
        client.problems.append("the station never played")
        return
    release_held()
    timings["reconnected"] = told("the reconnection", ["reconnected"], 30)
    if not playing_past(6 * 176400 - 1, 30):
        client.problems.append("the station went quiet after it was joined again: %d bytes" % device_size())


def cut_expired():
    # The first track's host presents an expired certificate when asked to go on half-way.
    queue([5859, 5847])
    told("the early end", ["Walk 5859", "ended early"])
    plays(5847, 0)


def hls_rate(track):
    # The track's four seconds of HLS, two at each rate (32-bit stereo), and a moment more.
    queue([track])
    if not playing_past(int(2.15 * 352800 + 2.15 * 384000), 40):
        client.problems.append("the HLS stream's sound did not all reach the device: %d bytes" % device_size())


def live_metadata():
    queue_station("1234/56")
    # The station's six seconds of sound (two channels of 32-bit samples at 44.1 kHz), and a
    # moment more.
    if not playing_past(int(6.2 * 352800), 40):
        client.problems.append("the station's sound did not all reach the device: %d bytes" % device_size())


def sound_gaps(seconds):
    """Watches the device for `seconds` from its first sound on: how long it was watched and
    the longest stretch in which no sound (no new bytes, or only zeros) reached it."""
    offset = 0

    def sounded():
        nonlocal offset
        heard, offset = heard_since(offset)
        return heard
    if not client.until(sounded, 60):
        client.problems.append("no sound reached the device")
        return 0.0, seconds
    started = last_sound = time.monotonic()
    longest = 0.0
    while time.monotonic() - started < seconds:
        time.sleep(0.05)
        now = time.monotonic()
        if sounded():
            last_sound = now
        if now - last_sound > longest:
            longest = now - last_sound
            timings["longest_gap_at"] = last_sound - started
    return time.monotonic() - started, longest


def redirect():
    # The first track's address redirects, and where it leads the host closes half-way; the
    # second plays once the first has.
    queue([5864, 5865])
    plays(5865, 0)


def cut_refused(before):
    # The host of 5866 closes half-way and refuses to go on (with `before`, while 5869 plays
    # ahead of it); once its early end is told, the next plays on its own, and then the one
    # after it.
    queue(([5869] if before else []) + [5866, 5867, 5868])
    # The host closes once the track plays and the player waits for the rest of it.
    if not plays(5866, 0):
        return
    release_held(5866)
    told("the early end of 5866", ["Walk 5866", "ended early"])
    if plays(5867, 0):
        answers["status_after_cut"] = [0, mpris_status()]
    plays(5868, 0)


def idle_resume():
    # The first track's host goes quiet half-way on an open connection; asked again from its
    # byte, it sends the rest, and the second track plays after it.
    queue([5870, 5871])
    plays(5871, 0, 120)


def silent_start():
    # The first track's host sends its head and then nothing; the second plays once the first
    # is told.
    queue([5872, 5873])
    if not client.until(lambda: asked("GET /files/5872.flac?track_id=5872"), 60):
        client.problems.append("the silent file was never asked for")
        return
    seconds = told("the silent start of 5872", ["Walk 5872", "skipped"])
    if seconds is not None:
        timings["told_5872"] = seconds
    plays(5873, 0)


def slow_start():
    # The track's host sends its head, then its bytes seconds later; it plays to its end.
    queue([5874])
    plays(5874, 0)
    if not client.until(lambda: asked("POST /qobuz/track/reportStreamingEnd"), 60):
        client.problems.append("the slow track never ended")


def reasons():
    # Tracks whose streams cannot be had, each for its own reason, and one that plays.
    skipped = (5875, 5876, 5877, 5878, 5879, 5887, 5888, 5889, 5890, 5892, 5893, 5894, 5895, 5897, 5898, 5899)
    queue(list(skipped) + [5880])
    for track_id in skipped:
        told("the skip of %d" % track_id, ["Walk %d" % track_id, "skipped"])
    plays(5880, 0)


def redirect_chains():
    queue([5884, 5885])
    told("the skip of 5884", ["Walk 5884", "skipped"])
    plays(5885, 0)
    if not client.until(lambda: asked("POST /qobuz/track/reportStreamingEnd"), 60):
        client.problems.append("the track behind six redirects never ended")


def album_pages():
    # The album pages of three albums whose look-ups the service refuses or fails: each
    # page's header as the remote reads it.
    for album_id in ("a404", "a500", "abad"):
        form = {"viewType": "albumDetails", "stringId": album_id, "otherStringId": "streamingTemp",
                "service": "qobuz"}
        status, page = client.curl("POST", "/view/stack", form=form)
        header = page.get("header", {}) if isinstance(page, dict) else {}
        answers["album_" + album_id] = [status, header.get("title", "") if isinstance(header, dict) else ""]


def next_failed(second=None, title="Walk 5882"):
    # While the first track plays, the service fails the stream address of the second (a
    # Qobuz track, or `second`'s entry titled `title`); the skip is told when the second's
    # turn comes (the device's bytes then are kept), and the third plays.
    if second is None:
        queue([5881, 5882, 5883])
    else:
        entries = [{"service": "qobuz", "objectSource": "streamingTemp", "streamingId": "5881"}, second,
                   {"service": "qobuz", "objectSource": "streamingTemp", "streamingId": "5883"}]
        status, answer = client.curl("POST", "/playqueue/add/tracks",
                                     form={"tracks": json.dumps(entries), "insertAction": "replace",
                                           "firstTrackToPlay": "0"})
        client.expect("queue %r" % (answer,), status, 200)
    if told("the skip of the second track", [title, "skipped"]) is not None:
        answers["device_at_told_5882"] = [0, str(device_size())]
    plays(5883, 0)


def live_rate():
    queue_station("1235/57")
    timings["heard"], timings["longest_gap"] = sound_gaps(20.5)


def sound_runs(seconds):
    """Watches the device for `seconds`: the runs of sound (new bytes that are not all zeros)
    that began and ended within that time, as (start, end) from its start. A look that finds
    nothing new for less than a quarter of a second is no gap: the output writes by periods."""
    offset = device_size()
    runs = []
    started = time.monotonic()
    run_start = None
    last_sound = None
    while time.monotonic() - started < seconds:
        time.sleep(0.05)
        now = time.monotonic() - started
        heard, offset = heard_since(offset)
        if heard:
            if run_start is None:
                run_start = now
            last_sound = now
        elif run_start is not None and now - last_sound >= 0.25:
            runs.append((run_start, last_sound))
            run_start = None
    # The first run may have begun before the watch, and the last may go on after it.
    return [run for run in runs if run[0] > 0.1]


def live_slow():
    started = time.monotonic()
    queue_station("1235/57")
    if told("the first stall", ["stalled"], 60) is None:
        return
    timings["first_stall"] = time.monotonic() - started
    changes_before = len(watch.statuses)

    def watch_runs():
        runs = sound_runs(30.0)
        answers["status_changes"] = [0, json.dumps(watch.statuses[changes_before:])]
        answers["runs"] = [0, json.dumps(runs)]
        timings["shortest_run"] = min((end - start for start, end in runs), default=-1.0)
    # The half minute of runs spans the stall that tells the station slow and the silences
    # after it, which are watched meanwhile.
    runs_watch = threading.Thread(target=watch_runs)
    runs_watch.start()
    if told("the slow station", ["keeps stalling"], 90) is not None:
        timings["told_slow"] = time.monotonic() - started
        answers["silences"] = [0, json.dumps(refill_silences(2))]
        timings["silences_watched"] = time.monotonic() - started
    runs_watch.join()


def last_line(kind="infoline"):
    """The text of the last line of `kind` the event channel carried ("" for one cleared): the
    player's info line, or "overlayMessage" for the window's."""
    for event in reversed(list(channel.events)):
        if not event.startswith("L"):
            continue
        try:
            line = json.loads(event[1:])
        except ValueError:
            continue
        if line.get("event") == kind:
            return line.get("text", "")
    return ""


def refill_silences(count):
    """For each of the next `count` silences at the device of over a second: the remote's play
    status, info line and window line once it said it does not play (or, when it never did, as the sound
    came back or five seconds into the silence), and for all but the last, once the sound is
    back and the remote said it plays again (or three seconds later)."""
    offset = device_size()
    last_sound = time.monotonic()
    silences = []
    while len(silences) < count and time.monotonic() - last_sound < 30:
        time.sleep(0.05)
        heard, offset = heard_since(offset)
        if heard:
            last_sound = time.monotonic()
            continue
        if time.monotonic() - last_sound < 1.0:
            continue
        while not heard and play_statuses()[-1:] == ["playing"] and time.monotonic() - last_sound < 5.0:
            time.sleep(0.02)
            heard, offset = heard_since(offset)
        silence = {"silent": round(time.monotonic() - last_sound, 2), "during": (play_statuses() or [""])[-1],
                   "line": last_line(), "window": last_line("overlayMessage"), "sound_back_first": heard}
        silences.append(silence)
        if len(silences) == count:
            break
        while not heard and time.monotonic() - last_sound < 20.0:
            time.sleep(0.05)
            heard, offset = heard_since(offset)
        last_sound = time.monotonic()
        client.until(lambda: play_statuses()[-1:] == ["playing"], 3)
        silence["after"] = (play_statuses() or [""])[-1]
        silence["after_line"] = last_line()
        silence["after_window"] = last_line("overlayMessage")
    return silences


def slow_load():
    started = time.monotonic()
    queue([5886])
    seconds = told("the slow host of 5886", ["Walk 5886", "slow to load"], 30)
    if seconds is not None:
        timings["told_slow"] = time.monotonic() - started


def quit_during(which):
    if which == "station":
        before = device_size()
        tracks = [{"objectSource": "radio", "streamingId": "1235/57"}]
        status, answer = client.curl("POST", "/playqueue/add/tracks",
                                     form={"tracks": json.dumps(tracks), "insertAction": "replace",
                                           "firstTrackToPlay": "0"})
        client.expect("queue the station %r" % (answer,), status, 200)
        if not playing_past(before):
            client.problems.append("the station never sounded")
        return
    track_id = int(which)
    queue([track_id])
    if not client.until(lambda: asked("GET /files/%d.flac?track_id=%d" % (track_id, track_id)), 60):
        client.problems.append("the file of %d was never asked for" % track_id)


def failed_adds():
    # A track plays; adds whose look-ups fail are told and leave it playing.
    queue([5843])
    if not plays(5843, 0):
        return
    for track_id, titles, words in ((5844, {5844: "Broken Song"}, ["Broken Song", "server error 500"]),
                                    (5845, None, ["5845", "could not be read"])):
        seconds_before = time.monotonic()
        queue([track_id], titles=titles)
        seconds = told("the failed look-up of %d" % track_id, words)
        if seconds is not None:
            timings["told_%d" % track_id] = seconds + (time.monotonic() - seconds_before - seconds)
    before = device_size()
    if not playing_past(before):
        client.problems.append("the track playing before the failed adds stopped")


def stall():
    queue([5862, 5863])
    if not client.until(lambda: asked("GET /files/5862.flac?track_id=5862"), 60):
        client.problems.append("the stalling file was never asked for")
        return
    started = time.monotonic()
    if plays(5863, 0, 180):
        timings["stall_to_next"] = time.monotonic() - started
    if not client.until(lambda: any("Walk 5862" in line and "ended early" in line for line in info_lines()), 60):
        client.problems.append("the stalled stream was not told: %r" % (info_lines(),))


class BusStatuses(threading.Thread):
    """The player's status notifications on the session bus, as another program of the
    session follows them: the notifications are switched on, and every PlayerStatus is kept in
    the order it was posted."""

    def __init__(self):
        super().__init__(daemon=True)
        self.statuses = []
        self.listening = threading.Event()
        self.monitor = None

    def start_listening(self):
        if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
            return False
        self.monitor = subprocess.Popen(["gdbus", "monitor", "--session", "-d", "com.corvelane.corvelane_ultra"],
                                        stdout=subprocess.PIPE, text=True)
        self.start()
        # gdbus says whom it follows once its match is in place.
        if not self.listening.wait(30):
            return False
        subprocess.run(["gdbus", "call", "--session", "-d", "com.corvelane.corvelane_ultra", "-o",
                        "/com/corvelane/corvelane_ultra", "-m", "org.freedesktop.DBus.Properties.Set",
                        "com.corvelane.corvelane_ultra", "notificationMode", "<1>"],
                       capture_output=True, timeout=10)
        return True

    def run(self):
        for line in self.monitor.stdout:
            if "owned by" in line or "Monitoring" in line:
                self.listening.set()
            if "playerStatus" in line and "'PlayerStatus': <'" in line:
                self.statuses.append(line.split("'PlayerStatus': <'", 1)[1].split("'", 1)[0])

    def end(self):
        if self.monitor:
            self.monitor.terminate()
            self.monitor.wait()


def play_statuses():
    """Every playStatus of the remote's S events so far, in order."""
    statuses = []
    for event in list(channel.events):
        if event.startswith("S"):
            try:
                statuses.append(json.loads(event[1:]).get("playStatus", ""))
            except ValueError:
                pass
    return statuses


def stall_resume():
    bus = BusStatuses()
    if not bus.start_listening():
        client.problems.append("the player's notifications could not be followed")
    queue([5856, 5857])
    if not plays(5856, 0):
        return
    if told("the stall of 5856", ["Walk 5856", "stalled"]) is None:
        return
    # From the last sound the device had to the line that says the track waits.
    timings["told_stall"] = time.monotonic() - watch.last_sound
    answers["status_while_waiting"] = [0, mpris_status()]
    # What the remote and the notifications say while the host still holds the stream: the
    # last word of each. Each reaches this session in its own time (the remote's events over
    # its socket, the notifications through gdbus's pipe and its reader thread) and may come
    # after the line that tells the wait, so the session waits for the word the wait should
    # bring; a listener that never says it leaves its last word to be reported.
    client.until(lambda: play_statuses()[-1:] == ["stopped"] and bus.statuses[-1:] == ["Paused"], 10)
    remote = play_statuses()
    answers["remote_while_waiting"] = [0, remote[-1] if remote else ""]
    answers["bus_while_waiting"] = [0, bus.statuses[-1] if bus.statuses else ""]
    seen = len(channel.events)
    release_held(5856)
    if not client.until(lambda: mpris_status() == "Playing", 30):
        client.problems.append("the media controls never said Playing again: %r" % (watch.statuses,))
    if not client.until(lambda: play_statuses()[-1:] == ["playing"] and bus.statuses[-1:] == ["Playing"], 30):
        client.problems.append("the remote and the notifications never said playing again: %r %r"
                               % (play_statuses(), bus.statuses))
    plays(5857, seen)
    bus.end()


def plays(track_id, seen=None, seconds=60):
    """Waits until the track's stream is read and the player says it plays (in the events
    from `seen` on: those from now when not given)."""
    seen = len(channel.events) if seen is None else seen

    def playing():
        title = '"title":"Walk %d"' % track_id
        return asked("GET /files/%d.flac?track_id=%d" % (track_id, track_id)) and any(
            event.startswith('T{"track":') and title in event for event in list(channel.events)[seen:])
    if not client.until(playing, seconds):
        client.problems.append("%d never played" % track_id)
        return False
    return True


def early_failures():
    queue([5841, 5842, 5843])
    for track_id in (5841, 5842):
        # The host breaks off once the player has opened the stream and shows it as its track.
        if not plays(track_id, 0):
            return
        release_held(track_id)
        seconds = told("the failure of %d" % track_id, ["Walk %d" % track_id, "skipped"])
        if seconds is not None:
            timings["told_%d" % track_id] = seconds
    plays(5843, 0)


def renewal():
    queue([5857, 5858])
    told("the ended session", ["sign in again"])
    answers["connected_after"] = [0, json.dumps(signed_out_after_told())]


def tidal_sign_in():
    """Signs in to TIDAL on the web; whether it was done."""
    status, answer = client.curl("GET", "/settings/streaming/tidal/loginauthuri")
    client.expect("the TIDAL sign-in address %r" % (answer,), status, 200)
    if not isinstance(answer, dict) or "redirecturi" not in answer:
        return False
    redirect = answer["redirecturi"] + "?code=C7&state=St9"
    status, answer = client.curl("POST", "/settings/streaming/tidal/loginoauthcode", form={"responseuri": redirect})
    client.expect("the TIDAL code %r" % (answer,), status, 204)
    return status == 204


def next_failed_hra():
    status, answer = client.curl("POST", "/settings/streaming/hrastreaming/loginlegacy",
                                 form={"username": "ann@example.org", "password": "pw"})
    client.expect("the HRA sign-in %r" % (answer,), status, 204)
    if status == 204:
        next_failed({"service": "hrastreaming", "objectSource": "streamingTemp", "streamingId": "5910"}, "Quiet Shore")


def next_failed_station():
    next_failed({"objectSource": "radio", "streamingId": "1234/56"}, "Morning Wave")


def next_failed_tidal():
    if tidal_sign_in():
        next_failed({"service": "tidal", "objectSource": "streamingTemp", "streamingId": "5900"}, "Harbour Lights")


def tidal_renewal():
    if not tidal_sign_in():
        return
    answers["connected_before"] = [0, json.dumps(qobuz_connected("tidal"))]
    tracks = [{"service": "tidal", "objectSource": "streamingTemp", "streamingId": "5900"}]
    status, answer = client.curl("POST", "/playqueue/add/tracks",
                                 form={"tracks": json.dumps(tracks), "insertAction": "replace", "firstTrackToPlay": "0"})
    client.expect("queue the TIDAL track %r" % (answer,), status, 200)
    if not client.until(lambda: asked("GET /files/5900.flac?track_id=5900") or
                        any("sign in again" in line for line in info_lines()), 60):
        client.problems.append("the TIDAL track was neither played nor told: %r" % (info_lines(),))
    answers["connected_after"] = [0, json.dumps(qobuz_connected("tidal"))]


def hls_gap():
    queue([5848, 5849])
    if not client.until(lambda: asked("GET /files/5848/seg0.ts?track_id=seg0"), 60):
        client.problems.append("the HLS playlist's first segment was never asked for")
        return
    # From the asking for the segment that is not there to the line that says so.
    started = time.monotonic()
    if not client.until(lambda: asked("GET /files/5848/seg1.ts?track_id=seg1"), 60):
        client.problems.append("the second segment was never asked for")
        return
    seconds = told("the early end of 5848", ["Walk 5848", "ended early"])
    if seconds is not None:
        timings["told_5848"] = time.monotonic() - started
    plays(5849, 0)


def reports_session():
    status, answer = client.curl("POST", "/settings/streaming/lastfm/loginoauthcode",
                                 form={"responseuri": "forge://lastfm?token=tok1"})
    client.expect("Last.fm sign-in %r" % (answer,), status, 204)
    ends = lambda: asked("POST /qobuz/track/reportStreamingEnd")  # noqa: E731
    # The next track starts on its own, then the queue ends.
    queue([5850, 5851])
    if not client.until(lambda: ends() >= 2, 60):
        client.problems.append("the next track and the queue's end sent %d reports" % ends())
    # Stop, once the track plays.
    queue([5852])
    if plays(5852):
        command("/transport/stop")
    if not client.until(lambda: ends() >= 3, 60):
        client.problems.append("the stop sent no report")
    # The next command, while the player is still getting the stream of the track after it
    # (the stub holds that answer until the command has been given).
    queue([5853, 5854])
    if plays(5853):
        if not client.until(lambda: asked("GET /qobuz/track/getFileUrl?track_id=5854"), 60):
            client.problems.append("the following track's stream was never asked for")
        seen = len(channel.events)
        command("/transport/next")
        release_held()
    if not client.until(lambda: ends() >= 4, 60):
        client.problems.append("the next command sent no report")
    # The sign-out while the second one plays.
    if plays(5854, seen):
        status, answer = client.curl("POST", "/settings/streaming/qobuz/logout")
        client.expect("sign-out %r" % (answer,), status, 204)
    if not client.until(lambda: ends() >= 5, 60):
        client.problems.append("the sign-out sent no report")
    # Signed in again once the sign-out is done (503 until then), a track plays when the test
    # quits.
    if not client.until(lambda: sign_in() != 503, 60) or answers["sign_in"][0] != 204:
        client.problems.append("the second sign-in: %r" % (answers["sign_in"],))
    queue([5855])
    plays(5855)


def session():
    if mode == "sign-in":
        sign_in()
        return
    if mode == "sign-ins":
        sign_ins()
        return
    if mode == "tidal-renewal":
        return tidal_renewal()
    if mode == "renewal":
        status, answer = client.curl("POST", "/settings/streaming/qobuz/loginoauthcode",
                                     form={"responseuri": "forge://auth/qobuz?code=Q7"})
        if status != 204:
            client.problems.append("the web sign-in: %s %r" % (status, answer))
            return
        renewal()
        return
    if sign_in() != 204:
        client.problems.append("password sign-in: %r" % (answers["sign_in"],))
        return
    if mode.startswith("quit-during-"):
        return quit_during(mode[len("quit-during-"):])
    {"hang-stop": hang_stop, "hang-quit": hang_quit, "failures": failures, "refused-adds": refused_adds,
     "stall": stall, "reports": reports_session, "early-failures": early_failures,
     "failed-adds": failed_adds, "resume": resume, "stall-resume": stall_resume, "live": live,
     "hls-gap": hls_gap, "redirect": redirect, "live-rate": live_rate, "live-metadata": live_metadata,
     "hls-rate": lambda: hls_rate(5891), "hls-rate-fmp4": lambda: hls_rate(5896), "cut-expired": cut_expired, "live-slow": live_slow, "slow-load": slow_load,
     "cut-refused": lambda: cut_refused(False), "cut-refused-second": lambda: cut_refused(True),
     "idle-resume": idle_resume, "silent-start": silent_start,
     "slow-start": slow_start, "reasons": reasons, "redirect-chains": redirect_chains, "album-pages": album_pages,
     "next-failed": next_failed, "next-failed-tidal": next_failed_tidal,
     "next-failed-station": next_failed_station, "next-failed-hra": next_failed_hra}[mode]()


def main():
    global channel
    with EventSocket(port, client.token) as events:
        channel = events
        watch.start()
        session()
        watch.stop.set()
        watch.join()
    return channel.events


events = []
if client.pair_and_login("streaming-failures-1", "Phone"):
    events = main()
print(json.dumps({"problems": client.problems, "statuses": client.statuses, "answers": answers, "timings": timings,
                  "events": events, "silent_playing": watch.longest, "media_statuses": watch.statuses}))
