#!/usr/bin/env bash
# The remote pages of a 100,000-row track table from one run, with their ratios: each page
# beside RapidJSON writing the same page, and how far the time per row moves with the offset.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bench="${BUILD_DIR:-$root/build-bench}/bench/cvl_bench_presenters"
"$bench" --benchmark_filter='^ListPage/' --benchmark_format=json 2>/dev/null | python3 -c '
import json, sys
rows = [x for x in json.load(sys.stdin)["benchmarks"] if x["name"].startswith("ListPage/")]
perRow = {}
for x in rows:
    name = x["name"].split("/iterations")[0]
    ours, rj, ratio, items = x["ours_ms"], x["rapidjson_ms"], x["ratio"], int(x["items"])
    print(f"{name}: {items} rows, ours {ours * 1000:.1f} us, RapidJSON {rj * 1000:.1f} us, ratio {ratio:.2f} (target 1.5)")
    perRow.setdefault(items, []).append(ours / items)
# The last page (offset 99,950) holds 50 rows whatever the limit: pages are matched by rows.
for items, values in perRow.items():
    print(f"pages of {items} rows: time per row, slowest offset / fastest {max(values) / min(values):.2f} (flat is 1.0)")
'
