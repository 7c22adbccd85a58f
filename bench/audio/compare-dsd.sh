#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times our DSD decoding beside ffmpeg on the same generated files, in one run, and prints
# each ratio (ours / ffmpeg; at most 1.0 is the target): DST frames of a DSDIFF file, and the
# DSD-to-PCM conversion of DSD64 and DSD128 DSF files.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bench="$build/bench/cvl_bench_audio"
[ -x "$bench" ] || { echo "build the benchmarks first: $bench is missing" >&2; exit 1; }
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
# The benchmark program makes the files (10 s of a stereo tone each) on its first run.
CVL_BENCH_DIR="$dir" "$bench" --benchmark_filter='^BM_DecodeDst(/real_time)?$' --benchmark_min_time=0.01 >/dev/null 2>&1
[ -f "$dir/dst64.dff" ] && [ -f "$dir/dst64-order128.dff" ] && [ -f "$dir/tone128.dsf" ] || { echo "the benchmark did not make its files" >&2; exit 1; }

source "$root/bench/timing.sh"

ours_ms() {
  CVL_BENCH_DIR="$dir" "$bench" --benchmark_filter="^$1(/real_time)?\$" --benchmark_repetitions=3 --benchmark_format=json 2>/dev/null |
    /usr/bin/python3 -c 'import json,sys; d=json.load(sys.stdin); print(round(min(b["real_time"] for b in d["benchmarks"] if b.get("run_type")=="iteration")))'
}

report() {
  /usr/bin/python3 -c 'import sys; n,o,t=sys.argv[1],int(sys.argv[2]),int(sys.argv[3]); print(f"{n:<44} ours {o:>6} ms   ffmpeg {t:>6} ms   ratio {o/max(t,1):.2f}")' "$1" "$2" "$3"
}

# ffmpeg's null output still converts the decoded DSD to PCM; ours is shown both ways.
ffdst=$(best_ms ffmpeg -v error -threads 1 -i "$dir/dst64.dff" -f null -)
report "DST decode vs ffmpeg -f null" "$(ours_ms BM_DecodeDst)" "$ffdst"
report "DST decode to PCM vs ffmpeg -f null" "$(ours_ms BM_DstToPcm)" "$ffdst"
# Filters of order 128 leave no lookup out.
report "DST decode, order 128, vs ffmpeg -f null" "$(ours_ms BM_DecodeDstOrder128)" \
  "$(best_ms ffmpeg -v error -threads 1 -i "$dir/dst64-order128.dff" -f null -)"
report "DSD64 to PCM vs ffmpeg -f f32le" "$(ours_ms BM_Route0Dsd64)" \
  "$(best_ms sh -c "ffmpeg -v error -threads 1 -i '$dir/tone64.dsf' -f f32le - > /dev/null")"
# ffmpeg decodes every DSD rate to an eighth of it: DSD64 to 352.8 kHz like ours, DSD128 to
# 705.6 kHz where ours goes on to 352.8 kHz (one more halving stage, half the output). The
# second DSD128 row has ours stop at 705.6 kHz too: the same work as ffmpeg's.
ff128=$(best_ms sh -c "ffmpeg -v error -threads 1 -i '$dir/tone128.dsf' -f f32le - > /dev/null")
report "DSD128 to PCM 352.8k vs ffmpeg -f f32le" "$(ours_ms BM_Route0Dsd128)" "$ff128"
report "DSD128 to PCM 705.6k vs ffmpeg -f f32le" "$(ours_ms BM_Route0Dsd128To705k)" "$ff128"
