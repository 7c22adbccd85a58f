#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Scaling one 3000 x 3000 JPEG to 600 pixels (Lanczos, JPEG out): our conversion beside
# ffmpeg's Lanczos scaler on the same file. ffmpeg's time includes its process start.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bench="${BUILD_DIR:-$root/build-bench}/bench/cvl_bench_foundation"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
ffmpeg -loglevel error -y -f lavfi -i testsrc2=s=3000x3000 -frames:v 1 -q:v 3 "$work/in.jpg"

ours_ms=$(CVL_BENCH_IMAGE="$work/in.jpg" "$bench" --benchmark_filter='^ScaleFileTo600$' \
  --benchmark_format=json 2>/dev/null | python3 -c 'import json,sys; print(json.load(sys.stdin)["benchmarks"][0]["real_time"])')

runs=10
start=$(date +%s%N)
for _ in $(seq $runs); do
  ffmpeg -loglevel error -y -i "$work/in.jpg" -vf scale=600:600:flags=lanczos -q:v 4 "$work/out.jpg"
done
peer_ms=$(( ($(date +%s%N) - start) / runs / 1000000 ))
python3 -c "print(f'scale 3000->600: ours {float($ours_ms):.1f} ms, ffmpeg {float($peer_ms):.1f} ms, ratio ours/ffmpeg {float($ours_ms)/max(float($peer_ms),0.001):.2f}')"
