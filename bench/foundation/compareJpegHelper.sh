#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A 4000 x 3000 cover fitted within 2000 pixels as JPEG at quality 85: our helper beside libvips'
# own thumbnailer on the same file, in one run. vipsthumbnail's time includes its process start
# (a few milliseconds), which flatters us slightly. Target: ratio ours / vipsthumbnail <= 1.2.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bench="${BUILD_DIR:-$root/build-bench}/bench/cvl_bench_foundation"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
ffmpeg -loglevel error -y -f lavfi -i testsrc2=s=4000x3000 -frames:v 1 -q:v 3 "$work/in.jpg"

ours_ms=$(CVL_BENCH_IMAGE="$work/in.jpg" "$bench" --benchmark_filter='^MaxSizeFileTo2000$' \
  --benchmark_repetitions="${REPETITIONS:-5}" --benchmark_format=json 2>/dev/null | python3 -c '
import json, sys
print(min(b["real_time"] for b in json.load(sys.stdin)["benchmarks"] if b.get("run_type") == "iteration"))')

runs=10
best=""
for _ in $(seq $runs); do
  start=$(date +%s%N)
  vipsthumbnail "$work/in.jpg" --size 2000 -o "$work/out.jpg[Q=85]"
  took=$(( ($(date +%s%N) - start) / 1000 ))
  if [ -z "$best" ] || [ "$took" -lt "$best" ]; then best=$took; fi
done
python3 -c "
ours = float($ours_ms); peer = $best / 1000.0
ratio = ours / max(peer, 0.001)
print(f'jpeg 4000x3000 -> 2000 at Q85: ours {ours:.1f} ms, vipsthumbnail {peer:.1f} ms, ratio {ratio:.2f} (target 1.2) ' + ('ok' if ratio <= 1.2 else 'MISSED'))"
