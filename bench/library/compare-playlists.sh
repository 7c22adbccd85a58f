#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Playlist reads and edits at 100,000 tracks (smart entries, a sorted folder, inserting at the
# start of and removing positions from a 50,000-entry playlist), each beside the same
# statements prepared once straight through SQLite on the same file, with the ratio of the
# medians.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bench="${BUILD_DIR:-$root/build-bench}/bench/cvl_bench_library"
"$bench" --benchmark_filter='^BM_(SmartEntries|FolderEntries|InsertAtStart|RemovePositions)' \
    --benchmark_format=json 2>/dev/null | python3 -c '
import json, sys
for b in json.load(sys.stdin)["benchmarks"]:
    parts = b["name"].split("/")
    name = parts[0][3:] + ("/" + parts[1] if len(parts) > 1 and ":" not in parts[1] else "")
    rows = " (%d rows)" % b["rows"] if "rows" in b else ""
    print("%s%s: ours %.2f ms, SQLite straight %.2f ms, ratio %.2f" % (name, rows, b["ours_ms"], b["raw_ms"], b["ratio"]))
'
