#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The watched-folder import and rescan beside their bare work, on the same generated tree
# of tagged FLAC files (CVL_SYNC_BENCH_FILES, 10,000 by default), the median of ROUNDS runs
# each (3 by default), ours and mpd's interleaved round by round so that a change of the
# machine's load reaches both sides alike:
# the full import against a walk reading the same tags with the same reader (target at
# most 2.0), and the rescan of the unchanged tree against a walk with one stat per file
# (target at most 1.5). Prints each ratio as ours / bare work in time. Beside them, the
# floor under the import's database work: the rows it leaves written again in the same
# transactions and savepoints, with no full-text rows, album work or lookups.
#
# Then mpd as a peer, in the same run on the same tree: its database built from an empty one
# (`mpc update --wait`), an update of the unchanged tree (`mpc update --wait`, which like our
# rescan looks at each file's time only) and a rescan reading every file again (`mpc rescan
# --wait`), then, after 1 % of the files were retagged (every hundredth, spread over the tree,
# each given another title and genre and a time a second later), an update again beside our
# full rescan after the same retagging (BM_RescanRetagged; target at most 1.2). mpd runs with its own configuration, database file and log in
# a temporary folder, the tree as its music folder, a null audio output, and listens on a unix
# socket there only; the script stops it. mpd's update thread would put itself in the idle
# scheduling and I/O classes, where on a busy machine it waits behind every other task: a small
# preloaded library (normal-priority.c, built here with cc) answers those two requests without
# making them, so mpd builds at the normal priority our import runs at (MPD_OWN_PRIORITY=1
# leaves mpd's own classes, as earlier figures were taken). Targets: our import at most 2.0 times mpd's build,
# our rescan at most 1.5 times mpd's update of the unchanged tree. The floor under the import
# is printed beside mpd's build too, so a ratio target below it shows in the same run. The
# import's time per file is printed beside mpd's, to be held against a run at another size (at
# 200,000 files within 1.2 times that at 10,000). The tree's artists, albums and titles are
# distinct, in a real library's proportions, so the library grows with it. BEFORE_BENCH=PROGRAM
# adds another build's import and rescan after retagging (the program before a change) to every
# round, printed beside mpd's as "before"; the two run first in turn, before in the odd rounds. The machine's
# load is printed at the start and at the end. Each import's CPU time and peak resident memory
# are printed beside mpd's build's (the memory target at most 2.0 at 200,000 files): the CPU
# over the import alone (target at most 2.0), as mpd's is taken over its update, and that of
# the whole program, its start and the making of the empty library with it.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bench="$build/bench/cvl_bench_library"
[ -x "$bench" ] || { echo "build the benchmarks first: $bench is missing" >&2; exit 1; }

rounds="${ROUNDS:-3}"
# The median of the numbers on standard input, one a line.
median() { sort -n | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
figures="$(mktemp -d)"
# Real time in ms of one run of one benchmark. With cpu_into naming a file, the program's CPU
# time in ms (user and system, every thread: the import's three threads, its set-up too) is
# appended to it: a figure the machine's load moves less than the real time; and the
# program's peak resident memory in MB to the file of that name ending in _peak, which the
# machine's load does not move at all.
once() {
  local run=("$bench" --benchmark_filter="^$1" --benchmark_repetitions=1 --benchmark_format=csv)
  if [ -n "${cpu_into:-}" ] && [ -x /usr/bin/time ]; then
    run=(/usr/bin/time -o "$figures/.cpu" -f '%U %S %M' "${run[@]}")
  fi
  "${run[@]}" 2>/dev/null >"$figures/.csv"
  awk -F, -v name="$1" 'index($1, name) == 2 && $1 !~ /_mean|_median|_stddev|_cv/ { print $3 + 0; exit }' "$figures/.csv"
  # The import's own CPU, which the program reports beside its time where it measures it:
  # taken over the import alone, as mpd's is over its update.
  if [ -n "${cpu_into:-}" ]; then
    awk -F, -v name="$1" 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == "\"import_cpu_ms\"") at = i }
      at && index($1, name) == 2 && $1 !~ /_mean|_median|_stddev|_cv/ && $at != "" { printf "%.0f\n", $at; exit }' \
      "$figures/.csv" >>"${cpu_into}_import"
  fi
  if [ -n "${cpu_into:-}" ] && [ -s "$figures/.cpu" ]; then
    awk '{ printf "%.0f\n", ($1 + $2) * 1000 }' "$figures/.cpu" >>"$cpu_into"
    awk '{ printf "%.1f\n", $3 / 1024 }' "$figures/.cpu" >>"${cpu_into}_peak"
    rm -f "$figures/.cpu"
  fi
}
# BEFORE_BENCH names another build's cvl_bench_library (the import before a change): its full
# import then runs in each round too, first in the odd rounds and after ours in the even ones, so
# before, after and mpd share the rounds.
before="${BEFORE_BENCH:-}"
[ -z "$before" ] || [ -x "$before" ] || { echo "BEFORE_BENCH=$before is not a program" >&2; exit 1; }
# One round of our side: each benchmark once, appended to its file of figures. With a program
# before, the two imports take turns to run first: the one that runs second pays for the
# first one's writes, which the disk is still taking (a 100,000-file import ran 19 % slower
# second than first, whichever program it was).
round_number=0
our_round() {
  local name
  round_number=$((round_number + 1))
  if [ -n "$before" ] && [ $((round_number % 2)) -eq 1 ]; then
    bench="$before" cpu_into="$figures/before_cpu" once BM_FullImport/ >>"$figures/before_import"
  fi
  cpu_into="$figures/import_cpu" once BM_FullImport/ >>"$figures/BM_FullImport"
  if [ -n "$before" ] && [ $((round_number % 2)) -eq 0 ]; then
    bench="$before" cpu_into="$figures/before_cpu" once BM_FullImport/ >>"$figures/before_import"
  fi
  for name in BM_WalkAndReadTags BM_WriteImportedRows BM_RescanUnchanged BM_WalkAndStat BM_RescanRetagged; do
    once "$name/" >>"$figures/$name"
  done
  if [ -n "$before" ]; then
    bench="$before" once BM_RescanRetagged/ >>"$figures/before_retagged"
  fi
}
of() { median <"$figures/$1"; }
report_ours() {
  import=$(of BM_FullImport); walk=$(of BM_WalkAndReadTags); rows=$(of BM_WriteImportedRows)
  rescan=$(of BM_RescanUnchanged); stat=$(of BM_WalkAndStat)
  awk -v a="$import" -v b="$walk" 'BEGIN { printf "full import     %8.0f ms  walk + tags %8.0f ms  ratio %.2f (target <= 2.0)\n", a, b, a / b }'
  awk -v a="$rows" -v b="$walk" 'BEGIN { printf "  rows alone    %8.0f ms  walk + tags %8.0f ms  ratio %.2f (the floor under the import)\n", a, b, a / b }'
  awk -v a="$rescan" -v b="$stat" 'BEGIN { printf "rescan          %8.0f ms  walk + stat %8.0f ms  ratio %.2f (target <= 1.5)\n", a, b, a / b }'
}

"$bench" --benchmark_filter='^BM_WalkAndStat' >/dev/null 2>&1  # makes the tree once
echo "medians of $rounds rounds, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"

# --- mpd on the same tree ---
if ! command -v mpd >/dev/null || ! command -v mpc >/dev/null; then
  echo "mpd or mpc is not installed (scripts/install-deps.sh installs them): no peer figures"
  for _ in $(seq "$rounds"); do our_round; done
  report_ours
  exit 0
fi
# The benchmark makes its tree in the system's temporary folder.
tree="${TMPDIR:-/tmp}/cvl-sync-bench-distinct-${CVL_SYNC_BENCH_FILES:-10000}/Music"
[ -d "$tree" ] || { echo "the benchmark's tree $tree is missing" >&2; exit 1; }
work="$(mktemp -d "${TMPDIR:-/tmp}/cvl-mpd-peer.XXXXXX")"
mpd_pid=""
stop_mpd() {
  if [ -n "$mpd_pid" ]; then
    kill "$mpd_pid" 2>/dev/null || true
    wait "$mpd_pid" 2>/dev/null || true
    mpd_pid=""
  fi
}
trap 'stop_mpd; rm -rf "$work" "$figures"' EXIT
mkdir "$work/empty"
preload=""
if [ -z "${MPD_OWN_PRIORITY:-}" ]; then
  cc -shared -fPIC -O2 -o "$work/normal-priority.so" "$root/bench/library/normal-priority.c" -ldl
  preload="$work/normal-priority.so"
fi

# Starts mpd on `music folder` with the database file $work/mpd.db, and waits for its socket.
start_mpd() {
  cat >"$work/mpd.conf" <<EOF
music_directory "$1"
db_file "$work/mpd.db"
log_file "$work/mpd.log"
log_level "warning"
bind_to_address "$work/socket"
zeroconf_enabled "no"
auto_update "no"
audio_output {
  type "null"
  name "silent"
}
EOF
  # Until its log file is open mpd writes to the standard error; kept for a failed start.
  LD_PRELOAD="$preload" mpd --no-daemon "$work/mpd.conf" 2>>"$work/mpd.err" &
  mpd_pid=$!
  for _ in $(seq 200); do
    mpc --host="$work/socket" status >/dev/null 2>&1 && return 0
    kill -0 "$mpd_pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "mpd did not start; its messages:" >&2
  cat "$work/mpd.err" "$work/mpd.log" >&2 2>/dev/null
  exit 1
}

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
# The running mpd's CPU time so far, user and system, in clock ticks.
mpd_cpu() { awk '{ print $14 + $15 }' "/proc/$mpd_pid/stat"; }

# Wall time in ms of one `mpc $1 --wait` against the running mpd.
mpc_once() {
  local start
  start=$(now_ms)
  mpc --host="$work/socket" "$1" --wait >/dev/null
  echo $(( $(now_ms) - start ))
}

# The files BM_RescanRetagged retags (every hundredth: the first track of every tenth album),
# each given another title and genre by metaflac, as FolderSyncBench.cpp's retagFiles writes
# them (the file's size and change time change with its tags), and its time a second later
# than it was, as a retagging of 1 % of the tree leaves them.
genres=(Jazz Rock Classical Folk Soul Pop Blues Electronic)
retagging=$(( $(date +%s) % 1000 * 10 + 5 ))
retag_one_percent() {
  local f album i
  retagging=$((retagging + 1))
  find "$tree" -path '*/Album *0/1.flac' -print0 | while IFS= read -r -d '' f; do
    album="${f%/1.flac}"; album="${album##*/Album }"; i=$((album * 10))
    metaflac --preserve-modtime --remove-tag=TITLE --remove-tag=GENRE \
      --set-tag="TITLE=Song $i, take $retagging" --set-tag="GENRE=${genres[$(( (album / 3 + retagging) % 8 ))]}" "$f"
    touch -m -d "@$(( $(stat -c %Y "$f") + 1 ))" "$f"
  done
}

# An empty database made once: mpd builds one itself at its first start on an empty folder.
start_mpd "$work/empty"
mpc --host="$work/socket" update --wait >/dev/null
stop_mpd
cp "$work/mpd.db" "$work/empty.db"

# Each round: our benchmarks once, then mpd's build from an empty database on a fresh start,
# its update of the unchanged tree and its rescan.
for _ in $(seq "$rounds"); do
  our_round
  cp "$work/empty.db" "$work/mpd.db"
  start_mpd "$tree"
  cpu_start=$(mpd_cpu)
  mpc_once update >>"$figures/mpd_import"
  echo $(( ($(mpd_cpu) - cpu_start) * 1000 / $(getconf CLK_TCK) )) >>"$figures/mpd_cpu"
  # mpd started on an empty database: its peak so far is its build's.
  awk '/^VmHWM:/ { printf "%.1f\n", $2 / 1024 }' "/proc/$mpd_pid/status" >>"$figures/mpd_cpu_peak"
  songs=$(mpc --host="$work/socket" stats | awk '/^Songs:/ { print $2 }')
  mpc_once update >>"$figures/mpd_update"
  mpc_once rescan >>"$figures/mpd_rescan"
  retag_one_percent
  mpc_once update >>"$figures/mpd_retagged"
  stop_mpd
done
report_ours
mpd_import=$(of mpd_import); mpd_update=$(of mpd_update); mpd_rescan=$(of mpd_rescan)
priority="normal"; [ -n "$preload" ] || priority="its own idle"
echo "mpd ($songs songs, update thread at $priority priority)"
awk -v a="$import" -v b="$mpd_import" 'BEGIN { printf "full import     %8.0f ms  mpd build   %8.0f ms  ratio %.2f (target <= 2.0)\n", a, b, a / b }'
awk -v a="$import" -v b="$mpd_import" -v n="$songs" 'BEGIN { printf "  per file      %8.1f us  mpd build   %8.1f us\n", a * 1000 / n, b * 1000 / n }'
if [ -s "$figures/import_cpu" ]; then
  import_cpu=$(of import_cpu); mpd_cpu_ms=$(of mpd_cpu)
  if [ -s "$figures/import_cpu_import" ]; then
    import_own_cpu=$(of import_cpu_import)
    awk -v a="$import_own_cpu" -v b="$mpd_cpu_ms" 'BEGIN { printf "  CPU           %8.0f ms  mpd build   %8.0f ms  ratio %.2f (target <= 2.0; user + system, every thread, the import alone as mpd'"'"'s update)\n", a, b, a / b }'
  fi
  awk -v a="$import_cpu" -v b="$mpd_cpu_ms" 'BEGIN { printf "  CPU, program  %8.0f ms  mpd build   %8.0f ms  ratio %.2f (the whole program: its start and the empty library too)\n", a, b, a / b }'
  import_peak=$(of import_cpu_peak); mpd_peak=$(of mpd_cpu_peak)
  awk -v a="$import_peak" -v b="$mpd_peak" 'BEGIN { printf "  peak memory   %8.1f MB  mpd build   %8.1f MB  ratio %.2f (target <= 2.0; resident, the whole program)\n", a, b, a / b }'
fi
if [ -n "$before" ]; then
  before_import=$(of before_import)
  awk -v a="$before_import" -v b="$mpd_import" -v n="$songs" 'BEGIN { printf "  before        %8.0f ms  mpd build   %8.0f ms  ratio %.2f, %.1f us per file\n", a, b, a / b, a * 1000 / n }'
  if [ -s "$figures/before_cpu" ]; then
    before_cpu=$(of before_cpu)
    if [ -s "$figures/before_cpu_import" ]; then
      before_own_cpu=$(of before_cpu_import)
      awk -v a="$before_own_cpu" -v b="$mpd_cpu_ms" 'BEGIN { printf "  before, CPU   %8.0f ms  mpd build   %8.0f ms  ratio %.2f (the import alone)\n", a, b, a / b }'
    fi
    awk -v a="$before_cpu" -v b="$mpd_cpu_ms" 'BEGIN { printf "  before, CPU, program %8.0f ms  mpd build %8.0f ms  ratio %.2f\n", a, b, a / b }'
    before_peak=$(of before_cpu_peak)
    awk -v a="$before_peak" -v b="$mpd_peak" 'BEGIN { printf "  before, peak  %8.1f MB  mpd build   %8.1f MB  ratio %.2f\n", a, b, a / b }'
  fi
fi
awk -v a="$rows" -v b="$mpd_import" 'BEGIN { printf "  rows alone    %8.0f ms  mpd build   %8.0f ms  ratio %.2f (the floor beside mpd)\n", a, b, a / b }'
awk -v a="$rescan" -v b="$mpd_update" 'BEGIN { printf "rescan          %8.0f ms  mpd update  %8.0f ms  ratio %.2f (target <= 1.5)\n", a, b, a / b }'
awk -v a="$rescan" -v b="$mpd_rescan" 'BEGIN { printf "rescan          %8.0f ms  mpd rescan  %8.0f ms  ratio %.2f (mpd reads every file again)\n", a, b, a / b }'
retagged=$(of BM_RescanRetagged); mpd_retagged=$(of mpd_retagged)
awk -v a="$retagged" -v b="$mpd_retagged" -v n="$songs" 'BEGIN { printf "1 %% retagged    %8.0f ms  mpd update  %8.0f ms  ratio %.2f (target <= 1.2), %.2f ms a changed file against %.2f\n", a, b, a / b, a * 100 / n, b * 100 / n }'
if [ -n "$before" ]; then
  before_retagged=$(of before_retagged)
  awk -v a="$before_retagged" -v b="$mpd_retagged" -v n="$songs" 'BEGIN { printf "  before        %8.0f ms  mpd update  %8.0f ms  ratio %.2f, %.2f ms a changed file\n", a, b, a / b, a * 100 / n }'
fi
# Every round's figures, in the order taken, so a round that a burst of load hit shows.
for name in before_import BM_FullImport mpd_import BM_WriteImportedRows before_cpu before_cpu_import import_cpu import_cpu_import mpd_cpu before_cpu_peak import_cpu_peak mpd_cpu_peak before_retagged BM_RescanRetagged mpd_retagged; do
  if [ -s "$figures/$name" ]; then echo "rounds of $name (ms, MB for _peak): $(tr '\n' ' ' <"$figures/$name")"; fi
done
echo "load at the end $(cut -d' ' -f1-3 /proc/loadavg)"
