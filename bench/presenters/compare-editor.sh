#!/usr/bin/env bash
# The artist editor's rename credited on 1,000 FLAC files beside a metaflac loop that
# replaces the same credit on copies of the same files, in one run (target: at most 1.0);
# then the album editor's main-thread share of a 10,000-track change set beside one SELECT
# of those ids (target: at most 1.5).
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
metaflac --set-tag=ARTIST="Old Name" --set-tag=ALBUM=Album --set-tag=TITLE=Track "$dir/t.flac"

best() { /usr/bin/python3 -c 'import json,sys; d=json.load(sys.stdin); r=[b for b in d["benchmarks"] if b.get("run_type")=="iteration" and not b.get("error_occurred")]; print(round(min(b["real_time"] for b in r)))'; }
report() { /usr/bin/python3 -c 'import sys; n,o,t=sys.argv[1],int(sys.argv[2]),int(sys.argv[3]); print(f"{n:<34} ours {o:>6} ms   metaflac {t:>6} ms   ratio {o/max(t,1):.2f}")' "$1" "$2" "$3"; }

count=1000
ours="$dir/ours"; theirs="$dir/theirs"; mkdir -p "$ours" "$theirs"
for i in $(seq 1 "$count"); do cp "$dir/t.flac" "$ours/$i.flac"; cp "$dir/t.flac" "$theirs/$i.flac"; done
ms=$(CVL_BENCH_DIR="$ours" "$bench" --benchmark_filter='^BM_ArtistRenameFiles/' --benchmark_repetitions=3 \
     --benchmark_format=json 2>/dev/null | best)
n=0
loop() { n=$((n + 1)); for f in "$theirs"/*.flac; do
           metaflac --remove-tag=ARTIST --set-tag=ARTIST="New Name $n" "$f"
         done; }
ref=$(best_ms loop)
report "artist rename, $count FLAC" "$ms" "$ref"
"$bench" --benchmark_filter='^BM_AlbumEditorChangeSet/' 2>/dev/null | grep BM_
