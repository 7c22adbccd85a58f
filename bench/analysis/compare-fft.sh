#!/bin/sh
# Runs our FFTs beside FFTW3 (FFTW_MEASURE plans) in one run and prints the time per transform
# and the ratio ours / FFTW per kind, precision and length. Targets: 2x for powers of two, 4x
# for other lengths.
set -eu
bench="${1:-${BUILD_DIR:-build-bench}/bench/cvl_bench_analysis}"
"$bench" --benchmark_filter='^Fft/' --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    --benchmark_format=json 2>/dev/null | python3 -c '
import json, sys
rows = {}
for b in json.load(sys.stdin)["benchmarks"]:
    if b.get("aggregate_name") == "median":
        _, kind, prec, side, n = b["run_name"].split("/")
        rows.setdefault((kind, prec, int(n)), {})[side] = b["real_time"]
for (kind, prec, n), sides in sorted(rows.items()):
    pow2 = n & (n - 1) == 0
    target = 2.0 if pow2 else 4.0
    ratio = sides["ours"] / sides["fftw"]
    print("%-7s %-6s %6d: ours %10.0f ns, fftw %10.0f ns, ratio %5.2f (target %.0fx) %s" % (
        kind, prec, n, sides["ours"], sides["fftw"], ratio, target, "ok" if ratio <= target else "MISSED"))
'
