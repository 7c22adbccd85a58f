#!/usr/bin/env bash
# The main thread's stall at a track change with their ratios: ours beside the same SQL
# straight through SQLite at 100,000 queued tracks, and 100,000 queued beside 10,000.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bench="${BUILD_DIR:-$root/build-bench}/bench/cvl_bench_controller"
"$bench" --benchmark_filter=TrackChangeStall --benchmark_format=json 2>/dev/null | python3 -c '
import json, sys
b = json.load(sys.stdin)["benchmarks"][0]
print(f"track change, 100000 queued ({b[\"changes\"]:.0f} changes): ours p50 {b[\"ours_p50_ms\"]:.3f} ms, "
      f"p99 {b[\"ours_p99_ms\"]:.3f} ms; SQLite straight p50 {b[\"sqlite_p50_ms\"]:.3f} ms, p99 {b[\"sqlite_p99_ms\"]:.3f} ms; "
      f"ratio p50 {b[\"ratio_p50\"]:.2f}, p99 {b[\"ratio_p99\"]:.2f}")
print(f"100000 queued beside 10000: p50 {b[\"ours_p50_ms\"]:.3f} ms beside {b[\"ours_10k_p50_ms\"]:.3f} ms, "
      f"ratio {b[\"ratio_100k_10k_p50\"]:.2f}")
'
