# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the sessions that drive the program's window under an X server; sourced, with
# `log` naming the file the program writes its log to.

# A window (an id, or root) read back from the X server by the build's capture tool, which the
# test program names in CORVELANE_WINDOW_SHOT: written to FILE.png, or with "-" printed a pixel
# a line, "X,Y: (R,G,B)  #RRGGBB  srgb(R,G,B)"; only the part WxH+X+Y of it when given.
# Usage: window_shot WINDOW FILE.png|- [WxH+X+Y]
window_shot() {
  "${CORVELANE_WINDOW_SHOT:?not set: the test programs name the capture tool in it}" "$@"
}

# The last lines of the program's log, after a wait that ended without its event.
log_tail() {
  echo "the program's log ends:"
  tail -n 30 "$log" | sed 's/^/  /'
}

# Waits until the log holds a line with the text; the program writes it when the event happens.
wait_for() {
  timeout 60 grep -q -m1 -F -- "$1" <(tail -n +1 -F "$log" 2>/dev/null) ||
    { echo "never logged within 60 s: $1"; log_tail; exit 1; }
}

# With debug logs on, the window opens with a popup saying so over its content: answered with
# its button, as a user would, it leaves the content to the pointer. Usage: answer_debug_logs_popup WINDOW
answer_debug_logs_popup() {
  local bx by
  wait_for "Popup buttons (Debug logs are on):"
  read -r bx by < <(control_centre "Popup buttons (Debug logs are on):" popupButton0)
  xdotool mousemove --window "$1" "$bx" "$by" click 1
  wait_for "Popup answered in the main window"
}

# A popup over the main window titled TITLE, answered with its first button as a user would;
# ANSWERED is how many popups this start has answered with it. Usage: answer_popup WINDOW TITLE ANSWERED
answer_popup() {
  local bx by
  wait_for "Popup buttons ($2):"
  read -r bx by < <(control_centre "Popup buttons ($2):" popupButton0)
  xdotool mousemove --window "$1" "$bx" "$by" click 1
  wait_for_nth "Popup answered in the main window" "$3"
}

# Whether the log comes to hold COUNT lines with TEXT within SECONDS. The matches go to a pipe:
# writing to /dev/null, GNU grep ends at the first match whatever -m asks, and a wait for a
# later line then ended at an earlier one.
# Usage: logged_within SECONDS TEXT COUNT
logged_within() {
  timeout "$1" grep -m "$3" -F -- "$2" <(tail -n +1 -F "$log" 2>/dev/null) > >(cat >/dev/null)
}

# Waits until the log holds COUNT lines with the text (a later event than the ones before it).
# Usage: wait_for_nth TEXT COUNT
wait_for_nth() {
  logged_within 60 "$1" "$2" ||
    { echo "never logged $2 times within 60 s: $1"; log_tail; exit 1; }
}

# What the log's places say, read by one awk (a pipeline of greps for each look cost a session
# more than the look): on the last log line holding TITLE, after TITLE, the places of control
# NAME ("name x,y wxh;"). MODE centre prints each one's centre, a line for each; MODE panel
# prints the screen point FRACTION % across the first (its middle row), the last "TITLE window
# X,Y" anywhere in the log giving the window's place on the screen (0 for what is missing).
# Usage: log_places MODE TITLE NAME [FRACTION]
log_places() {
  awk -v mode="$1" -v title="$2" -v place=" $3 [0-9-]*,[0-9-]* [0-9]*x[0-9]*" -v fraction="${4:-50}" '
    {
      rest = $0
      while ((at = index(rest, title)) > 0) {
        rest = substr(rest, at + length(title))
        if (match(rest, /^ window [0-9-]*,[0-9-]*/)) {
          split(substr(rest, 9, RLENGTH - 8), w, ",")
          wx = w[1] + 0; wy = w[2] + 0
        }
      }
    }
    index($0, title) { line = substr($0, index($0, title)) }
    END {
      while (match(line, place)) {
        split(substr(line, RSTART + 1, RLENGTH - 1), f, " ")
        split(f[2], p, ","); split(f[3], s, "x")
        if (mode == "centre") print int(p[1] + s[1] / 2), int(p[2] + s[2] / 2)
        else { x = p[1] + 0; y = p[2] + 0; pw = s[1] + 0; ph = s[2] + 0; break }
        line = substr(line, RSTART + RLENGTH)
      }
      if (mode == "panel") print wx + x + int(pw * fraction / 100), wy + y + int(ph / 2)
    }' "$log"
}

# The centre of control NAME on the last log line starting with TITLE ("name x,y wxh;" places
# in the window's coordinates). Usage: read -r x y < <(control_centre TITLE NAME)
control_centre() {
  log_places centre "$1" "$2"
}

# Types keys (the arguments of xdotool's key command) on the window that has the keyboard, once
# it is WINDOW ("-": whatever has it). Each press and release goes through the X server's test
# extension: xdotool given a window sends each event there directly unless that window has the
# keyboard, so a key whose press moved the keyboard to another window (a menu opening, a dialog
# closing) had its release sent directly, the server held the key down from then on, and a later
# press of it reached the program as a repeat or not at all. Usage: send_keys WINDOW|- KEY...
send_keys() {
  local window=$1 deadline
  shift
  if [ "$window" != "-" ] && [ "$(xdotool getwindowfocus -f 2>/dev/null)" != "$window" ]; then
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    deadline=$((SECONDS + 15))
    # A pause between looks leaves the two cores to the program and the server being waited on.
    until [ "$(xdotool getwindowfocus -f 2>/dev/null)" = "$window" ] || ((SECONDS >= deadline)); do sleep 0.05; done
    [ "$(xdotool getwindowfocus -f 2>/dev/null)" = "$window" ] || echo "the keyboard never reached window $window" >&2
  fi
  xdotool key "$@"
}

# The main window's id once it shows on the display. Usage: window=$(find_main_window)
find_main_window() {
  local found=""
  for _ in 1 2 3 4 5; do
    found=$(timeout 20 xdotool search --sync --onlyvisible --name '^Corvelane Forge$' 2>/dev/null | head -n1) || true
    [ -n "$found" ] && break
  done
  [ -n "$found" ] || { echo "no window named Corvelane Forge showed within 100 s" >&2; log_tail >&2; exit 1; }
  echo "$found"
}
