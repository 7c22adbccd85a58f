#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the analysis library's benchmarks and prints the whole engine as a multiple of real time
# (target >= 200x on one core) and the loudness detector beside libebur128 on the same samples
# in the same run (target ratio <= 1.2). Each figure is the median of its repetitions
# (REPETITIONS, 5 by default), never the fastest: the fastest flatters both sides.
# Usage: compare-quali.sh [bench binary]
set -eu
bench="${1:-${BUILD_DIR:-build-bench}/bench/cvl_bench_analysis}"
"$bench" --benchmark_filter='^Quali/' --benchmark_repetitions="${REPETITIONS:-5}" \
    --benchmark_format=json 2>/dev/null | python3 -c '
import json, statistics, sys
runs = {}
for b in json.load(sys.stdin)["benchmarks"]:
    if b.get("run_type") == "iteration":
        name = b["run_name"].replace("/real_time", "")
        runs.setdefault(name, []).append(b["real_time"])
median = {name: statistics.median(times) for name, times in runs.items()}
engine = median["Quali/engine"]
print("engine, 10 min of 24/96 stereo: %.0f ms, %.0fx real time (target >= 200x) %s" % (
    engine, 600000.0 / engine, "ok" if 600000.0 / engine >= 200 else "MISSED"))
for name in sorted(n for n in median if n.startswith("Quali/detector/")):
    print("  %-14s alone: %6.0f ms, %6.0fx real time" % (name.split("/")[-1], median[name], 600000.0 / median[name]))
ours, ref = median["Quali/loudness/ours"], median["Quali/loudness/libebur128"]
print("loudness: ours %.0f ms, libebur128 %.0f ms, ratio %.2f (target <= 1.2) %s" % (
    ours, ref, ours / ref, "ok" if ours / ref <= 1.2 else "MISSED"))
'
