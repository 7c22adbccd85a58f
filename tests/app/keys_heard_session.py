# SPDX-License-Identifier: GPL-3.0-or-later
"""What the keyboard alone does, and what the screen reader Orca (its debug log as its ear) says
of it, in the real window: under a session bus of its own (dbus-run-session) the accessibility
bus's launcher starts when this session asks for its address, and the program joins it. The keys
go in through xdotool; what the window shows is read from the accessibility tree.

Usage: keys_heard_session.py MODE PROGRAM TERMINAL_FILE [TITLES_JSON]
(the library's titles, as keyboard_session.py takes them; unused here).
MODE "device": the output device chosen by keyboard: Tab to the transport's device button,
Return, the chooser has the keyboard on the device in use, an item named by the device; Down and
Return pick the second device, the chooser closes, its button has the keyboard again and the
settings' device button and the chooser opened again say the device taken; Escape from the
chooser gives the keyboard back to its button; the same from the audio settings' device button.
Orca speaks each device's name as the keyboard reaches it. MODE "device managed": the same under
a window manager. MODE "delete playlist": four playlists made in the playlists panel by keyboard,
and Delete on a playlist's row asks whether to delete it; the question answered from each of its
controls by keyboard (Cancel, Delete, Return on its "Do not show this message again" box, which
gives the default answer, Escape): the playlist deleted or kept as answered, and the keyboard
afterwards on a row of the playlists, the deleted one's place taken by the row below it.
MODE "rows heard": with Orca listening, an album's page opened from the albums grid and Tab on to
its tracks; Down three times: Orca speaks each row's title, and no flood of events made it prune
its queue meanwhile. MODE "saved": with Orca listening, a track's title edited in the metadata
panel opened from the header's button and saved by Ctrl+S: Orca speaks "Saved"; MODE "saved
managed" the same under a window manager. MODE "controls heard": with Orca listening, a track
played and paused from the transport; Orca says the position slider's time of the whole in words
and the volume slider's percentage as Tab reaches them and after an arrow, never a bare number,
the mute button's state each way Return sets it and the repeat button's three modes by name.
MODE "added heard": with Orca listening, a playlist made in the playlists panel and a track
added to it from its row's menu: Orca says "1 track added to" it; then a smart playlist made,
a rule added in its filters editor by keyboard and the first Tab onto the rule's value leaves
the keyboard in its text field, which Orca says. MODE "edits
heard": with Orca listening, Delete, Ctrl+X and Ctrl+V in the play queue (stored with a track in
it twice, the player stopped) each leave the keyboard on the row that took the edited one's place
or on the row pasted, which Orca says as a notice, and never the track the stopped player shows;
every row then chosen and deleted, Orca says "No tracks" as a notice, and Ctrl+Z brings the rows
back; a playlist renamed by F2 is said by its new name, and Delete on its row deletes it once the
question is answered, the keyboard then on the row before it.
Prints one JSON object: "problems", "exit" (the program's status) and what was seen.
Nothing here waits on the clock but for a logged line or a state, with a bound."""
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from accessible_tree import CHECKED, ITEMS, SHOWING, VISIBLE, joined_reader  # noqa: E402
from remote_client import until  # noqa: E402
from screen_reader import Orca  # noqa: E402
from window_driver import WindowDriver, run, send_keys, start_window_manager  # noqa: E402

mode, program, terminal_path = sys.argv[1:4]
summary = {"problems": [], "seen": {}}
problems = summary["problems"]
seen = summary["seen"]
driver = WindowDriver(terminal_path)
folder = os.path.dirname(os.path.abspath(terminal_path))
DEVICE_BUTTON = "Choose Audio Device"


def key(*keys):
    """The keys as the keyboard types them, to the window the display gives the keyboard to."""
    send_keys(None, "--clearmodifiers", *keys)


def focus_now(tree, app, test=lambda focus: True, seconds=15):
    """(role, name) of what has the keyboard once `test` holds for it, or None."""
    return until(lambda: (lambda f: f if f and test(f) else None)(tree.focused(app)), seconds)


def moved(tree, app, keys, test=lambda focus: True, seconds=15):
    """The keys typed; (role, name) of what has the keyboard once it left what had it before and
    `test` holds, or None."""
    before = tree.focused_object(app)
    key(keys)
    found = until(lambda: (lambda f: f if f and (not before or f[0] != before[0]) and test(f[1:]) else None)(
        tree.focused_object(app)), seconds)
    return tuple(found[1:]) if found else None


def tab_stops():
    return re.findall(r"Tab stop: (\w+) (\w*) \"([^\"\n]*)\"", driver.terminal())


# (Orca, the reader's tree, the program) while Orca listens.
LISTENING = []


def tabbed():
    """Tab typed; the main window's stops once it logged one more, or None. Where Orca listens,
    once Orca took what has the keyboard then as its focus too, within a bound, as a user who
    listens goes on: Tabs typed faster than Orca reads the events they bring pile its queue into
    a flood, which it sheds focus changes from, and it says last a place the keyboard left."""
    before = len(tab_stops())
    followed = len(LISTENING[0][0].focus_changes()) if LISTENING else 0
    key("Tab")
    stops = until(lambda: tab_stops() if len(tab_stops()) > before else None, 15)
    if stops and LISTENING:
        orca, tree, app = LISTENING[0]
        found = tree.focused_object(app)
        now = tuple(found[1:]) if found else None
        # A view that takes the keyboard tells a reader the item that has it, after its own
        # focus: told the view alone, Orca says the view's name and role and not the row the
        # keys act on.
        view = None
        if found and found[1] in ITEMS:
            parent = tree.prop(found[0], "Parent")
            view = tree.name((str(parent[0]), str(parent[1]))) if parent is not None else None
        if not orca_took(orca, followed, now):
            if view and orca_took(orca, followed, (None, view), seconds=0):
                problems.append("Tab to %r: Orca was told its view %r alone" % (now, view))
            else:
                seen.setdefault("tab stops Orca did not follow", []).append(now)
    return stops


def took_name(change, name):
    """Whether Orca's focus change `change` took an object named `name`. By its name: Orca words
    a table's cell "table cell", where the tree's role says "cell"."""
    return change.split(" to [", 1)[-1].split(" | ", 1)[-1].startswith(name + "]")


def orca_took(orca, since, focus, seconds=10):
    """The focus change, after Orca's first `since`, that took `focus` ((role, name)) as Orca's
    focus, once it came within `seconds`; None otherwise."""
    if not focus:
        return None
    return orca.until(lambda: next((change for change in orca.focus_changes()[since:] if took_name(change, focus[1])),
                                   None), seconds)


def followed(orca, tree, app, keys):
    """The keys typed where the window logs no stop; (role, name) of what has the keyboard once
    it moved, once Orca took it as its focus too (within a bound), as a user who listens goes
    on; None where the keyboard did not move. Keys typed ahead of Orca reach the program before
    Orca reads the focus they bring: Orca, echoing the next key, then takes what has the keyboard
    by then as its focus without a word, and the focus's own event tells it nothing new."""
    since = len(orca.focus_changes())
    now = moved(tree, app, keys)
    if now and not orca_took(orca, since, now):
        seen.setdefault("stops Orca did not follow", []).append(now)
    return now


def tab_to(region, name, limit=60):
    """Tabs on until the main window logs its stop `name` in `region`; whether it came there."""
    for _ in range(limit):
        stops = tabbed()
        if not stops:
            return False
        if stops[-1][0] == region and stops[-1][1] == name:
            return True
    return False


def heard(orca, since, name, seconds=60):
    """Whether Orca, after its first `since` utterances, spoke `name` (first, as it presents a
    focus)."""
    return bool(name) and orca.until(lambda: any(said.startswith(name) for said in orca.told(since)) or None, seconds)


def chooser_items(tree, app):
    """(name, selected) of each item of the open chooser's dialog, in order; [] while none shows."""
    for window in tree.children(app):
        if tree.role(window) == "dialog" and tree.name(window) == "Output device":
            return [(tree.name(ref) or "", 23 in states) for ref, role, states, _ in tree.walk(window) if role == "list item"]
    return []


def in_the_chooser(tree, app, orca, opened_by, what):
    """Return typed on the button that opens the chooser; (role, name) of its item that has the
    keyboard then, which Orca spoke, or None."""
    mark = len(driver.terminal())
    said = len(orca.spoken())
    key(opened_by)
    if not driver.logged(r"Audio device chooser:", mark, 30):
        return problems.append("%s: Return opened no chooser" % what)
    item = focus_now(tree, app, lambda f: f[0] == "list item")
    seen.setdefault("chooser opened", []).append([what, item, tree.focused(app), chooser_items(tree, app)])
    if not item:
        return problems.append("%s: the chooser did not take the keyboard onto a device: %r" % (what, tree.focused(app)))
    if not heard(orca, said, item[1]):
        problems.append("%s: Orca did not say the device %r: %r" % (what, item[1], orca.spoken()[said:]))
    return item


def escape_gives_the_keyboard_back(tree, app, button, what):
    mark = len(driver.terminal())
    key("Escape")
    if not driver.logged(r"Anchored window closed: audioDeviceChooser", mark, 30):
        problems.append("%s: Escape did not close the chooser" % what)
    back = focus_now(tree, app, lambda f: f == button)
    if not back:
        problems.append("%s: Escape did not give the keyboard back to %r: %r" % (what, button, tree.focused(app)))


def the_device_chosen(window, tree, app, orca):
    if not tab_to("transport", "dacSelectionButton"):
        return problems.append("Tab never reached the transport's device button")
    button = focus_now(tree, app, lambda f: f[1] == DEVICE_BUTTON)
    if not button:
        return problems.append("the device button with the keyboard is not named %r: %r" % (DEVICE_BUTTON, tree.focused(app)))
    first = in_the_chooser(tree, app, orca, "Return", "from the transport")
    if not first:
        return
    items = chooser_items(tree, app)
    if len(items) < 2:
        return problems.append("the chooser lists fewer than two devices: %r" % items)
    if not items[0][1] or first[1] != items[0][0]:
        problems.append("the chooser did not open on the device in use %r: %r" % (items, first))
    said = len(orca.spoken())
    second = moved(tree, app, "Down", lambda f: f[0] == "list item")
    if not second or second[1] != items[1][0]:
        return problems.append("Down in the chooser did not go on to %r: %r" % (items[1][0], second))
    if not heard(orca, said, second[1]):
        problems.append("Orca did not say the device %r after Down: %r" % (second[1], orca.spoken()[said:]))
    mark = len(driver.terminal())
    key("Return")
    if not driver.logged(r"Output device picked in the chooser: " + re.escape(second[1]), mark, 30):
        problems.append("Return on %r picked nothing" % second[1])
    if not driver.logged(r"Anchored window closed: audioDeviceChooser", mark, 30):
        problems.append("the chooser stayed open after Return picked %r" % second[1])
    if not focus_now(tree, app, lambda f: f == button):
        problems.append("after the pick the keyboard is not back on the device button: %r" % (tree.focused(app),))
    back = tree.focused_object(app)
    said_on_button = str(tree.prop(back[0], "Description") or "") if back else ""
    seen["device button says"] = said_on_button
    if second[1] not in said_on_button:
        problems.append("the device button does not say the device taken %r: %r" % (second[1], said_on_button))
    again = in_the_chooser(tree, app, orca, "Return", "opened again")
    if again and again[1] != second[1]:
        problems.append("opened again the chooser is not on the device taken %r: %r" % (second[1], again))
    chosen = chooser_items(tree, app)
    if not any(name == second[1] and selected for name, selected in chosen):
        problems.append("opened again the chooser does not say %r is in use: %r" % (second[1], chosen))
    escape_gives_the_keyboard_back(tree, app, button, "from the transport")
    # The audio settings' device button says the device taken, and opens the chooser too.
    mark = len(driver.terminal())
    key("ctrl+comma")
    if not driver.logged(r"Page shown: settings", mark, 30):
        return problems.append("Ctrl+, did not open the settings")
    tab = focus_now(tree, app, lambda f: f[0] == "page tab", 15)
    for _ in range(8):
        if tab and tab[1].lower() == "audio":
            break
        tab = moved(tree, app, "Right", lambda f: f[0] == "page tab")
    else:
        return problems.append("Right on the settings' tabs never reached Audio: %r" % (tree.focused(app),))
    if not tab_to("page", "activeDeviceButton"):
        return problems.append("Tab never reached the audio settings' device button")
    settings_button = focus_now(tree, app, lambda f: f[0] != "page tab")
    seen["settings device button"] = settings_button
    if not settings_button or second[1] not in settings_button[1]:
        problems.append("the audio settings' device button does not say %r: %r" % (second[1], settings_button))
    if in_the_chooser(tree, app, orca, "Return", "from the audio settings"):
        escape_gives_the_keyboard_back(tree, app, settings_button, "from the audio settings")


def outline_rows(tree, app):
    """The names of the playlists outline's rows on show, top to bottom."""
    for ref, role, states, _ in tree.walk(app):
        if role == "tree" and tree.name(ref) == "Playlists" and SHOWING in states:
            return [tree.name(item) or "" for item, item_role, item_states, _ in tree.walk(ref)
                    if item_role == "tree item" and SHOWING in item_states]
    return []


PLAYLISTS = ["Alpha Keys", "Bravo Keys", "Charlie Keys", "Delta Keys"]


def playlists_made(tree, app, names=PLAYLISTS):
    """The playlists panel opened from the header's button and `names` made from its New
    Playlist button, each named as typed; whether all were made."""
    if not tab_to("header", "headerPlaylistButton"):
        return problems.append("Tab never reached the playlists button")
    key("Return")
    if not focus_now(tree, app, lambda f: f[1] != "Playlists"):
        return problems.append("Return on the playlists button gave the panel no keyboard")
    for name in names:
        for _ in range(30):
            if tree.focused(app) == ("push button", "New Playlist"):
                break
            moved(tree, app, "Tab")
        else:
            return problems.append("Tab never reached the panel's New Playlist button")
        mark = len(driver.terminal())
        key("Return")
        if not focus_now(tree, app, lambda f: f == ("text", "Playlist Name")):
            return problems.append("New Playlist gave no name editor: %r" % (tree.focused(app),))
        key("ctrl+a")
        run("xdotool", "type", "--delay", "20", name)
        key("Return")
        if not driver.logged(r"Playlists rows:[^\n]* %s \d" % re.escape(name), mark, 30):
            return problems.append("the new playlist did not keep the name %r" % name)
        if not focus_now(tree, app, lambda f: f == ("tree item", name)):
            return problems.append("the new playlist's row %r has not the keyboard: %r" % (name, tree.focused(app)))
    return True


def answered(tree, app, name, answer, deleted, orca=None):
    """Up or Down to the playlist `name`'s row, Delete, the question answered by `answer`
    (Escape, Return on the default button that has the keyboard as it opens, or Return on the
    control Tab reaches that `answer` names as (role, name)); the playlist gone when `deleted`,
    else kept, and the keyboard afterwards on a row of the playlists: the deleted one's place
    taken by the row below it (or above it, at the end), a kept one's own."""
    what = "%s answered by %r" % (name, answer)
    rows = until(lambda: (lambda shown: shown if name in shown else None)(outline_rows(tree, app)), 15)
    if not rows:
        return problems.append("%s: no row of %r: %r" % (what, name, outline_rows(tree, app)))
    for _ in range(len(rows) + 2):
        focus = tree.focused(app)
        if focus == ("tree item", name):
            break
        if not focus or focus[0] != "tree item" or focus[1] not in rows:
            return problems.append("%s: the keyboard is not on a playlists row: %r" % (what, focus))
        moved(tree, app, "Down" if rows.index(focus[1]) < rows.index(name) else "Up")
    else:
        return problems.append("%s: the arrows never came to its row: %r" % (what, tree.focused(app)))
    mark = len(driver.terminal())
    key("Delete")
    if not driver.logged(r"Popup shown over the main window: Delete Playlist", mark, 30):
        return problems.append("%s: Delete on the row asked nothing" % what)
    if not focus_now(tree, app, lambda f: f == ("push button", "Cancel")):
        problems.append("%s: the question's Cancel has not the keyboard: %r" % (what, tree.focused(app)))
    if isinstance(answer, tuple):
        for _ in range(6):
            if tree.focused(app) == answer:
                break
            moved(tree, app, "Tab")
        else:
            return problems.append("%s: Tab never reached %r in the question" % (what, answer))
    said = len(orca.spoken()) if orca else 0
    key("Escape" if answer == "Escape" else "Return")
    if not driver.logged(r"Popup answered in the main window", mark, 30):
        return problems.append("%s: the question was not answered" % what)
    index = rows.index(name)
    left = [row for row in rows if row != name] if deleted else rows
    place = name if not deleted else (rows[index + 1] if index + 1 < len(rows) else rows[index - 1])
    now = until(lambda: (lambda shown: shown if shown == left else None)(outline_rows(tree, app)), 30)
    if not now:
        problems.append("%s: the playlists are %r, not %r" % (what, outline_rows(tree, app), left))
    if not focus_now(tree, app, lambda f: f == ("tree item", place)):
        problems.append("%s: the keyboard is not on the row %r afterwards: %r" % (what, place, tree.focused(app)))
    # Where Orca listens it says the row the keyboard is left on, not the playlists' tree alone.
    if orca and not heard(orca, said, place, 30):
        problems.append("%s: Orca did not say the row %r afterwards: %r" % (what, place, orca.told(said)))
    seen.setdefault("answers", []).append([what, outline_rows(tree, app), tree.focused(app),
                                           orca.told(said) if orca else None])


def the_question_answered(tree, app):
    """The Delete Playlist question answered from each of its controls; its default answer, the
    one Return gives from the box too, is Cancel."""
    if not playlists_made(tree, app):
        return
    answered(tree, app, "Bravo Keys", "Escape", False)
    answered(tree, app, "Bravo Keys", "Return", False)
    answered(tree, app, "Bravo Keys", ("check box", "Do not show this message again"), False)
    answered(tree, app, "Bravo Keys", ("push button", "Delete"), True)
    answered(tree, app, "Delta Keys", ("push button", "Delete"), True)


FLOOD = "Pruning event queue due to flood"


def to_the_album_tracks(tree, app):
    """The first album's page opened from the albums grid by Return, and Tab on to its tracks;
    whether the keyboard came there (a problem said where it did not)."""
    if not tab_to("page", "gridView"):
        return problems.append("Tab never reached the albums grid")
    if not focus_now(tree, app, lambda f: f[0] == "list item" and f[1]):
        return problems.append("Tab to the albums grid put the keyboard on no tile: %r" % (tree.focused(app),))
    mark = len(driver.terminal())
    key("Return")
    if not driver.logged(r"Page shown: albumDetails", mark, 30):
        return problems.append("Return on the album opened nothing")
    return tab_to_tracks("the album's")


def tab_to_tracks(whose):
    """Tab on until the page's track table has the keyboard; whether it came there (a problem
    said where it did not)."""
    for _ in range(30):
        stops = tabbed()
        if not stops:
            return problems.append("a Tab moved the keyboard nowhere")
        if stops[-1][0] == "page" and "able" in stops[-1][1]:
            return True
    return problems.append("Tab never reached %s tracks" % whose)


def rows_heard(orca, tree, app):
    """Down three times in an album's track table, each row's title spoken by Orca, none of its
    events pruned meanwhile."""
    if not to_the_album_tracks(tree, app):
        return
    # The table's arrival read out first: Orca says the row it lands on, or the table.
    orca.until(lambda: any(re.match(r"song\d+", said) or said.startswith("table") for said in orca.told(0)) or None, 60)
    floods = orca.log().count(FLOOD)
    start = len(orca.log())
    titles = []
    for press in range(3):
        said = len(orca.spoken())
        key("Down")
        title = orca.until(lambda: next((m.group(0) for m in (re.match(r"song\d+", t) for t in orca.told(said)) if m
                                    and (not titles or m.group(0) != titles[-1])), None), 30)
        titles.append(title)
        if not title:
            problems.append("Orca said no new row's title after Down %d: %r" % (press + 1, orca.spoken()[said:]))
    seen["rows heard"] = titles
    pruned = orca.log().count(FLOOD) - floods
    seen["floods while moving"] = pruned
    if pruned:
        problems.append("Orca pruned its event queue %d times while the rows moved" % pruned)
        # What Orca queued meanwhile, which its log holds with CORVELANE_ORCA_EVENTS=all.
        queued = {}
        for found in re.findall(r"Queueing (\S+) \[([^|\]]*)\|([^\]]*)\]", orca.log()[start:]):
            queued[" ".join(part.strip() for part in found)] = queued.get(" ".join(part.strip() for part in found), 0) + 1
        seen["queued while moving"] = sorted(queued.items(), key=lambda item: -item[1])[:25]


def saved_heard(orca, tree, app):
    """A track's title typed in the metadata panel and saved by Ctrl+S: Orca says "Saved"."""
    if not to_the_album_tracks(tree, app):
        return
    key("Down")
    if not focus_now(tree, app, lambda f: f[0] in ("table cell", "cell")):
        return problems.append("Down on the album's tracks chose no row: %r" % (tree.focused(app),))
    if not tab_to("header", "headerMetadataButton"):
        return problems.append("Tab never reached the metadata button")
    key("Return")
    if not focus_now(tree, app, lambda f: f[1] != "Metadata"):
        return problems.append("Return on the metadata button gave the panel no keyboard")
    said = len(orca.spoken())
    since = len(orca.focus_changes())
    for _ in range(40):
        if tree.focused(app) and tree.focused(app)[1] == "Title":
            break
        said = len(orca.spoken())
        since = len(orca.focus_changes())
        followed(orca, tree, app, "Tab")
    else:
        return problems.append("Tab never reached the panel's Title: %r" % (tree.focused(app),))
    # Orca reads the events in its own time: the save waits for it to have caught up with the
    # field (a notice in a window it does not yet take as the active one it passes over). Where
    # the program's toolkit stopped waiting for Orca's answer to the Tab (a loaded machine) and
    # moved on, Orca took the field as its focus without a word, which it says in its log: the
    # field is left and Tabbed to again, once Orca caught up with each.
    for _ in range(3):
        took = orca_took(orca, since, ("text", "Title"), seconds=30)
        if not took or not took.endswith("Notify: False"):
            break
        seen.setdefault("Title taken by Orca without a word", []).append(took)
        followed(orca, tree, app, "shift+Tab")
        said = len(orca.spoken())
        since = len(orca.focus_changes())
        followed(orca, tree, app, "Tab")
    if not heard(orca, said, "Title"):
        problems.append("Orca never said the panel's Title: %r" % orca.spoken()[-20:])
    key("ctrl+a")
    run("xdotool", "type", "--delay", "20", "keyed")
    # The letters reach the field through Orca, which holds each key until it let it by: the
    # save waits for the field to hold them all.
    field = tree.focused_object(app)
    if not field or not until(lambda: str(tree.call(field[0], "GetText", 0, -1, interface="org.a11y.atspi.Text")) == "keyed"
                              or None, 30):
        problems.append("the panel's Title never read what was typed")
    said = len(orca.spoken())
    mark = len(driver.terminal())
    floods = orca.log().count(FLOOD)
    key("ctrl+s")
    if not driver.logged(r"Track panel save finished", mark, 30):
        return problems.append("Ctrl+S in the metadata panel saved nothing")
    if not orca.until(lambda: any(re.match(r"(notification )?Saved", t) for t in orca.told(said)) or None, 60):
        problems.append("Orca did not say the save: %r" % orca.spoken()[said:])
    # The panel's refill after the save is no flood of events Orca sheds the notice among.
    if orca.log().count(FLOOD) > floods:
        problems.append("Orca pruned its event queue %d times as the save refilled the panel" % (
            orca.log().count(FLOOD) - floods))
        seen["orca about it"] = [line[:300] for line in orca.log().split("\n") if "Saved" in line or "notification" in line.lower()][-30:]
    seen["after Ctrl+S"] = orca.spoken()[said:]


# What Orca says where a word is wanted and a bare number (as a slider's value reads to it)
# would be said instead.
BARE_NUMBER = re.compile(r"(.* slider )?-?\d+(\.\d+)?\.?")
POSITION_WORDS = re.compile(r"\d+ (minutes?|seconds?)( \d+ seconds?)? of \d+ (minutes?|seconds?)( \d+ seconds?)?")
PERCENT_WORDS = re.compile(r"\d+ (%|percent)")


def words_heard(orca, since, words, what, other_than=None, seconds=30):
    """What Orca, after its first `since` utterances, said that `words` (a pattern) finds, other
    than `other_than`; a problem said where it said none, or said a bare number (a slider's
    value as its number, alone or after the slider's name and role)."""
    def found_words():
        for said in orca.told(since):
            found = words.search(said)
            if found and found.group(0) != other_than:
                return found.group(0)
        return None
    found = orca.until(found_words, seconds)
    bare = [said for said in orca.told(since) if BARE_NUMBER.fullmatch(said.strip())]
    seen.setdefault("controls heard", []).append([what, orca.told(since)[-6:]])
    if not found:
        problems.append("%s: Orca did not say %r: %r" % (what, words.pattern, orca.told(since)))
    if bare:
        problems.append("%s: Orca said bare numbers %r" % (what, bare))
    return found


def pressed_heard(orca, keys, words, what, other_than=None):
    """`keys` typed on the control that has the keyboard: Orca says `words` of its new state."""
    said = len(orca.spoken())
    key(keys)
    return words_heard(orca, said, words, what, other_than)


def tab_to_heard(orca, region, name):
    """Tabs on until the main window logs its stop `name` in `region`; Orca's count of
    utterances before the last Tab, or None where the keyboard never came there."""
    for _ in range(60):
        said = len(orca.spoken())
        stops = tabbed()
        if not stops:
            return None
        if stops[-1][0] == region and stops[-1][1] == name:
            return said
    return None


def play_button_shows(tree, app, name):
    """Whether a play button on show reads `name` ("Play" or "Pause")."""
    return name in [tree.name(ref) for ref, role, states, _ in tree.walk(app)
                    if role in ("push button", "toggle button") and SHOWING in states and tree.name(ref) in ("Play", "Pause")]


def controls_heard(orca, tree, app):
    """A track played from an album's page and paused from the transport: Tab to the position
    slider, Orca says its time of the whole in words, and again after Right; the volume slider
    says its percentage, after Down too; the repeat button each of its three modes by name as
    Return goes round them; the mute button its state each way."""
    if not to_the_album_tracks(tree, app):
        return
    mark = len(driver.terminal())
    key("Down", "Return")
    if not driver.logged(r"Table play from row (\d+)", mark, 30):
        return problems.append("Return on a track played nothing")
    popup = driver.logged(r"Popup shown over the main window: ([^\n]+)|Info: Initialising the audio device", mark, 30)
    # A loud volume asks first: answered by the popup's play button.
    if popup and popup.group(1):
        seen["popup"] = popup.group(1)
        if not tab_to("popup", "popupButton1", 6):
            return problems.append("Tab never reached the popup's play button")
        key("Return")
    if not until(lambda: play_button_shows(tree, app, "Pause"), 60):
        return problems.append("the track never played: %r" % (tree.focused(app),))
    # Paused: the position holds still while it is heard, and the track cannot end meanwhile.
    if not tab_to("transport", "playPauseButton"):
        return problems.append("Tab never reached the play button")
    key("Return")
    if not until(lambda: play_button_shows(tree, app, "Play"), 30):
        return problems.append("the play button's Return did not pause")
    said = tab_to_heard(orca, "transport", "playingPositionSlider")
    if said is None:
        return problems.append("Tab never reached the position slider")
    arrived = words_heard(orca, said, POSITION_WORDS, "Tab to the position slider")
    # The words of the new position, not the old one's again.
    pressed_heard(orca, "Right", POSITION_WORDS, "Right on the position slider", arrived)
    said = tab_to_heard(orca, "transport", "audioVolumeSlider")
    if said is None:
        return problems.append("Tab never reached the volume slider")
    arrived = words_heard(orca, said, PERCENT_WORDS, "Tab to the volume slider")
    pressed_heard(orca, "Down", PERCENT_WORDS, "Down on the volume slider", arrived)
    said = tab_to_heard(orca, "transport", "audioVolumeMuteButton")
    if said is None:
        return problems.append("Tab never reached the mute button")
    words_heard(orca, said, re.compile(r"not muted"), "Tab to the mute button")
    pressed_heard(orca, "Return", re.compile(r"(?<!not )muted"), "Return on the mute button")
    pressed_heard(orca, "Return", re.compile(r"not muted"), "Return again on the mute button")
    said = tab_to_heard(orca, "transport", "loopButton")
    if said is None:
        return problems.append("Tab never reached the repeat button")
    words_heard(orca, said, re.compile(r"Not active"), "Tab to the repeat button")
    for mode in ("Repeat All", "Repeat One", "Not active"):
        pressed_heard(orca, "Return", re.compile(re.escape(mode)), "Return on the repeat button to %s" % mode)


def menu_to(tree, app, name, limit=14, seconds=30):
    """Down through the open menu until its item `name` has the keyboard; whether it came there.
    Each Down is typed once the one before it moved the keyboard, within a bound: a reader's
    bridge holds every press until the reader let it through, and the tree meanwhile still says
    the item it left; a Down typed again on that took the menu a step past `name` once both
    came, while the tree said `name` between them, and the Right after it fell on a plain
    item, which opens nothing."""
    at = focus_now(tree, app, lambda f: f[0] == "menu item", seconds)
    for _ in range(limit):
        if not at or at == ("menu item", name):
            break
        key("Down")
        # Another item of a menu, never a look that found none (a reply that did not come, the
        # row under the menu): that was no step, and a Down typed on it was one too many.
        at = focus_now(tree, app, lambda f, before=at: f[0] == "menu item" and f != before, seconds)
    return at == ("menu item", name)


def submenu_opened(tree, app, seconds=30):
    """Right typed on the menu item that has the keyboard; (role, name) of the item of its
    submenu the keyboard then came to, or a problem: what has the keyboard where Right left it
    in the item's own menu (moved, or nothing opened within the bound)."""
    item = tree.focused_object(app)
    if not item:
        return None, "no menu item had the keyboard"
    menu = tree.prop(item[0], "Parent")
    menu = (str(menu[0]), str(menu[1])) if menu is not None else None

    def inside(ref):
        parent = tree.prop(ref, "Parent")
        return parent is not None and (str(parent[0]), str(parent[1])) != menu

    key("Right")
    found = until(lambda: (lambda f: f if f and f[0] != item[0] and f[1] == "menu item" else None)(
        tree.focused_object(app)), seconds, 0.2)
    if not found:
        return None, "Right on %r opened nothing: %r" % (item[2], tree.focused(app))
    if not inside(found[0]):
        return None, "Right on %r moved the keyboard in its own menu to %r" % (item[2], found[2])
    return tuple(found[1:]), None


def added_heard(orca, tree, app):
    """A playlist made in the playlists panel, then back in the main window a track of an
    album's page added to it from its row's menu (the menu key, Add to Playlist, the playlist):
    Orca says the result, "1 track added to" the playlist."""
    if not playlists_made(tree, app, PLAYLISTS[:1]):
        return
    key("Escape")
    if not focus_now(tree, app, lambda f: f[1] != PLAYLISTS[0]):
        return problems.append("Escape left the keyboard in the playlists panel: %r" % (tree.focused(app),))
    if not to_the_album_tracks(tree, app):
        return
    # The row the Down came to, not the one Tab left the keyboard on (a cell had the keyboard
    # before the Down): a Down still on its way when the menu opens moves the menu's keyboard.
    if not moved(tree, app, "Down", lambda f: f[0] in ("table cell", "cell")):
        return problems.append("Down on the album's tracks chose no row: %r" % (tree.focused(app),))
    mark = len(driver.terminal())
    key("Menu")
    if not driver.logged(r"Table more menu: ", mark, 15) or not focus_now(tree, app, lambda f: f[0] == "menu item"):
        return problems.append("the menu key on a track row opened no menu: %r" % (tree.focused(app),))
    if not menu_to(tree, app, "Add to Playlist"):
        return problems.append("the row's menu has no Add to Playlist: %r" % (tree.focused(app),))
    wrong = submenu_opened(tree, app)[1]
    if wrong:
        return problems.append(wrong)
    if not menu_to(tree, app, PLAYLISTS[0]):
        return problems.append("Add to Playlist does not offer %r: %r" % (PLAYLISTS[0], tree.focused(app)))
    said = len(orca.spoken())
    key("Return")
    told = "1 track added to " + PLAYLISTS[0]
    if not orca.until(lambda: any(told in t for t in orca.told(said)) or None, 30):
        problems.append("Orca did not say %r: %r" % (told, orca.told(said)))
    seen["added heard"] = orca.told(said)


def rule_heard(orca, tree, app):
    """A smart playlist made from File > New Smart Playlist; its filters editor given the
    keyboard by Return on the header's Filter button, Tab on to its "+  Add Rule", whose Return
    adds a rule with the keyboard on its criterion; Tab to its comparison and Tab again: the first
    Tab onto the new rule's value leaves the keyboard in its text field, which Orca says."""
    mark = len(driver.terminal())
    if not menu_item(tree, app, "f", "New Smart Playlist"):
        return problems.append("the File menu never came to New Smart Playlist: %r" % (tree.focused(app),))
    if not focus_now(tree, app, lambda f: f == ("text", "Playlist Name")):
        return problems.append("New Smart Playlist offered no title to type: %r" % (tree.focused(app),))
    key("Return")
    if not focus_now(tree, app, lambda f: f != ("text", "Playlist Name")):
        return problems.append("Return kept the keyboard in the title: %r" % (tree.focused(app),))
    if not driver.logged(r"Page shown: playlistDetails", mark, 30):
        return problems.append("the new smart playlist's page never showed")
    # The playlists panel the smart playlist was made in keeps the keyboard: Escape gives it
    # back to the main window, whose header's Filter button opens the playlist's rules.
    key("Escape")
    walked = []
    for _ in range(60):
        if tree.focused(app) == ("check box", "Filter"):
            break
        walked.append(followed(orca, tree, app, "Tab"))
    else:
        return problems.append("Tab never reached the header's Filter button: %r" % (walked,))
    # A new smart playlist arrives with its rules shown, the Filter button checked: Return
    # there hides them and keeps the keyboard on the button, the next Return shows them again
    # with the keyboard in them. Read the button's state rather than guess it from a timeout.
    button = tree.focused_object(app)
    if button and CHECKED in tree.states(button[0]):
        key("Return")
        if not until(lambda: CHECKED not in tree.states(button[0]), 15):
            return problems.append("Return on the checked Filter button left its rules shown")
        if tree.focused(app) != ("check box", "Filter"):
            return problems.append("hiding the rules moved the keyboard off the Filter button: %r"
                                   % (tree.focused(app),))
    key("Return")
    if not focus_now(tree, app, lambda f: f[1] != "Filter", 30):
        return problems.append("Return on the Filter button gave the filters editor no keyboard: %r"
                               % (tree.focused(app),))
    for _ in range(30):
        if tree.focused(app) == ("push button", "+  Add Rule"):
            break
        followed(orca, tree, app, "Tab")
    else:
        return problems.append("Tab in the filters editor never reached + Add Rule: %r" % (tree.focused(app),))
    rules = re.compile(r"Value, rule (\d+)")
    key("Return")
    if not focus_now(tree, app, lambda f: f[0] == "combo box"):
        return problems.append("Return on + Add Rule left no criterion with the keyboard: %r" % (tree.focused(app),))
    if not followed(orca, tree, app, "Tab"):
        return problems.append("Tab from the new rule's criterion went nowhere: %r" % (tree.focused(app),))
    said = len(orca.spoken())
    changes = len(orca.focus_changes())
    key("Tab")
    field = focus_now(tree, app, lambda f: f[0] == "text" and rules.fullmatch(f[1] or ""))
    seen["new rule's value"] = [tree.focused(app)]
    if not field:
        return problems.append("the first Tab onto the new rule's value left the keyboard at %r" % (tree.focused(app),))
    if not heard(orca, said, field[1], 30):
        problems.append("Orca did not say the new rule's value field %r: %r" % (field[1], orca.told(said)))
    seen["new rule's value"].append(orca.told(said))
    # Orca took the field as its focus, never the cell under it first: a cell it stayed on it
    # said nothing of, and it has no text to read.
    took = orca.until(lambda: (lambda c: c if any(took_name(f, field[1]) for f in c) else None)(
        orca.focus_changes()[changes:]), 30) or orca.focus_changes()[changes:]
    seen["new rule's value"].append(took)
    cells = [f for f in took if re.search(r"\bcell\b", f.split(" to [", 1)[-1])]
    if cells:
        problems.append("Orca took the new rule's value cell as its focus: %r" % cells)


TABLE = "org.a11y.atspi.Table"


def menu_item(tree, app, menu, item):
    """The menu bar's `menu` opened by its Alt key, Down to `item` and Return: whether it came
    there."""
    key("alt+" + menu)
    last = None
    for _ in range(20):
        now = until(lambda: (lambda f: f if f and f[0] == "menu item" and f != last else None)(tree.focused(app)), 2)
        if now == ("menu item", item):
            key("Return")
            return True
        last = now or last
        key("Down")
    key("Escape", "Escape")
    return False


def keyboard_row(tree, app, columns=6):
    """(row, the texts of the row's first `columns` cells: its title among them) of the table
    cell that has the keyboard, as a reader's table gives them; None while no cell has it."""
    found = tree.focused_object(app)
    if not found or found[1] not in ("table cell", "cell"):
        return None
    parent = tree.prop(found[0], "Parent")
    index = tree.call(found[0], "GetIndexInParent")
    if parent is None or index is None:
        return None
    table = (str(parent[0]), str(parent[1]))
    row = tree.call(table, "GetRowAtIndex", int(index), interface=TABLE)
    shown = tree.prop(table, "NColumns", interface=TABLE)
    if row is None or shown is None:
        return None
    texts = []
    for column in range(min(int(shown), columns)):
        cell = tree.call(table, "GetAccessibleAt", int(row), column, interface=TABLE)
        texts.append(tree.name((str(cell[0]), str(cell[1]))) or "" if cell else "")
    return int(row), texts


def notices(orca, since, text):
    """The utterances, after Orca's first `since`, that say `text` as a notice."""
    return [said for said in orca.told(since) if re.fullmatch(r"(notification )?" + re.escape(text) + r"\.?", said)]


def edit_heard(orca, tree, app, keys, row, title, what):
    """`keys` typed in the queue's table: the keyboard then on `row`, the track `title`'s, which
    Orca speaks as a notice, title and artist."""
    said = len(orca.spoken())
    key(*keys.split())
    told = "%s, Band" % title
    if not orca.until(lambda: notices(orca, said, told) or None, 60):
        problems.append("%s: Orca did not say %r: %r" % (what, told, orca.spoken()[said:]))
    place = until(lambda: (lambda at: at if at and at[0] == row and title in at[1] else None)(keyboard_row(tree, app)), 15)
    seen.setdefault("queue edits", []).append([what, keyboard_row(tree, app), orca.spoken()[said:]])
    if not place:
        problems.append("%s: the keyboard is not on row %d, %r's: %r" % (what, row, title, keyboard_row(tree, app)))


def queue_edits_heard(orca, tree, app):
    """The queue as stored (song1, song2, song1 again, song3; the player stopped on the first),
    its page opened from the Go menu and Tab on to its tracks: Delete on the first song1 leaves
    the keyboard on song2, which took its place, not on the other song1; Down and Ctrl+X on that
    song1 leave it on song3; Up and Ctrl+V put the song1 cut after song2, the keyboard on it.
    Orca says each row the keyboard is left on, and never the track the stopped player shows."""
    mark = len(driver.terminal())
    if not menu_item(tree, app, "g", "Play Queue") or not driver.logged(r"Page shown: (\w+)", mark, 30):
        return problems.append("the Go menu's Play Queue showed no page")
    if not tab_to_tracks("the queue's"):
        return
    # Each arrow once Orca said the row the one before came to: typed together, they move the
    # keyboard on and back before Orca reads the first move, and it hears nothing of either
    # (what it said of the row the Tab came to may be spoken before or after the Tab's wait).
    arrived = keyboard_row(tree, app)
    said = len(orca.spoken())
    key("Down")
    down = until(lambda: (lambda at: at if at and at != arrived else None)(keyboard_row(tree, app)), 15)
    if not down:
        return problems.append("Down in the queue's tracks moved the keyboard nowhere: %r" % (keyboard_row(tree, app),))
    if not heard(orca, said, down[1][0]):
        problems.append("Orca never said the queue's row Down came to, %r: %r" % (down[1][0], orca.spoken()[said:]))
    said = len(orca.spoken())
    key("Up")
    start = until(lambda: (lambda at: at if at and at[0] == 0 else None)(keyboard_row(tree, app)), 15)
    if not start or "song1" not in start[1]:
        return problems.append("Up in the queue's tracks did not come to its first row, song1's: %r" % (start,))
    # The edits wait for Orca to have caught up with the table: a notice that comes while it
    # still reads the page's arrival it may drop.
    if not heard(orca, said, "song1"):
        problems.append("Orca never said the queue's first row: %r" % orca.spoken()[said:])
    edit_heard(orca, tree, app, "Delete", 0, "song2", "Delete on the first song1")
    edit_heard(orca, tree, app, "Down ctrl+x", 1, "song3", "Ctrl+X on the second song1")
    edit_heard(orca, tree, app, "Up ctrl+v", 1, "song1", "Ctrl+V after song2")
    # The stopped player came to show song2 as song1 left the top of the queue; a notice of it
    # from the player would come a moment after the row's, and is waited for, within a bound:
    # looked for again each time Orca, which hears each notice shown, wrote more.
    twice = orca.until(lambda: (lambda found: found if len(found) > 1 else None)(notices_shown(tree, app, "song2, Band")),
                       5)
    seen["notices shown"] = [tree.name(ref) for ref, role, _, _ in tree.walk(app) if role == "notification"]
    if twice or len(notices_shown(tree, app, "song2, Band")) != 1:
        problems.append("song2 was told other than once, by its row: %r" % seen["notices shown"])
    # Every row chosen and deleted: no row is left to say, and Orca says the list is empty.
    said = len(orca.spoken())
    key("ctrl+a")
    key("Delete")
    if not orca.until(lambda: notices(orca, said, "No tracks") or None, 60):
        problems.append("emptying the queue: Orca did not say 'No tracks': %r" % orca.spoken()[said:])
    seen["queue emptied"] = orca.spoken()[said:]
    # Undone, the queue holds its edited rows again, as it is stored at the end.
    mark = len(driver.terminal())
    key("ctrl+z")
    if not driver.logged(r"Table shown: 3 rows", mark, 30):
        problems.append("Ctrl+Z did not bring the emptied queue's rows back")


def notices_shown(tree, app, text):
    """The notices of the program's on show that tell a reader `text`. A notice is a child of
    the window it is told from: the windows' children are looked at, not every object of the
    program (a walk of the whole tree, twenty times a second while the wait for a second notice
    lasted, was nearly every question the session asked)."""
    shown = []
    for window in tree.children(app):
        if VISIBLE not in tree.states(window):
            continue
        shown += [ref for ref in tree.children(window) if tree.role(ref) == "notification"
                  and VISIBLE in tree.states(ref) and tree.name(ref) == text]
    return shown


def rename_heard(orca, tree, app):
    """A playlist made in the playlists panel renamed by F2: Orca says the new name as a notice."""
    said = len(orca.spoken())
    if not playlists_made(tree, app, PLAYLISTS[:1]):
        return
    # The rename waits for Orca to have taken the panel's window as the one it presents: a
    # notice in a window it does not yet take as the active one it passes over.
    if not heard(orca, said, "Playlists frame"):
        problems.append("Orca never said the playlists panel's window: %r" % orca.spoken()[said:])
    key("F2")
    if not focus_now(tree, app, lambda f: f[0] == "text"):
        return problems.append("F2 on %r gave no name editor: %r" % (PLAYLISTS[0], tree.focused(app)))
    key("ctrl+a")
    run("xdotool", "type", "--delay", "20", "Zulu Keys")
    said = len(orca.spoken())
    key("Return")
    if not orca.until(lambda: notices(orca, said, "Zulu Keys") or None, 60):
        problems.append("Orca did not say the new name 'Zulu Keys' as a notice: %r" % orca.spoken()[said:])
    seen["renamed"] = [tree.focused(app), orca.spoken()[said:]]
    return True


def session(window):
    tree, app = joined_reader(problems)
    if not driver.logged(r"Grid shows \d+ tiles", 0, 60):
        problems.append("the albums grid never showed")
    tree.listen()
    if mode == "delete playlist":
        the_question_answered(tree, app)
        return driver.close_and_finish(window, problems)
    orca = Orca(folder)
    LISTENING.append((orca, tree, app))
    try:
        # Orca reads the desktop before it takes events in turn: keys typed meanwhile it hears
        # long after, behind the flood of the window's opening.
        if not orca.started() or not orca.until(lambda: "Startup complete" in orca.log() or None, 60):
            problems.append("Orca never spoke: %r" % orca.process.poll())
        elif mode in ("device", "device managed"):
            the_device_chosen(window, tree, app, orca)
        elif mode == "rows heard":
            rows_heard(orca, tree, app)
        elif mode in ("saved", "saved managed"):
            saved_heard(orca, tree, app)
        elif mode == "controls heard":
            controls_heard(orca, tree, app)
        elif mode == "added heard":
            added_heard(orca, tree, app)
            rule_heard(orca, tree, app)
        elif mode == "edits heard":
            queue_edits_heard(orca, tree, app)
            if rename_heard(orca, tree, app):
                answered(tree, app, "Zulu Keys", ("push button", "Delete"), True, orca)
        seen["orca floods"] = len(re.findall(r"Pruning event queue due to flood", orca.log()))
    finally:
        orca.stop()
    return driver.close_and_finish(window, problems)


manager = start_window_manager() if mode.endswith("managed") else None
if mode.endswith("managed") and not manager:
    problems.append("openbox never took the screen")
    summary["exit"] = None
    print(json.dumps(summary))
else:
    driver.run_session([program], summary, session, keys=True)
if manager:
    manager.terminate()
    manager.wait(timeout=30)
