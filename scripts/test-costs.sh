#!/usr/bin/env bash
# Writes the entries a finished test run found slow, as tests/test-costs.txt lists them: the
# seconds each took (rounded up), then its name, the longest first. CTest starts the entries of a
# fresh build folder, which has no times of its own yet, in that order (cmake/CorvelaneAddTests.cmake).
# Usage: scripts/test-costs.sh [BUILD_DIR] [MIN_SECONDS] > tests/test-costs.txt
# Take the times from a run of the test command as it runs for a new user (JOBS=2 on two cores,
# scripts/time-test-command.sh warm with KEEP=1), so that they are in proportion to each other there.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
min="${2:-5}"
log="$build/Testing/Temporary/LastTest.log"
[ -f "$log" ] || { echo "no test log in $build (run ctest first)" >&2; exit 1; }
cat <<'HEAD'
# The seconds the slowest CTest entries took in a run of the test command at JOBS=2 on two
# cores, then each entry's name; written by scripts/test-costs.sh. CTest starts a fresh build
# folder's entries in this order, the longest first, so that none of them starts last and
# decides when the run ends. A name no longer there is passed over; a build folder that has run
# its tests once orders them by its own times instead.
HEAD
awk -v min="$min" '
  /^[0-9]+\/[0-9]+ Testing: / { name = $3 }
  /^Test time = / && name != "" {
    seconds = $4 + 0
    if (seconds >= min) printf "%d %s\n", int(seconds) + (seconds > int(seconds)), name
    name = ""
  }' "$log" | sort -k1,1nr -k2
