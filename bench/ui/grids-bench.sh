#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The albums grid's benchmark under Xvfb at 1600 x 1000, in one run: first frame with the covers,
# wheel steps, widgets alive, pictures asked during a live resize, and the wakeups over a minute.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/tests/support/x-server-run.sh" -s '-screen 0 1600x1000x24' "$build/bench/cvl_bench_ui_grids" "$@"
