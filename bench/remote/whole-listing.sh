#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The whole library read through the remote API in the largest slices the route allows,
# beside mpd's listallinfo of a tree of FLAC files holding the same tracks
# (bench/app/flac-tree.py, kept in CVL_BENCH_TREES between runs); the benchmark prints the
# walls, our CPU, the bytes a track and the ratio (target 3).
#   bench/remote/whole-listing.sh [TRACKS...]   (defaults 100000 200000; 2000 for a quick look)
# IMPORTED=1 lists libraries the program imported itself from bench/app/flac-tree.py's trees
# (made once by bench/app/watched-libraries.sh, kept in the temporary folder), mpd the same trees.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bench="${BUILD_DIR:-$root/build-bench}/bench/cvl_bench_remote"
trees="${CVL_BENCH_TREES:-${TMPDIR:-/tmp}/cvl-bench-flac-trees}"
for tool in python3 sox mpd mpc; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(100000 200000)
if [ "${IMPORTED:-0}" = 1 ]; then
  # The program's own import of each tree (bench/app/watched-libraries.sh), made once and kept
  # beside the trees; mpd reads the same tree.
  program="${PROGRAM_BUILD_DIR:-$root/build}/app/corvelane-forge"
  source "$root/bench/app/process-usage.sh"
  source "$root/bench/app/watched-libraries.sh"
  start_environment
  for tracks in "${sizes[@]}"; do
    home="${TMPDIR:-/tmp}/cvl-imported-library-$tracks"
    library="$home/data/Corvelane/CorvelaneDatabase.sqlite"
    [ -s "$library" ] || import_watched_library "$home" "$tracks" "$program"
    echo "$tracks tracks: $(sqlite3 "$library" 'SELECT count(*) FROM tracks') imported by $program"
    CVL_BENCH_LIBRARY="$library" CVL_BENCH_MPD_TREE="${TMPDIR:-/tmp}/cvl-flac-tree-$tracks" \
      "$bench" --benchmark_filter="BM_WholeLibraryListing/$tracks/"
  done
  exit 0
fi
for tracks in "${sizes[@]}"; do
  tree="$trees/$tracks"
  python3 "$root/bench/app/flac-tree.py" "$tree" "$tracks"
  CVL_BENCH_MPD_TREE="$tree/Music" "$bench" --benchmark_filter="BM_WholeLibraryListing/$tracks/"
done
