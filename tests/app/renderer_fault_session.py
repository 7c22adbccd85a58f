# SPDX-License-Identifier: GPL-3.0-or-later
"""A renderer or receiver chosen as the output that fails, and what the listener meets: the
window's info line or popup and the companion app's event must say what happened within 5 s,
MPRIS must not say Playing over the silence, Play must stay usable, the queue keeps its track,
and closing the window while the fault lasts ends the program within 2 s. Every wait is for a
logged line, an event or a state, with a bound.

Modes:
- "freeze PID WAY AT [RENDERER_LOG]": plays on the renderer until the moment AT, then makes it
  stop answering in the way WAY; the time counts from then. WAY "stop" stops the renderer's
  process (SIGSTOP: it keeps its connections and answers nothing), "hup" sends it SIGHUP, on
  which it answers every request later than any wait for it (its --slow-on-hup) or closes the
  connection of every request unanswered (its --closes-on-hup). AT
  "playing": as soon as MPRIS says Playing; "answer": once the renderer says it plays (in
  RENDERER_LOG) and the program heard it, its answer to Play held (its --play-answer-held); "mid": once MPRIS's position is half the track's
  length; "end": once it is within 1.5 s of its end; "next": once the renderer holds the
  address of the queue's next track it is being given (its --next-gate, read in RENDERER_LOG)
  and the window said that it waits for that answer.
- "start": Play is pressed on a renderer or receiver that fails at the start (a fault, no
  fetch, no answer); the time counts from the press, and nothing plays at any time.
- "takeover LOCAL_DEVICE_FILE": as "start", for a renderer that cannot be used at all: after
  the word the local device takes over and the track plays there (sound reaches the file
  device while MPRIS says Playing).
- "knowntakeover LOCAL_DEVICE_FILE": as "takeover", with Play pressed only once the program has
  said the renderer does not answer (the start the command line made found it so) and that
  popup was answered: the time counts from the press, and the press is told from what is
  known, without asking the renderer again.
- "drop DROP_FILE FETCHED": plays on a Cast receiver until MPRIS says Playing and the
  receiver fetched 12 s of the served file (FETCHED), then creates DROP_FILE, on which the
  test drops the receiver's connection for good (or another sender or application takes the
  receiver); the time counts from then.
- "dropback DROP_FILE FETCHED WANTED": as "drop", with the receiver taking the connection
  again at once: nothing need be said, and the receiver must fetch the whole queue (WANTED
  bytes of FETCHED); MPRIS must not stop meanwhile, nor a stop be said in a popup. (A test
  that drops the connection earlier, at the load, does so by itself, whatever DROP_FILE says.)
- "restart DROP_FILE FETCHED NEXT_FETCHED NEXT_WANTED": as "drop", with the receiver away for a
  restart and back without its media receiver: that it is waited for must be said within 5 s
  in the window, and once it is back MPRIS must say Playing as it fetches the file it is given
  again (NEXT_WANTED bytes of NEXT_FETCHED).
- "idle DROP_FILE FETCHED NEXT_FETCHED NEXT_WANTED": as "drop", with the receiver going idle by
  itself: it must be said within 5 s in the window, and the next track must reach the receiver
  in a file of its own (NEXT_WANTED bytes of NEXT_FETCHED).

- "move PID FIRST_FETCH": plays a two-track queue on the scripted renderer until MPRIS says
  Playing and the renderer fetched the first track whole (FIRST_FETCH, its capture), then moves
  the renderer to another address (SIGWINCH); MPRIS must follow the queue on to the second
  track and its end, never saying Stopped on the way (it may say the renderer is waited for
  while it cannot be reached).

- "slowquit PID": plays on a renderer until MPRIS says Playing, makes it answer every action
  many seconds late (SIGHUP to PID) and closes the window: the quit counts from then.

- "quitpending PID RENDERER_LOG ACTION": plays a queue of two tracks on a renderer until MPRIS
  says Playing, makes it answer ACTION many seconds late (SIGHUP to PID; the renderer says
  "slow" in RENDERER_LOG) and has the program send it one ACTION as a listener would: the
  next track (SetAVTransportURI, and SetNextAVTransportURI clearing the next address once it
  plays), pause, pause and play (Play), stop (Stop, and the UNSUBSCRIBE of its events), the
  volume (SetVolume), or nothing (GetPositionInfo, asked as it plays); "StartingNAME": the
  renderer is made slow before Play is pressed, and the window closed while the start waits
  for its answer to NAME. Once RENDERER_LOG says the renderer was asked it
  ("pending ACTION True"), the window is closed: the quit counts from then.

- "queue PID": no fault to say, a renderer that is hard to follow (its position unreadable,
  its answers slow): Play is pressed on a queue of two tracks and MPRIS must follow the
  renderer: Playing once it plays, Paused and Playing again as its own remote (SIGUSR1 and
  SIGUSR2 to PID) pauses and plays it, the second track shown once it comes, Stopped at the
  queue's end, and Paused at no other time once it played. A "still waiting for" line
  naming the renderer is looked for on the way.

- "slowplay PID RENDERER_LOG": no fault to say, a renderer slow to take each address: once the
  renderer's selection has ended (its last volume question after the raw PCM item, read in
  RENDERER_LOG), Play is pressed on a queue of two tracks, which plays to its end. The press
  is printed on the monotonic clock the renderer stamps its requests with, and so is every
  play status and info line the companion app is sent ("remote status MS STATUS", "remote
  line MS TEXT"), for the test to set beside the renderer's requests and fetches. Where an
  assistive technology reads the window, the transport's "Loading next" line is looked for
  once the renderer reports it stopped at the first track's end, and looked for gone once it
  fetches the next one, each with its time from then.

- "latenext PID RENDERER_LOG GATE": no fault to say, a renderer that sends no events and holds
  its answer to the next track's address until GATE exists: Play is pressed on a queue of two
  tracks; once the renderer says it played the first track to its end (read in RENDERER_LOG with
  its moment on the monotonic clock), MPRIS is followed until 2 s after it and GATE is then
  created, so that the answer comes 2 s after the end. The longest time MPRIS said Playing
  between that end and the renderer playing again is printed, and the queue must play on to
  its end.

- "giveup": Play is pressed on a renderer that takes the track's address and never answers it:
  the "still waiting for" words and the words that follow them (the renderer given up), in
  the window and as the companion app's popup, each with its time from the press; MPRIS must
  not say Playing meanwhile, and Play must be usable afterwards.

Usage: renderer_fault_session.py PROGRAM LOG MODE [PID | LOCAL_DEVICE_FILE | DROP_FILE FETCHED [WANTED]]
    TRACK...
Prints "name value" lines for the test to check."""
import os
import re
import signal
import sys
import time
import types

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x_windows  # noqa: E402
from accessible_tree import SHOWING, ReaderTree, main_window_on_tree  # noqa: E402
from remote_client import events_in_background, until  # noqa: E402
from window_driver import (StatusFollower, WindowDriver, click_place, places, player_property,  # noqa: E402
                           playerctl, playerctl_reaches, renderer_found_with_companion)

program, log_path, mode = sys.argv[1:4]
freeze_way = sys.argv[5] if mode == "freeze" else None
freeze_at = sys.argv[6] if mode == "freeze" else None
moving = mode in ("move", "moveafterstart")
pid = int(sys.argv[4]) if moving or mode in ("freeze", "queue", "slowquit", "quitpending", "slowplay", "latenext") else None
# The renderer's log (its standard output): the moving renderer's fetches are read there.
moving_log = sys.argv[5] if moving else None
renderer_log = sys.argv[5] if mode in ("slowplay", "latenext", "quitpending") else \
    sys.argv[7] if freeze_at in ("next", "answer") else None
pending_action = sys.argv[6] if mode == "quitpending" else None
gate_file = sys.argv[6] if mode == "latenext" else None
local_file = sys.argv[4] if mode in ("takeover", "knowntakeover") else None
drop_file = sys.argv[4] if mode in ("drop", "dropback", "idle", "restart") else None
fetched_file = sys.argv[5] if drop_file else None
wanted_bytes = int(sys.argv[6]) if mode == "dropback" else None
next_file = sys.argv[6] if mode in ("idle", "restart") else None
next_wanted = int(sys.argv[7]) if mode in ("idle", "restart") else None
first = {"freeze": 8 if renderer_log else 7, "queue": 5, "move": 6, "moveafterstart": 6, "slowplay": 6, "takeover": 5, "knowntakeover": 5,
         "slowquit": 5,
         "drop": 6, "dropback": 7, "idle": 8, "restart": 8, "latenext": 7, "quitpending": 7}.get(mode, 4)
tracks = sys.argv[first:]
track = tracks[0]
driver = WindowDriver(log_path)
QUESTION = re.compile(r"Popup buttons \(The volume is very high\):[^\n]*\n")
# What is said, not the progress of a start ("Loading the first track...").
WORDS = re.compile(r"(?:Window info line: |Popup text \([^\n]*\): )([^\n]*[^.\n]|[^\n]*[^.\n]\.)\n")
POPUP = re.compile(r"Popup buttons \(([^\n]*)\):[^\n]*\n")
LOCAL = re.compile(r"UPnP Received new transport state PLAYING|Chromecast: receiver state PLAYING")


def fail(text):
    print(text)
    raise SystemExit(1)


def press_play(window, mark, watch=None):
    """Play as a media key sends it; the loud-volume question, when asked, answered "Play
    anyway". The `watch` keeps following MPRIS meanwhile: the wait may last the whole fault."""
    print("play pressed at %d" % int(time.monotonic() * 1000))
    playerctl("play")

    def asked_or_said():
        if watch:
            watch.look()
        text = driver.terminal()
        found = QUESTION.search(text, mark) or WORDS.search(text, mark) or LOCAL.search(text, mark)
        # A start that plays, as the renderer or the desktop says, was asked nothing first: the
        # question holds the start back until it is answered.
        return found or player_property("PlaybackStatus") == "Playing"
    asked = until(asked_or_said, 10)
    if asked is not True and asked and asked.re is QUESTION:
        answer = places(asked.group(0)).get("popupButton1")
        if answer:
            click_place(window, answer)


def answer_left_popup(window):
    """Answers, as the user does, a popup still shown from before the press: the start the
    command line made at a renderer found first meets the same fault, and the press would find
    its words already shown and say nothing new. Whether one was answered."""
    text = driver.terminal()
    shown = text.rfind("Popup shown over the main window: ")
    if shown < 0 or text.rfind("Popup answered in the main window") > shown:
        return False
    buttons = [m.group(0) for m in POPUP.finditer(text, shown)]
    answer = places(buttons[-1]).get("popupButton0") if buttons else None
    if not answer:
        return False
    answered = len(text)
    click_place(window, answer)
    return bool(driver.logged(r"Popup answered in the main window", answered, 10))


def reached_the_moment(pressed, said_before):
    """Waits for the moment of the track the renderer is to fail at (see "freeze"), from the
    press on (`pressed` in the program's log, `said_before` in the renderer's): the start the
    command line made, stopped before, may have met the same hold."""
    if freeze_at in ("playing", "answer"):
        return True
    if freeze_at == "next":
        # Once the window said it waits for the address's answer: the words that follow are
        # the fault's, not the wait's, which the renderer still playing gave.
        return until(lambda: "holding SetNextAVTransportURI" in renderer_said()[said_before:], 30) and \
            driver.logged(r"Window info line: Still waiting for ", pressed, 30)
    length = until(lambda: (player_property("Metadata") or {}).get("mpris:length"), 10)
    if not length:
        return False
    at = int(length) / 2 if freeze_at == "mid" else int(length) - 1500000
    return until(lambda: (player_property("Position") or 0) >= at, int(length) / 1000000 + 10)


class Watch:
    """MPRIS's status from `since` on: the longest time it said Playing, and whether it said so
    after `quiet` (once set) and the moment its change takes to reach the desktop."""

    def __init__(self, follower, since):
        self.follower = follower
        self.since = since
        self.playing_from = None
        self.longest = 0.0
        self.quiet = None
        self.playing_after_quiet = False

    def look(self):
        status = self.follower.now()
        now = time.monotonic()
        if status == "Playing":
            self.playing_from = self.playing_from or now
            self.longest = max(self.longest, now - self.playing_from)
            if self.quiet is not None and now > self.quiet + 0.5:
                self.playing_after_quiet = True
        else:
            self.playing_from = None
        return status


def session(window):
    # A receiver's test names the line that says it was found.
    found = re.escape(os.environ.get("CORVELANE_TEST_FOUND_LINE", "UPnP Device added"))
    client, lines = renderer_found_with_companion(driver, window, log_path, "fault-phone", "L", found,
                                                  start_at_renderer=mode == "moveafterstart")
    popups = events_in_background(client.port, client.token, "U")
    if popups is None:
        fail("no popup events")
    follower = StatusFollower()
    follower.now(10)
    mark = len(driver.terminal())
    if mode == "queue":
        return follow_the_queue(window, client, follower, mark)
    if moving:
        return follow_the_move(window, client, follower, mark)
    if mode == "slowplay":
        return play_on_a_slow_renderer(window, client, follower, mark, lines)
    if mode == "giveup":
        return given_up(window, client, follower, mark, popups)
    if mode == "latenext":
        return play_on_with_a_late_next_address(window, client, follower, mark)
    if mode == "slowquit":
        press_play(window, mark)
        played = driver.logged(LOCAL.pattern, mark, 30) and playerctl_reaches("Playing", "status", seconds=30)
        print("playing", bool(played))
        os.kill(pid, signal.SIGHUP)
        return quit_during_the_fault(window, client, follower)
    if mode == "quitpending":
        return quit_while_pending(window, client, follower, mark)
    if mode == "freeze":
        said_before = len(renderer_said()) if renderer_log else 0
        press_play(window, mark)
        if freeze_at == "answer":
            # The renderer plays and the program heard it say so; its answer to Play is held.
            if not driver.logged(LOCAL.pattern, mark, 30) or not until(lambda: "\nstate PLAYING\n" in renderer_said(), 30):
                fail("the renderer never played")
        elif not driver.logged(LOCAL.pattern, mark, 30) or not playerctl_reaches("Playing", "status", seconds=30):
            fail("the renderer never played")
        if not reached_the_moment(mark, said_before):
            fail("the moment %s never came" % freeze_at)
        mark = len(driver.terminal())
        seen, seen_popups = len(lines), len(popups)
        # What MPRIS said up to now is read before the fault, so none of it counts after.
        follower.now()
        os.kill(pid, signal.SIGSTOP if freeze_way == "stop" else signal.SIGHUP)
        fault_at = time.monotonic()
        watch = Watch(follower, fault_at)
    elif drop_file:
        press_play(window, mark)
        if not playerctl_reaches("Playing", "status", seconds=30) or \
                not until(lambda: fetched_size() >= 44 + 12 * 176400, 30):
            fail("the receiver never played")
        mark = len(driver.terminal())
        seen, seen_popups = len(lines), len(popups)
        open(drop_file, "w").close()
        fault_at = time.monotonic()
        watch = Watch(follower, fault_at)
        if mode == "dropback":
            return taken_up_again(window, client, watch, mark, popups)
        if mode == "idle":
            return went_on(window, client, watch, mark, fault_at)
        if mode == "restart":
            return came_back(window, client, watch, mark, fault_at)
    else:
        if mode == "knowntakeover":
            said = driver.logged(r"Popup text \([^\n]*\): [^\n]*does not answer", 0, 30)
            print("known before the press", bool(said))
            if not said:
                fail("the renderer was never found silent")
            shown = [m.group(0) for m in POPUP.finditer(driver.terminal())]
            answer = places(shown[-1]).get("popupButton0") if shown else None
            if answer:
                answered = len(driver.terminal())
                click_place(window, answer)
                driver.logged(r"Popup answered in the main window", answered, 10)
            mark = len(driver.terminal())
        elif answer_left_popup(window):
            mark = len(driver.terminal())
        seen, seen_popups = len(lines), len(popups)
        fault_at = time.monotonic()
        watch = Watch(follower, fault_at)
        press_play(window, mark, watch)

    def event_text():
        line = next((e.get("text") for e in lines[seen:] if e.get("event") == "infoline" and e.get("text") and
                     not e.get("text").endswith("...")), None)
        popup = next((p.get("title", "") + ": " + p.get("text", "") for p in popups[seen_popups:]
                      if p.get("event") == "show"), None)
        return line or popup

    said = {}

    def both_said():
        watch.look()
        now = time.monotonic()
        words = WORDS.search(driver.terminal(), mark)
        if words and "window" not in said:
            said["window"] = (words.group(1), now)
        event = event_text()
        if event and "event" not in said:
            said["event"] = (event, now)
        return "window" in said and "event" in said
    until(both_said, 20)
    longest_before_word = watch.longest
    window_text, window_at = said.get("window", (None, None))
    event, event_at = said.get("event", (None, None))
    # A text of several lines is printed on one, as the window's log gives it.
    print("window says", window_text)
    print("event says", event.replace("\n", " / ") if event else event)
    for name, at in (("window", window_at), ("event", event_at)):
        print("%s after %s" % (name, "%.2f" % (at - fault_at) if at else None))
    told = max(window_at, event_at) - fault_at if window_at and event_at else None
    print("said after %s" % ("%.2f" % told if told is not None else None))
    print("said within 5 s", told is not None and told <= 5.0)
    print("mpris longest playing before the word %.2f" % longest_before_word)
    if mode == "freeze":
        # Once MPRIS stopped saying Playing over the silence, it never says it again, however
        # briefly, on the renderer's way out.
        after = [status for at, status in follower.history if at >= fault_at]
        first_other = next((i for i, status in enumerate(after) if status != "Playing"), len(after))
        print("mpris playing again after the fault", "Playing" in after[first_other:])
        print("mpris after the fault", ", ".join("%.2f %s" % (at - fault_at, status)
                                                 for at, status in follower.history if at >= fault_at))
    if mode in ("takeover", "knowntakeover"):
        return takeover(window, client, follower, max(window_at or 0, event_at or 0) or time.monotonic(), mark)
    # Nothing plays from the fault on: from the word on, MPRIS never says Playing again.
    watch.quiet = max(window_at or 0, event_at or 0) or time.monotonic()
    print("mpris stopped", bool(until(lambda: watch.look() not in ("Playing", ""), 5)))
    if freeze_at == "answer":
        # The start that waits for the Play's answer ends at that answer's own wait: the
        # renderer is then given up, in words that follow the wait's.
        waited = len(driver.terminal())

        def said_given_up():
            watch.look()
            words = WORDS.search(driver.terminal(), waited)
            return words if words and "Still waiting" not in words.group(1) else None
        gone = until(said_given_up, 25)
        print("given up says", gone.group(1) if gone else None)
        print("given up after %s" % ("%.2f" % (time.monotonic() - fault_at) if gone else None))
    # Play stays usable: the desktop may press it, and pressing it meets the same fault again.
    print("can play", bool(player_property("CanPlay")))
    if mode == "start":
        # The popup answered first, as the user does, so that the press meets a fresh one.
        shown = [m.group(0) for m in POPUP.finditer(driver.terminal(), mark)]
        answer = places(shown[-1]).get("popupButton0") if shown else None
        if answer:
            answered = len(driver.terminal())
            click_place(window, answer)
            driver.logged(r"Popup answered in the main window", answered, 10)
        again = len(driver.terminal())
        press_play(window, again, watch)
        print("play again said", bool(until(lambda: watch.look() and WORDS.search(driver.terminal(), again), 10)))
        until(lambda: watch.look() not in ("Playing", ""), 5)
    title = playerctl("metadata", "xesam:title")
    print("title", title)
    print("queue kept", title == os.path.splitext(os.path.basename(track))[0])
    print("mpris playing after the word", watch.playing_after_quiet)
    print("mpris longest playing %.2f" % watch.longest)
    return quit_during_the_fault(window, client, follower)


def follow_the_queue(window, client, follower, mark):
    waiting = re.compile(r"(?:Window info line: |Popup text \([^\n]*\): )[^\n]*still waiting for[^\n]*\n", re.I)
    pressed_at = time.monotonic()
    seen = {"waiting": None, "playing": None, "paused": 0.0, "since": None, "status": None}
    # Our own pause of the renderer, while MPRIS is to say Paused.
    own_pause = {"on": False}
    timeline = []

    scanned = {"at": mark}

    def look():
        now = time.monotonic()
        status = follower.now()
        if seen["waiting"] is None:
            # Only what the program wrote since the last look: its log grows long.
            text = driver.terminal()
            words = waiting.search(text, max(mark, scanned["at"] - 4096))
            scanned["at"] = len(text)
            if words:
                seen["waiting"] = now
                print("still waiting words", words.group(0).strip())
        if status != seen["status"]:
            timeline.append("%.2f %s" % (now - pressed_at, status))
        if status == "Playing" and seen["playing"] is None:
            seen["playing"] = now
        # Paused once it played, but for the renderer's own pause: not the renderer's state.
        if status == "Paused" and seen["playing"] is not None and not own_pause["on"]:
            seen["since"] = seen["since"] or now
        elif seen["since"] is not None:
            seen["paused"] = max(seen["paused"], now - seen["since"])
            seen["since"] = None
        seen["status"] = status
        return status

    # The press waits for the loud-volume question, following MPRIS meanwhile.
    press_play(window, mark, types.SimpleNamespace(look=look))
    played = until(lambda: look() == "Playing", 30)
    print("playing", bool(played))
    print("mpris timeline so far", ", ".join(timeline))
    if seen["waiting"] is not None:
        print("still waiting said after %.2f" % (seen["waiting"] - pressed_at))
    print("still waiting said before playing", seen["waiting"] is not None and
          (seen["playing"] is None or seen["waiting"] <= seen["playing"]))
    if not played:
        return quit_during_the_fault(window, client, follower)
    until(lambda: look() and False, 2)
    own_pause["on"] = True
    print("the renderer's remote pauses it at %.2f" % (time.monotonic() - pressed_at))
    os.kill(pid, signal.SIGUSR1)
    print("follows the renderer's pause", bool(until(lambda: look() == "Paused", 5)))
    os.kill(pid, signal.SIGUSR2)
    print("follows the renderer's play", bool(until(lambda: look() == "Playing", 5)))
    own_pause["on"] = False
    second = os.path.splitext(os.path.basename(tracks[1]))[0]
    print("second track shown", bool(until(lambda: look() and player_title() == second, 60)))
    print("stopped at the end", bool(until(lambda: look() == "Stopped", 60)))
    print("mpris longest paused while the renderer played %.2f" % seen["paused"])
    print("mpris timeline", ", ".join(timeline))
    return quit_during_the_fault(window, client, follower)


def follow_the_move(window, client, follower, mark):
    """The renderer moves to another address once it fetched the first track: MPRIS never says
    Stopped before it shows the second track, and says it at the queue's end."""
    said_before = len(open(moving_log).read()) if os.path.exists(moving_log) else 0
    press_play(window, mark)
    played = until(lambda: follower.now() == "Playing", 30)
    print("playing", bool(played))

    def fetched_whole():
        # A start stopped before this one (the command line's, at the renderer) may end its
        # own fetch now, cut short: that one says "failed".
        text = open(moving_log).read()[said_before:] if os.path.exists(moving_log) else ""
        return any(line.startswith("fetched ") and not line.endswith(" failed") for line in text.split("\n"))
    if not played or not until(fetched_whole, 30):
        print("first track fetched", fetched_whole())
        return quit_during_the_fault(window, client, follower)
    follower.now()
    moved_at = time.monotonic()
    os.kill(pid, signal.SIGWINCH)
    timeline = []
    stopped = {"seen": False}

    def look():
        status = follower.now()
        if not timeline or timeline[-1][1] != status:
            timeline.append((time.monotonic() - moved_at, status))
        if status == "Stopped":
            stopped["seen"] = True
        return status
    second = os.path.splitext(os.path.basename(tracks[1]))[0]
    print("second track shown", bool(until(lambda: look() and player_title() == second, 60)))
    print("mpris stopped before the second track", stopped["seen"])
    print("stopped at the end", bool(until(lambda: look() == "Stopped", 60)))
    print("mpris after the move", ", ".join("%.2f %s" % entry for entry in timeline))
    words = WORDS.search(driver.terminal(), mark)
    print("window says", words.group(1) if words else None)
    return quit_during_the_fault(window, client, follower)


def play_on_a_slow_renderer(window, client, follower, mark, lines):
    statuses = events_in_background(client.port, client.token, "S")
    if statuses is None:
        fail("no play status events")

    def selected():
        text = open(renderer_log).read() if os.path.exists(renderer_log) else ""
        probe = text.find("audioTest.pcm")
        return probe >= 0 and "GetMute" in text[probe:]
    print("selection ended", bool(until(selected, 60)))
    seen = {"S": 0, "L": len(lines)}

    def stamp():
        # Each event at its arrival, as the channel's thread stamped it: the session may look
        # seconds later on a busy machine.
        count = len(statuses)
        for event, at in zip(statuses[seen["S"]:count], statuses.arrived[seen["S"]:count]):
            print("remote status %d %s" % (int(at * 1000), event.get("playStatus")))
        seen["S"] = count
        count = len(lines)
        for event, at in zip(lines[seen["L"]:count], lines.arrived[seen["L"]:count]):
            if event.get("event") == "infoline":
                print("remote line %d %s" % (int(at * 1000), event.get("text")))
        seen["L"] = count
        return follower.now()
    press_play(window, mark, types.SimpleNamespace(look=stamp))
    print("playing", bool(until(lambda: stamp() == "Playing", 60)))
    window_loading_between_tracks(stamp)
    second = os.path.splitext(os.path.basename(tracks[1]))[0]
    print("second track shown", bool(until(lambda: stamp() and player_title() == second, 90)))
    print("stopped at the end", bool(until(lambda: stamp() == "Stopped", 90)))
    return quit_during_the_fault(window, client, follower)


def play_on_with_a_late_next_address(window, client, follower, mark):
    def changes():
        # The renderer's states, each with its moment on the monotonic clock ours reads too.
        text = open(renderer_log).read() if os.path.exists(renderer_log) else ""
        return [(int(m.group(1)) / 1000.0, m.group(2)) for m in re.finditer(r"(?m)^changed ([0-9]+) (\S+)$", text)]

    def first_end():
        # The first address the renderer played to its end with nothing to follow.
        text = open(renderer_log).read() if os.path.exists(renderer_log) else ""
        found = re.search(r"(?m)^ended ([0-9]+) ", text)
        return int(found.group(1)) / 1000.0 if found else None
    press_play(window, mark, types.SimpleNamespace(look=follower.now))
    print("playing", bool(until(lambda: follower.now() == "Playing", 60)))
    ended = until(lambda: follower.now() and first_end(), 60)
    print("first track ended", bool(ended))
    print("next address held", "holding SetNextAVTransportURI" in open(renderer_log).read())
    if not ended:
        return quit_during_the_fault(window, client, follower)
    ended_at = ended
    # The answer comes 2 s after the end: what MPRIS says meanwhile is followed.
    until(lambda: follower.now() and time.monotonic() >= ended_at + 2.0, 5)
    open(gate_file, "w").close()

    def playing_again():
        return next((at for at, state in changes() if at >= ended_at and state == "PLAYING"), None)
    again_at = until(lambda: follower.now() and playing_again(), 30)
    print("played again", bool(again_at))
    again_at = again_at or time.monotonic()
    print("played again after the end %.2f" % (again_at - ended_at))
    # The longest stretch MPRIS said Playing over the silence, from the end on.
    longest = 0.0
    before = [status for at, status in follower.history if at < ended_at]
    since = ended_at if before and before[-1] == "Playing" else None
    for at, status in follower.history:
        if at < ended_at or at > again_at:
            continue
        if status == "Playing":
            since = since if since is not None else at
        elif since is not None:
            longest = max(longest, at - since)
            since = None
    if since is not None:
        longest = max(longest, again_at - since)
    print("mpris longest playing over the silence %.2f" % longest)
    print("mpris after the end", ", ".join("%.2f %s" % (at - ended_at, s) for at, s in follower.history if at >= ended_at))
    second = os.path.splitext(os.path.basename(tracks[1]))[0]
    print("second track shown", bool(until(lambda: follower.now() and player_title() == second, 60)))
    print("stopped at the end", bool(until(lambda: follower.now() == "Stopped", 60)))
    return quit_during_the_fault(window, client, follower)


def given_up(window, client, follower, mark, popups):
    """The words as the window shows them (its labels, as a reader that listens meets them, each
    timed by its event): "still waiting for" first, then the words that follow them in the same
    line or in a label new since the press that says a sentence (a popup's), progress ("...")
    aside: the first of them times the give-up, and all said until the popup's are printed."""
    problems = []
    try:
        tree, _ = main_window_on_tree(problems)
    except SystemExit:
        return fail("window tree %s" % problems)
    names = NamesHeard(tree.address)
    seen_popups = len(popups)
    pressed = time.monotonic()
    watch = Watch(follower, pressed)
    press_play(window, mark, watch)
    waiting = lambda name: "still waiting for" in name.lower()  # noqa: E731
    found = until(lambda: (watch.look(), names.first(waiting, pressed))[1], 10)
    print("still waiting after %s" % ("%.2f" % (found[0] - pressed) if found else None))
    print("still waiting words", found[2] if found else None)
    since = found[0] if found else pressed
    older = {ref for at, ref, _, _ in names.events() if at < pressed}

    def other_words():
        watch.look()
        return next(((at, name) for at, ref, shows, name in names.events() if at >= since and shows and name and
                     not waiting(name) and not name.endswith("...") and
                     ((found and ref == found[1]) or (ref not in older and len(re.findall(r"[A-Za-z]+", name)) >= 3))),
                    None)
    other = until(other_words, 30)
    print("given up after %s" % ("%.2f" % (other[0] - pressed) if other else None))
    shown = until(lambda: next((p for p in popups[seen_popups:] if p.get("event") == "show"), None), 5)

    def said_since():
        # Every sentence said from the give-up on. The info line and the popup say it in the
        # same moment, in either order: once the popup's words are heard, all were.
        first = other[0] if other else since
        said = []
        for at, ref, shows, name in names.events():
            if at >= first and shows and name and not waiting(name) and not name.endswith("...") and \
                    name not in said and ((found and ref == found[1]) or
                                          (ref not in older and len(re.findall(r"[A-Za-z]+", name)) >= 3)):
                said.append(name)
        return said
    heard = until(lambda: (lambda said: said if shown and shown.get("text") in said else None)(said_since()), 5)
    print("given up words", " | ".join(heard or said_since()).replace("\n", " / ") if other else None)
    print("given up event", (shown.get("title", "") + ": " + shown.get("text", "")).replace("\n", " / ") if shown else None)
    print("mpris longest playing %.2f" % watch.longest)
    print("can play", bool(until(lambda: watch.look() is not None and player_property("CanPlay"), 5)))
    title = playerctl("metadata", "xesam:title")
    print("queue kept", title == os.path.splitext(os.path.basename(track))[0])
    return quit_during_the_fault(window, client, follower)


class NamesHeard:
    """The labels of the window as a reader that listens meets them: each change of a name, and
    each label shown or hidden, with the moment its event arrived. A text shown is timed by its
    event, not by a walk of the tree that reaches it, which a busy machine stretches to seconds.
    The toolkit's event names the object, not its new name: that is asked once the event is
    read, a twentieth of a second later at most while the session waits."""

    def __init__(self, address):
        self.reader = ReaderTree(address)
        self.reader.listen()
        registry = self.reader.bus.get_object("org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                                              introspect=False)
        registry.get_dbus_method("RegisterEvent", "org.a11y.atspi.Registry")("object:state-changed:showing",
                                                                              signature="s", timeout=10)
        # [arrived, ref, whether it shows (None: not said), its name (None: not asked yet)]
        self.heard = []

        def arrived(*args, **where):
            ref = (str(where["sender"]), str(where["path"]))
            if where["member"] == "PropertyChange" and args and str(args[0]) == "accessible-name":
                self.heard.append([time.monotonic(), ref, None, None])
            elif where["member"] == "StateChanged" and args and str(args[0]) == "showing":
                self.heard.append([time.monotonic(), ref, bool(int(args[1])), None])
        self.reader.bus.add_signal_receiver(arrived, dbus_interface="org.a11y.atspi.Event.Object",
                                            member_keyword="member", sender_keyword="sender", path_keyword="path")

    def events(self, ref=None):
        """(arrived, ref, shows, name) of each event of a label so far (of `ref` alone when
        given), where `shows` is what the last event of showing said (True before any)."""
        self.reader.pump()
        shows, out = {}, []
        for event in self.heard:
            at, who, showing, name = event
            if ref is not None and who != ref:
                continue
            if self.reader.role(who) != "label":
                continue
            if name is None:
                event[3] = name = self.reader.name(who) or ""
            if showing is not None:
                shows[who] = showing
            out.append((at, who, shows.get(who, True), name))
        return out

    def first(self, test, since):
        """(arrived, ref, name) of the first event from `since` on after which a label's name
        passes `test` while it shows, or `since` itself when one passed before and the toolkit
        still says so; None."""
        before, after = None, None
        for at, ref, shows, name in self.events():
            passes = shows and test(name)
            if passes and at < since:
                before = (since, ref, name)
            elif not passes and before and before[1] == ref:
                before = None
            if passes and at >= since and not after:
                after = (at, ref, name)
        if before and self.reader.name(before[1]) == before[2] and SHOWING in self.reader.states(before[1]):
            return before
        return after


def window_loading_between_tracks(stamp):
    problems = []
    try:
        tree, _ = main_window_on_tree(problems)
    except SystemExit:
        return print("window tree", problems)
    names = NamesHeard(tree.address)
    loading = lambda name: name.startswith("Loading")  # noqa: E731

    def renderer_said(pattern):
        stamp()
        # The labels' names are asked as their events come: a name asked seconds later is the
        # label's next one (the wait said once the renderer is late), not the one it changed to.
        names.events()
        return re.search(pattern, open(renderer_log).read())
    if not until(lambda: renderer_said(r"\nreceiving 0 [\s\S]*\nstate STOPPED\n"), 90):
        return print("the renderer never stopped after the first track")
    stopped = time.monotonic()
    shown = until(lambda: (stamp(), names.first(loading, stopped))[1], 10)
    print("window loading after the renderer stopped %s" % ("%.2f" % (shown[0] - stopped) if shown else None))
    print("window loading words", shown[2] if shown else None)
    if not shown:
        return print("window labels heard", "; ".join("%.2f %s %s" % (at - stopped, "shown" if shows else "hidden",
                                                                       name) for at, _, shows, name in names.events()))
    if not until(lambda: renderer_said(r"\nreceiving 1 "), 60):
        return print("the renderer never fetched the next track")
    sounding = time.monotonic()
    # The loading label says something else, or no longer shows.
    label = shown[1]

    def gone():
        stamp()
        return next((at for at, _, shows, name in names.events(label) if at >= shown[0] and
                     (not shows or not loading(name))), None)
    left = until(gone, 10)
    print("window loading gone after the sound %s" % ("%.2f" % max(0.0, left - sounding) if left else None))


def player_title():
    title = player_property("Metadata")
    return str(title.get("xesam:title", "")) if title else ""


def fetched_size():
    return os.path.getsize(fetched_file) if os.path.exists(fetched_file) else 0


def taken_up_again(window, client, watch, mark, popups):
    """The receiver took the connection again: the whole queue reaches it, MPRIS never stops
    meanwhile, and nothing is said of a fault: no popup of a stop from the press on, in the
    window or to the companion app."""
    stopped = {"seen": False}

    def arrived():
        if watch.look() == "Stopped":
            stopped["seen"] = True
        return fetched_size() >= wanted_bytes
    print("whole queue arrived", bool(until(arrived, 90)))
    print("mpris stopped meanwhile", stopped["seen"])
    stop_title = "Playback stopped"
    print("stop popup", bool(re.search(r"Popup text \(%s\)" % stop_title, driver.terminal())) or
          any(p.get("event") == "show" and p.get("title") == stop_title for p in popups))
    words = WORDS.search(driver.terminal(), mark)
    print("window says", words.group(1) if words else None)
    return quit_during_the_fault(window, client, watch.follower)


def went_on(window, client, watch, mark, fault_at):
    """The receiver went idle by itself: it is said in the window within 5 s, and the next track
    reaches it whole."""
    said = until(lambda: watch.look() and WORDS.search(driver.terminal(), mark), 10)
    at = time.monotonic()
    print("window says", said.group(1) if said else None)
    print("said after %.2f" % (at - fault_at) if said else "said after None")
    print("said within 5 s", bool(said) and at - fault_at <= 5.0)
    size = lambda: os.path.getsize(next_file) if os.path.exists(next_file) else 0  # noqa: E731
    print("next track arrived", bool(until(lambda: watch.look() and size() >= next_wanted, 60)))
    return quit_during_the_fault(window, client, watch.follower)


def came_back(window, client, watch, mark, fault_at):
    """The receiver went away for a restart: that it is waited for is said in the window within
    5 s, and once it is back it plays again: MPRIS says Playing while it fetches the file it is
    given anew."""
    said = until(lambda: watch.look() and WORDS.search(driver.terminal(), mark), 10)
    at = time.monotonic()
    print("window says", said.group(1) if said else None)
    print("said within 5 s", bool(said) and at - fault_at <= 5.0)
    size = lambda: os.path.getsize(next_file) if os.path.exists(next_file) else 0  # noqa: E731
    print("plays again", bool(until(lambda: watch.look() == "Playing" and size() >= next_wanted, 60)))
    print("plays again after %.2f" % (time.monotonic() - fault_at))
    return quit_during_the_fault(window, client, watch.follower)


def local_size():
    return os.path.getsize(local_file) if os.path.exists(local_file) else 0


def takeover(window, client, follower, word_at, mark):
    """After the word the local device plays the track: MPRIS says Playing, and never for more
    than 2 s while no sound reaches the file device; the first sound's time after the word."""
    # The program played the track there from its start until the renderer was found; the
    # file device begins its file anew when the device is opened again, so the sound after the
    # word is what the file holds beyond what it held, or anything once it was begun anew.
    held = local_size()
    silent = {"since": None, "longest": 0.0, "size": held, "start": held, "sound_at": None}

    def playing_locally():
        status = follower.now()
        size = local_size()
        now = time.monotonic()
        if status == "Playing" and size <= silent["size"]:
            silent["since"] = silent["since"] or now
            silent["longest"] = max(silent["longest"], now - silent["since"])
        else:
            silent["since"] = None
        if size < silent["size"]:
            silent["start"] = 0
        silent["size"] = size
        if size > silent["start"] and silent["sound_at"] is None:
            silent["sound_at"] = now
        return status == "Playing" and size > silent["start"] + 4 * 44100 * 2 * 2
    print("local plays", bool(until(playing_locally, 20)))
    if silent["sound_at"] is not None:
        print("local sound after the word %.2f" % max(0.0, silent["sound_at"] - word_at))
    print("mpris silent playing %.2f" % silent["longest"])
    # Everything the window said from the press on, a text of several lines on one.
    print("window words", " | ".join(m.group(1) for m in WORDS.finditer(driver.terminal(), mark)))
    title = playerctl("metadata", "xesam:title")
    print("queue kept", title == os.path.splitext(os.path.basename(track))[0])
    return quit_during_the_fault(window, client, follower)


def renderer_said():
    return open(renderer_log).read() if os.path.exists(renderer_log) else ""


def asked_since(start, action):
    """Whether the renderer was asked `action` in its log from `start` on."""
    return re.search(r"(^|\n)asked [0-9]+ %s\n" % re.escape(action), renderer_said()[start:]) is not None


def press_offered(command, offered):
    """The media key `command` pressed once the player offers it, as MPRIS's `offered` says:
    a desktop's client (playerctl) refuses a control the player does not offer, and a renderer
    offers its controls only once it has answered the start, a moment after it plays."""
    if not until(lambda: bool(player_property(offered)), 10):
        fail("the player never offered %s" % command)
    playerctl(command)


def quit_while_pending(window, client, follower, mark):
    if pending_action.startswith("Starting"):
        # Slow from before the press: the request is owed while the start still runs.
        action = pending_action[len("Starting"):]
        start = len(renderer_said())
        os.kill(pid, signal.SIGHUP)
        if not until(lambda: "\nslow\n" in "\n" + renderer_said()[start:], 10):
            fail("the renderer never turned slow")
        press_play(window, mark)
        print("pending", pending_action, bool(until(lambda: asked_since(start, action), 15)))
        return quit_during_the_fault(window, client, follower)
    press_play(window, mark)
    played = driver.logged(LOCAL.pattern, mark, 30) and playerctl_reaches("Playing", "status", seconds=30)
    print("playing", bool(played))
    if not played:
        fail("the renderer never played")
    start = len(renderer_said())
    os.kill(pid, signal.SIGHUP)
    if not until(lambda: "\nslow\n" in "\n" + renderer_said()[start:], 10):
        fail("the renderer never turned slow")
    start = len(renderer_said())
    if pending_action in ("SetAVTransportURI", "SetNextAVTransportURI"):
        press_offered("next", "CanGoNext")
    elif pending_action == "Pause":
        press_offered("pause", "CanPause")
    elif pending_action == "Play":
        press_offered("pause", "CanPause")
        if not until(lambda: asked_since(start, "Pause"), 10):
            fail("the renderer was never asked to pause")
        press_offered("play", "CanPlay")
    elif pending_action in ("Stop", "UNSUBSCRIBE"):
        playerctl("stop")
    elif pending_action == "SetVolume":
        playerctl("volume", "0.3")
    print("pending", pending_action, bool(until(lambda: asked_since(start, pending_action), 15)))
    return quit_during_the_fault(window, client, follower)


def quit_during_the_fault(window, client, follower):
    if driver.proc.poll() is not None:
        fail("the program ended")
    follower.close()
    # The quit while the fault lasts (a frozen renderer is still stopped).
    closing = time.monotonic()
    x_windows.close(window)
    status = driver.finish()
    print("quit after %.2f" % (time.monotonic() - closing))
    if status is None:
        client.problems.append("the program did not end after its window closed")
    return status


try:
    driver.run_session([program] + tracks, {"problems": []}, session)
finally:
    if pid:
        os.kill(pid, signal.SIGCONT)
