#!/usr/bin/env bash
# PCM to DSD256 and DSD512, stereo, on 1, 2 and 4 cores: the real-time factor (seconds of
# music per second of wall time; at least 1.0 keeps a DSD device fed) of each, one line per
# rate and core count. The cores are the first ones of this machine, taken with taskset.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bench="$build/bench/cvl_bench_audio"
[ -x "$bench" ] || { echo "build the benchmarks first: $bench is missing" >&2; exit 1; }
for cores in 1 2 4; do
  cpus="0-$((cores - 1))"
  for multiple in 256 512; do
    factor=$(taskset -c "$cpus" "$bench" --benchmark_filter="^PcmToDsd/$multiple/" --benchmark_format=json 2>/dev/null |
      /usr/bin/python3 -c 'import json,sys; d=json.load(sys.stdin); print("%.2f" % d["benchmarks"][0]["realtime"])')
    printf 'PCM 44.1 kHz stereo to DSD%-4s on %d core(s): %sx real time\n' "$multiple" "$cores" "$factor"
  done
done
