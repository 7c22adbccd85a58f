#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
# SANITIZE=1 builds into build-asan/ with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
if [ "${SANITIZE:-0}" = 1 ]; then
  export BUILD_DIR="${BUILD_DIR:-$root/build-asan}"
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
  "$root/scripts/build.sh" -DCORVELANE_SANITIZE=ON -DCORVELANE_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
else
  export BUILD_DIR="${BUILD_DIR:-$root/build}"
  "$root/scripts/build.sh" -DCORVELANE_SANITIZE=OFF -DCORVELANE_BUILD_TESTS=ON -DCORVELANE_BUILD_BENCH=OFF -DCORVELANE_LINE_TABLES_ONLY=ON
fi
cd "$BUILD_DIR"
ctest --output-on-failure -j "${JOBS:-$(nproc)}" --timeout 600
