#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A seeded monkey over the real program's window (tests/app/MonkeyProgramTest.cpp): random
# clicks, drags, keys and wheel turns for SECONDS (default 180) on a library with damaged files,
# under AddressSanitizer and UndefinedBehaviorSanitizer with the options scripts/test.sh sets
# and one more, in a network of its own. It takes minutes, so CI never runs it; run it once per seed.
# Needs the sanitized build first (SANITIZE=1 scripts/test.sh, or scripts/build.sh into
# build-asan with -DCORVELANE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug).
# Usage: scripts/monkey.sh SEED [SECONDS]; BUILD_DIR (default build-asan) picks the build.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build-asan}"
if [ $# -lt 1 ]; then
  echo "usage: $0 SEED [SECONDS]" >&2
  exit 2
fi
export CORVELANE_MONKEY_SEED="$1" CORVELANE_MONKEY_SECONDS="${2:-180}"
# Beside test.sh's options, frames that returned are kept poisoned for a while: an answer that
# writes into its caller's returned frame is then reported where it writes.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LC_ALL=C.UTF-8
cd "$build/tests"
exec "$root/scripts/in-network-namespace.sh" ./cvl_tests_app --gtest_also_run_disabled_tests \
  --gtest_filter='MonkeyProgram.DISABLED_ASeededMonkeyLeavesTheProgramRunningAndEveryRunClean'
