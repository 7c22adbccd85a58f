#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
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
ffmpeg -v error -y -i "$dir/tone.wav" -c:a libvorbis -q:a 6 "$dir/vorbis.ogg"
ffmpeg -v error -y -i "$dir/tone.wav" -c:a libopus -b:a 160k "$dir/opus.ogg"

source "$root/bench/timing.sh"

# Best of three repetitions of one of our benchmarks, in milliseconds. (Benchmarks timed with
# the whole process's CPU time carry a "/process_time" suffix.)
ours_ms() {
  CVL_BENCH_DIR="$dir" "$bench" --benchmark_filter="^$1(/process_time)?\$" --benchmark_repetitions=3 \
    --benchmark_format=json 2>/dev/null |
    /usr/bin/python3 -c 'import json,sys; d=json.load(sys.stdin); print(round(min(b["real_time"] for b in d["benchmarks"] if b.get("run_type")=="iteration")))'
}

# Best times of two of our benchmarks run in one process, their repetitions interleaved, so
# both meet the same machine (times here differ a lot from one process to the next).
ours_pair_ms() {
  CVL_BENCH_DIR="$dir" "$bench" --benchmark_filter="^($1|$2)(/process_time)?\$" --benchmark_repetitions=5 \
    --benchmark_enable_random_interleaving=true --benchmark_format=json 2>/dev/null |
    /usr/bin/python3 -c 'import json,sys; d=json.load(sys.stdin); a,b=sys.argv[1:3]; t=lambda n: round(min(x["real_time"] for x in d["benchmarks"] if x.get("run_type")=="iteration" and x["run_name"].split("/")[0]==n)); print(t(a), t(b))' "$1" "$2"
}

report() {
  /usr/bin/python3 -c 'import sys; n,o,t=sys.argv[1],int(sys.argv[2]),int(sys.argv[3]); print(f"{n:<40} ours {o:>6} ms   reference {t:>6} ms   ratio {o/max(t,1):.2f}")' "$1" "$2" "$3"
}

# Like with like first: libFLAC's decoder in the same process with MD5 checking off, as ours
# runs; then the flac tool, which also checks the MD5 and writes its output.
read -r ours libflac < <(ours_pair_ms BM_DecodeFlac BM_LibFlacDecode)
report "FLAC decode vs libFLAC, MD5 off" "$ours" "$libflac"
report "FLAC decode vs flac -d" "$(ours_ms BM_DecodeFlac)" "$(best_ms sh -c "flac -s -d -c '$dir/tone.flac' > /dev/null")"
report "WavPack decode vs wvunpack" "$(ours_ms BM_DecodeWavPack)" "$(best_ms sh -c "wvunpack -q -y '$dir/tone.wv' -o - > /dev/null")"
# Lossy Ogg: FFmpeg's own tool decoding to 32-bit integers it throws away (target ratio 1.0).
report "Ogg Vorbis decode vs ffmpeg -f s32le" "$(ours_ms BM_DecodeOggVorbis)" \
  "$(best_ms ffmpeg -v error -threads 1 -i "$dir/vorbis.ogg" -f s32le -y /dev/null)"
report "Ogg Opus decode vs ffmpeg -f s32le" "$(ours_ms BM_DecodeOggOpus)" \
  "$(best_ms ffmpeg -v error -threads 1 -i "$dir/opus.ogg" -f s32le -y /dev/null)"
# Rate conversion like with like: sox's own very-high quality, and a device's default filter
# (the chain's option list) given to sox as the same rate options.
report "44.1 to 192 kHz vs sox rate -v" "$(ours_ms BM_RateConvert192VeryHigh)" "$(best_ms sox -q "$dir/tone.wav" -t f32 /dev/null rate -v 192000)"
read -r ours soxr < <(ours_pair_ms BM_RateConvert192 BM_LibSoxrConvert192)
report "44.1 to 192 kHz, device filter vs libsoxr" "$ours" "$soxr"
report "44.1 to 192 kHz, device filter vs sox" "$(ours_ms BM_RateConvert192)" \
  "$(best_ms sox -q "$dir/tone.wav" -t f32 /dev/null rate -v -d33 -B99.5 -A100 -p66 -c30000 192000)"
# What our loading path adds over libFLAC in this process, MD5 off (target: at most 1.10):
# beside libFLAC writing the whole track into memory as a slot load does, and beside libFLAC
# writing each block into one small reused buffer (which leaves out writing 21 MB of memory).
read -r slot libmemory < <(ours_pair_ms BM_LoadFlacIntoSlot BM_LibFlacDecodeIntoMemory)
report "FLAC into a slot vs libFLAC into memory" "$slot" "$libmemory"
read -r slot libflac < <(ours_pair_ms BM_LoadFlacIntoSlot BM_LibFlacDecode)
report "FLAC into a slot vs libFLAC, reused buffer" "$slot" "$libflac"
# What the conversion chain adds: loading into a slot beside the decoder writing the same
# track into memory once. The last line sets it beside a decoder whose output is dropped, so
# it also counts writing 21 MB of slot memory.
read -r slot memory < <(ours_pair_ms BM_LoadFlacIntoSlot BM_DecodeFlacIntoMemory)
report "FLAC into a slot vs decode into memory" "$slot" "$memory"
read -r slot dropped < <(ours_pair_ms BM_LoadFlacIntoSlot BM_DecodeFlac)
report "FLAC into a slot vs decode, dropped" "$slot" "$dropped"
