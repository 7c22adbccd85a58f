# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the program's wake-up scripts: `source "$root/bench/app/process-usage.sh"`, then
# set `span` (seconds). Everything comes from /proc. Sourcing it also makes the run's
# temporary folder `work`; the processes added to `pids` end with the script, and the folder
# goes with them.

work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Retries a command every 0.1 s, at most `tries` times: wait_for COMMAND TRIES.
wait_for() {
  for _ in $(seq 1 "$2"); do eval "$1" >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "timed out: $1" >&2; return 1
}
# ALSA's default device takes every frame and keeps none (exported for what starts next).
null_alsa_default() {
  cat > "$work/asound.conf" <<CONF
</usr/share/alsa/alsa.conf>
pcm.!default { type null }
CONF
  export ALSA_CONFIG_PATH="$work/asound.conf"
}

# Total context switches of every thread of the process.
switches() {
  local total=0 v
  for status in /proc/"$1"/task/*/status; do
    v=$(awk '/ctxt_switches/ { s += $2 } END { print s + 0 }' "$status" 2>/dev/null || echo 0)
    total=$((total + v))
  done
  echo "$total"
}
# utime + stime in clock ticks.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# "<wake-ups per second> <CPU percent of one core>" of the process over the span.
measure() {
  local pid=$1 s0 t0 s1 t1 hz
  hz=$(getconf CLK_TCK)
  s0=$(switches "$pid"); t0=$(ticks "$pid")
  sleep "$span"
  s1=$(switches "$pid"); t1=$(ticks "$pid")
  awk -v s=$((s1 - s0)) -v t=$((t1 - t0)) -v span="$span" -v hz="$hz" \
    'BEGIN { printf "%.2f %.3f\n", s / span, 100 * t / hz / span }'
}

# Milliseconds from START (epoch ns) to the first log line holding TEXT; waits for it.
ms_to_line() {
  local log=$1 start=$2 text=$3 line stamp
  for _ in $(seq 1 6000); do
    line=$(grep -m1 -F -- "$text" "$log" 2>/dev/null || true)
    [ -n "$line" ] && break
    sleep 0.01
  done
  [ -n "$line" ] || { echo "never logged: $text" >&2; cat "$log" >&2; return 1; }
  stamp=$(date -d "${line:0:23}" +%s%N)
  echo $(((stamp - start) / 1000000))
}

# The median of the numbers on standard input, one a line.
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

# Ends the script unless every tool named is installed and `program` is built.
require_program() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$tool missing (scripts/install-deps.sh)" >&2; exit 1; }
  done
  [ -x "$program" ] || { echo "no program at $program" >&2; exit 1; }
}
# What the start-up scripts start the program in: ALSA's null device, the remote server on
# loopback, the X server's windows, no session bus.
start_environment() {
  null_alsa_default
  export CORVELANE_REMOTE_ADDRESS=127.0.0.1 QT_QPA_PLATFORM=xcb
  unset DBUS_SESSION_BUS_ADDRESS
}
# One X server for the whole run at 1600 x 1000, ended with the script; sets `display` once it
# names its display (it does so when it listens).
start_x_server() {
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
  pids+=("$!")
  for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  display=":$(cat "$work/display")"
  # On a loaded machine the server can name its display before it answers; a program started
  # then runs without windows and the window's figures never come.
  wait_for "DISPLAY=$display xdotool getdisplaygeometry" 300
}

# Writes 100,000 generated tracks in 10,000 albums straight into the library file DB (made by
# a first start). The library's triggers call functions of the program, which the sqlite3
# shell lacks: they are set aside while the rows go in and put back.
fill_hundred_thousand_tracks() {
  local db=$1 triggers
  triggers="SELECT %s FROM sqlite_master WHERE type = 'trigger' AND tbl_name IN ('tracks', 'albums')"
  sqlite3 "$db" "$(printf "$triggers" "sql || ';'")" >"$work/triggers.sql"
  {
    echo "BEGIN;"
    sqlite3 "$db" "$(printf "$triggers" "'DROP TRIGGER ' || quote(name) || ';'")"
    cat <<'SQL'
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000)
  INSERT INTO albums (album_id, title, title_collated, sort_title, sort_binary_title, parent_dev_or_strmid,
                      parent_folder, sample_rate, bitdepth, source, favorite_date, is_album_computed)
  SELECT i, 'Album ' || i, 'album ' || i, 'Album ' || i, X'00', 'dev', 'Music/Album ' || i, 44100, 16, 0,
         CASE WHEN i % 10 = 0 THEN julianday('now') END, i % 3 = 0 FROM n;
  WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99999)
  INSERT INTO tracks (title, title_collated, sort_title, sort_binary_title, album_id, last_frame, length_frames,
                      total_time_seconds, modified_date, bitrate, sample_rate, bitdepth, location_dev_or_strmid,
                      location_rel_path, parent_folder, source, file_type, genre, play_count)
  SELECT 'T' || i, 'T' || i, 'T' || i, X'00', 1 + i / 10, 1000, 1000, 200.0, 0, 1411, 44100, 16, 'dev',
         'T' || i || '.flac', '', 0, 'flac', 'Genre ' || (i % 40), i % 5 FROM n;
SQL
    cat "$work/triggers.sql"
    echo "COMMIT;"
  } | sqlite3 "$db"
  [ "$(sqlite3 "$db" 'SELECT count(*) FROM tracks')" = 100000 ] || { echo "the library was not filled" >&2; exit 1; }
}
