# SPDX-License-Identifier: GPL-3.0-or-later
# Writes filter browsers of the older editions as keyed archives, with Python's own binary
# property-list writer, and prints one line per archive: its name, a tab and its bytes in
# hexadecimal. "coreData…" archives hold a dictionary of column predicates and titles, "v3…"
# ones an array of column dictionaries.
import os, plistlib, sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from write_archived_rules import Archive  # noqa: E402


def dictionary(a, members):
    return a.obj("NSDictionary", {"NS.keys": [a.text(k) for k in members],
                                  "NS.objects": list(members.values())})


def column_in(a, path, values):
    return a.compare(a.key(path), 10, a.const(a.array([a.add(v) for v in values])))


def core_data(a):
    nil = a.compare(a.key("rating"), 4, a.const(plistlib.UID(0)))
    columns = [
        a.obj("NSTruePredicate", {}, "NSPredicate"),
        column_in(a, "artistsNames", ["Band", "Nobody", "Solo"]),
        a.compound(2, column_in(a, "rating", [60, 80]), nil),
        column_in(a, "rating", [40]),
        column_in(a, "year", [1999]),
        a.compare(a.key("genre.name"), 10, a.const("Rock")),
        column_in(a, "album.title", ["Album One", "No Album"]),
        column_in(a, "sampleRate", [44100, 88200.0]),
        a.text("not a predicate"),
        a.compound(1),
        a.compound(1, column_in(a, "genre.name", ["Rock", "Jazz"]), nil, nil),
        column_in(a, "mqa", [1]),
        column_in(a, "Genre.name", ["Rock"]),
        column_in(a, "grouping", ["past the titles"]),
    ]
    titles = [a.text(t) for t in ["All", "Artists", "Ratings", "Rated", "Years", "Genre", "Albums", "Rates", "Text",
                                  "Empty", "Genres", "MQA", "Case"]]
    titles[3] = a.add(7)
    return dictionary(a, {"TracksFilter": a.array(columns), "TracksFilterTitles": a.array(titles)})


def v3_column(a, criteria, selection, has_null, title):
    return dictionary(a, {"Criteria": a.add(criteria), "Selection": a.array([a.add(s) for s in selection]),
                          "HasNullSelected": a.add(has_null), "FilterTitle": a.add(title)})


def v3(a):
    return a.array([
        v3_column(a, 9, ["x"], False, "Soloists"),
        v3_column(a, 10, ["Baroque"], 0, "Periods"),
        v3_column(a, 0, ["dropped"], False, "Zero"),
        v3_column(a, 20, ["dropped"], False, "Twenty"),
        v3_column(a, 14, [], True, "Ratings"),
        v3_column(a, 1, ["Band", 3], 1, "Artists"),
        v3_column(a, "5", ["text criteria"], False, "Dropped"),
        v3_column(a, 6, ["no title"], False, 12),
        dictionary(a, {"Criteria": a.add(6), "Selection": a.text("not an array"), "HasNullSelected": a.add(False),
                       "FilterTitle": a.text("Dropped")}),
        a.text("not a dictionary"),
        v3_column(a, 1e300, ["huge"], False, "Huge"),
    ])


def wrong_type(a):
    return dictionary(a, {"TracksFilter": a.text("columns"), "TracksFilterTitles": a.array([])})


def huge(a):
    # Three hundred thousand titled columns: more values than any filter browser could hold.
    one = column_in(a, "grouping", ["g"])
    return dictionary(a, {"TracksFilter": a.array([one] * 300000), "TracksFilterTitles": a.array([a.text("t")] * 300000)})


cases = {"coreData": core_data, "coreDataWrongType": wrong_type, "coreDataHuge": huge,
         "coreDataArray": lambda a: a.array([]), "v3": v3, "v3Dictionary": wrong_type, "v3Empty": lambda a: a.array([])}

for name in sys.argv[1:] or list(cases):
    a = Archive()
    print(name + "\t" + a.bytes(cases[name](a)).hex())
