#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the output kernels beside memcpy of their output bytes in one run and prints the
# ratio per layout (kernel / copy).
set -eu
bench="${1:-build-bench/bench/cvl_bench_audio}"
"$bench" --benchmark_filter='^Kernel/' --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_format=json 2>/dev/null | python3 -c '
import json, sys
names = ["16-bit", "24-bit packed", "24 in 32 low", "32-bit", "32-bit BE", "float"]
rows = {}
for b in json.load(sys.stdin)["benchmarks"]:
    if b.get("aggregate_name") == "median":
        _, side, layout = b["run_name"].split("/")
        rows.setdefault(int(layout), {})[side] = b["real_time"]
for layout, sides in sorted(rows.items()):
    print("%s: kernel %.0f ns, memcpy %.0f ns, ratio %.1f" % (names[layout], sides["ours"], sides["copy"], sides["ours"] / sides["copy"]))
'
