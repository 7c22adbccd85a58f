# SPDX-License-Identifier: GPL-3.0-or-later
# Writes rules of the older edition as keyed archives of predicate objects, with Python's own
# binary property-list writer (plistlib.UID for references), and prints one line per archive:
# its name, a tab and its Base64 text.
import base64, plistlib, sys


class Archive:
    def __init__(self):
        self.objects = ["$null"]
        self.classes = {}

    def add(self, value):
        self.objects.append(value)
        return plistlib.UID(len(self.objects) - 1)

    def cls(self, name, *bases):
        if name not in self.classes:
            self.classes[name] = self.add({"$classname": name, "$classes": [name, *bases, "NSObject"]})
        return self.classes[name]

    def obj(self, name, members, *bases):
        value = {"$class": self.cls(name, *bases)}
        value.update(members)
        return self.add(value)

    def array(self, items):
        return self.obj("NSArray", {"NS.objects": list(items)})

    def text(self, value):
        return self.add(value)

    # Expressions.
    def const(self, value):
        if isinstance(value, str):
            value = self.text(value)
        return self.obj("NSConstantValueExpression", {"NSConstantValue": value}, "NSExpression")

    def date(self, seconds_since_2001):
        return self.const(self.obj("NSDate", {"NS.time": seconds_since_2001}))

    def key(self, path):
        specifier = self.obj("NSKeyPathSpecifierExpression", {"NSKeyPath": self.text(path)}, "NSExpression")
        this = self.obj("NSSelfExpression", {}, "NSExpression")
        return self.obj("NSKeyPathExpression", {"NSOperand": this, "NSSelectorName": self.text("valueForKeyPath:"),
                                                "NSArguments": self.array([specifier])}, "NSFunctionExpression", "NSExpression")

    def func(self, name, *arguments):
        return self.obj("NSFunctionExpression", {"NSSelectorName": self.text(name), "NSArguments": self.array(arguments)},
                        "NSExpression")

    def aggregate(self, *items):
        return self.obj("NSAggregateExpression", {"NSCollection": self.array(items)}, "NSExpression")

    # Predicates.
    def compare(self, left, op, right, options=0, modifier=0):
        operator = self.obj("NSComparisonPredicateOperator", {"NSOperatorType": op, "NSModifier": modifier,
                                                              "NSOptions": options}, "NSPredicateOperator")
        return self.obj("NSComparisonPredicate", {"NSLeftExpression": left, "NSRightExpression": right,
                                                  "NSPredicateOperator": operator}, "NSPredicate")

    def compound(self, kind, *subs):
        return self.obj("NSCompoundPredicate", {"NSCompoundPredicateType": kind, "NSSubpredicates": self.array(subs)},
                        "NSPredicate")

    def bytes(self, root):
        value = {"$version": 100000, "$archiver": "NSKeyedArchiver", "$top": {"root": root}, "$objects": self.objects}
        return plistlib.dumps(value, fmt=plistlib.FMT_BINARY, sort_keys=False)


cases = {}


def case(name, build):
    a = Archive()
    cases[name] = a.bytes(build(a))


case("true", lambda a: a.obj("NSTruePredicate", {}, "NSPredicate"))
case("false", lambda a: a.obj("NSFalsePredicate", {}, "NSPredicate"))
case("emptyNot", lambda a: a.compound(0))
case("emptyOr", lambda a: a.compound(2))
for name, options in (("genreCi", 1), ("genreDiacritic", 2), ("genreNormalised", 5), ("genreNone", 0)):
    case(name, lambda a, options=options: a.compare(a.key("genre.name"), 4, a.const("Rock"), options))
case("addedLastWeek", lambda a: a.compare(a.key("addedDate"), 3, a.func("from:subtract:", a.func("now"), a.const(604800))))
case("addedDirect", lambda a: a.compare(a.key("addedDate"), 3, a.const(604800)))
case("releasedAddTo", lambda a: a.compare(a.key("title"), 4, a.func("add:to:", a.key("releaseDate"), a.const(86400))))
case("playCountOffset", lambda a: a.compare(a.key("title"), 4, a.func("add:to:", a.key("playCount"), a.const(86400))))
case("date1970", lambda a: a.compare(a.key("lastPlayedDate"), 2, a.date(-978307200.0)))
case("integral", lambda a: a.compare(a.key("rating"), 4, a.const(3.0)))
case("half", lambda a: a.compare(a.key("rating"), 4, a.func("add:to:", a.func("now"), a.const(2.5))))
case("anyContains", lambda a: a.compare(a.aggregate(a.const("a"), a.const("b")), 99, a.const("x"), 1, 2))
case("allIn", lambda a: a.compare(a.key("genre"), 10, a.aggregate(a.const("Rock"), a.const("Jazz")), 0, 1))
case("anyEquals", lambda a: a.compare(a.aggregate(a.const("a")), 4, a.const("x"), 0, 2))
case("allContains", lambda a: a.compare(a.key("genre"), 99, a.aggregate(a.const("a")), 0, 1))
case("customSelector", lambda a: a.compare(a.key("title"), 11, a.const("x")))
case("unknownOperator", lambda a: a.compare(a.key("title"), 42, a.const("x")))
case("between", lambda a: a.compare(a.key("year"), 100, a.aggregate(a.const(1990), a.const(1999))))
case("contains", lambda a: a.compare(a.key("title"), 99, a.const("love"), 1))
case("anyArtist", lambda a: a.compare(a.key("any_artist.name"), 8, a.const("B")))
case("capitalTitle", lambda a: a.compare(a.key("Title"), 8, a.const("B")))
case("atSuffix", lambda a: a.compare(a.key("artistsNames@count.x"), 8, a.const("B")))
case("doubleDot", lambda a: a.compare(a.key("album..title"), 8, a.const("B")))
case("albumDr", lambda a: a.compare(a.key("album.dynamic_range_dr"), 2, a.const(8)))
case("unknownFunction", lambda a: a.compare(a.key("bpm"), 2, a.func("sqrt:", a.const(4))))
case("maxOf", lambda a: a.compare(a.key("bpm"), 2, a.func("max:", a.const(1), a.const(2), a.const(3))))
case("orOfTwo", lambda a: a.compound(2, a.compare(a.key("title"), 8, a.const("A")), a.compare(a.key("bpm"), 2, a.const(120))))
# "None of": the older editor's NOT over an OR of its rows, and over one row alone.
case("noneOfTwo", lambda a: a.compound(0, a.compound(2, a.compare(a.key("title"), 8, a.const("A")),
                                                      a.compare(a.key("bpm"), 2, a.const(120)))))
case("noneOfOne", lambda a: a.compound(0, a.compare(a.key("genre.name"), 4, a.const("Rock"), 1)))
case("listCitizen", lambda a: a.compound(1, a.compare(a.key("title"), 99, a.const("b c"), 1)))

# Archives that must fail.
case("expressionRoot", lambda a: a.const("x"))
case("windowRoot", lambda a: a.obj("NSWindow", {"NSFrame": a.text("{{0, 0}, {1, 1}}")}))
case("wrongMemberType", lambda a: a.obj("NSCompoundPredicate", {"NSCompoundPredicateType": a.text("and"),
                                                                 "NSSubpredicates": a.array([])}, "NSPredicate"))
case("operandOfAnotherClass", lambda a: a.compare(a.obj("NSSortDescriptor", {"NSKey": a.text("x")}), 4, a.const("x")))


def cyclic(a):
    # A compound that holds itself among its sub-predicates.
    me = a.obj("NSCompoundPredicate", {"NSCompoundPredicateType": 1}, "NSPredicate")
    subs = a.array([me])
    a.objects[me.data]["NSSubpredicates"] = subs
    return me


case("cyclic", cyclic)


def many(a):
    # An OR of one true predicate a hundred thousand times over, beside forty thousand
    # numbers nobody refers to: small in bytes, huge in objects.
    one = a.obj("NSTruePredicate", {}, "NSPredicate")
    root = a.compound(2, *([one] * 100000))
    a.objects.extend(range(40000))
    return root


case("many", many)


def large(a):
    # Two megabytes of text in one constant.
    return a.compare(a.key("title"), 4, a.const("x" * (2 << 20)))


case("large", large)

a = Archive()
cases["truncated"] = a.bytes(a.compare(a.key("title"), 4, a.const("x")))[:-20]


def deep(a):
    node = a.obj("NSTruePredicate", {}, "NSPredicate")
    for _ in range(200):
        node = a.compound(0, node)
    return node


case("deep", deep)

# Other fixture scripts import the Archive class; only a run writes anything.
if __name__ == "__main__":
    if sys.argv[1:2] == ["--bench"]:
        # --bench COUNT FILE: COUNT small archives, one Base64 line each, into FILE; prints the
        # seconds plistlib takes to parse the same archives.
        import time
        count, path = int(sys.argv[2]), sys.argv[3]
        def parses(data):
            try:
                plistlib.loads(data)
                return True
            except Exception:
                return False

        small = [c for c in cases.values() if len(c) < 2000 and parses(c)]
        chosen = [small[i % len(small)] for i in range(count)]
        with open(path, "w") as f:
            for data in chosen:
                f.write(base64.b64encode(data).decode() + "\n")
        start = time.perf_counter()
        for data in chosen:
            plistlib.loads(data)
        print("%.6f" % (time.perf_counter() - start))
        sys.exit(0)

    names = sys.argv[1:] or list(cases)
    for name in names:
        print(name + "\t" + base64.b64encode(cases[name]).decode())
