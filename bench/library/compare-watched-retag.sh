#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# 1 % of a watched library retagged on disk, at several sizes (SIZES, "10000 100000" by default;
# add 200000 where the machine has the time), in one run: ours taken in by the folder's watch
# alone (BM_WatchedRetag: the time from the first write until the last changed file's row holds
# its new title, and the CPU the program spent until its passes ended), beside our own full
# rescan of the same tree after the same retagging (BM_RescanRetagged) and mpd's update after
# the same retagging by metaflac (`mpc update --wait`, which like our passes looks at the files'
# times), with its CPU. mpd's full rescan reading every file again (`mpc rescan --wait`) is
# printed too. The tree is FolderSyncBench.cpp's (every hundredth file retagged, spread over the
# tree); our library is the program's own import of it, its folder watched. Targets: taken in
# within 2x our own full rescan, the CPU per changed file the same at every size.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bench="$build/bench/cvl_bench_library"
[ -x "$bench" ] || { echo "build the benchmarks first: $bench is missing" >&2; exit 1; }
command -v mpd >/dev/null && command -v mpc >/dev/null && command -v metaflac >/dev/null ||
  { echo "mpd, mpc and metaflac are needed (scripts/install-deps.sh installs them)" >&2; exit 1; }
sizes="${SIZES:-10000 100000}"
work="$(mktemp -d "${TMPDIR:-/tmp}/cvl-watched-retag.XXXXXX")"
mpd_pid=""
stop_mpd() {
  if [ -n "$mpd_pid" ]; then
    kill "$mpd_pid" 2>/dev/null || true
    wait "$mpd_pid" 2>/dev/null || true
    mpd_pid=""
  fi
}
trap 'stop_mpd; rm -rf "$work"' EXIT
# mpd's update thread would put itself in the idle classes, where on a busy machine it waits
# behind every other task: the preloaded library keeps it at the normal priority ours runs at.
cc -shared -fPIC -O2 -o "$work/normal-priority.so" "$root/bench/library/normal-priority.c" -ldl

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
  LD_PRELOAD="$work/normal-priority.so" mpd --no-daemon "$work/mpd.conf" 2>>"$work/mpd.err" &
  mpd_pid=$!
  for _ in $(seq 400); do
    mpc --host="$work/socket" status >/dev/null 2>&1 && return 0
    kill -0 "$mpd_pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "mpd did not start:" >&2; cat "$work/mpd.err" "$work/mpd.log" >&2 2>/dev/null; exit 1
}
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
mpd_cpu_ms() { awk -v t="$(getconf CLK_TCK)" '{ print ($14 + $15) * 1000 / t }' "/proc/$mpd_pid/stat"; }
# "wall_ms cpu_ms" of one `mpc $1 --wait`.
mpc_timed() {
  local start cpu
  start=$(now_ms); cpu=$(mpd_cpu_ms)
  mpc --host="$work/socket" "$1" --wait >/dev/null
  echo "$(( $(now_ms) - start )) $(awk -v a="$(mpd_cpu_ms)" -v b="$cpu" 'BEGIN { print a - b }')"
}
# The files FolderSyncBench.cpp retags (the first track of every tenth album), another title and
# genre each, and a time a second later than they had.
genres=(Jazz Rock Classical Folk Soul Pop Blues Electronic)
retag_one_percent() {
  local tree=$1 take=$2 f album
  find "$tree" -path '*/Album *0/1.flac' -print0 | while IFS= read -r -d '' f; do
    album="${f%/1.flac}"; album="${album##*/Album }"
    metaflac --preserve-modtime --remove-tag=TITLE --remove-tag=GENRE \
      --set-tag="TITLE=Song $((album * 10)), take $take" --set-tag="GENRE=${genres[$(( (album / 3 + take) % 8 ))]}" "$f"
    touch -m -d "@$(( $(stat -c %Y "$f") + 1 ))" "$f"
  done
}
# Our figures: "field value" lines from one benchmark's CSV row.
ours() {
  CVL_SYNC_BENCH_FILES=$1 "$bench" --benchmark_filter="^$2" --benchmark_format=csv 2>/dev/null |
    awk -F, -v want="$3" 'NR == 1 { for (i = 1; i <= NF; i++) col[$i] = i; next }
      $1 !~ /_mean|_median|_stddev/ { print $col["real_time"] + 0, (want ? $col["\"" want "\""] + 0 : 0); exit }'
}

echo "$(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-8s %-34s %10s %10s %12s\n' files what "wall ms" "CPU ms" "CPU/changed"
for n in $sizes; do
  changed=$(( (n + 99) / 100 ))
  read -r watched_ms watched_cpu < <(ours "$n" BM_WatchedRetag cpu_ms)
  read -r rescan_ms _ < <(ours "$n" BM_RescanRetagged "")
  tree="${TMPDIR:-/tmp}/cvl-sync-bench-distinct-$n/Music"
  rm -f "$work/mpd.db"
  start_mpd "$tree"
  mpc --host="$work/socket" update --wait >/dev/null
  retag_one_percent "$tree" "$(( $(date +%s) % 100000 ))"
  read -r mpd_ms mpd_cpu < <(mpc_timed update)
  read -r mpd_rescan_ms mpd_rescan_cpu < <(mpc_timed rescan)
  stop_mpd
  row() { awk -v n="$n" -v w="$1" -v a="$2" -v c="$3" -v k="$changed" \
    'BEGIN { printf "%-8s %-34s %10.0f %10s %12s\n", n, w, a, (c == "" ? "-" : sprintf("%.0f", c)), (c == "" ? "-" : sprintf("%.2f ms", c / k)) }'; }
  row "ours, taken in by the watch" "$watched_ms" "$watched_cpu"
  row "ours, full rescan after it" "$rescan_ms" ""
  row "mpd update after it" "$mpd_ms" "$mpd_cpu"
  row "mpd rescan (every file read)" "$mpd_rescan_ms" "$mpd_rescan_cpu"
  awk -v a="$watched_ms" -v b="$rescan_ms" -v c="$mpd_ms" -v d="$watched_cpu" -v e="$mpd_cpu" \
    'BEGIN { printf "%-8s ratios: watch / our full rescan %.2f (target <= 2.0), watch / mpd update %.2f, CPU / mpd CPU %.2f\n", "", a / b, a / c, d / (e > 0 ? e : 1) }'
done
echo "load at the end $(cut -d' ' -f1-3 /proc/loadavg)"
