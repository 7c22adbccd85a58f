#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds optimised benchmarks into build-bench/ and runs each one.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" test
export BUILD_DIR="${BUILD_DIR:-$root/build-bench}"
"$root/scripts/build.sh" -DCMAKE_BUILD_TYPE=Release -DCORVELANE_BUILD_TESTS=OFF -DCORVELANE_BUILD_BENCH=ON
for b in "$BUILD_DIR"/bench/cvl_bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" "$@"
done
# Side-by-side comparisons with the reference tools, where a module has them.
for s in "$root"/bench/*/compare*.sh; do
  [ -x "$s" ] || continue
  echo "== $(basename "$(dirname "$s")")/$(basename "$s")"
  BUILD_DIR="$BUILD_DIR" "$s"
done
