#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A tree of COUNT small tagged FLAC files holding the tracks tracks-page.sh writes into our
library (track i: title "Title i", album "Album <1 + i / 10>", track number 1 + i % 10, genre
"Genre <i % 40>", at Artist <i / 30>/Album <1 + i / 10>/<1 + i % 10> Title i.flac), for a
peer that fills its collection by scanning files. The folder's artist is written as the
files' artist too, since the peer's collection groups its tracks by artist. Each file is
the same short audio (a sox sine, 0.05 s) with its own comment block. A tree already made
for COUNT (its "done" file) is kept.

Usage: flac-tree.py ROOT COUNT"""
import os
import subprocess
import sys

root, count = sys.argv[1], int(sys.argv[2])
done = os.path.join(root, "done")
if os.path.exists(done):
    sys.exit(0)
os.makedirs(root, exist_ok=True)
seed_path = os.path.join(root, "seed.flac")
subprocess.run(["sox", "-q", "-n", "-r", "44100", "-c", "2", "-b", "16", seed_path, "synth", "0.05", "sine", "440"],
               check=True)
with open(seed_path, "rb") as f:
    seed = f.read()

# The seed's metadata blocks but its comments, and its audio frames.
blocks, at, last = [], 4, False
while not last:
    header = seed[at]
    last = bool(header & 0x80)
    length = int.from_bytes(seed[at + 1:at + 4], "big")
    if header & 0x7F != 4:
        blocks.append((header & 0x7F, seed[at + 4:at + 4 + length]))
    at += 4 + length
frames = seed[at:]


def with_comments(tags):
    body = bytearray(len(b"bench").to_bytes(4, "little") + b"bench" + len(tags).to_bytes(4, "little"))
    for key, value in tags:
        entry = f"{key}={value}".encode()
        body += len(entry).to_bytes(4, "little") + entry
    ordered = [blocks[0], (4, bytes(body))] + blocks[1:]
    out = bytearray(b"fLaC")
    for n, (kind, data) in enumerate(ordered):
        out.append((0x80 if n + 1 == len(ordered) else 0) | kind)
        out += len(data).to_bytes(3, "big") + data
    return bytes(out + frames)


music = os.path.join(root, "Music")
for i in range(count):
    album = 1 + i // 10
    folder = os.path.join(music, f"Artist {i // 30}", f"Album {album}")
    if i % 10 == 0 or i % 30 == 0:
        os.makedirs(folder, exist_ok=True)
    tags = [("TITLE", f"Title {i}"), ("ARTIST", f"Artist {i // 30}"), ("ALBUM", f"Album {album}"),
            ("TRACKNUMBER", str(1 + i % 10)), ("GENRE", f"Genre {i % 40}")]
    with open(os.path.join(folder, f"{1 + i % 10} Title {i}.flac"), "wb") as f:
        f.write(with_comments(tags))
with open(done, "w") as f:
    f.write("1\n")
