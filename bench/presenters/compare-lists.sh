#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The list benchmarks of one run, with their ratios: the remote pages of a 100,000-row track
# table beside RapidJSON writing the same page, and how far the time per row moves with the
# offset; the folder grid of a 200,000-track library, deep and shallow, beside the same two
# statements prepared once; the favourite tracks of 10,000 and 100,000 (library and three fake
# services) beside the same SELECT prepared once.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bench="${BUILD_DIR:-$root/build-bench}/bench/cvl_bench_presenters"
"$bench" --benchmark_format=json 2>/dev/null | python3 -c '
import json, sys
results = json.load(sys.stdin)["benchmarks"]
perRow = {}
for x in results:
    name = x["name"].split("/iterations")[0]
    if name.startswith("ListPage/"):
        ours, rj, ratio, items = x["ours_ms"], x["rapidjson_ms"], x["ratio"], int(x["items"])
        print(f"{name}: {items} rows, ours {ours * 1000:.1f} us, RapidJSON {rj * 1000:.1f} us, ratio {ratio:.2f} (target 1.5)")
        perRow.setdefault(items, []).append(ours / items)
# The last page (offset 99,950) holds 50 rows whatever the limit: pages are matched by rows.
for items, values in perRow.items():
    print(f"pages of {items} rows: time per row, slowest offset / fastest {max(values) / min(values):.2f} (flat is 1.0)")
for x in results:
    name = x["name"].split("/iterations")[0]
    if name.startswith("FolderGrid/"):
        albums, ours, raw, ratio = int(x["albums"]), x["ours_ms"], x["raw_ms"], x["ratio"]
        print(f"{name}: {albums} albums, ours {ours:.1f} ms, statements prepared once {raw:.1f} ms, ratio {ratio:.2f} (target 1.3)")
for x in results:
    name = x["name"].split("/iterations")[0]
    if name.startswith("FavoriteTracks/"):
        tracks, ours, raw, ratio = int(x["tracks"]), x["ours_ms"], x["raw_ms"], x["ratio"]
        print(f"{name}: {tracks} tracks, ours {ours:.1f} ms, SELECT prepared once {raw:.1f} ms, ratio {ratio:.2f} (target 1.5)")
'
