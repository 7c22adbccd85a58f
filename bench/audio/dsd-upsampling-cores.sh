#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# PCM to DSD256 and DSD512, stereo, on 1, 2 and 4 cores: the real-time factor (seconds of
# music per second of wall time; at least 1.0 keeps a DSD device fed) of each, one line per
# rate and core count. The cores are the first ones of this machine, taken with taskset.
# Each line also gives the CPU seconds one second of music costs (all threads): on a loaded
# machine the wall-time factor falls with the load, the CPU cost does not. Last, one channel
# alone on one core: its factor is what each core gives when the channels run side by side
# on idle cores, so stereo keeps up on two idle cores when that factor is at least 1.0.
# Each run is a session of its own (setsid): where the scheduler shares the CPU by session
# (autogroup), the benchmark's threads then are not counted against the caller's other jobs.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bench="$build/bench/cvl_bench_audio"
[ -x "$bench" ] || { echo "build the benchmarks first: $bench is missing" >&2; exit 1; }
read_run() {
  /usr/bin/python3 -c 'import json,sys; b=json.load(sys.stdin)["benchmarks"][0]; print("%.2f %.2f" % (b["realtime"], b["cpuPerSecond"]))'
}
for cores in 1 2 4; do
  cpus="0-$((cores - 1))"
  for multiple in 256 512; do
    read -r factor cpu < <(setsid taskset -c "$cpus" "$bench" --benchmark_filter="^PcmToDsd/$multiple/" --benchmark_format=json 2>/dev/null | read_run)
    printf 'PCM 44.1 kHz stereo to DSD%-4s on %d core(s): %sx real time, %s CPU s per s of music\n' "$multiple" "$cores" "$factor" "$cpu"
  done
done
for multiple in 256 512; do
  read -r factor cpu < <(setsid taskset -c 0 "$bench" --benchmark_filter="^PcmToDsdOneChannel/$multiple/" --benchmark_format=json 2>/dev/null | read_run)
  printf 'PCM 44.1 kHz one channel to DSD%-4s on 1 core: %sx real time, %s CPU s per s of music\n' "$multiple" "$factor" "$cpu"
done
