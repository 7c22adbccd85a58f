#!/usr/bin/env bash
# Installs what is missing, builds, and runs the program. Arguments go to the program.
# The build's own lines are shown only when it fails, or with VERBOSE=1; otherwise one line
# says it is building and where its log is.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh" run
if [ "${VERBOSE:-0}" = 1 ]; then
  BUILD_DIR="$build" "$root/scripts/build.sh" -DCORVELANE_BUILD_TESTS=OFF -DCORVELANE_BUILD_BENCH=OFF
else
  mkdir -p "$build"
  log="$build/run-build.log"
  echo "Building into $build (VERBOSE=1 shows each step; the log: $log)"
  if ! BUILD_DIR="$build" "$root/scripts/build.sh" -DCORVELANE_BUILD_TESTS=OFF -DCORVELANE_BUILD_BENCH=OFF >"$log" 2>&1; then
    cat "$log" >&2
    echo "The build failed; its lines are above and in $log." >&2
    exit 1
  fi
fi
exec "$build/app/corvelane-forge" "$@"
