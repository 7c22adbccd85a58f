#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs our FFTs beside FFTW3 (FFTW_MEASURE plans) in one run and prints the time per transform
# and the ratio ours / FFTW per kind, precision and length. Targets: 2x for powers of two, 4x
# for other lengths (the cosine transform beside REDFT10 has no target). The fastest of the
# repetitions is taken on both sides: on a shared machine the slower ones measure the neighbours.
# Usage: compare-fft.sh [bench binary] [filter regex]
set -eu
bench="${1:-${BUILD_DIR:-build-bench}/bench/cvl_bench_analysis}"
filter="${2:-^Fft/}"
"$bench" --benchmark_filter="$filter" --benchmark_repetitions="${REPETITIONS:-5}" \
    --benchmark_format=json 2>/dev/null | python3 -c '
import json, sys
rows = {}
for b in json.load(sys.stdin)["benchmarks"]:
    if b.get("run_type") == "iteration":
        _, kind, prec, side, n = b["run_name"].split("/")
        cell = rows.setdefault((kind, prec, int(n)), {})
        cell[side] = min(cell.get(side, float("inf")), b["real_time"])
for (kind, prec, n), sides in sorted(rows.items()):
    if "ours" not in sides or "fftw" not in sides:
        continue
    ratio = sides["ours"] / sides["fftw"]
    if kind == "dct":
        verdict = ""
    else:
        target = 2.0 if n & (n - 1) == 0 else 4.0
        verdict = "(target %.0fx) %s" % (target, "ok" if ratio <= target else "MISSED")
    print("%-7s %-6s %6d: ours %10.0f ns, fftw %10.0f ns, ratio %5.2f %s" % (
        kind, prec, n, sides["ours"], sides["fftw"], ratio, verdict))
'
