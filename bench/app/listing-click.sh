#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What a user sees after a click on the sidebar's Tracks row and on its Albums row while a
# companion app reads the whole library through the remote API, beside the same click with no
# client: from the click's send (xdotool, the pointer already on the row) to the page's rows
# painted, read back from the X server (bench/app/frame-watch.py click, the parts that
# bench/app/pages-click.sh looks at). The client (bench/app/listing_client.py) is paired once;
# in each timed start it logs in and reads the tracks list in the largest slices the route
# allows, one keep-alive connection, pass after pass, and the click is sent once its first slice
# is in; it goes on until the page has settled, and the run says whether it was still reading
# then. The library is made by a first start and filled by SQL with TRACKS tracks (10 an album,
# 30 an artist), its folder unwatched; each start opens on the artists' list, the debug logs
# off, and clicks once the start's check of the library file is logged and the program has used
# no processor for a second. Medians of RUNS rounds (each round the four starts in turn), and
# the ratio of a click during the listing to one at rest (target: the rows within 100 ms).
#   bench/app/listing-click.sh [RUNS] [TRACKS...]    (defaults 3 and 100000; 200000 as an option)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
program="${BUILD_DIR:-$root/build}/app/corvelane-forge"
runs="${1:-3}"
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(100000)
source "$root/bench/app/process-usage.sh"
require_program Xvfb xdotool xclip sqlite3 python3
start_environment
start_x_server
watch="$root/bench/app/frame-watch.py"
client="$root/bench/app/listing_client.py"

# The program's preferences for a start: the window opens on the artists' list, away from both
# pages; DEBUG (1 or 0) turns the debug logs on or off.
set_start() {
  local home=$1 debug=$2
  printf '{"EnableDebugLogs": %s, "RemainingOnboardings": 0}\n' "$debug" >"$home/config/corvelane/defaults.json"
  sqlite3 "$home/data/Corvelane/CorvelaneDatabase.sqlite" "
    INSERT OR REPLACE INTO preferences (name, value) VALUES ('LibrarySyncFoldersAtStartup', '0');
    INSERT OR REPLACE INTO preferences (name, value) VALUES ('SourceListStartupView', 'lastView');
    INSERT OR REPLACE INTO preferences (name, value) VALUES ('LibrarySavedNavigationHistory',
    '[{\"name\": \"Artists\", \"viewType\": \"artistsList\", \"integerId\": -1, \"stringId\": \"\",
      \"otherStringId\": \"\", \"option\": false, \"isChildOfPrevnavItem\": false}]');"
}

# A first start without window makes the library in HOME; TRACKS tracks then go straight into
# its file. The library's triggers call functions of the program, which the sqlite3 shell
# lacks: they are set aside while the rows go in and put back.
make_library() {
  local home=$1 tracks=$2 db=$1/data/Corvelane/CorvelaneDatabase.sqlite pid triggers
  mkdir -p "$home/data" "$home/config/corvelane"
  printf '{"RemainingOnboardings": 0}\n' >"$home/config/corvelane/defaults.json"
  XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" "$program" --headless >"$home/first.log" 2>&1 &
  pid=$!
  ms_to_line "$home/first.log" "$(date +%s%N)" "Start-up finished" >/dev/null
  kill -TERM "$pid"; wait "$pid" || true
  triggers="SELECT %s FROM sqlite_master WHERE type = 'trigger'"
  sqlite3 "$db" "$(printf "$triggers" "sql || ';'")" >"$home/triggers.sql"
  {
    echo "BEGIN;"
    sqlite3 "$db" "$(printf "$triggers" "'DROP TRIGGER ' || quote(name) || ';'")"
    cat <<SQL
  WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ($tracks - 1) / 30)
  INSERT INTO artists (artist_id, name, name_collated, sort_name, sort_binary_name, source)
  SELECT i + 1, 'Artist ' || i, 'artist ' || i, 'Artist ' || i, printf('artist %07d', i), 0 FROM n;
  WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ($tracks - 1) / 10)
  INSERT INTO albums (album_id, title, title_collated, sort_title, sort_binary_title, parent_dev_or_strmid,
                      parent_folder, sample_rate, bitdepth, source)
  SELECT i + 1, 'Album ' || (1 + i), 'album ' || (1 + i), 'Album ' || (1 + i), printf('album %07d', 1 + i), 'VOLUME',
         'Artist ' || (i * 10 / 30) || '/Album ' || (1 + i), 44100, 16, 0 FROM n;
  INSERT INTO albums_artists (album_id, artist_id) SELECT album_id, 1 + (album_id - 1) * 10 / 30 FROM albums;
  WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < $tracks - 1)
  INSERT INTO tracks (title, title_collated, sort_title, sort_binary_title, album_id, sort_binary_album, disc_number,
                      track_number, genre, last_frame, length_frames, total_time_seconds, modified_date, bitrate,
                      sample_rate, bitdepth, location_dev_or_strmid, location_rel_path, parent_folder, location_type,
                      source, file_type)
  SELECT 'Title ' || i, 'title ' || i, 'Title ' || i, printf('title %07d', i), 1 + i / 10,
         printf('album %07d', 1 + i / 10), 1, 1 + i % 10, 'Genre ' || (i % 40), 2205, 2205, 0.05, 2460000.5, 900,
         44100, 16, 'VOLUME', 'Artist ' || (i / 30) || '/Album ' || (1 + i / 10) || '/' || (1 + i % 10) || ' Title ' || i
         || '.flac', 'Artist ' || (i / 30) || '/Album ' || (1 + i / 10), 1, 0, 'FLAC' FROM n;
  INSERT INTO tracks_artists (track_id, artist_id) SELECT track_id, 1 + (track_id - 1) / 30 FROM tracks;
SQL
    cat "$home/triggers.sql"
    echo "COMMIT;"
  } | sqlite3 "$db"
  [ "$(sqlite3 "$db" 'SELECT count(*) FROM tracks')" = "$tracks" ] || { echo "the library was not filled" >&2; exit 1; }
}

# The centre of control NAME on the last line holding TITLE of LOG.
centre_of() {
  grep -o "$2.*" "$1" | tail -n1 | grep -o " $3 [0-9-]*,[0-9-]* [0-9]*x[0-9]*" |
    awk '{ split($2, p, ","); split($3, s, "x"); print int(p[1] + s[1] / 2), int(p[2] + s[2] / 2) }'
}

# The remote's port in LOG, once logged.
port_of() {
  ms_to_line "$1" "$(date +%s%N)" "Remote started on port" >/dev/null
  grep -o 'Remote started on port [0-9]*' "$1" | tail -n1 | grep -o '[0-9]*$'
}

# A start with the debug logs on, which says where the sidebar's rows are and shows the pairing
# code where the client reads it: writes HOME/places ("<tracks x> <tracks y> <albums x>
# <albums y> <window width>x<height>") and pairs the client (HOME/client.key).
learn_places() {
  local home=$1 log=$1/places.log pid window x y port
  set_start "$home" 1
  DISPLAY=$display XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" "$program" >"$log" 2>&1 &
  pid=$!
  ms_to_line "$log" "$(date +%s%N)" "Popup buttons (Debug logs are on):" >/dev/null
  window=$(DISPLAY=$display timeout 60 xdotool search --sync --onlyvisible --name '^Corvelane Forge$' | head -n1)
  for _ in $(seq 1 20); do
    read -r x y < <(centre_of "$log" "Popup buttons (Debug logs are on):" popupButton0)
    DISPLAY=$display xdotool mousemove --window "$window" "$x" "$y" click 1
    sleep 0.5
    grep -q -F "Popup answered in the main window" "$log" && break
  done
  ms_to_line "$log" "$(date +%s%N)" "Sidebar rows:" >/dev/null
  echo "$(centre_of "$log" "Sidebar rows:" localLibrary.2) $(centre_of "$log" "Sidebar rows:" localLibrary.0)" \
    "$(DISPLAY=$display xdotool getwindowgeometry "$window" | awk '/Geometry:/ { print $2 }')" >"$home/places"
  port=$(port_of "$log")
  DISPLAY=$display python3 "$client" pair "$port" "$log" "$home/client.key" ||
    { echo "the client did not pair" >&2; exit 1; }
  kill -TERM "$pid"; wait "$pid" || true
  set_start "$home" 0
}

# One start of the program in HOME with one click on PAGE (tracks, albums) WHEN (rest, listing):
# prints "<first change> <rows settled>" in ms from the click's send, then for a listing the
# passes its client read whole and whether it was still reading when the page had settled.
one_click() {
  local home=$1 page=$2 when=$3 log=$1/run.log pid window sent before after quiet port lister=""
  local tx ty ax ay size x y w h
  read -r tx ty ax ay size <"$home/places"
  [ "$page" = tracks ] && x=$tx y=$ty || x=$ax y=$ay
  w=${size%x*} h=${size#*x}
  rm -f "$home/looked" "$home/listing" "$home/stop" "$home/listed"
  set_start "$home" 0
  DISPLAY=$display XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" "$program" >"$log" 2>&1 &
  pid=$!
  window=$(DISPLAY=$display timeout 120 xdotool search --sync --onlyvisible --name '^Corvelane Forge$' | head -n1)
  [ "$(DISPLAY=$display xdotool getwindowgeometry "$window" | awk '/Geometry:/ { print $2 }')" = "$size" ] ||
    { echo "the window is not at the size its rows were learnt at ($size)" >&2; exit 1; }
  ms_to_line "$log" "$(date +%s%N)" "was checked in" >/dev/null
  # At rest: no processor time for a second, at most 60 s.
  quiet=0
  for _ in $(seq 1 120); do
    before=$(ticks "$pid"); sleep 0.5; after=$(ticks "$pid")
    [ "$before" = "$after" ] && quiet=$((quiet + 1)) || quiet=0
    [ "$quiet" -ge 2 ] && break
  done
  if [ "$when" = listing ]; then
    port=$(port_of "$log")
    python3 "$client" list "$port" "$home/client.key" "$home/listing" "$home/stop" >"$home/listed" &
    lister=$!
    wait_for "[ -e '$home/listing' ]" 600
  fi
  DISPLAY=$display xdotool mousemove --window "$window" "$x" "$y"
  DISPLAY=$display python3 "$watch" click "$window" $((w * 3 / 10)) $((h * 35 / 100)) $((w * 6 / 10)) $((h * 3 / 10)) \
    $((w * 22 / 100)) $((h * 86 / 100)) $((w * 78 / 100)) $((h * 3 / 100)) "${CLICK_SECONDS:-5}" "$home/looked" \
    >"$home/frames" &
  local frames=$!
  wait_for "[ -e '$home/looked' ]" 300
  sent=$(($(date +%s%N) / 1000000))
  DISPLAY=$display xdotool click 1
  wait "$frames"
  local first settled under=""
  read -r first settled _ <"$home/frames"
  [ "$first" = - ] && { echo "the page never changed after the click ($page, $when)" >&2; exit 1; }
  if [ -n "$lister" ]; then
    # Still reading once the page had settled (the watch looks for CLICK_SECONDS after it).
    kill -0 "$lister" 2>/dev/null && under=yes || under=no
    touch "$home/stop"
    wait "$lister" || { echo "the client's listing failed: $(cat "$home/listed")" >&2; exit 1; }
  fi
  kill -TERM "$pid"; wait "$pid" || true
  echo "$((first - sent)) $((settled - sent))${lister:+ $(cat "$home/listed") $under}"
}

# The median of column N of FILE.
column_median() { awk -v n="$2" '{ print $n }' "$1" | median; }

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for count in "${sizes[@]}"; do
  home="$work/lib-$count"
  make_library "$home" "$count"
  learn_places "$home"
  # A start not counted: whatever the first start after the fill does once.
  one_click "$home" albums rest >/dev/null
  for page in tracks albums; do : >"$work/$page.rest"; : >"$work/$page.listing"; done
  for _ in $(seq 1 "$runs"); do
    for page in tracks albums; do
      for when in rest listing; do one_click "$home" "$page" "$when" >>"$work/$page.$when"; done
    done
  done
  echo "$count tracks, median of $runs (ms from the click's send; load $(cut -d' ' -f1 /proc/loadavg)):"
  for page in tracks albums; do
    rest=$(column_median "$work/$page.rest" 2)
    during=$(column_median "$work/$page.listing" 2)
    printf "  %-6s at rest: first change %5s, rows %5s   during the listing: first change %5s, rows %5s (%.2fx; target 100 ms)\n" \
      "$page" "$(column_median "$work/$page.rest" 1)" "$rest" "$(column_median "$work/$page.listing" 1)" "$during" \
      "$(awk -v a="$during" -v b="$rest" 'BEGIN { print (b > 0 ? a / b : 0) }')"
    echo "    during, each start: $(awk '{ printf "%s ms (passes %s, still reading: %s); ", $2, $3, $4 }' "$work/$page.listing")"
  done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
