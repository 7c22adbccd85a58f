#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Tag reading and a ratings write beside the reference taggers, on the same generated files
# in one run: files read per second against mutagen (one Python loop) and metaflac on the
# FLAC subset, bytes read per file, and a rating written into a 50 MB FLAC with and without
# padding against metaflac --set-tag, the audio hash checked in the same run. Prints each
# ratio as ours / theirs in time (target: reading at most 1.0, the write at most 1.2).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bench="$build/bench/cvl_bench_library"
[ -x "$bench" ] || { echo "build the benchmarks first: $bench is missing" >&2; exit 1; }
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
src="$dir/src"; corpus="$dir/corpus"; mkdir -p "$src" "$corpus"

sox -q -n -r 44100 -c 2 -b 16 "$src/t.wav" synth 2 sine 440 sine 1000 vol 0.5
head -c 500000 /dev/urandom > "$src/cover.bin"
printf '\377\330\377\340' | cat - "$src/cover.bin" > "$src/cover.jpg"
flac -s -f "$src/t.wav" -o "$src/t.flac"
flac -s -f --ogg "$src/t.wav" -o "$src/t.oga"
ffmpeg -v error -y -i "$src/t.wav" -c:a libmp3lame "$src/t.mp3"
ffmpeg -v error -y -i "$src/t.wav" -c:a aac "$src/t.m4a"
ffmpeg -v error -y -i "$src/t.wav" -c:a alac "$src/a.m4a"
ffmpeg -v error -y -i "$src/t.wav" -c:a wmav2 "$src/t.wma"
cp "$src/t.wav" "$src/t.wav2.wav"; sox "$src/t.wav" "$src/t.aiff"
wavpack -q -y "$src/t.wav" -o "$src/t.wv"
head -c 705600 /dev/urandom > "$src/dsd.bin"; wavpack -q -y --raw-pcm=2822400,1,2 "$src/dsd.bin" -o "$src/d.wv"
wvunpack -q -y --dsf "$src/d.wv" -o "$src/d.dsf"; wvunpack -q -y --dff "$src/d.wv" -o "$src/d.dff"
# Tags by the peers, a 500 KB cover on every fourth file.
/usr/bin/python3 - "$src" <<'PY'
import sys, glob, mutagen
from mutagen.id3 import TIT2, TPE1, APIC
src = sys.argv[1]
cover = open(src + '/cover.jpg', 'rb').read()
for i, p in enumerate(sorted(glob.glob(src + '/*'))):
    if p.endswith(('.bin', '.jpg', '/raw')) or p.endswith('t.wav'): continue
    f = mutagen.File(p)
    if f is None: continue
    if f.tags is None: f.add_tags()
    try:
        f.tags['TITLE'] = 'Title'; f.tags['ARTIST'] = 'Artist'
    except Exception:
        f.tags.add(TIT2(encoding=3, text='Title')); f.tags.add(TPE1(encoding=3, text='Artist'))
    f.save()
PY
i=0
for n in $(seq 1 180); do
  for f in "$src"/t.flac "$src"/t.oga "$src"/t.mp3 "$src"/t.m4a "$src"/a.m4a "$src"/t.wma "$src"/t.wav2.wav \
           "$src"/t.aiff "$src"/t.wv "$src"/d.dsf "$src"/d.dff; do
    ext="${f##*.}"; i=$((i + 1)); cp "$f" "$corpus/$i.$ext"
  done
done
for f in "$corpus"/*.flac; do
  case "$((RANDOM % 4))" in 0) metaflac --import-picture-from="3|image/jpeg||1x1x24|$src/cover.jpg" "$f";; esac
done
count=$(ls "$corpus" | wc -l); flacs=$(ls "$corpus"/*.flac | wc -l)
echo "corpus: $count files ($flacs FLAC), $(du -sh "$corpus" | cut -f1)"

json() { CVL_BENCH_DIR="$corpus" CVL_BENCH_FLAC="${2:-}" "$bench" --benchmark_filter="^$1\$" --benchmark_repetitions=3 \
  --benchmark_format=json 2>/dev/null; }
best() { /usr/bin/python3 -c 'import json,sys; d=json.load(sys.stdin); r=[b for b in d["benchmarks"] if b.get("run_type")=="iteration"]; b=min(r,key=lambda b:b["real_time"]); print(round(b["real_time"]), round(b.get("bytes_per_file",0)))'; }
best_ms() {
  local best=""
  for _ in 1 2 3; do
    local s e; s=$(date +%s%N); "$@" >/dev/null 2>&1; e=$(date +%s%N)
    local ms=$(( (e - s) / 1000000 )); if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}
report() { /usr/bin/python3 -c 'import sys; n,o,t=sys.argv[1],int(sys.argv[2]),int(sys.argv[3]); print(f"{n:<44} ours {o:>6} ms   reference {t:>6} ms   ratio {o/max(t,1):.2f}")' "$1" "$2" "$3"; }

read -r ours bytes < <(json BM_ReadTagsCorpus | best)
mutagen_ms=$(best_ms /usr/bin/python3 -c 'import sys,glob,mutagen
for p in glob.glob(sys.argv[1] + "/*"): mutagen.File(p)' "$corpus")
report "read $count files vs mutagen" "$ours" "$mutagen_ms"
echo "bytes read per file (ours): $bytes; average file size: $(( $(du -sb "$corpus" | cut -f1) / count ))"
read -r oursflac _ < <(json BM_ReadTagsFlac | best)
report "read $flacs FLAC vs metaflac --export-tags-to=-" "$oursflac" \
  "$(best_ms sh -c "for f in '$corpus'/*.flac; do metaflac --export-tags-to=- \"\$f\"; done")"

# The ratings write on a 50 MB FLAC, with the padding flac leaves and with none.
sox -q -n -r 96000 -c 2 -b 24 "$dir/big.wav" synth 100 whitenoise vol 0.3
for padding in with without; do
  big="$dir/big-$padding.flac"; ref="$dir/ref-$padding.flac"
  if [ "$padding" = with ]; then flac -s -f "$dir/big.wav" -o "$big"; else flac -s -f --no-padding "$dir/big.wav" -o "$big"; fi
  cp "$big" "$ref"
  hash=$(ffmpeg -v error -i "$big" -map 0:a -f md5 -)
  read -r ourswrite _ < <(CVL_BENCH_FLAC="$big" "$bench" --benchmark_filter='^BM_WriteRatingFlac' --benchmark_format=json 2>/dev/null | best)
  metaflac_ms=$(best_ms metaflac --set-tag=RATING=4 "$ref")
  report "rating into 50 MB FLAC, $padding padding" "$ourswrite" "$metaflac_ms"
  [ "$(ffmpeg -v error -i "$big" -map 0:a -f md5 -)" = "$hash" ] && flac -t -s "$big" && echo "  audio unchanged" || echo "  AUDIO CHANGED"
done
