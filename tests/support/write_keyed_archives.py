# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the keyed archives and property lists the reader's tests read, with Python's own
# property-list writer: binary with plistlib.UID, XML with {"CF$UID": n} dictionaries.
import plistlib, sys, pathlib, datetime

out = pathlib.Path(sys.argv[1])
out.mkdir(parents=True, exist_ok=True)


def cls(name, *bases):
    return {"$classname": name, "$classes": [name, *bases, "NSObject"]}


def archive(objects, root=1):
    return {"$archiver": "NSKeyedArchiver", "$version": 100000, "$top": {"root": Ref(root)}, "$objects": objects}


def write(name, value):
    # The same archive in both forms; references become UIDs or CF$UID dictionaries.
    def binary(v):
        if isinstance(v, Ref):
            return plistlib.UID(v.n)
        if isinstance(v, dict):
            return {k: binary(x) for k, x in v.items()}
        if isinstance(v, list):
            return [binary(x) for x in v]
        return v

    def xml(v):
        if isinstance(v, Ref):
            return {"CF$UID": v.n}
        if isinstance(v, dict):
            return {k: xml(x) for k, x in v.items()}
        if isinstance(v, list):
            return [xml(x) for x in v]
        return v

    (out / (name + ".bplist")).write_bytes(plistlib.dumps(binary(value), fmt=plistlib.FMT_BINARY, sort_keys=False))
    (out / (name + ".xml")).write_bytes(plistlib.dumps(xml(value), fmt=plistlib.FMT_XML, sort_keys=False))


class Ref:
    def __init__(self, n):
        self.n = n


# A dictionary of every kind of value the older settings hold.
objects = ["$null",
           {"$class": Ref(2), "NS.keys": [Ref(3), Ref(4), Ref(5), Ref(6), Ref(7), Ref(8), Ref(9)],
            "NS.objects": [Ref(10), Ref(11), Ref(12), Ref(13), Ref(14), Ref(19), Ref(21)]},
           cls("NSMutableDictionary", "NSDictionary"),
           "name", "count", "added", "cover", "columns", "folder", "order",
           "Rock \u00e9t\u00e9 \U0001F3B5", -42,
           {"$class": Ref(15), "NS.time": 700000000.5},
           {"$class": Ref(16), "NS.data": b"\x00\x01\xfe"},
           {"$class": Ref(17), "NS.objects": [Ref(18), Ref(0), Ref(10)]},
           cls("NSDate"), cls("NSMutableData", "NSData"), cls("NSArray"), 2.5,
           {"$class": Ref(20), "NS.base": Ref(0), "NS.relative": "file:///Music/Older%20Library/"},
           cls("NSURL"),
           {"$class": Ref(22), "NSKey": "album", "NSAscending": True, "NSSelector": "compare:"},
           cls("NSSortDescriptor")]
write("settings", archive(objects))

# An array holding itself.
write("cycle", archive(["$null", {"$class": Ref(2), "NS.objects": [Ref(1)]}, cls("NSArray")]))
# A class the reader does not decode.
write("window", archive(["$null", {"$class": Ref(2), "NSFrame": "{{0, 0}, {10, 10}}"}, cls("NSWindow")]))
# A reference past the objects.
write("dangling", archive(["$null", {"$class": Ref(2), "NS.objects": [Ref(9)]}, cls("NSArray")]))
# A property list that is no archive.
write("plain", {"name": "Rock", "count": 3})

# Ten lists of one shared list of ten, seven levels deep: ten million values once unfolded.
shared = [1] * 10
for _ in range(7):
    shared = [shared] * 10
(out / "laughs.bplist").write_bytes(plistlib.dumps(shared, fmt=plistlib.FMT_BINARY))

# Nested a hundred deep.
deep = "leaf"
for _ in range(100):
    deep = [deep]
(out / "deep.bplist").write_bytes(plistlib.dumps(deep, fmt=plistlib.FMT_BINARY))

# Values outside the archive layer: big and negative integers, a date, UTF-16 text.
values = {"big": 2**63 - 1, "small": -2**63, "byte": 200, "when": datetime.datetime(2024, 1, 2, 3, 4, 5),
          "text": "\u00c5ngstr\u00f6m \u65e5\u672c", "empty": "", "flag": False, "ratio": -0.125}
write("values", values)
