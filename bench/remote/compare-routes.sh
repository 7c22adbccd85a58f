#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The browsing routes of the remote server on a library of 100,000 generated tracks, each
# beside GET /version of the same server (wrk and ab), and the item slices beside the same
# SELECT in the sqlite3 shell; the benchmark prints the table. CVL_BENCH_WRK_SECONDS sets
# each measure's length (3 s by default).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bench="${BUILD_DIR:-$root/build-bench}/bench/cvl_bench_remote"
for tool in wrk ab sqlite3 curl; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
"$bench" --benchmark_filter='BM_RemoteRoutes100k'
