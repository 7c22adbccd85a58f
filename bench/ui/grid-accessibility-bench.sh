#!/usr/bin/env bash
# The albums grid's opening with and without a screen reader, in one run: under Xvfb and a
# session bus of its own, where the accessibility bus starts on the toolkit's asking and the
# bridge is on (as when a reader runs).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build}
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$root/tests/support/x-server-run.sh" -s '-screen 0 1600x1000x24' \
  dbus-run-session -- "$build/bench/cvl_bench_ui_grid_accessibility" "$@"
