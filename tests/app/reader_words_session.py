# SPDX-License-Identifier: GPL-3.0-or-later
"""What a screen reader is told of the places a keyboard user reads most: a table entered from
the keyboard, the search results as they change under the typed text, the album panel's fields
in the order Tab takes, a text field's selection. Under a session bus of its own
(dbus-run-session), the program on the accessibility bus, on the library reader_session.py's
test makes (eight tracks on two albums).

Usage: reader_words_session.py MODE PROGRAM TERMINAL_FILE
MODE "words": the album page's track table entered with Tab, left with Shift+Tab and entered
again: each time the reader is told a cell of the table's current row after the table, and the
table gives as many columns as it shows headers, each on show; the album panel (the header's
Metadata button on the album's page, F6 into it) gone round with Tab: its General page's
controls are reached top to bottom, each field with its whole text selected; a search typed into
the header's field, then a longer one: a notice of the number of results is told for each, and
the results are list items of lists named by their sections, the see-all buttons named by theirs.
MODE "orca words": with the screen reader Orca listening (its debug log as the ear), the album
panel gone round with Tab: Orca says each field's whole text, never cut short by its last letter;
the audio settings' output device reached with Tab: Orca says it by its name, and reads no run of
the device's rates on the way.
Prints one JSON object: "problems", "exit" (the program's status) and what was seen.
Nothing here waits on the clock but for a logged line, an event or a state, with a bound."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from accessible_tree import ACTIVE, SHOWING, joined_reader  # noqa: E402
from remote_client import until  # noqa: E402
from screen_reader import Orca  # noqa: E402
from window_driver import WindowDriver, send_keys  # noqa: E402

mode, program, terminal_path = sys.argv[1:4]
summary = {"problems": [], "seen": {}}
problems = summary["problems"]
seen = summary["seen"]
driver = WindowDriver(terminal_path)
TEXT = "org.a11y.atspi.Text"
TABLE = "org.a11y.atspi.Table"
COMPONENT = "org.a11y.atspi.Component"


def shown(tree, app, roles):
    """(ref, role, name) of each object on show of `roles`."""
    return [(ref, role, tree.name(ref) or "") for ref, role, states, _ in tree.walk(app)
            if SHOWING in states and role in roles]


def extents(tree, ref):
    found = tree.call(ref, "GetExtents", 0, interface=COMPONENT)
    return tuple(int(v) for v in found) if found else None


def parent_of(tree, ref):
    parent = tree.prop(ref, "Parent")
    return (str(parent[0]), str(parent[1])) if parent is not None else None


def focus_after(tree, mark, test, seconds=15):
    """The first object told focused after event `mark` that passes `test(ref)`, once it came."""
    def told():
        tree.pump()
        for event in tree.events[mark:]:
            ref = (event[3], event[4])
            if event[0] == "StateChanged" and event[1] == "focused" and event[2] == 1 and test(ref):
                return ref
        return None
    return until(told, seconds)


def top_window(tree, app, ref):
    """The program's window that holds `ref`: its ancestor that is a child of the program."""
    for _ in range(60):
        above = parent_of(tree, ref)
        if above is None or above[1] == "/org/a11y/atspi/null":
            return None
        if above == app:
            return ref
        ref = above
    return None


def heard_count(tree):
    tree.pump()
    return len(tree.events)


def focus_changed(tree, app, before):
    """The object with the keyboard once it is another than `before`."""
    return until(lambda: (lambda f: f if f and f[0] != before else None)(tree.focused_object(app)), 10)


def tab_to(window, wanted, keys="Tab", limit=60):
    """Tabs on until the window's next stop (as it logs its stops: region, object name) passes
    `wanted`; that stop, or None."""
    for _ in range(limit):
        mark = len(driver.terminal())
        send_keys(window, keys)
        stop = driver.logged(r"Tab stop: (\w+) (\S+) ", mark, 15)
        if not stop:
            return None
        if wanted(stop.group(1), stop.group(2)):
            return stop.groups()
    return None


def press_stop(window, region, name, shown, what):
    """Return on the window's stop `name` of `region`, reached with Tab; whether the program
    then logged `shown`. `what`: the stop, as a problem names it."""
    if not tab_to(window, lambda at, stop: at == region and stop == name):
        return problems.append("Tab never reached the %s" % what)
    mark = len(driver.terminal())
    send_keys(window, "Return")
    if not driver.logged(shown, mark, 30):
        return problems.append("Return on the %s showed nothing" % what)
    return True


def open_album(window):
    """The albums grid's first album, opened from the keyboard; whether its page showed."""
    return press_stop(window, "page", "gridView", r"Page shown: albumDetails", "albums grid")


def track_table(window, tree, app):
    """The album page's track table, entered from the keyboard, left and entered again."""
    if not open_album(window):
        return
    table = until(lambda: next((o for o in shown(tree, app, ("table",)) if o[2] == "Tracks"), None), 30)
    if not table:
        return problems.append("the album page shows no track table")
    ref = table[0]
    headers = [c for c in tree.children(ref) if tree.role(c) == "column header"]
    shown_headers = [c for c in headers if SHOWING in tree.states(c)]
    columns = tree.prop(ref, "NColumns", TABLE)
    seen["table columns"] = [columns, len(headers), [tree.name(c) for c in shown_headers]]
    if columns != len(shown_headers) or len(headers) != len(shown_headers):
        problems.append("the track table gives %r columns and %d headers, of which %d show: %r" % (
            columns, len(headers), len(shown_headers), [tree.name(c) for c in shown_headers]))

    def in_table(cell):
        return tree.role(cell) in ("table cell", "cell") and parent_of(tree, cell) == ref

    def into_table(region, name):
        return region == "page" and "able" in name

    told = []
    for entry, keys in enumerate(("Tab", "Tab")):
        mark = heard_count(tree)
        if not tab_to(window, into_table, keys):
            return problems.append("Tab never reached the track table (entry %d)" % entry)
        cell = focus_after(tree, mark, in_table, 10)
        told.append(tree.name(cell) if cell else None)
        if not cell:
            problems.append("entering the track table with Tab (entry %d) told no cell of its current row" % entry)
        # Out to the stop before it, from where the next Tab enters it again.
        if not tab_to(window, lambda region, name: not into_table(region, name), "shift+Tab", 1):
            return problems.append("Shift+Tab did not leave the track table")
    seen["table entries told"] = told


def album_panel(window, tree, app):
    """The album panel, opened from the keyboard on the album's page, gone round with Tab:
    its General page's controls are reached top to bottom, each field with its whole text
    selected."""
    if not press_stop(window, "header", "headerMetadataButton", r"Metadata album panel controls:", "metadata button"):
        return
    title = until(lambda: next((o for o in shown(tree, app, ("text",)) if o[2] == "Title"), None), 30)
    if not title:
        return problems.append("the album panel shows no Title field")
    # F6 takes the keyboard from part to part of the window, the panel among them.
    stop = tab_to(window, lambda region, name: region == "panel", "F6", 6)
    if not stop:
        return problems.append("F6 never took the keyboard into the album panel")
    # The panel's window is active once the reader finds the keyboard there.
    first = until(lambda: (lambda f: f if f and f[0] != title[0] and top_window(tree, app, f[0]) ==
                           top_window(tree, app, title[0]) else None)(tree.focused_object(app)), 15)
    if not first:
        return problems.append("the album panel's window never took the keyboard F6 put in it (%r)" % (stop,))
    panel_window = top_window(tree, app, title[0])
    if not until(lambda: ACTIVE in tree.states(panel_window), 15):
        return problems.append("the album panel's window never became active after F6")
    order = []
    round_heard = len(ORCA[0].spoken()) if ORCA else 0
    for _ in range(20):
        before = tree.focused_object(app)
        followed = len(ORCA[0].focus_changes()) if ORCA else 0
        # To the window that has the keyboard: the panel's own.
        send_keys(None, "Tab")
        now = focus_changed(tree, app, before[0] if before else None)
        if not now or now[0] == (first[0] if first else None):
            break
        if ORCA:
            # The next key once Orca has followed the keyboard there, as a user listening does.
            ORCA[0].until(lambda: any("to [%s | %s]" % (now[1], now[2]) in c for c in ORCA[0].focus_changes()[followed:]) or None, 10)
        box = extents(tree, now[0])
        entry = {"role": now[1], "name": now[2], "y": box[1] if box else None}
        if now[1] == "text":
            text = str(tree.call(now[0], "GetText", 0, -1, interface=TEXT) or "")
            selection = tree.call(now[0], "GetSelection", 0, interface=TEXT)
            entry["text"] = text
            entry["selection"] = [int(v) for v in selection] if selection else None
        order.append(entry)
    seen["album panel tab order"] = order
    if ORCA:
        # Orca speaks behind the keys: what it said once it said every field's text, or after
        # a while.
        texts = [e["text"] for e in order if e.get("text")]
        ORCA[0].until(lambda: all(t in said_texts(ORCA[0].told(round_heard)) for t in texts) or None, 15)
        whole_texts_heard(order, ORCA[0].told(round_heard))
    # The General page's controls: from its Title field on, round to the panel's top again.
    names = [e["name"] for e in order]
    if "Title" not in names or "Rating" not in names:
        return problems.append("Tab round the album panel never reached its Title and Rating: %r" % names)
    general = order[names.index("Title"):]
    ys = [e["y"] for e in general]
    if None in ys or ys != sorted(ys):
        problems.append("Tab goes through the album panel out of the order shown: %r" % [
            (e["role"], e["name"], e["y"]) for e in general])
    for entry in general:
        if entry.get("text") and entry.get("selection") != [0, len(entry["text"])]:
            problems.append("the field %r reached by Tab holds %r selected from %r" % (
                entry["name"], entry["text"], entry["selection"]))


def notices_after(tree, mark):
    """The names of the notifications that came into view after event `mark`, in turn."""
    tree.pump()
    return [tree.name((e[3], e[4])) or "" for e in tree.events[mark:]
            if e[0] == "StateChanged" and e[1] == "showing" and e[2] == 1 and tree.role((e[3], e[4])) == "notification"]


def search_results(window, tree, app):
    """A search typed into the header's field, then a longer one: each is told by the number of
    its results once every source answered; the results are items of lists named by their
    sections, each section's see-all button named by it."""
    send_keys(window, "ctrl+f")
    if not until(lambda: (lambda f: f if f and f[2] == "Search" else None)(tree.focused_object(app)), 15):
        return problems.append("Ctrl+F did not put the keyboard in the search field")
    told = []
    for typed, query in ((("h", "a", "r"), "har"), (("b",), "harb")):
        mark = heard_count(tree)
        at = len(driver.terminal())
        send_keys(window, *typed)
        done = driver.logged(r'Search results for "%s":([^\n]*)' % query, at, 60)
        if not done:
            return problems.append("the search for %r showed no results" % query)
        notice = until(lambda: [n for n in notices_after(tree, mark) if re.match(r"^\d+ results?$", n)], 15)
        told.append(notice)
        if not notice:
            problems.append("no notice told the number of results for %r: %r" % (query, notices_after(tree, mark)))
    seen["results told"] = told
    lists = {}
    for ref, role, name in shown(tree, app, ("list",)):
        items = [tree.name(c) or "" for c in tree.children(ref) if tree.role(c) == "list item"]
        if items:
            lists[name] = items
    seen["result lists"] = lists
    for section in ("Albums",):
        if not lists.get(section):
            problems.append("no list of %s results: %r" % (section, lists))
    buttons = sorted(name for _, _, name in shown(tree, app, ("push button",)) if name.startswith("See All"))
    seen["see all buttons"] = buttons
    if not buttons or any(b not in ("See All Albums", "See All Tracks", "See All Artists", "See All Composers") for b in buttons):
        problems.append("the see-all buttons do not say whose results they open: %r" % buttons)


# Orca, when the session listens with it.
ORCA = []


def said_texts(heard):
    """What Orca said, each utterance without its " selected" or full stop."""
    return [re.sub(r"( selected)?\.?$", "", u) for u in heard]


def whole_texts_heard(fields, heard):
    """Each field's text (as the Tab round found them) is heard whole, alone or said selected,
    and never cut short by its last letters."""
    said = said_texts(heard)
    for field in fields:
        text = field.get("text")
        if not text:
            continue
        if text not in said:
            problems.append("Orca never said the %r field's %r whole: %r" % (field["name"], text, heard))
        cut = [u for u in said if u and len(u) < len(text) and text.startswith(u)]
        if cut:
            problems.append("Orca said the %r field's %r cut short: %r" % (field["name"], text, cut))


def device_button(window, tree, app):
    """The audio settings' output device, reached with Tab: Orca says it by its name, with no
    run of the rates before it."""
    if not press_stop(window, "header", "settingsButton", r"Page shown: settings", "settings button"):
        return
    said = len(ORCA[0].spoken()) if ORCA else 0
    stop = tab_to(window, lambda region, name: name == "activeDeviceButton")
    if not stop:
        return problems.append("Tab never reached the output device's button")
    if not ORCA:
        return
    heard = ORCA[0].until(lambda: (lambda t: t if any(u.startswith("Built-in Output push button") for u in t) else None)(
        ORCA[0].told(said)), 15)
    seen["device heard"] = heard
    if not heard:
        return problems.append("Orca never said the output device by its name: %r" % ORCA[0].told(said))
    # What it says on entering the device's box, up to the device itself: no run of rates.
    before = heard[:next(i for i, u in enumerate(heard) if u.startswith("Built-in Output push button"))]
    rates = [u for u in before if re.search(r"\d+(\.\d+)?( \d+(\.\d+)?){4,}", u)]
    if rates:
        problems.append("Orca read the device's rates before its name: %r" % heard)


def session(window, tree, app):
    if not driver.logged(r"Grid shows \d+ tiles", 0, 60):
        return problems.append("the albums grid never showed")
    if mode == "orca words":
        ORCA.append(Orca(os.path.dirname(os.path.abspath(terminal_path))))
        if not ORCA[0].started():
            return problems.append("Orca never spoke")
        if open_album(window):
            album_panel(window, tree, app)
        device_button(window, tree, app)
        return
    track_table(window, tree, app)
    album_panel(window, tree, app)
    search_results(window, tree, app)


def main(window):
    tree, app = joined_reader(problems)
    tree.listen()
    # A notice is heard as it comes into view.
    registry = tree.bus.get_object("org.a11y.atspi.Registry", "/org/a11y/atspi/registry", introspect=False)
    registry.get_dbus_method("RegisterEvent", "org.a11y.atspi.Registry")(
        "object:state-changed:showing", signature="s", timeout=10)
    try:
        session(window, tree, app)
    finally:
        if ORCA:
            ORCA[0].stop()
    return driver.close_and_finish(window, problems)


driver.run_session([program], summary, main, keys=True)
