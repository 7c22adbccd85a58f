# SPDX-License-Identifier: GPL-3.0-or-later
# Libraries made as a user's are, shared by the window benchmarks: ours imported by the program
# itself from a tree of small FLAC files (bench/app/flac-tree.py, kept in the temporary folder
# for the next run) and watched from then on, and Strawberry's collection filled by its own scan
# of the same tree. `source` it after process-usage.sh, once `display` names the X server.

# A library of COUNT tracks in HOME as a user's is made: the program's own import of a tree of
# small FLAC files holding the same tracks (bench/app/flac-tree.py, kept in the temporary folder
# for the next run), its folder given to a headless start as a watched folder and followed from
# then on. The start is left once every file is a track; the folder stays watched, and each
# later start synchronises it as a user's does.
import_watched_library() {
  local home=$1 count=$2 program=$3 db pid tree
  tree="${TMPDIR:-/tmp}/cvl-flac-tree-$count"
  python3 "$root/bench/app/flac-tree.py" "$tree" "$count"
  mkdir -p "$home/data/Corvelane" "$home/config/corvelane"
  db="$home/data/Corvelane/CorvelaneDatabase.sqlite"
  # The administrator's list of folders: the start adds it as a folder to watch and imports it,
  # the way the folder added in the settings is. Taken away once the import is over.
  printf '{"localLibrarySynchedPathes": ["%s"]}\n' "$tree" >"$home/data/Corvelane/adminconfig.json"
  XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" "$program" --headless >"$home/import.log" 2>&1 &
  pid=$!
  # The tree's seed file is a track too. The program holds the file while it imports: read
  # without a lock.
  local tracks=0
  for _ in $(seq 1 3600); do
    tracks=$(sqlite3 "file:$db?immutable=1" 'SELECT count(*) FROM tracks' 2>/dev/null || echo 0)
    [ "$tracks" -gt "$count" ] && break
    sleep 0.5
  done
  kill -TERM "$pid"; wait "$pid" || true
  rm -f "$home/data/Corvelane/adminconfig.json"
  [ "$(sqlite3 "$db" 'SELECT count(*) FROM tracks')" -gt "$count" ] ||
    { echo "the import left $tracks tracks of $count" >&2; tail -n 30 "$home/import.log" >&2; exit 1; }
  [ "$(sqlite3 "$db" 'SELECT count(*) FROM watched_folders')" = 1 ] || { echo "the import watches no folder" >&2; exit 1; }
}

# Strawberry in HOME on the X server, with the arguments after HOME, a session bus of its own
# unless one is set for the run; prints its process id.
strawberry_start() {
  local home=$1
  shift
  rm -f "$home/pid"
  if [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    DISPLAY=$display HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
      strawberry "$@" >"$home/run.log" 2>&1 &
    echo $!
    return
  fi
  # A session bus of its own, which ends with it (else it starts one from the X server's name).
  DISPLAY=$display HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
    dbus-run-session -- sh -c 'home=$0; strawberry "$@" >"$home/run.log" 2>&1 & echo $! >"$home/pid"; wait' "$home" "$@" \
    >/dev/null 2>&1 &
  wait_for "[ -s '$home/pid' ]" 300
  cat "$home/pid"
}
strawberry_stop() {
  kill -TERM "$1"
  while kill -0 "$1" 2>/dev/null; do sleep 0.1; done
}
# Makes Strawberry's collection of COUNT tracks in HOME: a first start makes its database, a
# second scans the tree (its folder added to the database's list, which a start scans in full
# when nothing of it was seen), until every file is in; then no scan and no folder watch at
# later starts. Prints the scan's seconds.
strawberry_collection() {
  local home=$1 count=$2 tree pid db start scanned folders
  tree="${TMPDIR:-/tmp}/cvl-flac-tree-$count"
  python3 "$root/bench/app/flac-tree.py" "$tree" "$count"
  mkdir -p "$home"
  db="$home/data/strawberry/strawberry/strawberry.db"
  pid=$(strawberry_start "$home")
  wait_for "DISPLAY=$display xdotool search --onlyvisible --name '^Strawberry Music Player$'" 600
  wait_for "sqlite3 '$db' 'SELECT count(*) FROM directories'" 600
  strawberry_stop "$pid"
  sqlite3 "$db" "INSERT INTO directories (path, subdirs) VALUES ('$tree/Music', 1)"
  start=$(date +%s%N)
  pid=$(strawberry_start "$home")
  # The scan is over when every file and every folder (with its time, without which a start
  # scans the folder in full again) is in.
  folders=$(find "$tree/Music" -type d | wc -l)
  while scanned=$(sqlite3 "$db" "SELECT (SELECT count(*) FROM songs) >= $count AND
      (SELECT count(*) FROM subdirectories) >= $folders" 2>/dev/null || echo 0); [ "$scanned" != 1 ]; do
    sleep 0.5
  done
  echo "$start $(date +%s%N)" | awk '{ printf "%.1f\n", ($2 - $1) / 1e9 }'
  sleep 2
  strawberry_stop "$pid"
  sed -i '/^\[Collection\]$/a startup_scan=false\nmonitor=false' "$home/config/strawberry/strawberry.conf"
}
