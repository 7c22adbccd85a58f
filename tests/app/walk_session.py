# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside xvfb-run and dbus-run-session: the sessions' walks of the accessibility tree
leave out only what they may. The program's window opens on the Tracks page of a small
library (a table of cells; the other pages hidden in the window). A reader's walk that asks
every object its role, state and children is the measure: no object of a role the walks treat
as holding nothing (accessible_tree.LEAVES) holds anything, and a walk of what is shown lists
exactly the objects that walk finds outside hidden objects, with hidden objects outside
others left in, and finds some to leave out. The walks' calls, sent through the sessions' own
channel to the bus (bus_channel), are answered there as through python-dbus: every kind of
call asked of every object, and of one no longer there. A lazy walk's names and extents, read
each way a check reads them, are each object's own, and read in the walk's order take a round
trip for each role, not for each object.

Usage: walk_session.py PROGRAM LOG LIBRARY SHOTS
Prints "name value" lines for the test to check; nothing here waits on the clock but for an
event the program logs, with a bound."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dbus  # noqa: E402

from accessible_tree import (ATSPI, LEAVES, PROPERTIES, VISIBLE, answers, channel_of, main_window_on_tree,  # noqa: E402
                             python_dbus_answers)
from remote_client import until  # noqa: E402
from window_driver import ALBUMS_PAGE, log_text, open_window, setup, start, start_on, stop, wait_logged  # noqa: E402

program, log_path, library, shots = sys.argv[1:5]
setup(program, log_path, library, shots)
open(log_path, "w").close()

TRACKS = dict(ALBUMS_PAGE, name="Tracks", viewType="tracksList")


def every_object(tree, node):
    """{place: (role, visible)} of `node` and everything under it, each object asked its role,
    state and children, whatever its role or state. An object's place is the index of each
    object on the way down from `node`: a tree view's items are new objects at each look."""
    found = {}
    level = [((node.bus, node.path), ())]
    while level:
        calls = []
        for ref, _ in level:
            for method in ("GetRoleName", "GetState", "GetChildren"):
                calls.append((ref[0], ref[1], ATSPI + "Accessible", method, ()))
        told = iter(answers(tree.connection, calls))
        after = []
        for ref, place in level:
            role, words, children = next(told), next(told), next(told) or []
            found[place] = (str(role or ""), bool(words) and bool(int(words[0]) & (1 << VISIBLE)), len(children))
            after.extend(((str(n), str(p)), place + (index,)) for index, (n, p) in enumerate(children))
        level = after
    return found


def plain(value):
    """A python-dbus value as the plain values the sessions' own channel gives."""
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.Array, list)):
        return [plain(item) for item in value]
    if isinstance(value, (dbus.Struct, tuple)):
        return tuple(plain(item) for item in value)
    if isinstance(value, dict):
        return {plain(key): plain(item) for key, item in value.items()}
    if isinstance(value, str):
        return str(value)
    if isinstance(value, int):
        return int(value)
    return value


def answers_compared(tree, node):
    """(calls, how many of them python-dbus answered differently before and after, those of the
    rest whose answers differ) of the calls the walks send, each asked of every object under
    `node` through the sessions' channel (answers()) and through python-dbus, with an object
    that is no longer there among them."""
    refs, level = [], [(node.bus, node.path)]
    while level:
        refs += level
        told = python_dbus_answers(tree.connection, [(r[0], r[1], ATSPI + "Accessible", "GetChildren", ())
                                                     for r in level])
        level = [(str(n), str(p)) for found in told for n, p in (found or [])]
    refs.append((node.bus, "/org/a11y/atspi/accessible/4294967294"))
    calls = []
    for bus, path in refs:
        calls += [(bus, path, ATSPI + "Accessible", method, ()) for method in
                  ("GetRoleName", "GetState", "GetChildren", "GetIndexInParent", "GetAttributes", "GetInterfaces")]
        calls += [(bus, path, PROPERTIES, "Get", (ATSPI + "Accessible", name))
                  for name in ("Name", "Parent", "ChildCount")]
        calls.append((bus, path, ATSPI + "Component", "GetExtents", (dbus.UInt32(0),)))
    def same(call, a, b):
        # A tree view's items are new objects at each look: those children are compared by
        # what each is (its role and name).
        if a == b:
            return True
        return call[3] == "GetChildren" and a is not None and b is not None and \
            what_they_are(tree, a) == what_they_are(tree, b)

    def compared(asked):
        # Asked through python-dbus before and after: an answer that changed between the two (a
        # window's children as a popup comes or goes) is the window's doing, not the channel's.
        before = python_dbus_answers(tree.connection, asked)
        through_channel = answers(tree.connection, asked)
        after = python_dbus_answers(tree.connection, asked)
        held = [(call, a, plain(b)) for call, a, b, c in zip(asked, through_channel, before, after)
                if same(call, plain(b), plain(c))]
        return len(asked) - len(held), [(call, a, b) for call, a, b in held if not same(call, a, b)]

    changed, differing = compared(calls)
    # A control that shows and hides again while the channel's answers are read (the bar of
    # the start's background work on a busy machine) reads the same before and after and
    # otherwise through the channel. The channel's packing gives the same wrong answer each time
    # it is asked: only answers that differ however often they are asked again count.
    for _ in range(4):
        if not differing:
            break
        again_changed, differing = compared([call for call, _, _ in differing])
        changed += again_changed
    return calls, changed, differing


def what_they_are(tree, children):
    """The role and name of each of `children`, asked through python-dbus."""
    calls = []
    for bus, path in children:
        calls.append((str(bus), str(path), ATSPI + "Accessible", "GetRoleName", ()))
        calls.append((str(bus), str(path), PROPERTIES, "Get", (ATSPI + "Accessible", "Name")))
    told = [plain(value) for value in python_dbus_answers(tree.connection, calls)]
    return list(zip(told[::2], told[1::2]))


def lazy_reads(tree, node):
    """How a lazy walk's entries read as the checks read them, each way a check goes through
    them: {way: (objects, round trips to the bus the reading took, the most it may take, the
    entries whose name or extents differ from what their object says asked alone)}. The walks
    read a name or extents a role at a time; asked alone, each is a round trip of its own."""
    import accessible_tree
    sent = [0]
    calls_together, call_alone = accessible_tree.answers, accessible_tree.Node._method

    def counted_together(*arguments, **keywords):
        sent[0] += 1
        return calls_together(*arguments, **keywords)

    def counted_alone(*arguments, **keywords):
        sent[0] += 1
        return call_alone(*arguments, **keywords)

    def rounds(entries):
        # A role's entries asked READ_AHEAD at a time.
        counts = {}
        for entry in entries:
            counts[entry.role] = counts.get(entry.role, 0) + 1
        return sum(-(-count // accessible_tree.READ_AHEAD) for count in counts.values())

    def names(entries):
        for entry in entries:
            entry.name
        return rounds(entries)

    def extents(entries):
        for entry in entries:
            entry.extents
        return rounds(entries)

    def both(entries):
        # The names, then the extents of the first name's, then those of the role.
        for entry in entries:
            entry.name, entry.extents
        return 3 * rounds(entries)

    def matches(entries):
        # A check for a role's object of a name on show: the names of that role, then the
        # extents of those of the name.
        rows = [e for e in entries if e.role == "cell"]
        wanted = rows[len(rows) // 2].node.name() if rows else ""
        found = [e for e in entries if e.role == "cell" and e.name == wanted and e.shown()]
        return (1 if rows else 0) + rounds(rows) + rounds(found)

    def backwards(entries):
        for entry in reversed(entries):
            entry.name, entry.extents
        return None

    found = {}
    for way, read in (("names", names), ("extents", extents), ("names and extents", both),
                      ("a name's matches", matches), ("backwards", backwards)):
        entries = tree.walk(node, lazy=True)
        sent[0] = 0
        accessible_tree.answers, accessible_tree.Node._method = counted_together, counted_alone
        try:
            most = read(entries)
        finally:
            accessible_tree.answers, accessible_tree.Node._method = calls_together, call_alone
        trips = sent[0]
        differing = [(e.role, e._name, e._extents) for e in entries
                     if (e._name is not accessible_tree.UNASKED and e._name != e.node.name())
                     or (e._extents is not accessible_tree.UNASKED and e._extents != e.node.extents())]
        found[way] = (len(entries), trips, most, differing)
    return found


def places_of(entries):
    """The place of each Entry a walk gave (parents first), as every_object counts it."""
    place = {id(entries[0]): ()}
    for entry in entries:
        for index, child in enumerate(entry.below):
            place[id(child)] = place[id(entry)] + (index,)
    return set(place.values())


def outside_hidden(found):
    """The places of the objects whose every holder below the top is visible: what a walk of
    what is shown lists (a hidden object itself among them)."""
    return {place for place in found if all(found[place[:depth]][1] for depth in range(1, len(place)))}


start_on(TRACKS)
mark = len(log_text())
run = start(reader=True)
try:
    window, _ = open_window(mark)
    print("window mapped", "yes" if window else "no")
    if not window or not wait_logged(r"Page shown: tracksList", mark):
        raise SystemExit(print("no tracks page"))
    problems = []
    try:
        tree, main = main_window_on_tree(problems)
    except SystemExit:
        raise SystemExit(print("; ".join(problems)))

    def settled():
        """Two reader's walks that agree, and the walk of what is shown between them."""
        before = every_object(tree, main)
        shown = places_of(tree.walk(main, lazy=True, shown_only=True))
        after = every_object(tree, main)
        return (after, shown) if before == after and len(after) > 1 else None
    walked = until(settled, 60)
    if not walked:
        raise SystemExit(print("the tree never held still"))
    found, shown = walked
    print("objects", len(found), "cells", sum(1 for role, _, _ in found.values() if role == "cell"))
    print("leaf roles holding objects", sorted({role for role, _, held in found.values() if role in LEAVES and held}))
    print("channel made", "yes" if channel_of(tree.connection) else "no")
    calls, changed, differing = answers_compared(tree, main)
    print("channel answers compared", "many" if len(calls) - changed > 1000 else len(calls) - changed)
    print("answers that changed while compared", changed)
    print("channel answers differing", len(differing), differing[:3])
    expected = outside_hidden(found)
    print("shown-only walk missing", len(expected - shown), "extra", len(shown - expected))
    print("left out under hidden objects", "some" if len(found) > len(expected) else "none")
    # The tree holds still on the Tracks page: an answer that differs is the walk's reading.
    def held_still():
        found = lazy_reads(tree, main)
        return found if not any(differing for _, _, _, differing in found.values()) else None
    read = until(held_still, 10) or lazy_reads(tree, main)
    for way, (objects, trips, most, differing) in read.items():
        print("lazy reads", way, "objects", "many" if objects > 100 else objects, "differing", len(differing),
              differing[:3])
        if most is not None:
            print("lazy reads", way, "round trips", "a role's at a time" if trips <= most else
                  "%d where a role's at a time is %d" % (trips, most))
finally:
    stop(run)
print("done")
