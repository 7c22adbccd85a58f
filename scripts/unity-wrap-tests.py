#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Puts each test file's code in a namespace of its own, so the test programs can compile their
files together, several to a translation unit (a unity build), without one file's helpers
meeting another's.

Usage: scripts/unity-wrap-tests.py [--check | --list-unfit] [ROOT]

Without --check, rewrites every tests/**/*Test.cpp below ROOT (default: this checkout) that is
not yet in that form, and prints what it changed; running it again changes nothing. With
--check, changes nothing and exits 1 naming each file that is not in the form (the test suite
runs this check). A file the script cannot rewrite is named with the reason and the fix.
--list-unfit prints the files not in the form, one a line, and changes nothing: the build
compiles those on their own rather than in a unity file. It runs at every fresh configure, so it
keeps each file's answer in the user's cache folder (${XDG_CACHE_HOME:-~/.cache}/corvelane-forge/
unity-form), keyed by a hash of this script, the file's path and its text: a file that changed,
or a changed script, is read again.

The form, in a file's code after its #include lines:
- Code at the top level sits in `namespace <Tag> { ... }`, where <Tag> is made from the file's
  path (tests/library/sync/FolderSyncPassTest.cpp gives TestFile_library_sync_FolderSyncPassTest).
  Anonymous namespaces stay inside it: two files' anonymous namespaces are one namespace once
  the files share a translation unit, and the tag keeps them apart. `using namespace` lines move
  in with the code, so they no longer reach the next file.
- A named namespace block (`namespace Corvelane::Testing { ... }`) holding tests or an anonymous
  namespace has its contents in `namespace <Tag> { ... }` inside it: the code still sees the
  enclosing namespace, and the next file does not see this one's helpers.
- A named namespace block holding neither (a PrintTo or an operator found by argument-dependent
  lookup, a specialisation of std::hash, a definition a header declares) stays as it is: its
  definitions must stay in that namespace. It must not hold `using namespace` lines, which
  would reach every later file.
- `extern` declarations at the top level stay there: inside a namespace they would name
  another entity.
- Every macro the file #defines is #undef'd at its end.
Files whose names do not end in Test.cpp (shared fixtures, compiled on their own) are left out.
"""

import hashlib
import os
import re
import sys

TEST_MACROS = {
    "TEST", "TEST_F", "TEST_P", "TYPED_TEST", "TYPED_TEST_P", "TYPED_TEST_SUITE",
    "TYPED_TEST_SUITE_P", "REGISTER_TYPED_TEST_SUITE_P", "INSTANTIATE_TEST_SUITE_P",
    "INSTANTIATE_TYPED_TEST_SUITE_P", "GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST",
}


class Unfit(Exception):
    """A file the script cannot put in the form by itself; the message says what to do."""

    def __init__(self, line, text):
        super().__init__(text)
        self.line = line


def tag_for(relative):
    """The namespace name for a file, from its path below tests/."""
    stem = relative[len("tests/"):] if relative.startswith("tests/") else relative
    stem = stem[: -len(".cpp")]
    return "TestFile_" + re.sub(r"[^A-Za-z0-9]", "_", stem)


RAW_STRING = re.compile(r'(?:u8|u|U|L)?R"([^ ()\\\t\n]*)\(')
PREFIXED_QUOTE = re.compile(r"(?:u8|u|U|L)[\"']")
NUMBER = re.compile(r"[0-9.][0-9A-Za-z_.']*(?:[eEpP][+-][0-9A-Za-z_.']*)*")
WORD = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")


def tokenize(text):
    """Yields (kind, start, end, value) for the significant parts of C++ source: 'pp' for a
    preprocessor line, 'word', 'punct' (one character), 'literal'; comments are skipped."""
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if c == "\n":
            line_start = True
            i += 1
            continue
        if c in " \t\r\f\v":
            i += 1
            continue
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
            continue
        if text.startswith("/*", i):
            j = text.find("*/", i + 2)
            i = n if j < 0 else j + 2
            continue
        if c == "#" and line_start:
            j = i
            while True:
                k = text.find("\n", j)
                if k < 0:
                    k = n
                    break
                if text[k - 1] == "\\":
                    j = k + 1
                    continue
                break
            yield ("pp", i, k, text[i:k])
            i = k
            continue
        line_start = False
        raw = RAW_STRING.match(text, i) if c in "uULR" else None
        if raw:
            close = ")" + raw.group(1) + '"'
            j = text.find(close, raw.end())
            j = n if j < 0 else j + len(close)
            yield ("literal", i, j, text[i:j])
            i = j
            continue
        if c in "\"'" or (c in "uUL" and PREFIXED_QUOTE.match(text, i)):
            j = i
            while text[j] not in "\"'":
                j += 1
            quote = text[j]
            j += 1
            while j < n and text[j] != quote:
                j += 2 if text[j] == "\\" else 1
            yield ("literal", i, j + 1, text[i:j + 1])
            i = j + 1
            continue
        if c.isdigit() or (c == "." and i + 1 < n and text[i + 1].isdigit()):
            # Numbers, with digit separators (1'000) and exponents (1e-3).
            m = NUMBER.match(text, i)
            yield ("literal", i, m.end(), m.group(0))
            i = m.end()
            continue
        if c.isalpha() or c == "_":
            m = WORD.match(text, i)
            yield ("word", i, m.end(), m.group(0))
            i = m.end()
            continue
        yield ("punct", i, i + 1, c)
        i += 1


def line_of(text, pos):
    return text.count("\n", 0, pos) + 1


class Block:
    """A namespace block: its name ('' when anonymous), where its braces are, what it holds."""

    def __init__(self, name, start, open_brace, close_brace):
        self.name = name
        self.start = start
        self.open = open_brace
        self.close = close_brace


def parse_items(tokens, first, last):
    """Splits tokens[first:last] (one brace level) into items: ('block', Block, i, j) for a
    namespace block, ('other', None, i, j) for anything else; i..j are token indexes."""
    items = []
    i = first
    while i < last:
        kind, start, end, value = tokens[i]
        if kind == "pp":
            items.append(("pp", None, i, i + 1))
            i += 1
            continue
        if kind == "word" and value == "namespace":
            j = i + 1
            name = []
            while j < last and (tokens[j][0] == "word" or tokens[j][3] == ":"):
                name.append(tokens[j][3])
                j += 1
            if j < last and tokens[j][3] == "{":
                close = match_brace(tokens, j, last)
                items.append(("block", Block("".join(name), start, j, close), i, close + 1))
                i = close + 1
                continue
        # Anything else runs to a ';' or to the '}' closing a '{' at this level (then an
        # optional ';').
        j = i
        depth = 0
        while j < last:
            v = tokens[j][3] if tokens[j][0] == "punct" else ""
            if v and v in "({[":
                depth += 1
            elif v and v in ")}]":
                depth -= 1
                if depth == 0 and v == "}":
                    if j + 1 < last and tokens[j + 1][3] == ";":
                        j += 1
                    break
            elif v == ";" and depth == 0:
                break
            j += 1
        items.append(("other", None, i, j + 1))
        i = j + 1
    return items


def match_brace(tokens, open_index, last):
    depth = 0
    for j in range(open_index, last):
        if tokens[j][0] != "punct":
            continue
        if tokens[j][3] in "({[":
            depth += 1
        elif tokens[j][3] in ")}]":
            depth -= 1
            if depth == 0:
                return j
    raise Unfit(None, "unbalanced braces")


def holds_tests(tokens, items):
    for kind, block, i, j in items:
        if kind == "block" and block.name == "":
            return True
        if kind == "other" and tokens[i][0] == "word" and tokens[i][3] in TEST_MACROS:
            return True
    return False


def is_tag_block(item, tag):
    return item[0] == "block" and item[1].name == tag


def line_start(text, pos):
    return text.rfind("\n", 0, pos) + 1


def line_end(text, pos):
    j = text.find("\n", pos)
    return len(text) if j < 0 else j + 1


def transform(text, relative):
    """Returns the text in the form, or raises Unfit."""
    tag = tag_for(relative)
    tokens = list(tokenize(text))
    # The includes (and other preprocessor lines) before the first code.
    body = 0
    while body < len(tokens) and tokens[body][0] == "pp":
        body += 1
    defines, undefs = [], set()
    for index, (kind, start, end, value) in enumerate(tokens):
        if kind != "pp":
            continue
        m = re.match(r"#\s*(\w+)\s*(\w*)", value)
        directive, name = (m.group(1), m.group(2)) if m else ("", "")
        if directive == "include" and index > body:
            raise Unfit(line_of(text, start), "an #include after the first code: in a unity file it would land "
                        "inside this file's namespace. Move it up to the other #include lines.")
        if directive in ("if", "ifdef", "ifndef") and index > body:
            raise Unfit(line_of(text, start), "#if around code: the script cannot tell which namespace it belongs "
                        "to. Wrap the file's code in namespace " + tag + " { ... } by hand, outside the #if.")
        if directive == "define" and name not in defines:
            defines.append(name)
        if directive == "undef":
            undefs.add(name)
    items = parse_items(tokens, body, len(tokens))
    edits = []  # (position, text to insert)

    # Runs of top-level code between named namespace blocks go into the tag's namespace.
    run = []

    def close_run():
        if not run:
            return
        if all(is_tag_block(item, tag) or item[0] == "pp" for item in run):
            run.clear()
            return
        for kind, block, i, j in run:
            if kind == "other":
                check_global_item(text, tokens, i, j)
        first_token = tokens[run[0][2]]
        last_token = tokens[run[-1][3] - 1]
        # Comments directly above the run's first code move in with it.
        start = line_start(text, first_token[1])
        start = comments_above(text, start, tokens[run[0][2] - 1][2] if run[0][2] > 0 else 0)
        edits.append((start, "namespace " + tag + " {\n\n"))
        end = line_end(text, last_token[2])
        edits.append((end, "\n}  // namespace " + tag + "\n"))
        run.clear()

    for item in items:
        kind, block, i, j = item
        if kind == "block" and block.name not in ("", tag):
            close_run()
            inner = parse_items(tokens, block.open + 1, block.close)
            if holds_tests(tokens, inner):
                if len(inner) == 1 and is_tag_block(inner[0], tag):
                    continue
                edits.append((line_end(text, tokens[block.open][2]), "namespace " + tag + " {\n"))
                edits.append((line_start(text, tokens[block.close][1]), "}  // namespace " + tag + "\n"))
            else:
                for kind2, block2, i2, j2 in inner:
                    if kind2 == "other" and tokens[i2][3] == "using" and j2 > i2 + 1 and tokens[i2 + 1][3] == "namespace":
                        raise Unfit(line_of(text, tokens[i2][1]), "`using namespace` inside namespace " + block.name +
                                    ", which holds no tests: in a unity file it would reach every later file "
                                    "that opens " + block.name + ". Move it into the file's own namespace (" + tag + ").")
            continue
        if kind == "other" and tokens[i][3] == "extern":
            # A declaration of something outside (extern char** environ): it names the
            # global entity only from the global namespace.
            close_run()
            continue
        if kind == "pp":
            # A #define or #undef between code stays where it is, inside the run.
            if run:
                run.append(item)
            continue
        run.append(item)
    close_run()

    missing = [name for name in defines if name not in undefs]
    out = text
    for position, insert in sorted(edits, key=lambda e: e[0], reverse=True):
        out = out[:position] + insert + out[position:]
    if missing:
        if not out.endswith("\n"):
            out += "\n"
        out += "\n" + "".join("#undef " + name + "\n" for name in missing)
    return out


def comments_above(text, start, floor):
    """Moves start up over comment lines directly above it (no blank line between), not above
    floor."""
    while True:
        previous_end = start - 1
        if previous_end <= floor:
            return start
        previous_start = line_start(text, previous_end)
        line = text[previous_start:previous_end].strip()
        if line.startswith("//") and previous_start >= floor:
            start = previous_start
            continue
        return start


def check_global_item(text, tokens, i, j):
    words = [t[3] for t in tokens[i:j] if t[0] == "word"]
    if "main" in words and "int" in words[:3] and any(t[3] == "(" for t in tokens[i:j]):
        head = [t[3] for t in tokens[i:min(j, i + 4)]]
        if head[:2] == ["int", "main"]:
            raise Unfit(line_of(text, tokens[i][1]), "a main() in a test file: the test programs take theirs from "
                        "tests/support/TestMain.cpp. Remove it, or rename it if it is an ordinary helper.")
    if tokens[i][3] == "template" and j > i + 2 and tokens[i + 1][3] == "<" and tokens[i + 2][3] == ">":
        raise Unfit(line_of(text, tokens[i][1]), "an explicit specialisation at the top level: it must stay in its "
                    "template's namespace. Put it in a block of that namespace, e.g. namespace std { template <> ... }.")


def test_files(root):
    found = []
    for folder, dirs, files in os.walk(os.path.join(root, "tests")):
        dirs.sort()
        for name in sorted(files):
            if name.endswith("Test.cpp"):
                found.append(os.path.relpath(os.path.join(folder, name), root))
    return found


class AnswerCache:
    """Whether a file is in the form, as an earlier --list-unfit found it; one small file per
    answer, written whole (a rename), so that configures running side by side never read half of
    one. Without a writable cache folder every file is read as before."""

    def __init__(self):
        base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
        self.folder = os.path.join(base, "corvelane-forge", "unity-form")
        with open(os.path.abspath(__file__), "rb") as f:
            self.script = hashlib.sha256(f.read()).digest()

    def key(self, relative, text):
        digest = hashlib.sha256(self.script)
        digest.update(relative.encode("utf-8") + b"\0" + text.encode("utf-8"))
        return os.path.join(self.folder, digest.hexdigest())

    def get(self, key):
        try:
            with open(key, encoding="utf-8") as f:
                answer = f.read()
        except OSError:
            return None
        return answer if answer in ("fit", "unfit") else None

    def put(self, key, answer):
        try:
            os.makedirs(self.folder, exist_ok=True)
            partial = key + ".%d" % os.getpid()
            with open(partial, "w", encoding="utf-8") as f:
                f.write(answer)
            os.replace(partial, key)
        except OSError:
            pass


def main(argv):
    check = "--check" in argv
    list_unfit = "--list-unfit" in argv
    args = [a for a in argv if not a.startswith("--")]
    root = args[0] if args else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    failures = 0
    changed = 0
    cache = AnswerCache() if list_unfit else None
    for relative in test_files(root):
        path = os.path.join(root, relative)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        if cache:
            key = cache.key(relative, text)
            answer = cache.get(key)
            if answer is None:
                try:
                    answer = "fit" if transform(text, relative) == text else "unfit"
                except Unfit:
                    answer = "unfit"
                cache.put(key, answer)
            if answer == "unfit":
                print(relative)
            continue
        try:
            wanted = transform(text, relative)
        except Unfit as e:
            where = relative + (":" + str(e.line) if e.line else "")
            print(where + ": cannot be put in the form the unity build needs: " + str(e), file=sys.stderr)
            failures += 1
            continue
        if wanted == text:
            continue
        if check:
            print(relative + ": not in the form the unity build needs (its code in namespace " + tag_for(relative) +
                  "). Run scripts/unity-wrap-tests.py to rewrite it.", file=sys.stderr)
            failures += 1
        else:
            with open(path, "w", encoding="utf-8") as f:
                f.write(wanted)
            print("wrapped " + relative)
            changed += 1
    if list_unfit:
        return 0
    if not check:
        print(str(changed) + " file(s) rewritten, " + str(failures) + " to mend by hand")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
