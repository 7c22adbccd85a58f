#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The browse list benchmarks of one run, with their ratios: the local artists grid of 5,000 and
# 20,000 artists beside the same SELECT prepared once plus one sort (target 1.5), the trash
# page of 10,000 rows beside the same SELECT prepared once (target 1.3), and the folder-tree
# marks and expanded folders of 10,000 nodes beside one walk over a sorted vector (target 2).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bench="${BUILD_DIR:-$root/build-bench}/bench/cvl_bench_presenters"
"$bench" --benchmark_filter='LocalArtists|TrashPage|FolderMarks' --benchmark_format=json 2>/dev/null | python3 -c '
import json, sys
targets = {"LocalArtists": 1.5, "TrashPage": 1.3, "FolderMarks": 2.0}
for x in json.load(sys.stdin)["benchmarks"]:
    name = x["name"].split("/iterations")[0]
    family = name.split("/")[0]
    if family in targets:
        ours, raw, ratio = x["ours_ms"], x["raw_ms"], x["ratio"]
        print(f"{name}: ours {ours:.3f} ms, reference {raw:.3f} ms, ratio {ratio:.2f} (target {targets[family]})")
'
