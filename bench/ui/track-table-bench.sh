#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The track table's benchmark under Xvfb at 1600 x 1000, in one run: first frame, wheel steps,
# rows asked per frame, the playing row's repaint, select-all, and the wakeups over a minute.
set -euo pipefail
build=${BUILD_DIR:-$(cd "$(dirname "$0")/../.." && pwd)/build}
command -v xvfb-run >/dev/null || { echo "xvfb-run missing"; exit 1; }
"$(cd "$(dirname "$0")/../.." && pwd)/tests/support/x-server-run.sh" -s '-screen 0 1600x1000x24' "$build/bench/cvl_bench_ui_tracks" "$@"
