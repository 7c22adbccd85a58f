#!/usr/bin/env bash
# Times our decoders and rate conversion beside the reference tools on the same generated
# files, in one run, and prints each ratio (ours / theirs; at most 1.1 is the target).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bench="$build/bench/cvl_bench_audio"
[ -x "$bench" ] || { echo "build the benchmarks first: $bench is missing" >&2; exit 1; }
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
sox -q -n -r 44100 -c 2 -b 24 "$dir/tone.wav" synth 60 sine 440 sine 1000 vol 0.7
flac -s -f "$dir/tone.wav" -o "$dir/tone.flac" 2>/dev/null
wavpack -q -y "$dir/tone.wav" -o "$dir/tone.wv"

# Best wall time of three runs of a command, in milliseconds.
best_ms() {
  local best=""
  for _ in 1 2 3; do
    local start end ms
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    ms=$(( (end - start) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}

# Best of three repetitions of one of our benchmarks, in milliseconds.
ours_ms() {
  CVL_BENCH_DIR="$dir" "$bench" --benchmark_filter="^$1\$" --benchmark_repetitions=3 \
    --benchmark_format=json 2>/dev/null |
    /usr/bin/python3 -c 'import json,sys; d=json.load(sys.stdin); print(round(min(b["real_time"] for b in d["benchmarks"] if b.get("run_type")=="iteration")))'
}

report() {
  /usr/bin/python3 -c 'import sys; n,o,t=sys.argv[1],int(sys.argv[2]),int(sys.argv[3]); print(f"{n:<36} ours {o:>6} ms   reference {t:>6} ms   ratio {o/max(t,1):.2f}")' "$1" "$2" "$3"
}

report "FLAC decode vs flac -d" "$(ours_ms BM_DecodeFlac)" "$(best_ms sh -c "flac -s -d -c '$dir/tone.flac' > /dev/null")"
report "WavPack decode vs wvunpack" "$(ours_ms BM_DecodeWavPack)" "$(best_ms sh -c "wvunpack -q -y '$dir/tone.wv' -o - > /dev/null")"
report "44.1 to 192 kHz vs sox rate -v" "$(ours_ms BM_RateConvert192)" "$(best_ms sox -q "$dir/tone.wav" -t f32 /dev/null rate -v 192000)"
report "FLAC into a slot vs bare decode" "$(ours_ms BM_LoadFlacIntoSlot)" "$(ours_ms BM_DecodeFlac)"
