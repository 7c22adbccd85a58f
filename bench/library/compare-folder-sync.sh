#!/usr/bin/env bash
# The watched-folder import and rescan beside their bare work, on the same generated tree
# of tagged FLAC files (CVL_SYNC_BENCH_FILES, 10,000 by default), best of three runs each:
# the full import against a walk reading the same tags with the same reader (target at
# most 2.0), and the rescan of the unchanged tree against a walk with one stat per file
# (target at most 1.5). Prints each ratio as ours / bare work in time. Beside them, the
# floor under the import's database work: the rows it leaves written again in the same
# transactions and savepoints, with no full-text rows, album work or lookups.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bench="$build/bench/cvl_bench_library"
[ -x "$bench" ] || { echo "build the benchmarks first: $bench is missing" >&2; exit 1; }

# Best real time in ms of one benchmark over three runs (the tree is made by the first).
best_of() {
  "$bench" --benchmark_filter="^$1" --benchmark_repetitions=3 --benchmark_format=csv 2>/dev/null \
    | awk -F, -v name="$1" 'index($1, name) == 2 && $1 !~ /_mean|_median|_stddev|_cv/ {
        if (best == "" || $3 + 0 < best) best = $3 + 0 } END { print best }'
}

"$bench" --benchmark_filter='^BM_WalkAndStat' >/dev/null 2>&1  # makes the tree once
import=$(best_of BM_FullImport/); walk=$(best_of BM_WalkAndReadTags/); rows=$(best_of BM_WriteImportedRows/)
rescan=$(best_of BM_RescanUnchanged/); stat=$(best_of BM_WalkAndStat/)
awk -v a="$import" -v b="$walk" 'BEGIN { printf "full import     %8.0f ms  walk + tags %8.0f ms  ratio %.2f (target <= 2.0)\n", a, b, a / b }'
awk -v a="$rows" -v b="$walk" 'BEGIN { printf "  rows alone    %8.0f ms  walk + tags %8.0f ms  ratio %.2f (the floor under the import)\n", a, b, a / b }'
awk -v a="$rescan" -v b="$stat" 'BEGIN { printf "rescan          %8.0f ms  walk + stat %8.0f ms  ratio %.2f (target <= 1.5)\n", a, b, a / b }'
