#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Plays 44.1 kHz 16-bit stereo through the usual output into ALSA's file plugin, once as it
# comes and once through the software volume stage at half level, and prints both CPU times
# and their ratio (with / without). Seconds of audio per play: the second argument (20 when
# absent).
set -eu
bench="${1:-build-bench/bench/cvl_bench_audio}"
CVL_VOLUME_CPU_SECONDS="${2:-20}" "$bench" --benchmark_filter='^softwareVolumeCpuBesidePlainPlayback' \
    --benchmark_format=json 2>/dev/null | python3 -c '
import json, sys
b = json.load(sys.stdin)["benchmarks"][0]
if b.get("error_occurred"):
    sys.exit("failed: " + b.get("error_message", ""))
print("%.0f s of 44.1 kHz 16-bit: plain %.2f s CPU, software volume %.2f s CPU, ratio %.2f; "
      "after the first 2 s: plain %.3f s, software volume %.3f s, ratio %.2f"
      % (b["seconds"], b["plain_cpu_s"], b["volume_cpu_s"], b["ratio"], b["plain_steady_cpu_s"],
         b["volume_steady_cpu_s"], b["steady_ratio"]))
'
