#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The FFT library's plan-list tests (concurrent transforms among them) under ThreadSanitizer.
# A run of its own: it compiles only the FFT library and its tests, with -fsanitize=thread,
# into build-tsan-fft/ (or $BUILD_DIR), and runs them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${BUILD_DIR:-$root/build-tsan-fft}"
mkdir -p "$out"
flags=(-std=c++20 -O1 -g -fsanitize=thread -ffp-contract=off -I"$root")
# As the library's own build does: the AVX2 kernels in their one file, on x86-64.
[ "$(uname -m)" = x86_64 ] && flags+=(-DCVL_FFT_AVX2_KERNELS=1)
objects=()
for src in "$root"/analysis/fft/*.cpp "$root"/tests/analysis/fft/FftPlanListTest.cpp; do
  obj="$out/$(basename "$src" .cpp).o"
  extra=()
  [ "$(uname -m)" = x86_64 ] && [ "$(basename "$src")" = FftAvx2.cpp ] && extra=(-mavx2)
  g++ "${flags[@]}" "${extra[@]}" -c "$src" -o "$obj" &
  objects+=("$obj")
done
wait
g++ -fsanitize=thread -o "$out/fft-tsan-tests" "${objects[@]}" -lgtest -lgtest_main -lpthread
# Any report fails the run.
TSAN_OPTIONS="halt_on_error=1 exitcode=66 ${TSAN_OPTIONS:-}" "$out/fft-tsan-tests" "$@"
