#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What a user sees after a click on the sidebar's Tracks row and on its Albums row: from the
# click's send (xdotool, the pointer already on the row) to the page's rows painted, read back
# from the X server (bench/app/frame-watch.py click: the part where the rows or tiles show, from
# 30 % to 90 % of the window's width and 35 % to 65 % of its height, looked at from before the
# click; its first change and the first look that matches where it settled), and how long the
# page's foot (its lowest rows above the player, 86 % to 89 % of the height) goes on redrawing.
# The library is one the program imported itself (bench/app/watched-libraries.sh: a tree of
# real FLAC files, the program's own import, its folder watched, so that each start checks the
# file and synchronises the folder as a user's does); the debug logs are off in the timed starts
# (a first start with them on says where the sidebar's rows are). Each start clicks once:
#   at rest: once the start's check of the library file is logged and the program has used no
#     processor for a second;
#   during the start: at the window's first painted frame (frame-watch.py first), while the
#     start checks the library file and synchronises the folder (the foot's "Syncing" line
#     shows meanwhile); the file check's end is printed beside it, in ms from the click
#     (negative: it ended before the click);
#   during the sync: as soon as the start's check of the library file is logged, while the
#     start's synchronisation of the folder and the watcher's walk still run (the foot's last
#     redraw after the click says how long the "Syncing" line went on); SYNC_DELAY=S clicks S
#     seconds after that line instead, later in the synchronisation (its writes, its sweep).
# Beside the Tracks clicks, the window's memory: resident before the click and its high-water
# mark before and after it (/proc). Medians of RUNS rounds (each round the four starts in turn),
# and the ratio of a click during the start to one at rest, in the same run.
#   bench/app/pages-click.sh [RUNS] [TRACKS...]    (defaults 3 and 10000; 100000 as an option)
#   PROGRAMS="build-a/app/corvelane-forge build-b/app/corvelane-forge" picks the programs
#   (default: BUILD_DIR's), each on a library of its own made the same way, taken in turn.
#   START_SYNC=0: the starts leave the watched folder unsynchronised (the folder is still
#   watched), so that the high-water mark after a click is the click's own, not the start's.
#   SYNC_CHANGES=N: before each start clicked during the sync, N files spread over the tree are
#   given a new modification time, so that the synchronisation reads and writes them again (a
#   library changed since its import). It changes the tree other runs share: give the run a
#   TMPDIR of its own.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
program="${BUILD_DIR:-$root/build}/app/corvelane-forge"
read -r -a programs <<<"${PROGRAMS:-$program}"
runs="${1:-3}"
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10000)
source "$root/bench/app/process-usage.sh"
source "$root/bench/app/watched-libraries.sh"
for program in "${programs[@]}"; do require_program Xvfb xdotool sqlite3 python3 sox; done
start_environment
start_x_server
watch="$root/bench/app/frame-watch.py"

# The program's preferences for the timed starts: the window opens on the artists' list, away
# from both pages; DEBUG (1 or 0) turns the debug logs on or off.
set_start() {
  local home=$1 debug=$2
  printf '{"EnableDebugLogs": %s, "RemainingOnboardings": 0}\n' "$debug" >"$home/config/corvelane/defaults.json"
  sqlite3 "$home/data/Corvelane/CorvelaneDatabase.sqlite" "
    INSERT OR REPLACE INTO preferences (name, value) VALUES ('LibrarySyncFoldersAtStartup', '${START_SYNC:-1}');
    INSERT OR REPLACE INTO preferences (name, value) VALUES ('SourceListStartupView', 'lastView');
    INSERT OR REPLACE INTO preferences (name, value) VALUES ('LibrarySavedNavigationHistory',
    '[{\"name\": \"Artists\", \"viewType\": \"artistsList\", \"integerId\": -1, \"stringId\": \"\",
      \"otherStringId\": \"\", \"option\": false, \"isChildOfPrevnavItem\": false}]');"
}

# The centre of control NAME on the last line holding TITLE of LOG.
centre_of() {
  grep -o "$2.*" "$1" | tail -n1 | grep -o " $3 [0-9-]*,[0-9-]* [0-9]*x[0-9]*" |
    awk '{ split($2, p, ","); split($3, s, "x"); print int(p[1] + s[1] / 2), int(p[2] + s[2] / 2) }'
}

# A start with the debug logs on, which says where the sidebar's rows are: writes HOME/places
# ("<tracks x> <tracks y> <albums x> <albums y> <window width>x<height>").
learn_places() {
  local home=$1 program=$2 log=$1/places.log pid window x y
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
  kill -TERM "$pid"; wait "$pid" || true
  set_start "$home" 0
}

# Kilobytes of FIELD (VmRSS, VmHWM) of process PID.
memory() { awk -v f="$2:" '$1 == f { print $2 }' "/proc/$1/status"; }

# One start of PROGRAM in HOME with one click on PAGE (tracks, albums) WHEN (rest, start, sync):
# prints "<first change> <rows settled> <foot's last redraw> <check's end>" in ms from the
# click's send, then for Tracks "<RSS before> <high-water before> <high-water after>" in kB.
one_click() {
  local home=$1 program=$2 page=$3 when=$4 log=$1/run.log pid window painted sent before after quiet
  local tx ty ax ay size x y w h line checked=-
  read -r tx ty ax ay size <"$home/places"
  [ "$page" = tracks ] && x=$tx y=$ty || x=$ax y=$ay
  w=${size%x*} h=${size#*x}
  rm -f "$home/ready" "$home/looked"
  if [ "$when" = sync ] && [ "${SYNC_CHANGES:-0}" -gt 0 ]; then
    find "$tree" -name '*.flac' ! -name seed.flac | awk -v n="$SYNC_CHANGES" -v all="$count" \
      'NR % int(all / n > 1 ? all / n : 1) == 0' | head -n "$SYNC_CHANGES" | xargs -d '\n' touch
  fi
  # Every start on the artists' list: the start before left the page it clicked.
  set_start "$home" 0
  DISPLAY=$display python3 "$watch" first '^Corvelane Forge$' 800 "$home/ready" 120 >"$home/first" &
  painted=$!
  wait_for "[ -e '$home/ready' ]" 300
  DISPLAY=$display XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" "$program" >"$log" 2>&1 &
  pid=$!
  wait "$painted"
  window=$(DISPLAY=$display xdotool search --onlyvisible --name '^Corvelane Forge$' | head -n1)
  [ "$(DISPLAY=$display xdotool getwindowgeometry "$window" | awk '/Geometry:/ { print $2 }')" = "$size" ] ||
    { echo "the window is not at the size its rows were learnt at ($size)" >&2; exit 1; }
  if [ "$when" = sync ]; then
    ms_to_line "$log" "$(date +%s%N)" "was checked in" >/dev/null
    sleep "${SYNC_DELAY:-0}"
  elif [ "$when" = rest ]; then
    ms_to_line "$log" "$(date +%s%N)" "was checked in" >/dev/null
    # At rest: no processor time for a second, at most 60 s.
    quiet=0
    for _ in $(seq 1 120); do
      before=$(ticks "$pid"); sleep 0.5; after=$(ticks "$pid")
      [ "$before" = "$after" ] && quiet=$((quiet + 1)) || quiet=0
      [ "$quiet" -ge 2 ] && break
    done
  fi
  local rss hwm
  rss=$(memory "$pid" VmRSS); hwm=$(memory "$pid" VmHWM)
  DISPLAY=$display xdotool mousemove --window "$window" "$x" "$y"
  DISPLAY=$display python3 "$watch" click "$window" $((w * 3 / 10)) $((h * 35 / 100)) $((w * 6 / 10)) $((h * 3 / 10)) \
    $((w * 22 / 100)) $((h * 86 / 100)) $((w * 78 / 100)) $((h * 3 / 100)) "${CLICK_SECONDS:-5}" "$home/looked" \
    >"$home/frames" &
  local frames=$!
  wait_for "[ -e '$home/looked' ]" 300
  sent=$(($(date +%s%N) / 1000000))
  DISPLAY=$display xdotool click 1
  wait "$frames"
  local first settled foot
  read -r first settled foot _ <"$home/frames"
  [ "$first" = - ] && { echo "the page never changed after the click ($page, $when): $(cat "$home/places")" >&2; [ -z "${SHOT:-}" ] || DISPLAY=$display import -window root "$SHOT"; exit 1; }
  line=$(grep -m1 -F "was checked in" "$log" || true)
  [ -z "$line" ] || checked=$(($(date -d "${line:0:23}" +%s%N) / 1000000 - sent))
  [ "$foot" = - ] && foot=0 || foot=$((foot - sent))
  local out="$((first - sent)) $((settled - sent)) $foot $checked"
  [ "$page" = tracks ] && out+=" $rss $hwm $(memory "$pid" VmHWM)"
  kill -TERM "$pid"; wait "$pid" || true
  echo "$out"
}

# The median of column N of FILE.
column_median() { awk -v n="$2" '{ print $n }' "$1" | median; }

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for count in "${sizes[@]}"; do
  tree="${TMPDIR:-/tmp}/cvl-flac-tree-$count"
  n=0
  for program in "${programs[@]}"; do
    n=$((n + 1))
    home="$work/lib-$count-$n"
    import_watched_library "$home" "$count" "$program"
    learn_places "$home" "$program"
    # A start not counted: whatever the first start without the debug logs does once.
    one_click "$home" "$program" tracks rest >/dev/null
    for kind in tracks-rest tracks-start tracks-sync albums-rest albums-start albums-sync; do : >"$home/$kind"; done
  done
  for _ in $(seq 1 "$runs"); do
    for kind in tracks-rest albums-rest tracks-start albums-start tracks-sync albums-sync; do
      n=0
      for program in "${programs[@]}"; do
        n=$((n + 1))
        one_click "$work/lib-$count-$n" "$program" "${kind%-*}" "${kind#*-}" >>"$work/lib-$count-$n/$kind"
      done
    done
  done
  n=0
  for program in "${programs[@]}"; do
    n=$((n + 1))
    home="$work/lib-$count-$n"
    echo "$count tracks ($(sqlite3 "$home/data/Corvelane/CorvelaneDatabase.sqlite" 'SELECT count(*) FROM tracks') imported), $program, medians of $runs starts, ms from the click's send to the frames read back:"
    for page in tracks albums; do
      rest=$(column_median "$home/$page-rest" 2)
      start=$(column_median "$home/$page-start" 2)
      printf "  %s: at rest first change %s, rows settled %s; during the start %s, %s (the file check's end %s ms after the click); start / rest %s; the foot's last redraw %s at rest, %s during the start\n" \
        "$page" "$(column_median "$home/$page-rest" 1)" "$rest" "$(column_median "$home/$page-start" 1)" "$start" \
        "$(column_median "$home/$page-start" 4)" "$(awk -v a="$start" -v b="$rest" 'BEGIN { printf "%.2f", a / (b > 0 ? b : 1) }')" \
        "$(column_median "$home/$page-rest" 3)" "$(column_median "$home/$page-start" 3)"
      sync=$(column_median "$home/$page-sync" 2)
      printf "    during the sync (clicked once the file check is logged): first change %s, rows settled %s; sync / rest %s; the foot's last redraw %s\n" \
        "$(column_median "$home/$page-sync" 1)" "$sync" \
        "$(awk -v a="$sync" -v b="$rest" 'BEGIN { printf "%.2f", a / (b > 0 ? b : 1) }')" \
        "$(column_median "$home/$page-sync" 3)"
      printf "    all (first settled foot check; ...): at rest %s during the start %s during the sync %s\n" \
        "$(cut -d' ' -f1-4 "$home/$page-rest" | tr '\n' ';')" "$(cut -d' ' -f1-4 "$home/$page-start" | tr '\n' ';')" \
        "$(cut -d' ' -f1-4 "$home/$page-sync" | tr '\n' ';')"
    done
    printf "  memory at the Tracks click at rest (MB): resident before %s, high-water mark before %s and after %s; during the start: %s, %s, %s\n" \
      "$(column_median "$home/tracks-rest" 5 | awk '{ printf "%.0f", $1 / 1024 }')" \
      "$(column_median "$home/tracks-rest" 6 | awk '{ printf "%.0f", $1 / 1024 }')" \
      "$(column_median "$home/tracks-rest" 7 | awk '{ printf "%.0f", $1 / 1024 }')" \
      "$(column_median "$home/tracks-start" 5 | awk '{ printf "%.0f", $1 / 1024 }')" \
      "$(column_median "$home/tracks-start" 6 | awk '{ printf "%.0f", $1 / 1024 }')" \
      "$(column_median "$home/tracks-start" 7 | awk '{ printf "%.0f", $1 / 1024 }')"
  done
  rm -rf "$work"/lib-"$count"-*
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
