#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The metadata panel under Xvfb, one run: the track panel's refill beside the track editor's
# reload, a suggestion field's keys beside the library's suggestions, and the wakeups over a
# minute with the panel open and idle; the ratios are printed.
set -euo pipefail
build=${BUILD_DIR:-$(cd "$(dirname "$0")/../.." && pwd)/build-bench}
if ! command -v xvfb-run >/dev/null; then
  echo "xvfb-run missing: the panel is measured offscreen, wakeups not measured"
  exec "$build/bench/cvl_bench_ui_metadata" "$@"
fi
"$(cd "$(dirname "$0")/../.." && pwd)/tests/support/x-server-run.sh" -s '-screen 0 1600x1000x24' "$build/bench/cvl_bench_ui_metadata" "$@"
