#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds, and runs the program. Arguments go to the program.
# A new build folder gets the program alone; one the test command made keeps its tests, so the
# README's single-test line still finds them after a run.
# The build's own lines are shown only when it fails, or with VERBOSE=1; otherwise one line
# says it is building and where its log is.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh" run
# The program's objects are built with the test command's flags (scripts/test.sh), so that the
# test command after a run compiles only the tests.
options=(-DCORVELANE_SANITIZE=OFF -DCORVELANE_WERROR=ON -DCORVELANE_LINE_TABLES_ONLY=ON)
[ -f "$build/CMakeCache.txt" ] || options+=(-DCORVELANE_BUILD_TESTS=OFF -DCORVELANE_BUILD_BENCH=OFF)
if [ "${VERBOSE:-0}" = 1 ]; then
  BUILD_DIR="$build" "$root/scripts/build.sh" "${options[@]}"
else
  mkdir -p "$build"
  log="$build/run-build.log"
  echo "Building into $build (VERBOSE=1 shows each step; the log: $log)"
  if ! BUILD_DIR="$build" "$root/scripts/build.sh" "${options[@]}" >"$log" 2>&1; then
    cat "$log" >&2
    echo "The build failed; its lines are above and in $log." >&2
    exit 1
  fi
fi
exec "$build/app/corvelane-forge" "$@"
