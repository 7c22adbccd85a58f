#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds one fuzz entry point of fuzz/targets/ with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz/ (or $BUILD_DIR), and runs it for a bounded time.
#   scripts/fuzz.sh                 lists the targets
#   scripts/fuzz.sh TARGET [SECONDS] [libFuzzer options...]   (default 300 seconds)
# New inputs go to build-fuzz/corpus/TARGET (seeded from fuzz/corpus/TARGET), crashers to
# build-fuzz/crashes/TARGET/. A crasher, once mended, is copied into fuzz/corpus/TARGET/
# so the replay test (cvl_tests_fuzz) keeps guarding it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build-fuzz}"

if [ $# -lt 1 ]; then
  for f in "$root"/fuzz/targets/*.cpp; do basename "$f" .cpp; done
  exit 0
fi
target="$1"
seconds="${2:-300}"
shift $(( $# >= 2 ? 2 : 1 ))
[ -f "$root/fuzz/targets/$target.cpp" ] || { echo "fuzz.sh: no target $target" >&2; exit 2; }

# The clang build needs only the compiler and its libFuzzer runtime beyond the usual packages.
missing=()
for p in clang-14 libclang-rt-14-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# UBSan findings stay recoverable only so that fuzz/ubsan.supp can silence a library's own;
# halt_on_error makes every other one a crash.
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -gline-tables-only"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCORVELANE_FUZZ=ON -DCORVELANE_BUILD_TESTS=OFF -DCORVELANE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-3}" --target "fuzz_$target"

corpus="$build/corpus/$target"
crashes="$build/crashes/$target"
mkdir -p "$corpus" "$crashes"
export ASAN_OPTIONS="${ASAN_OPTIONS:-allocator_may_return_null=0:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:suppressions=$root/fuzz/ubsan.supp}"
cd "$build"
exec "$build/fuzz/fuzz_$target" "$corpus" "$root/fuzz/corpus/$target" \
  -max_total_time="$seconds" -rss_limit_mb="${RSS_LIMIT_MB:-2048}" -timeout="${TIMEOUT:-20}" \
  -max_len="${MAX_LEN:-65536}" -artifact_prefix="$crashes/" -print_final_stats=1 "$@"
