#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The drawn controls at rest under Xvfb: the benchmark's wakeup count over a minute with the
# gallery shown and the pointer still (the paints and fonts are measured by the plain run).
set -euo pipefail
build=${BUILD_DIR:-$(cd "$(dirname "$0")/../.." && pwd)/build-bench}
command -v xvfb-run >/dev/null || { echo "xvfb-run missing: wakeups not measured"; exit 0; }
"$(cd "$(dirname "$0")/../.." && pwd)/tests/support/x-server-run.sh" -s '-screen 0 1600x1000x24' "$build/bench/cvl_bench_ui" --benchmark_filter=none --wakeup-seconds=60
