#!/usr/bin/env bash
# Prints the slowest tests of the last ctest run in a build folder, from CTest's cost data, with
# what their source does that takes time: sleeps, waits bounded by a real time-out, program
# starts, namespaces entered by running the test program again.
# Usage: scripts/slow-tests.sh [BUILD_DIR] [COUNT]   (defaults: build/, 10)
# Times are wall seconds of the last run (CTest keeps a running average); under load they grow.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${BUILD_DIR:-$root/build}}"
count="${2:-10}"
costs="$build/Testing/Temporary/CTestCostData.txt"
[ -f "$costs" ] || { echo "no CTest cost data in $build: run ctest first" >&2; exit 1; }

# Lines are "name runs average-seconds" up to a "---" line (the failed tests follow it).
total="$(awk '/^---/ { exit } NF == 3 { t += $3 } END { printf "%.1f", t }' "$costs")"
echo "Test seconds in all: $total (summed over tests; ctest -j runs them side by side)"
echo
echo "The $count slowest tests:"
awk '/^---/ { exit } NF == 3 { printf "%s %s\n", $3, $1 }' "$costs" | sort -rn | awk -v n="$count" 'NR <= n' |
while read -r seconds name; do
  # "Suite.Name" or "Prefix/Suite.Name/N" for parameterised tests.
  plain="${name#*/}"
  plain="${plain%%/*}"
  suite="${plain%%.*}"
  test="${plain#*.}"
  file="$(grep -rlE "TEST(_F|_P)?\(\s*${suite}\s*,\s*${test}\s*\)" "$root/tests" 2>/dev/null | head -1 || true)"
  why=""
  if [ -n "$file" ]; then
    # What the file as a whole does; a test body cannot be cut out reliably with grep.
    n() { grep -cE "$1" "$file" || true; }
    sleeps="$(n 'sleep_for|usleep|[^a-z]sleep\(|nanosleep')"
    waits="$(n 'runUntil|wait_for|waitFor|wait_until|std::chrono::seconds\([0-9]+\)')"
    spawns="$(n 'spawnProgram|programPath\(\)|runCommand\(|popen\(')"
    selfruns="$(n 'runSelfInNamespace')"
    [ "$sleeps" != 0 ] && why+=" sleeps:$sleeps"
    [ "$waits" != 0 ] && why+=" timed-waits:$waits"
    [ "$spawns" != 0 ] && why+=" program-starts:$spawns"
    [ "$selfruns" != 0 ] && why+=" namespace-reruns:$selfruns"
    file="${file#"$root"/}"
  fi
  printf "%8.2f  %s\n          %s%s\n" "$seconds" "$name" "${file:-(source not found)}" "${why:+  —${why}}"
done
