#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Base64 of 1 MiB: our codec beside coreutils' base64 on 64 MiB of the same kind of data
# (large enough that the tool's process start hardly counts).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bench="${BUILD_DIR:-$root/build-bench}/bench/cvl_bench_foundation"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
head -c $((64 << 20)) /dev/urandom > "$work/in.bin"

read -r enc dec < <("$bench" --benchmark_filter='^Base64(Encode|Decode)/1048576$' --benchmark_format=json 2>/dev/null |
  python3 -c 'import json,sys
b={x["name"]:x["bytes_per_second"] for x in json.load(sys.stdin)["benchmarks"]}
print(b["Base64Encode/1048576"]/2**20, b["Base64Decode/1048576"]/2**20)')

t0=$(date +%s%N); base64 -w0 "$work/in.bin" > "$work/in.b64"; t1=$(date +%s%N)
base64 -d "$work/in.b64" > /dev/null; t2=$(date +%s%N)
python3 - "$enc" "$dec" "$t0" "$t1" "$t2" <<'PY'
import sys
enc, dec = float(sys.argv[1]), float(sys.argv[2])
t0, t1, t2 = (int(x) for x in sys.argv[3:])
penc = 64 / ((t1 - t0) / 1e9)
pdec = 64 * 4 / 3 / ((t2 - t1) / 1e9)
print(f"base64 encode: ours {enc:.0f} MiB/s, coreutils {penc:.0f} MiB/s, ratio {enc / penc:.2f}")
print(f"base64 decode: ours {dec:.0f} MiB/s, coreutils {pdec:.0f} MiB/s, ratio {dec / pdec:.2f}")
PY
