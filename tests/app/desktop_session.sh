#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs inside xvfb-run and dbus-run-session: the program with two files and its window mapped;
# a click on the header's play queue button and a query typed into the search field, each
# seen by a paired remote client in the start page the program offers it (the library's start
# view is "lastView": the page the window shows); a second copy handing over one more file;
# and the window closed as a window manager closes it.
# Usage: desktop_session.sh PROGRAM LOG A.flac B.flac C.flac
# Prints "name value" lines for the test to check. With ARTWORK_SHOT set (a PNG path) and
# ARTWORK_REST and ARTWORK_ACTIVE ("r g b", 8 bits), the play queue button must show the rest
# colour before the click and the active one after it, read back from the X server with the
# build's capture tool (window_shot); the window is then written to ARTWORK_SHOT for a person
# to look at.
# With START_SHOT set (a PNG path), the screen showing the start page is written there.
# With FONT_SHOT set (a PNG path), the Controls menu is opened with alt+c and the screen is
# written there.
# With LOGO_BLUE set ("r g b", 8 bits) the header's wordmark must show that colour inside the
# bar above its seventh glyph; with LOGO_SHOT set too (a PNG path) the window is written there.
# With THEME_LIGHT set ("r g b", the light header colour) and THEME_SHOTS (a path prefix), a
# remote client turns dark mode off and the header must turn that colour (within 1) in the same
# window; the window before and after is written to PREFIX-dark.png and PREFIX-light.png.
set -euo pipefail
program=$1 log=$2 a=$3 b=$4 c=$5
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck source=window_session.sh
source "$here/window_session.sh"

"$program" "$a" "$b" >"$log" 2>&1 &
pid=$!
# Whatever fails below, the first copy does not outlive the session.
trap 'kill "$pid" 2>/dev/null && wait "$pid" || true' EXIT
wait_for "Main window shown"
wait_for "Main window header:"
# The controls the header lays out, in their order.
echo "header controls $(grep -o 'Main window header:.*' "$log" | head -n1 | grep -oE '[;:] [A-Za-z]+ ' | awk '{ printf "%s%s", sep, $2; sep = " " }')"
# The content area shows the start page: its sections, as the page view logs them.
wait_for "Page shown:"
echo "start page $(grep -o 'Page shown:.*' "$log" | head -n1)"
# xdotool gives up with BadWindow when a window it walks goes away meanwhile (the splash
# closing): search again. Only a mapped window takes the clicks: the program's "shown" is its
# request to map, which a busy X server may not have carried out yet.
window=""
for _ in 1 2 3 4 5; do
  window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Corvelane Forge$' 2>/dev/null | head -n1) || true
  [ -n "$window" ] && break
done
[ -n "$window" ] || { echo "no window"; exit 1; }
echo "window $window"
answer_debug_logs_popup "$window"
echo "debug logs popup answered"
# The whole screen with the start page, for a person to look at.
if [ -n "${START_SHOT:-}" ]; then
  window_shot root "$START_SHOT" && echo "start page shot written"
fi
# With FONT_SHOT set (a PNG path): the Controls menu opened from the keyboard, and the screen
# with the menu and the header written there, both in the interface font, for a person to look
# at. The menu is a window of its own: wait until it is mapped, then close it again.
if [ -n "${FONT_SHOT:-}" ]; then
  menus() { xdotool search --onlyvisible --class 'corvelane' 2>/dev/null | wc -l; }
  before=$(menus)
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window" || true
  send_keys "$window" alt+c
  deadline=$((SECONDS + 60))
  until (( $(menus) > before )) || ((SECONDS >= deadline)); do :; done
  if (( $(menus) > before )); then echo "controls menu open"; else echo "controls menu not seen"; fi
  window_shot root "$FONT_SHOT" && echo "font shot written"
  # The open menu has the keyboard.
  send_keys - Escape
  deadline=$((SECONDS + 60))
  until (( $(menus) <= before )) || ((SECONDS >= deadline)); do :; done
fi
# The window carries the program's icon (Qt sets it as it maps the window; poll for it). The
# property is read whole before it is looked at: a grep that stops at the first match would
# end xprop with SIGPIPE, which pipefail counts as a failure.
wm_icon() { xprop -id "$window" _NET_WM_ICON 2>/dev/null || true; }
deadline=$((SECONDS + 60))
icon=$(wm_icon)
until [[ $icon == *'_NET_WM_ICON(CARDINAL) = '* ]] || ((SECONDS >= deadline)); do
  icon=$(wm_icon)
done
if [[ $icon == *'_NET_WM_ICON(CARDINAL) = '* ]]; then
  echo "window icon set"
else
  echo "window icon missing"
fi

# The wordmark in the header: a pixel row through the middle of its bar, read back from the X
# server, holds the bar's colour.
if [ -n "${LOGO_BLUE:-}" ]; then
  wait_for "Main window logo:"
  read -r lx ly lw lh < <(grep -o 'Main window logo: corvelaneLogo [0-9]*,[0-9]* [0-9]*x[0-9]*' "$log" | head -n1 |
    awk '{ split($5, p, ","); split($6, s, "x"); print p[1], p[2], s[1], s[2] }')
  bar_x=$((lx + lw * 69 / 100)) bar_w=$((lw * 3 / 100)) bar_y=$((ly + lh * 6 / 100))
  logo_blue() {
    window_shot "$window" - "${bar_w}x1+${bar_x}+${bar_y}" 2>/dev/null |
      sed -nE 's/^[^(]*\(([0-9.]+),([0-9.]+),([0-9.]+).*/\1 \2 \3/p' |
      awk -v want="$LOGO_BLUE" 'BEGIN { split(want, c, " ") }
        { if ($1 - c[1] <= 2 && c[1] - $1 <= 2 && $2 - c[2] <= 2 && c[2] - $2 <= 2 && $3 - c[3] <= 2 && c[3] - $3 <= 2) found = 1 }
        END { exit found ? 0 : 1 }'
  }
  deadline=$((SECONDS + 60))
  until logo_blue || ((SECONDS >= deadline)); do :; done
  if logo_blue; then echo "header logo bar blue"; else echo "header logo bar not blue"; fi
  if [ -n "${LOGO_SHOT:-}" ]; then window_shot "$window" "$LOGO_SHOT" && echo "logo shot written"; fi
fi

# A companion app pairs with the code shown on the terminal and logs in.
port=$(grep -o 'Remote started on port [0-9]*' "$log" | head -n1 | grep -o '[0-9]*$')
base="http://127.0.0.1:$port"
post() { curl -s --max-time 30 "$@"; }
# The window shows a moment before the remote takes pairings (503 until then): wait for the
# phase the remote itself reports.
deadline=$((SECONDS + 60))
until [ "$(post "$base/startup/phase")" = '{"startupPhase":"started"}' ]; do
  ((SECONDS < deadline)) || { echo "the remote never started"; exit 1; }
  sleep 0.05
done
post -o /dev/null --data 'command=initiate&uuid=xvfb-1&name=Phone' "$base/remote/pairing"
# The code shows in a window of its own and nowhere else: it is read off the screen as a user
# would copy it, by selecting it with the mouse, then asking the X server for the selection.
wait_for "Popup code place:"
if grep -qE '[0-9]{2} [0-9]{2} [0-9]{2}' "$log"; then echo "pairing code in the log"; fi
read -r cx cy cw ch < <(grep -o 'Popup code place: [0-9]*,[0-9]* [0-9]*x[0-9]*' "$log" | tail -n1 |
  awk '{ split($4, p, ","); split($5, s, "x"); print p[1], p[2], s[1], s[2] }')
code=""
for _ in 1 2 3 4 5; do
  xdotool mousemove "$((cx + 1))" "$((cy + ch / 2))" mousedown 1 mousemove "$((cx + cw - 2))" "$((cy + ch / 2))" mouseup 1
  code=$(xclip -o -selection primary 2>/dev/null | tr -d ' ') || true
  [[ $code =~ ^[0-9]{6}$ ]] && break
done
[[ $code =~ ^[0-9]{6}$ ]] || { echo "no pairing code"; exit 1; }
echo "pairing code read from the window"
json() { /usr/bin/python3 -c "import json, sys; print(json.load(sys.stdin)$1)"; }
key=$(post --data "command=request&uuid=xvfb-1&userkey=$((10#$code))" "$base/remote/pairing" | json "['key']")
token=$(post --data "uuid=xvfb-1&key=$key" "$base/remote/login" | json "['token']")

# The start page the program offers the client, as "viewType stringId".
offered() {
  curl -s --max-time 30 -H "X-App-Auth: $token" "$base/sourcelist" |
    /usr/bin/python3 -c "import json, sys; n = json.load(sys.stdin)['initialNavItem']; print(n.get('viewType'), n.get('stringId', ''))"
}
# Polls the offered page until it matches the pattern (the window acts on the main queue,
# after the click or the key has been delivered).
wait_offered() {
  local deadline=$((SECONDS + 60))
  while ((SECONDS < deadline)); do
    now=$(offered)
    case "$now" in $1) echo "$now"; return 0 ;; esac
    sleep 0.05
  done
  echo "never offered: $1 (last: $now)"
  return 1
}
echo "before $(offered)"
# A volume the quit must store.
echo "volume status $(curl -s --max-time 30 -o /dev/null -w '%{http_code}' -H "X-App-Auth: $token" \
  --data 'linearvalue=0.25' "$base/transport/volume")"

# Where a control of the header is, as "x y width height", from the window's own debug line.
place() {
  grep -o "Main window header:.*" "$log" | head -n1 | grep -o " $1 [0-9]*,[0-9]* [0-9]*x[0-9]*" |
    awk '{ split($2, p, ","); split($3, s, "x"); print p[1], p[2], s[1], s[2] }'
}
# Its centre, "x y".
centre() {
  place "$1" | awk '{ print int($1 + $3 / 2), int($2 + $4 / 2) }'
}
# Whether the control's part of the window, as the X server shows it, has a pixel within 2 (or
# the third argument) of the colour "r g b" in every channel.
shows_colour() {
  local x y w h t=${3:-2}
  read -r x y w h < <(place "$1")
  window_shot "$window" - "${w}x${h}+${x}+${y}" 2>/dev/null |
    sed -nE 's/^[^(]*\(([0-9.]+),([0-9.]+),([0-9.]+).*/\1 \2 \3/p' |
    awk -v want="$2" -v t="$t" 'BEGIN { split(want, c, " ") }
      { if ($1 - c[1] <= t && c[1] - $1 <= t && $2 - c[2] <= t && c[2] - $2 <= t && $3 - c[3] <= t && c[3] - $3 <= t) found = 1 }
      END { exit found ? 0 : 1 }'
}
# Polls the window until the control shows the colour (the button repaints on the main queue
# after its page changed).
wait_colour() {
  local deadline=$((SECONDS + 60))
  until shows_colour "$1" "$2" "${3:-2}"; do
    ((SECONDS < deadline)) || return 1
  done
}

if [ -n "${ARTWORK_SHOT:-}" ]; then
  if wait_colour playQueueButton "$ARTWORK_REST" && ! shows_colour playQueueButton "$ARTWORK_ACTIVE"; then
    echo "queue button rest face"
  else
    echo "queue button rest face not shown"
  fi
fi
read -r qx qy < <(centre playQueueButton)
xdotool mousemove --window "$window" "$qx" "$qy" click 1
echo "after queue click $(wait_offered 'tracksPlayQueue*')"
wait_for "Page shown: tracksPlayQueue"
echo "content shows the play queue"
if [ -n "${ARTWORK_SHOT:-}" ]; then
  if wait_colour playQueueButton "$ARTWORK_ACTIVE"; then echo "queue button active face"; else echo "queue button active face not shown"; fi
  window_shot "$window" "$ARTWORK_SHOT" && echo "window shot written"
fi

if [ -n "${THEME_LIGHT:-}" ]; then
  if shows_colour header "$THEME_LIGHT" 1; then echo "header light before the switch"; fi
  window_shot "$window" "$THEME_SHOTS-dark.png" || true
  echo "dark mode switch status $(curl -s --max-time 30 -o /dev/null -w '%{http_code}' -H "X-App-Auth: $token" \
    --data 'value=0' "$base/settings/parameter/appearanceDarkMode")"
  if wait_colour header "$THEME_LIGHT" 1; then echo "header light after the switch"; else echo "header stayed dark"; fi
  window_shot "$window" "$THEME_SHOTS-light.png" && echo "theme shots written"
fi

read -r sx sy < <(centre searchField)
xdotool mousemove --window "$window" "$sx" "$sy" click 1
wait_offered 'globalSearch*' >/dev/null
xdotool type --delay 30 'Bach'
echo "after typing $(wait_offered '*"Bach"*')"

# A second copy: it ends with 0 and its file reaches the first one's queue.
status=0
"$program" "$c" >"$log.second" 2>&1 || status=$?
echo "second copy status $status"
wait_for "Another copy handed over 1 file(s)"

# The window closed: the program saves and ends on its own.
/usr/bin/python3 "$here/close_window.py" "$window"
status=0
wait "$pid" || status=$?
echo "first copy status $status"
