#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The whole library read through the remote API in the largest slices the route allows,
# beside mpd's listallinfo of a tree of FLAC files holding the same tracks
# (bench/app/flac-tree.py, kept in CVL_BENCH_TREES between runs); the benchmark prints the
# walls, our CPU, the bytes a track and the ratio (target 3).
#   bench/remote/whole-listing.sh [TRACKS...]   (defaults 100000 200000; 2000 for a quick look)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bench="${BUILD_DIR:-$root/build-bench}/bench/cvl_bench_remote"
trees="${CVL_BENCH_TREES:-${TMPDIR:-/tmp}/cvl-bench-flac-trees}"
for tool in python3 sox mpd mpc; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(100000 200000)
for tracks in "${sizes[@]}"; do
  tree="$trees/$tracks"
  python3 "$root/bench/app/flac-tree.py" "$tree" "$tracks"
  CVL_BENCH_MPD_TREE="$tree/Music" "$bench" --benchmark_filter="BM_WholeLibraryListing/$tracks/"
done
