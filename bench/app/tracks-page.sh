#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A click on the sidebar's Tracks row and on its Albums row to the first frame that shows the
# page's rows, in the window on an Xvfb server, on libraries the program imported itself from
# trees of generated FLAC files (10 tracks an album, distinct paths; FILL=sql fills them by SQL
# instead), their folder watched, each start's two clicks in turn; the log's own stamps time them (from
# "Sidebar click:" to "Table painted:" and to "Grid painted"). Medians of RUNS starts per
# library. Each program named is measured on a library of its own made the same way, the
# programs taken in turn, so that two builds compare in one run.
#   bench/app/tracks-page.sh [RUNS] [TRACKS...]    (defaults 5 and 100000 200000)
#   PROGRAMS="build-a/app/corvelane-forge build-b/app/corvelane-forge" picks the programs
#   (default: BUILD_DIR's); PAGE_FILES=DIR keeps a copy of each filled library there.
#   SCROLL_SECONDS=N: once the Tracks page has painted, the wheel turns down over its table at
#   30 steps a second for N seconds (xdotool, button 5), and the main thread's CPU over those
#   seconds is printed as its busy share of one core, with the steps a second xdotool made and,
#   from the table's "Table frame at" lines, its frames and the scroll positions it drew per step.
#   BARE=build-bench/bench/cvl_bench_library: after each library's starts, the pages' bare SQL
#   on a copy of it in the same run (BM_TracksPageSql, BM_AlbumsPageSql: the read, its own
#   statements and, for the tracks, the earlier form's statements; a library made by a build
#   without stored location keys is read as one still waiting for them).
#   GRID_STEPS=N: before the Tracks click, the wheel turns N steps down over the page the window
#   opened on (the Albums grid, where the start before left it), so that the page left has a
#   new place to keep at each start.
#   FRAMES=1: the Tracks click timed from the frames too: the table's part of the window read
#   back from the X server (bench/app/frame-watch.py) from before the click, its first change
#   and the first frame that matches (98 %) where it settled, each from the click's send.
#   TYPE="54321": after the two clicks, a click into the header's search field and the text
#   typed one key at a time at 14 keys a second (xdotool key, each key's send stamped); each
#   key's time is from its send to the first painted results of the text typed up to that key
#   or a longer one, read from the frames: the results' part of the window (from 30 % to 90 % of
#   its width, 20 % to 70 % of its height) read back from before the first key for 7 s
#   (bench/app/frame-watch.py), then the text typed again one key at a time, each left to
#   settle, for the look of each text's own results; a frame shows a text's results when, of
#   those settled looks, its rows are nearest to that text's or a longer one's and 95 % of its
#   rows are that look's. Beside it, the time to the first change of that part, and to the first
#   "Search results for" line (logged as the results page paints) whose query begins with the
#   text and shows rows. A text whose results look as the one before's cannot be timed from the
#   frames ("="): a phrase whose every key narrows what shows suits it. The library's full-text
#   tables are then filled as the program's own batch fills them. Printed per key: the median
#   over the starts and every start's figure.
#   STRAWBERRY=1 with TYPE: Strawberry's collection filter beside ours in the same run, typed and
#   timed from its collection tree's frames the same way, a start of it after our programs in
#   each round (its collection filled by its own scan of a tree of FLAC files holding the
#   library's tracks, bench/app/flac-tree.py; see strawberry_collection). KEEP_FRAMES=DIR keeps
#   each start's frames there.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
program="${BUILD_DIR:-$root/build}/app/corvelane-forge"
read -r -a programs <<<"${PROGRAMS:-$program}"
runs="${1:-5}"
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(100000 200000)
source "$root/bench/app/process-usage.sh"
source "$root/bench/app/watched-libraries.sh"
for program in "${programs[@]}"; do require_program Xvfb xdotool sqlite3 python3; done
[ -z "${STRAWBERRY:-}" ] || require_program strawberry dbus-run-session sox
start_environment

start_x_server

# The stamp of the first line holding TEXT after line SKIP of the log, in ms since the epoch;
# waits for it.
stamp_after() {
  local log=$1 skip=$2 text=$3 line=""
  for _ in $(seq 1 12000); do
    line=$(tail -n +"$((skip + 1))" "$log" | grep -m1 -F -- "$text" || true)
    [ -n "$line" ] && break
    sleep 0.01
  done
  [ -n "$line" ] || { echo "never logged: $text" >&2; tail -n 30 "$log" >&2; return 1; }
  echo $(($(date -d "${line:0:23}" +%s%N) / 1000000))
}
# The centre of sidebar row NAME on the last "Sidebar rows:" line, in the window.
row_centre() {
  grep -o 'Sidebar rows:.*' "$1" | tail -n1 | grep -o " $2 [0-9-]*,[0-9-]* [0-9]*x[0-9]*" |
    awk '{ split($2, p, ","); split($3, s, "x"); print int(p[1] + s[1] / 2), int(p[2] + s[2] / 2) }'
}

# A library of COUNT tracks in HOME as a user's is made (import_watched_library), debug logs on
# and the start's page the artists' list.
import_library() {
  local home=$1 count=$2 db
  import_watched_library "$@"
  db="$home/data/Corvelane/CorvelaneDatabase.sqlite"
  printf '{"EnableDebugLogs": 1, "RemainingOnboardings": 0}\n' >"$home/config/corvelane/defaults.json"
  sqlite3 "$db" "INSERT OR REPLACE INTO preferences (name, value) VALUES ('SourceListStartupView', 'lastView');
    INSERT OR REPLACE INTO preferences (name, value) VALUES ('LibrarySavedNavigationHistory',
    '[{\"name\": \"Artists\", \"viewType\": \"artistsList\", \"integerId\": -1, \"stringId\": \"\",
      \"otherStringId\": \"\", \"option\": false, \"isChildOfPrevnavItem\": false}]');"
  if [ -n "${PAGE_FILES:-}" ]; then cp "$db" "$PAGE_FILES/library-$count-$(basename "$home").sqlite"; fi
}

# FILL=sql: a library of COUNT tracks in HOME, made by a first headless start of PROGRAM and
# filled by sqlite3 with the library's triggers set aside; its keys made by the program's
# sort-key pass in a second start, as after any change written behind its back.
make_library() {
  local home=$1 count=$2 program=$3 db pid
  mkdir -p "$home/data" "$home/config/corvelane"
  XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" "$program" --headless >"$home/first.log" 2>&1 &
  pid=$!
  ms_to_line "$home/first.log" "$(date +%s%N)" "Start-up finished" >/dev/null
  kill -TERM "$pid"; wait "$pid" || true
  db="$home/data/Corvelane/CorvelaneDatabase.sqlite"
  triggers="SELECT %s FROM sqlite_master WHERE type = 'trigger' AND tbl_name IN ('tracks', 'albums')"
  sqlite3 "$db" "$(printf "$triggers" "sql || ';'")" >"$home/triggers.sql"
  {
    echo "BEGIN;"
    sqlite3 "$db" "$(printf "$triggers" "'DROP TRIGGER ' || quote(name) || ';'")"
    cat <<SQL
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $count / 10)
INSERT INTO albums (album_id, title, title_collated, sort_title, sort_binary_title, parent_dev_or_strmid,
                    parent_folder, sample_rate, bitdepth, source, is_album_computed)
SELECT i, 'Album ' || i, 'album ' || i, 'Album ' || i, printf('album %07d', (i * 7919) % ($count / 10)), 'dev',
       'Music/Artist ' || (i / 3) || '/Album ' || i, 44100, 16, 0, 1 FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < $count - 1)
INSERT INTO tracks (title, title_collated, sort_title, sort_binary_title, album_id, sort_binary_album, disc_number,
                    track_number, last_frame, length_frames, total_time_seconds, modified_date, bitrate,
                    sample_rate, bitdepth, location_dev_or_strmid, location_rel_path, parent_folder, source,
                    file_type, genre, play_count)
SELECT 'Title ' || i, 'title ' || i, 'Title ' || i, printf('title %07d', i), 1 + i / 10,
       printf('album %07d', ((1 + i / 10) * 7919) % ($count / 10)), 1, 1 + i % 10, 1000, 1000, 200.0, 0, 1411,
       44100, 16, 'dev', 'Music/Artist ' || (i / 30) || '/Album ' || (1 + i / 10) || '/' || (1 + i % 10) ||
       ' Title ' || i || '.flac', 'Music/Artist ' || (i / 30) || '/Album ' || (1 + i / 10), 0, 'flac',
       'Genre ' || (i % 40), i % 5 FROM n;
UPDATE preferences SET value = 0 WHERE name = 'database_locale_version';
SQL
    if [ -n "${TYPE:-}" ]; then
      cat <<SQL
INSERT INTO tracks_fts (rowid, title, grouping, album, artists, composer, is_favorite)
SELECT track_id, title, grouping, (SELECT title FROM albums a WHERE a.album_id = tracks.album_id), NULL, NULL, 0
FROM tracks;
INSERT INTO albums_fts (rowid, title, artists, composer, is_favorite) SELECT album_id, title, NULL, NULL, 0 FROM albums;
SQL
    fi
    cat "$home/triggers.sql"
    echo "COMMIT;"
  } | sqlite3 "$db"
  [ "$(sqlite3 "$db" 'SELECT count(*) FROM tracks')" = "$count" ] || { echo "the library was not filled" >&2; exit 1; }
  # The program holds the file while it runs: the pass is over when its progress lines stop,
  # which the stored version then confirms (a start cut short runs it again).
  for _ in 1 2 3; do
    XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" "$program" --headless >"$home/keys.log" 2>&1 &
    pid=$!
    ms_to_line "$home/keys.log" "$(date +%s%N)" "Start-up finished" >/dev/null
    local before=-1 now
    while now=$(grep -c remaining "$home/keys.log" || true); [ "$now" != "$before" ]; do before=$now; sleep 2; done
    kill -TERM "$pid"; wait "$pid" || true
    [ "$(sqlite3 "$db" "SELECT value FROM preferences WHERE name = 'database_locale_version'")" = 70 ] && break
  done
  # Debug logs on (the sidebar and the pages tell where they are and when they painted), no
  # onboarding; the window starts on the artists list, away from both pages.
  printf '{"EnableDebugLogs": 1, "RemainingOnboardings": 0}\n' >"$home/config/corvelane/defaults.json"
  # A music folder (empty, never synchronised at start) keeps the no-folder invitation away.
  # The folder's volume as the program names it: the file system's UUID, else its source.
  mkdir -p "$home/music"
  local mount volume relative
  mount=$(findmnt -no TARGET -T "$home/music")
  volume=$(findmnt -no UUID -T "$home/music")
  [ -n "$volume" ] || volume=$(findmnt -no SOURCE -T "$home/music")
  relative=${home#"$mount"}
  relative=${relative#/}/music
  sqlite3 "$db" "INSERT INTO watched_folders (device_uuid, device_path, mount_point, relative_path)
      VALUES ('$volume', '$home/music', '$mount', '$relative');
    INSERT OR REPLACE INTO preferences (name, value) VALUES ('LibrarySyncFoldersAtStartup', '0');
    INSERT OR REPLACE INTO preferences (name, value) VALUES ('SourceListStartupView', 'lastView');
    INSERT OR REPLACE INTO preferences (name, value) VALUES ('LibrarySavedNavigationHistory',
    '[{\"name\": \"Artists\", \"viewType\": \"artistsList\", \"integerId\": -1, \"stringId\": \"\",
      \"otherStringId\": \"\", \"option\": false, \"isChildOfPrevnavItem\": false}]');"
  if [ -n "${PAGE_FILES:-}" ]; then cp "$db" "$PAGE_FILES/library-$count-$(basename "$home").sqlite"; fi
}

# The main thread's busy percent of one core while the wheel turns down over the window's
# point X,Y at 30 steps a second for SCROLL_SECONDS, then the steps a second made, the table's
# frames per step and the scroll positions it drew per step (its "Table frame at" lines):
# "<busy %> <steps/s> <frames/step> <positions/step>". A step that drew no frame of its own
# (two steps' moves shown in one frame) takes a position away.
scroll_busy() {
  local pid=$1 window=$2 x=$3 y=$4 log=$5 steps t0 t1 start end skip frames before after
  steps=$((30 * SCROLL_SECONDS))
  DISPLAY=$display xdotool mousemove --window "$window" "$x" "$y"
  sleep 1.5
  skip=$(wc -l <"$log")
  t0=$(ticks "$pid/task/$pid"); start=$(date +%s%N)
  DISPLAY=$display xdotool click --repeat "$steps" --delay 33 5
  end=$(date +%s%N); t1=$(ticks "$pid/task/$pid")
  # Debug lines reach the log within a second; the frames stop with the steps.
  after=-1
  while frames=$(tail -n +"$((skip + 1))" "$log" | grep -c "Table frame at" || true); [ "$frames" != "$after" ]; do
    after=$frames; sleep 1.2
  done
  # The position shown before the first step is no step's.
  before=$(head -n "$skip" "$log" | grep -o "Table frame at [0-9-]*" | tail -n1 || true)
  positions=$(tail -n +"$((skip + 1))" "$log" | grep -o "Table frame at [0-9-]*" | grep -v -x -F -- "${before:-none}" |
    sort -u | wc -l)
  awk -v t=$((t1 - t0)) -v hz="$(getconf CLK_TCK)" -v ns=$((end - start)) -v n="$steps" -v f="$frames" \
    -v p="$positions" 'BEGIN { printf "%.1f %.1f %.2f %.2f\n", 100 * t / hz / (ns / 1e9), n / (ns / 1e9), f / n, p / n }'
}

# One start of PROGRAM in HOME with its window: prints "<tracks ms> <albums ms>", click to
# painted, then with SCROLL_SECONDS "<busy %> <steps/s>" of the scrolled Tracks page.
one_run() {
  local home=$1 program=$2 log pid window skip tracks albums x y scrolled=""
  log="$home/run.log"
  : >"$log"
  DISPLAY=$display XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" "$program" >"$log" 2>&1 &
  pid=$!
  ms_to_line "$log" "$(date +%s%N)" "Main window shown" >/dev/null
  window=$(DISPLAY=$display timeout 60 xdotool search --sync --onlyvisible --name '^Corvelane Forge$' | head -n1)
  # The popup that says debug logs are on, answered as a user would; while it still comes in,
  # its button moves, and a click may miss it: then again at its new place.
  ms_to_line "$log" "$(date +%s%N)" "Popup buttons (Debug logs are on):" >/dev/null
  for _ in $(seq 1 20); do
    read -r x y < <(grep -o 'Popup buttons (Debug logs are on):.*' "$log" | tail -n1 |
      grep -o " popupButton0 [0-9]*,[0-9]* [0-9]*x[0-9]*" |
      awk '{ split($2, p, ","); split($3, s, "x"); print int(p[1] + s[1] / 2), int(p[2] + s[2] / 2) }')
    DISPLAY=$display xdotool mousemove --window "$window" "$x" "$y" click 1
    sleep 0.5
    grep -q -F "Popup answered in the main window" "$log" && break
  done
  ms_to_line "$log" "$(date +%s%N)" "Sidebar rows:" >/dev/null
  if [ -n "${GRID_STEPS:-}" ]; then
    read -r x y < <(DISPLAY=$display xdotool getwindowgeometry "$window" |
      awk '/Geometry:/ { split($2, s, "x"); print int(s[1] * 0.6), int(s[2] / 2) }')
    DISPLAY=$display xdotool mousemove --window "$window" "$x" "$y" click --repeat "$GRID_STEPS" --delay 33 5
    sleep 1
  fi
  for page in tracks albums; do
    local row=localLibrary.2 painted="Table painted:"
    [ "$page" = albums ] && row=localLibrary.0 painted="Grid painted"
    read -r x y < <(row_centre "$log" "$row")
    skip=$(wc -l <"$log")
    local clicked shown watch="" sent
    if [ -n "${FRAMES:-}" ] && [ "$page" = tracks ]; then
      # The frames of the table's part of the window (right of the sidebar, the rows' middle),
      # read back from the server from before the click until they have long settled.
      DISPLAY=$display xdotool mousemove --window "$window" "$x" "$y"
      read -r gw gh < <(DISPLAY=$display xdotool getwindowgeometry "$window" | awk '/Geometry:/ { split($2, s, "x"); print s[1], s[2] }')
      DISPLAY=$display python3 "$root/bench/app/frame-watch.py" "$window" $((gw * 3 / 10)) $((gh * 35 / 100)) \
        $((gw * 6 / 10)) $((gh * 3 / 10)) 2 >"$home/frames" &
      watch=$!
      sleep 0.3
    fi
    sent=$(($(date +%s%N) / 1000000))
    DISPLAY=$display xdotool mousemove --window "$window" "$x" "$y" click 1
    clicked=$(stamp_after "$log" "$skip" "Sidebar click: $row")
    shown=$(stamp_after "$log" "$skip" "$painted")
    [ "$page" = tracks ] && tracks=$((shown - clicked)) || albums=$((shown - clicked))
    if [ -n "$watch" ]; then
      wait "$watch"
      read -r _ changed settled <"$home/frames"
      echo "$((changed - sent)) $((settled - sent)) $((shown - sent))" >>"$home/frame-times"
    fi
    if [ "$page" = tracks ] && [ -n "${SCROLL_SECONDS:-}" ]; then
      # The table fills the window's right part, beside the sidebar.
      read -r x y < <(DISPLAY=$display xdotool getwindowgeometry "$window" |
        awk '/Geometry:/ { split($2, s, "x"); print int(s[1] * 0.6), int(s[2] / 2) }')
      scrolled=$(scroll_busy "$pid" "$window" "$x" "$y" "$log")
    fi
  done
  local typed=""
  [ -n "${TYPE:-}" ] && typed=$(type_keys "$window" "$log" "$home/frames-typed")
  [ -z "${KEEP_FRAMES:-}" ] || [ ! -d "$home/frames-typed" ] ||
    cp -r "$home/frames-typed" "$KEEP_FRAMES/ours-$(basename "$home")-$(date +%s)"
  rm -rf "$home/frames-typed"
  kill -TERM "$pid"; wait "$pid" || true
  [ -z "$typed" ] || echo "$typed" >>"$home/keys"
  echo "$tracks $albums $scrolled"
}

# Types TYPE into the field that has the keyboard in WINDOW at 14 keys a second (xdotool key,
# each key's send stamped), the part X Y W H of the window watched from before the first key
# for 7 s (bench/app/frame-watch.py, its looks kept in FOLDER); prints each key's send, in ms
# since the epoch.
type_watched() {
  local window=$1 x=$2 y=$3 w=$4 h=$5 folder=$6 i key watch
  local -a sends=()
  mkdir -p "$folder"
  DISPLAY=$display python3 "$root/bench/app/frame-watch.py" "$window" "$x" "$y" "$w" "$h" 7 "$folder" >/dev/null &
  watch=$!
  sleep 0.3
  for ((i = 0; i < ${#TYPE}; i++)); do
    key=${TYPE:i:1}
    [ "$key" = " " ] && key=space
    sends+=("$(($(date +%s%N) / 1000000))")
    DISPLAY=$display xdotool key --window "$window" "$key"
    # 14 keys a second, whatever the key's own command took.
    sleep "$(awk -v s="${sends[-1]}" -v n="$(($(date +%s%N) / 1000000))" 'BEGIN { w = (71 - (n - s)) / 1000; print (w > 0) ? w : 0 }')"
  done
  wait "$watch"
  echo "${sends[*]}" | tee "$folder/sends"
}
# The part's settled look before the first key (type_watched's first) and after each key of the
# text typed again one at a time, each left to settle (nothing changed for 3.5 s) before the
# next, after the field was emptied: FOLDER/still-0, still-1, ... for frame_keys. One change at
# a time, so that no earlier text's results can come in after a later one's. Each key's ms from
# its send to its look's last change (what that key alone waits for, its text's results shown)
# go to FOLDER/alone.
settle_texts() {
  local window=$1 x=$2 y=$3 w=$4 h=$5 folder=$6 i key at changed
  cp "$folder/$(ls "$folder" | grep '\.raw$' | sort -n | head -n1)" "$folder/still-0"
  DISPLAY=$display xdotool key --window "$window" ctrl+a BackSpace
  DISPLAY=$display python3 "$root/bench/app/frame-watch.py" still "$window" "$x" "$y" "$w" "$h" 3.5 15 "$folder/empty" >/dev/null
  local -a alone=()
  for ((i = 0; i < ${#TYPE}; i++)); do
    key=${TYPE:i:1}
    [ "$key" = " " ] && key=space
    # The look starts before the key, so that a change within the key's own command counts.
    DISPLAY=$display python3 "$root/bench/app/frame-watch.py" still "$window" "$x" "$y" "$w" "$h" 3.5 15 \
      "$folder/still-$((i + 1))" >"$folder/.alone" &
    sleep 0.4
    at=$(($(date +%s%N) / 1000000))
    DISPLAY=$display xdotool key --window "$window" "$key"
    wait $!
    changed=$(cat "$folder/.alone")
    [ "$changed" = - ] && alone+=(-) || alone+=("$((changed - at))")
  done
  echo "${alone[*]}" >"$folder/alone"
}
# Each key's ms from its send to the first look that shows its text's results, then " | " and
# each key's ms to the first change of the part (type_watched's FOLDER and sends), then " | "
# and settle_texts' times of each key typed alone.
frame_keys() {
  local folder=$1 i
  local -a stills=()
  for ((i = 0; i <= ${#TYPE}; i++)); do stills+=("$folder/still-$i"); done
  echo "$(python3 "$root/bench/app/frame-watch.py" keys "$folder" "${stills[@]}" -- $2) | $(cat "$folder/alone")"
}
# The part of our window where the search's results show: right of the sidebar, below the
# header, the rows' upper part (no field, no cursor).
results_part() {
  DISPLAY=$display xdotool getwindowgeometry "$1" | awk '/Geometry:/ { split($2, s, "x")
    print int(s[1] * 0.3), int(s[2] * 0.2), int(s[1] * 0.6), int(s[2] * 0.5) }'
}

# Clicks the header's search field and types TYPE at 14 keys a second; prints each key's
# milliseconds from its send to the first painted results of a query that holds it, from the
# log, then " | " and the same from the frames (frame_keys: the results, then the first change).
type_keys() {
  local window=$1 log=$2 x y skip i prefix out="" line stamp sends folder=$3 px py pw ph
  read -r x y < <(grep -o 'Main window header:.*' "$log" | tail -n1 | grep -o " searchField [0-9]*,[0-9]* [0-9]*x[0-9]*" |
    awk '{ split($2, p, ","); split($3, s, "x"); print int(p[1] + s[1] / 2), int(p[2] + s[2] / 2) }')
  DISPLAY=$display xdotool mousemove --window "$window" "$x" "$y" click 1
  sleep 1
  skip=$(wc -l <"$log")
  read -r px py pw ph < <(results_part "$window")
  DISPLAY=$display xdotool getwindowgeometry "$window" | awk '/Geometry:/ { split($2, s, "x"); print s[1], s[2] }' \
    >"$work/window-size"
  sends=$(type_watched "$window" "$px" "$py" "$pw" "$ph" "$folder")
  local -a sent
  read -r -a sent <<<"$sends"
  # The whole text's results, then each key's first, from the typed part of the log only (the
  # settled looks' own searches come after it).
  stamp_after "$log" "$skip" "Search results for \"$TYPE\":" >/dev/null
  local typed_lines
  typed_lines=$(wc -l <"$log")
  settle_texts "$window" "$px" "$py" "$pw" "$ph" "$folder"
  for ((i = 0; i < ${#TYPE}; i++)); do
    prefix=${TYPE:0:i+1}
    line=$(head -n "$typed_lines" "$log" | tail -n +"$((skip + 1))" | grep -F 'Search results for "' | grep -E ' rows [1-9]' |
      awk -v p="$prefix" '{ q = $0; sub(/^.*Search results for "/, "", q); sub(/".*$/, "", q)
                           if (index(q, p) == 1) { print; exit } }')
    [ -n "$line" ] || { out+="- "; continue; }
    stamp=$(($(date -d "${line:0:23}" +%s%N) / 1000000))
    out+="$((stamp - sent[i])) "
  done
  echo "$out| $(frame_keys "$folder" "$sends")"
}

# Strawberry (STRAWBERRY=1, with TYPE): its collection filled by its own scan of a tree of
# small FLAC files holding the library's tracks (strawberry_collection), made once a size; then,
# in each round after our programs, a start on that collection with the window at our window's
# size, its collection filter clicked and TYPE typed as into ours, timed from the frames of its
# collection tree the same way.
# One start of Strawberry in HOME: "<each key's ms to its results from the frames> | <to the
# first change>". The collection tree and the filter field are at fixed places in its window
# at this size (its layout as a fresh configuration has it).
strawberry_run() {
  local home=$1 size=$2 pid window sends folder=$1/frames-typed
  pid=$(strawberry_start "$home")
  if ! window=$(DISPLAY=$display timeout 120 xdotool search --sync --onlyvisible --name '^Strawberry Music Player$' | head -n1); then
    echo "Strawberry showed no window in 120 s:" >&2
    tail -n 20 "$home/run.log" >&2
    return 1
  fi
  DISPLAY=$display xdotool windowsize "$window" "${size% *}" "${size#* }"
  # The collection's artists shown and settled.
  DISPLAY=$display python3 "$root/bench/app/frame-watch.py" still "$window" 90 78 180 600 2 60 "$home/shown" >/dev/null
  DISPLAY=$display xdotool mousemove --window "$window" 173 38 click 1
  sleep 1
  sends=$(type_watched "$window" 90 78 180 600 "$folder")
  settle_texts "$window" 90 78 180 600 "$folder"
  frame_keys "$folder" "$sends"
  # A start that scanned its files again (its folders' times lost) would type beside that work.
  ! grep -q -F "Checking for valid file" "$home/run.log" || echo "Strawberry scanned its files again" >&2
  [ -z "${KEEP_FRAMES:-}" ] || cp -r "$folder" "$KEEP_FRAMES/strawberry-$(date +%s)"
  rm -rf "$folder"
  strawberry_stop "$pid"
}

# Per field of FILE's lines (fields parted by " | ", a key's figure a word; "-" for none), the
# medians by key over the lines (of the figures there are) and every line's figures, each field
# named by the next argument.
typed_summary() {
  local file=$1 field=1 i values
  shift
  for name in "$@"; do
    printf "    %s, median by key:" "$name"
    for ((i = 1; i <= ${#TYPE}; i++)); do
      values=$(awk -F' [|] ' -v f=$field -v i=$i '{ split($f, v, " "); if (v[i] ~ /^-?[0-9]+$/) print v[i] }' "$file")
      if [ -n "$values" ]; then printf " %s" "$(median <<<"$values")"
      else printf " %s" "$(awk -F' [|] ' -v f=$field -v i=$i 'NR == 1 { split($f, v, " "); print v[i] }' "$file")"; fi
    done
    printf "; all starts: %s\n" "$(awk -F' [|] ' -v f=$field '{ printf "%s;", $f }' "$file")"
    field=$((field + 1))
  done
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for count in "${sizes[@]}"; do
  n=0
  for program in "${programs[@]}"; do
    n=$((n + 1))
    if [ "${FILL:-import}" = sql ]; then
      make_library "$work/lib-$count-$n" "$count" "$program"
    else
      import_library "$work/lib-$count-$n" "$count" "$program"
    fi
    # A start not counted: whatever the first start with the window does once.
    one_run "$work/lib-$count-$n" "$program" >/dev/null
    rm -f "$work/lib-$count-$n/keys" "$work/lib-$count-$n/frame-times"
    : >"$work/times-$count-$n"
  done
  if [ -n "${STRAWBERRY:-}" ]; then
    scan=$(strawberry_collection "$work/strawberry-$count" "$count")
    strawberry_run "$work/strawberry-$count" "$(cat "$work/window-size")" >/dev/null
    : >"$work/strawberry-keys-$count"
  fi
  for _ in $(seq 1 "$runs"); do
    n=0
    for program in "${programs[@]}"; do
      n=$((n + 1))
      one_run "$work/lib-$count-$n" "$program" >>"$work/times-$count-$n"
    done
    [ -z "${STRAWBERRY:-}" ] ||
      strawberry_run "$work/strawberry-$count" "$(cat "$work/window-size")" >>"$work/strawberry-keys-$count"
  done
  n=0
  for program in "${programs[@]}"; do
    n=$((n + 1))
    printf "%s tracks, %s: click to painted rows, median of %s (ms): Tracks %s, Albums %s; all: %s\n" "$count" \
      "$program" "$runs" "$(awk '{ print $1 }' "$work/times-$count-$n" | median)" \
      "$(awk '{ print $2 }' "$work/times-$count-$n" | median)" "$(tr '\n' ';' <"$work/times-$count-$n")"
    if [ -n "${SCROLL_SECONDS:-}" ]; then
      printf "  scrolled at 30 steps a second for %s s: main thread busy %s %% (median), steps a second made %s\n" \
        "$SCROLL_SECONDS" "$(awk '{ print $3 * 10 }' "$work/times-$count-$n" | median | awk '{ print $1 / 10 }')" \
        "$(awk '{ print $4 }' "$work/times-$count-$n" | tr '\n' ' ')"
      printf "  table frames per step %s; scroll positions drawn per step %s\n" \
        "$(awk '{ print $5 }' "$work/times-$count-$n" | tr '\n' ' ')" "$(awk '{ print $6 }' "$work/times-$count-$n" | tr '\n' ' ')"
    fi
    if [ -n "${FRAMES:-}" ]; then
      printf "  Tracks click read back from the frames (ms from the click's send): first change, rows settled, and the log's painted line; median %s / %s / %s; all: %s\n" \
        "$(awk '{ print $1 }' "$work/lib-$count-$n/frame-times" | median)" \
        "$(awk '{ print $2 }' "$work/lib-$count-$n/frame-times" | median)" \
        "$(awk '{ print $3 }' "$work/lib-$count-$n/frame-times" | median)" "$(tr '\n' ';' <"$work/lib-$count-$n/frame-times")"
    fi
    if [ -n "${TYPE:-}" ]; then
      printf "  \"%s\" typed at 14 keys a second, each key to its first painted results (ms):\n" "$TYPE"
      typed_summary "$work/lib-$count-$n/keys" "from the log" "from the frames" "first change" \
        "each key alone (typed once the text before it had settled), to its results' last change"
    fi
    if [ -n "${STRAWBERRY:-}" ] && [ "$n" = "${#programs[@]}" ]; then
      printf "%s tracks, Strawberry %s (its collection scanned in %s s): \"%s\" typed into its collection filter, each key to its first painted results (ms):\n" \
        "$count" "$(dpkg-query -W -f '${Version}' strawberry)" "$scan" "$TYPE"
      typed_summary "$work/strawberry-keys-$count" "from the frames" "first change" \
        "each key alone (typed once the text before it had settled), to its results' last change"
    fi
    if [ -n "${BARE:-}" ]; then
      cp "$work/lib-$count-$n/data/Corvelane/CorvelaneDatabase.sqlite" "$work/bare.sqlite"
      echo "  bare SQL, load $(cut -d' ' -f1 /proc/loadavg): $(CVL_BENCH_PAGE_FILE="$work/bare.sqlite" "$BARE" \
        --benchmark_filter='BM_(Tracks|Albums)PageSql' 2>/dev/null | grep -o 'BM_[A-Za-z]*PageSql.*' |
        sed 's/ \{2,\}/ /g' | tr '\n' ';')"
      rm -f "$work/bare.sqlite"*
    fi
  done
  rm -rf "$work"/lib-"$count"-* "$work/strawberry-$count"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
