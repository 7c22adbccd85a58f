#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# ReplayGain of one 12-track album of 16/44.1 FLAC already in the page cache: ours (the album
# task's measurement, one thread) beside loudgain -a on the same files (one process, one
# thread), in the same run; prints both times and the ratio (target: at most 1.1).
# loudgain also measures the true peak (4x oversampling), which ours does not.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bench="$build/bench/cvl_bench_controller"
[ -x "$bench" ] || { echo "build the benchmarks first: $bench is missing" >&2; exit 1; }
seconds="${SECONDS_PER_TRACK:-240}"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
for i in $(seq -w 1 12); do
  sox -q -n -r 44100 -c 2 -b 16 "$dir/$i.flac" synth "$seconds" sine $((200 + 31 * 10#$i)) pinknoise vol 0.$((10#$i % 5 + 2))
done
cat "$dir/"*.flac > /dev/null

ours=$(CVL_REPLAYGAIN_DIR="$dir" "$bench" --benchmark_filter='^BM_AlbumReplayGain' --benchmark_format=json 2>/dev/null |
  /usr/bin/python3 -c 'import json,sys; d=json.load(sys.stdin); print(d["benchmarks"][0]["real_time"] / 1000.0)')

best=""
for run in 1 2 3; do
  start=$(date +%s.%N)
  (cd "$dir" && loudgain -a -q ./*.flac > /dev/null)
  end=$(date +%s.%N)
  t=$(/usr/bin/python3 -c "print($end - $start)")
  best=$(/usr/bin/python3 -c "print(min(float('${best:-inf}'), $t))")
done
/usr/bin/python3 -c 'import sys; o,l=float(sys.argv[1]),float(sys.argv[2]); print(f"12 tracks of {sys.argv[3]} s: ours {o:.3f} s   loudgain -a {l:.3f} s   ratio {o/l:.2f}")' \
  "$ours" "$best" "$seconds"
