#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the rule, playlist-file and favourites benchmarks in one run and prints, per case,
# our median beside the reference's and the ratio (ours / raw).
set -eu
bench="${1:-build-bench/bench/cvl_bench_library}"
"$bench" --benchmark_filter='^(Rule|SortTexts|ResolveM3u|Favorites)/' --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true --benchmark_format=json 2>/dev/null | python3 -c '
import json, sys
rows = {}
for b in json.load(sys.stdin)["benchmarks"]:
    if b.get("aggregate_name") != "median":
        continue
    name = b["run_name"]
    case, side = name.split("/")[0], name.split("/")[1]
    arg = "/".join(name.split("/")[2:])
    rows.setdefault((case, arg), {})[side] = b["real_time"]
for (case, arg), sides in sorted(rows.items()):
    if "ours" in sides and "raw" in sides:
        label = case + ("/" + arg if arg else "")
        ours, raw = sides["ours"], sides["raw"]
        print("%s: ours %.2f ms, raw %.2f ms, ratio %.2f" % (label, ours, raw, ours / raw))
'
