#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The sidebar, the playlists outline and the search results page beside their plain Qt views,
# and the sidebar's wakeups with the pointer resting on a shortcut, in one Xvfb run at
# 1600 x 1000 (font pinned by the benchmarks). Extra options go to each benchmark program
# (--wakeup-seconds=N to the sidebar's).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build}
for tool in xvfb-run xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool missing: not measured"; exit 1; }
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
"$root/tests/support/x-server-run.sh" -s '-screen 0 1600x1000x24' bash -c '
  "$0/bench/cvl_bench_ui_playlists" --benchmark_min_time=1
  "$0/bench/cvl_bench_ui_search" --benchmark_min_time=1
  "$0/bench/cvl_bench_ui_sidebar" --benchmark_min_time=1 "$@"
' "$build" "$@"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
