#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The file phase of an album save (label and rating changed on every file) beside a metaflac
# loop that changes the same two tags on copies of the same files, over 150 and 1,000 FLAC
# files, in one run; the undo of the save is reported. Prints ours / metaflac in time
# (target: at most 1.5).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bench="$build/bench/cvl_bench_presenters"
[ -x "$bench" ] || { echo "build the benchmarks first: $bench is missing" >&2; exit 1; }
source "$root/bench/timing.sh"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT

sox -q -n -r 44100 -c 2 -b 16 "$dir/t.wav" synth 1 sine 440
flac -s -f "$dir/t.wav" -o "$dir/t.flac"
metaflac --set-tag=ALBUM=Album --set-tag=ALBUMARTIST=Artist --set-tag=LABEL=Old --set-tag=ALBUMRATING=1 "$dir/t.flac"

best() { /usr/bin/python3 -c 'import json,sys; d=json.load(sys.stdin); r=[b for b in d["benchmarks"] if b.get("run_type")=="iteration"]; print(round(min(b["real_time"] for b in r)))'; }
report() { /usr/bin/python3 -c 'import sys; n,o,t=sys.argv[1],int(sys.argv[2]),int(sys.argv[3]); print(f"{n:<34} ours {o:>6} ms   metaflac {t:>6} ms   ratio {o/max(t,1):.2f}")' "$1" "$2" "$3"; }

for count in 150 1000; do
  ours="$dir/ours-$count"; theirs="$dir/theirs-$count"; mkdir -p "$ours" "$theirs"
  for i in $(seq 1 "$count"); do cp "$dir/t.flac" "$ours/$i.flac"; cp "$dir/t.flac" "$theirs/$i.flac"; done
  ms=$(CVL_BENCH_DIR="$ours" "$bench" --benchmark_filter='^BM_AlbumSaveFiles/' --benchmark_repetitions=3 \
       --benchmark_format=json 2>/dev/null | best)
  undo=$(CVL_BENCH_DIR="$ours" "$bench" --benchmark_filter='^BM_AlbumSaveUndoFiles/' --benchmark_repetitions=3 \
         --benchmark_format=json 2>/dev/null | best)
  loop() { for f in "$theirs"/*.flac; do
             metaflac --remove-tag=LABEL --set-tag=LABEL=New --remove-tag=ALBUMRATING --set-tag=ALBUMRATING=4 "$f"
           done; }
  ref=$(best_ms loop)
  report "album save, $count FLAC" "$ms" "$ref"
  echo "album save undo, $count FLAC: $undo ms"
done
