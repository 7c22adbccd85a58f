#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The history pruning at quit (100,000 tracks, 10,000 history entries) beside the same DELETE
# prepared once straight through SQLite on the same file, with the ratio of the medians.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bench="${BUILD_DIR:-$root/build-bench}/bench/cvl_bench_controller"
"$bench" --benchmark_filter=HistoryPrune --benchmark_format=json 2>/dev/null | python3 -c '
import json, sys
b = json.load(sys.stdin)["benchmarks"][0]
ours, raw, ratio = b["ours_ms"], b["raw_ms"], b["ratio"]
print(f"history pruning: ours {ours:.2f} ms, SQLite straight {raw:.2f} ms, ratio {ratio:.2f}")
'
