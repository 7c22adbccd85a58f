#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds everything and runs every test.
# SANITIZE=1 builds into build-asan/ with AddressSanitizer and UndefinedBehaviorSanitizer.
# JOBS=n: build jobs (default: the cores); TEST_JOBS=m: tests run at once (default: 6n up to 48,
# 4n past that), besides those that mostly wait.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" test
if [ "${SANITIZE:-0}" = 1 ]; then
  export BUILD_DIR="${BUILD_DIR:-$root/build-asan}"
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
  export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
  "$root/scripts/build.sh" -DCORVELANE_SANITIZE=ON -DCORVELANE_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
else
  export BUILD_DIR="${BUILD_DIR:-$root/build}"
  # The program's flags as scripts/run.sh gives them, so that one build folder serves both.
  "$root/scripts/build.sh" -DCORVELANE_SANITIZE=OFF -DCORVELANE_WERROR=ON -DCORVELANE_LINE_TABLES_ONLY=ON -DCORVELANE_BUILD_TESTS=ON -DCORVELANE_BUILD_BENCH=OFF
fi
cd "$BUILD_DIR"
# The fixture files this user's build folders share (CORVELANE_FIXTURE_CACHE): what is old goes
# before the tests make more.
fixture_cache="$(sed -n 's/^CORVELANE_FIXTURE_CACHE:[A-Z]*=//p' CMakeCache.txt)"
if [ -n "$fixture_cache" ]; then "$root/scripts/trim-fixture-cache.sh" "$fixture_cache"; fi
# The tests spend much of their time waiting (on peer programs, daemons, the program's own start,
# streams played in real time) rather than computing, so six times as many run side by side as
# there are build jobs: at twice as many, two cores stood idle a third of the test phase, at
# three times an eighth of it, and at two cores six a core finished the warm command 23 s
# sooner than four (two pairs of runs side by side, every entry passing). Past 48 at once what
# runs out is the rest of the machine (X servers, sound servers, the disk): a large machine runs
# four a core, as it did, and never fewer than 48.
# The entries that mostly wait (tests/waiting-tests.txt: a stream played in real time, a peer
# late on purpose) are not counted among those: each other entry takes one of that many slots of
# a "processor" resource, and up to as many waiting ones again run beside them. Counted with the
# rest, a dozen of them started first (the longest) left two cores idle for most of a minute.
jobs="${JOBS:-$(nproc)}"
side_by_side=$((6 * jobs))
if [ "$side_by_side" -gt 48 ]; then side_by_side=$((4 * jobs > 48 ? 4 * jobs : 48)); fi
side_by_side="${TEST_JOBS:-$side_by_side}"
resources="$BUILD_DIR/Testing/processor-slots.json"
mkdir -p "$(dirname "$resources")"
printf '{"version": {"major": 1, "minor": 0}, "local": [{"processor": [{"id": "0", "slots": %d}]}]}\n' \
  "$side_by_side" > "$resources"
status=0
ctest --output-on-failure -j "$((2 * side_by_side))" --resource-spec-file "$resources" --timeout 600 || status=$?
# Side by side with so many others, a session whose peers run in real time (the sound server,
# the screen reader, the display's keys and pointer) can starve past what it waits for. Each
# entry that failed runs once more, alone: one that fails again fails the command, one that then
# passes is named in the report as failing only beside the others. ALONE_AGAIN=0: not run again.
together=""
if [ "$status" != 0 ] && [ "${ALONE_AGAIN:-1}" = 1 ] && [ -s Testing/Temporary/LastTestsFailed.log ]; then
  together="$BUILD_DIR/Testing/Temporary/LastTest-side-by-side.log"
  cp Testing/Temporary/LastTest.log "$together"
  echo
  echo "The failed entries again, one at a time:"
  status=0
  ctest --output-on-failure --rerun-failed -j 1 --timeout 600 || status=$?
fi
# The compile seconds per folder, then the tests case by case: an entry of ctest is often a
# whole test suite, and a failure names its cases and the log that holds their output.
"$root/scripts/test-report.sh" "$BUILD_DIR" ${together:+"$together"}
exit "$status"
