#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The artist editor's rename credited on 1,000 FLAC files beside a metaflac loop that
# replaces the same credit on copies of the same files, in one run (target: at most 1.0);
# then the track editor's genre-and-year edit of the same number of files and its undo beside
# a metaflac loop (target: at most 1.0), the track editor's reloads beside one range SELECT
# (target: at most 1.5), and the album editor's main-thread share of a 10,000-track change set
# beside one SELECT of those ids (target: at most 1.5).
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

# The track editor: genre and year on every file, saved and undone, beside a metaflac loop
# that replaces the same two tags on copies of the same files (target: at most 1.0 each).
edit="$dir/edit"; editTheirs="$dir/edit-theirs"; mkdir -p "$edit" "$editTheirs"
metaflac --set-tag=GENRE=Start --set-tag=DATE=1950 "$dir/t.flac"
for i in $(seq 1 "$count"); do cp "$dir/t.flac" "$edit/$i.flac"; cp "$dir/t.flac" "$editTheirs/$i.flac"; done
json=$(CVL_BENCH_DIR="$edit" "$bench" --benchmark_filter='^BM_TrackEditFiles/' --benchmark_repetitions=3 \
       --benchmark_format=json 2>/dev/null)
counter() { /usr/bin/python3 -c 'import json,sys; d=json.load(sys.stdin); r=[b for b in d["benchmarks"] if b.get("run_type")=="iteration" and not b.get("error_occurred")]; print(round(min(b[sys.argv[1]] for b in r)))' "$1"; }
editMs=$(echo "$json" | counter edit_ms); undoMs=$(echo "$json" | counter undo_ms); mainMs=$(echo "$json" | counter edit_main_ms)
m=0
tagLoop() { m=$((m + 1)); for f in "$editTheirs"/*.flac; do
              metaflac --remove-tag=GENRE --remove-tag=DATE --set-tag=GENRE="Genre $m" --set-tag=DATE=$((1900 + m)) "$f"
            done; }
tagRef=$(best_ms tagLoop)
report "track edit, $count FLAC" "$editMs" "$tagRef"
report "its undo, $count FLAC" "$undoMs" "$tagRef"
echo "track edit: main thread busy ${mainMs} ms of ${editMs} ms"
echo "track edit: database round trips $(echo "$json" | counter edit_round_trips)" \
     "($(echo "$json" | counter edit_main_round_trips) from the main thread), its undo $(echo "$json" | counter undo_round_trips)"
"$bench" --benchmark_filter='^BM_TrackEditorReload/' 2>/dev/null | grep BM_
"$bench" --benchmark_filter='^BM_AlbumEditorChangeSet/' 2>/dev/null | grep BM_
