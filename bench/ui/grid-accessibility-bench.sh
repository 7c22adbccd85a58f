#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The albums grid's opening with and without a screen reader, in one run: under Xvfb and a
# session bus of its own, whose accessibility bus is started first (as a reader's start does:
# the toolkit's bridge waits for that bus, it never starts it) and the bridge asked to join it.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build}
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$root/tests/support/x-server-run.sh" -s '-screen 0 1600x1000x24' \
  dbus-run-session -- sh -c 'gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
    --method org.a11y.Bus.GetAddress >/dev/null && exec "$0" "$@"' "$build/bench/cvl_bench_ui_grid_accessibility" "$@"
