#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The main thread's stall at a track change with their ratios: ours beside the same SQL
# straight through SQLite at 100,000 queued tracks, and 100,000 queued beside 10,000.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bench="${BUILD_DIR:-$root/build-bench}/bench/cvl_bench_controller"
"$bench" --benchmark_filter=TrackChangeStall --benchmark_format=json 2>/dev/null | python3 -c '
import json, sys
b = json.load(sys.stdin)["benchmarks"][0]
op50, op99, sp50, sp99 = b["ours_p50_ms"], b["ours_p99_ms"], b["sqlite_p50_ms"], b["sqlite_p99_ms"]
n = b["changes"]
print(f"track change, 100000 queued ({n:.0f} changes): ours p50 {op50:.3f} ms, p99 {op99:.3f} ms; "
      f"SQLite straight p50 {sp50:.3f} ms, p99 {sp99:.3f} ms; ratio p50 {op50 / sp50:.2f}, p99 {op99 / sp99:.2f}")
small = b["ours_10k_p50_ms"]
print(f"100000 queued beside 10000: p50 {op50:.3f} ms beside {small:.3f} ms, ratio {op50 / small:.2f}")
'
