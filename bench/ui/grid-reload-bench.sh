#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A change to one album of a grouped albums grid of 10,000 albums beside the drawing of one
# section, under Xvfb at 1600 x 1000, in one run.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/tests/support/x-server-run.sh" -s '-screen 0 1600x1000x24' "$build/bench/cvl_bench_ui_grid_reload" "$@"
