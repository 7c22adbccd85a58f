#!/usr/bin/env bash
# Installs what is missing, builds, and runs the program. Arguments go to the program.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" run
BUILD_DIR="${BUILD_DIR:-$root/build}" "$root/scripts/build.sh" -DCORVELANE_BUILD_TESTS=OFF -DCORVELANE_BUILD_BENCH=OFF
exec "${BUILD_DIR:-$root/build}/app/corvelane-forge" "$@"
