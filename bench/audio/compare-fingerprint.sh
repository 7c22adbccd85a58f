#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Tracks per second fingerprinting a library of generated FLAC files already in the page cache:
# ours (the identification worker's one thread) beside fpcalc with the same length setting
# (-length 0), one process given all the files (as few processes as the command line allows:
# one for 10,000 files), so neither side pays a start per file; fpcalc runs one file at a time,
# on one thread, as ours does. FPCALC_PER_FILE=1 adds one fpcalc process per file for reference.
# TRACKS (default 10000) library entries share 16 distinct generated files through hard links.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bench="$build/bench/cvl_bench_audio"
[ -x "$bench" ] || { echo "build the benchmarks first: $bench is missing" >&2; exit 1; }
tracks="${TRACKS:-10000}"
seconds="${SECONDS_PER_TRACK:-30}"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/sources" "$dir/library"
for i in $(seq 0 15); do
  sox -q -n -r 44100 -c 2 -b 16 "$dir/sources/$i.wav" synth "$seconds" sine $((220 + 37 * i)) pinknoise vol 0.3
  flac -s -f "$dir/sources/$i.wav" -o "$dir/sources/$i.flac" 2>/dev/null
done
for n in $(seq 0 $((tracks - 1))); do
  ln "$dir/sources/$((n % 16)).flac" "$dir/library/$(printf %05d "$n").flac"
done
cat "$dir/sources/"*.flac > /dev/null

ours=$(CVL_FINGERPRINT_DIR="$dir/library" "$bench" --benchmark_filter='^BM_FingerprintLibrary' \
  --benchmark_format=json 2>/dev/null |
  /usr/bin/python3 -c 'import json,sys; d=json.load(sys.stdin); print(d["benchmarks"][0]["items_per_second"])')

start=$(date +%s.%N)
# fpcalc stops at the first file whose decoder ends with an error, and Debian's reports the end of
# every FLAC file as one: -ignore-errors keeps it going, and the count of fingerprints shows it did.
find "$dir/library" -name '*.flac' -print0 | sort -z | xargs -0 fpcalc -ignore-errors -length 0 -plain \
  > "$dir/fpcalc.out" 2>/dev/null || true
end=$(date +%s.%N)
printed=$(grep -c . "$dir/fpcalc.out" || true)
[ "$printed" -eq "$tracks" ] || { echo "fpcalc printed $printed fingerprints for $tracks files" >&2; exit 1; }
/usr/bin/python3 -c 'import sys; n,o,s,e=int(sys.argv[1]),float(sys.argv[2]),float(sys.argv[3]),float(sys.argv[4]); t=n/(e-s); print(f"{n} tracks: ours {o:.1f} tracks/s   fpcalc, one process {t:.1f} tracks/s   ratio {o/t:.2f} (target >= 1.0)")' \
  "$tracks" "$ours" "$start" "$end"
if [ "${FPCALC_PER_FILE:-0}" = 1 ]; then
  start=$(date +%s.%N)
  find "$dir/library" -name '*.flac' -print0 | xargs -0 -n 1 -P 1 fpcalc -length 0 -plain > /dev/null 2>&1 || true
  end=$(date +%s.%N)
  /usr/bin/python3 -c 'import sys; n,o,s,e=int(sys.argv[1]),float(sys.argv[2]),float(sys.argv[3]),float(sys.argv[4]); t=n/(e-s); print(f"  fpcalc, one process per file {t:.1f} tracks/s   ratio {o/t:.2f}")' \
    "$tracks" "$ours" "$start" "$end"
fi
