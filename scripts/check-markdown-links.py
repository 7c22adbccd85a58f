#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Every relative link of the checkout's Markdown files opens a file or folder, read from the
folder of the file that holds it, and every "#anchor" into a Markdown file names one of its
headings. Web addresses, mail links and links inside code are not looked at.
Usage: check-markdown-links.py SOURCE_DIR"""
import os
import re
import subprocess
import sys

root = os.path.abspath(sys.argv[1])
files = subprocess.run(["git", "-C", root, "ls-files", "-z", "--", "*.md"], check=True,
                       capture_output=True).stdout.decode("utf-8").split("\0")
files = [f for f in files if f]

INLINE = re.compile(r"!?\[(?:[^\[\]]|\[[^\]]*\])*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE = re.compile(r"^\s{0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s+.*)?$")
FENCE = re.compile(r"^\s{0,3}(```|~~~)")


def anchors(path):
    """The anchors of a Markdown file's headings, as GitHub makes them."""
    seen = {}
    found = set()
    fenced = False
    with open(path, encoding="utf-8") as f:
        for line in f:
            if FENCE.match(line):
                fenced = not fenced
                continue
            heading = None if fenced else re.match(r"^\s{0,3}#{1,6}\s+(.*?)\s*#*\s*$", line)
            if not heading:
                continue
            text = re.sub(r"`([^`]*)`", r"\1", heading.group(1))
            text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", text)
            slug = re.sub(r"[^\w\- ]", "", text.lower()).replace(" ", "-")
            count = seen.get(slug, 0)
            seen[slug] = count + 1
            found.add(slug if count == 0 else "%s-%d" % (slug, count))
    return found


def links(path):
    """(line number, target) of each link outside code."""
    fenced = False
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if FENCE.match(line):
                fenced = not fenced
                continue
            if fenced:
                continue
            prose = re.sub(r"`[^`]*`", "", line)
            for match in INLINE.finditer(prose):
                yield number, match.group(1)
            reference = REFERENCE.match(prose)
            if reference:
                yield number, reference.group(1)


# The README installed with the program is read in the package's documentation folder, beside
# the files installed there: its links are to those, each made from its source named here.
INSTALLED_BESIDE = {
    "docs/installed/README.md": {
        "LICENSE": "LICENSE",
        "LICENSE-OFL-1.1": "LICENSE-OFL-1.1",
        "copyright": "COPYRIGHT",
        "CREDITS": "resources/CREDITS",
        "changelog.gz": "cmake/debian/changelog.in",
    },
}

dead = []
for name in files:
    beside = INSTALLED_BESIDE.get(name)
    path = os.path.join(root, name)
    for number, target in links(path):
        if re.match(r"^[a-zA-Z][a-zA-Z0-9+.-]*:", target):
            continue  # a web address, a mail link
        where, _, anchor = target.partition("#")
        where = re.sub(r"%20", " ", where)
        if where.startswith("/"):
            dead.append("%s:%d: %s (a link from the file system's root)" % (name, number, target))
            continue
        if beside is not None and where:
            source = beside.get(where)
            if source is None or not os.path.exists(os.path.join(root, source)):
                dead.append("%s:%d: %s (installed beside nothing of that name)" % (name, number, target))
            continue
        opened = os.path.normpath(os.path.join(os.path.dirname(path), where)) if where else path
        if not opened.startswith(root + os.sep) and opened != root:
            dead.append("%s:%d: %s (outside the checkout)" % (name, number, target))
        elif not os.path.exists(opened):
            dead.append("%s:%d: %s (no such file)" % (name, number, target))
        elif anchor and opened.endswith(".md") and anchor.lower() not in anchors(opened):
            dead.append("%s:%d: %s (no such heading)" % (name, number, target))

if dead:
    print("links that open nothing:\n" + "\n".join(dead), file=sys.stderr)
    sys.exit(1)
print("every relative link of %d Markdown files opens a file" % len(files))
