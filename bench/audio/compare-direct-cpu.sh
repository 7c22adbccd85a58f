#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Plays 192 kHz 32-bit stereo through Direct Mode into ALSA's file plugin, then aplay -M of the
# same samples into the same kind of plugin, and prints both CPU times and their ratio
# (ours / aplay). Seconds of audio: the second argument (60 when absent).
set -eu
bench="${1:-build-bench/bench/cvl_bench_audio}"
CVL_DIRECT_CPU_SECONDS="${2:-60}" "$bench" --benchmark_filter='^directModeCpuBesideAplay' \
    --benchmark_format=json 2>/dev/null | python3 -c '
import json, sys
b = json.load(sys.stdin)["benchmarks"][0]
if b.get("error_occurred"):
    sys.exit("failed: " + b.get("error_message", ""))
print("%.0f s of 192 kHz 32-bit: Direct Mode %.2f s CPU (%.2f s of sample generation taken off), aplay -M %.2f s CPU, ratio %.2f"
      % (b["seconds"], b["ours_cpu_s"], b["generate_cpu_s"], b["aplay_cpu_s"], b["ratio"]))
'
