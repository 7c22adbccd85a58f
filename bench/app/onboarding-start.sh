#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The windows a start shows before the library is ready, in one run on one X server:
#   - from the process's start to its splash mapped (xdotool sees it), beside the headless
#     start of the same library to "Start-up finished": the splash has to come first, so the
#     difference (splash less headless) is to be negative;
#   - from the process's start to the onboarding's first page laid out ("Onboarding page 1
#     places:"), beside the start to the main window mapped with no onboarding due: the
#     onboarding may add at most 0.2 s.
# Debug logs are on in every start (the onboarding logs its pages' places only then), so the
# starts differ only in what they show. The medians of RUNS starts of each, taken in turn.
#   bench/app/onboarding-start.sh [RUNS]    (default 5; BUILD_DIR picks the build)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
if [ -z "${DISPLAY:-}" ]; then
  command -v xvfb-run >/dev/null || { echo "xvfb-run missing: not measured"; exit 0; }
  exec "$root/tests/support/x-server-run.sh" -s '-screen 0 1600x1000x24' "$0" "$@"
fi
program="${BUILD_DIR:-$root/build}/app/corvelane-forge"
runs="${1:-5}"
source "$root/bench/app/process-usage.sh"
require_program xdotool python3
start_environment

# Writes the given integer settings into HOME's defaults file, keeping the rest.
set_defaults() {
  local file="$1/config/corvelane/defaults.json"
  shift
  python3 - "$file" "$@" <<'PY'
import json, os, sys
path = sys.argv[1]
values = json.load(open(path)) if os.path.exists(path) else {}
for pair in sys.argv[2:]:
    key, value = pair.split("=")
    values[key] = int(value)
os.makedirs(os.path.dirname(path), exist_ok=True)
json.dump(values, open(path, "w"))
PY
}

# Milliseconds from START (epoch ns) until a visible window of the program is named NAME (the
# main window: "Corvelane Forge") or, with NAME "-", is not named that (the splash, which has
# no title of its own).
ms_to_mapped() {
  local start=$1 name=$2 window title
  for _ in $(seq 1 12000); do
    for window in $(xdotool search --onlyvisible --classname '^corvelane-forge$' 2>/dev/null); do
      title=$(xdotool getwindowname "$window" 2>/dev/null) || continue
      if [ "$name" = - ] && [ "$title" != "Corvelane Forge" ] || [ "$title" = "$name" ]; then
        echo $((($(date +%s%N) - start) / 1000000))
        return 0
      fi
    done
    sleep 0.005
  done
  echo "never mapped: $name" >&2
  return 1
}

# One start of the program in HOME, printing its figures:
#   headless   "<ms to Start-up finished>"
#   splash     "<ms to the splash mapped> <ms to Splash shown> <ms to its own Start-up finished>"
#   plain      "<ms to the main window mapped> <ms to Main window shown>"   (no onboarding due)
#   onboarding "<ms to the main window mapped> <ms to Onboarding page 1 places>"
one_start() {
  local home=$1 mode=$2 log="$work/run.log" start pid out
  rm -f "$log"
  start=$(date +%s%N)
  if [ "$mode" = headless ]; then
    XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" "$program" --headless >"$log" 2>&1 &
  else
    XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" "$program" >"$log" 2>&1 &
  fi
  pid=$!
  case "$mode" in
    headless) out=$(ms_to_line "$log" "$start" "Start-up finished") ;;
    splash) out="$(ms_to_mapped "$start" -) $(ms_to_line "$log" "$start" "Splash shown") $(ms_to_line "$log" "$start" "Start-up finished")"
      ms_to_line "$log" "$start" "Main window shown" >/dev/null ;;
    plain) out="$(ms_to_mapped "$start" "Corvelane Forge") $(ms_to_line "$log" "$start" "Main window shown")" ;;
    onboarding) out="$(ms_to_mapped "$start" "Corvelane Forge") $(ms_to_line "$log" "$start" "Onboarding page 1 places:")" ;;
  esac
  kill -TERM "$pid"
  wait "$pid" || true
  echo "$out"
}

# Two homes of one empty library, made by a first headless start: one where the onboarding is
# due at every start (the initial setup's passes never run out, since each start is ended before
# it is gone through), one where it is switched off.
mkdir -p "$work/due/data" "$work/due/config"
one_start "$work/due" headless >/dev/null
set_defaults "$work/due" EnableDebugLogs=1 ShowOnboarding=1 RemainingOnboardings=2
cp -r "$work/due" "$work/none"
set_defaults "$work/none" ShowOnboarding=0
# Starts not counted: whatever the first start with a window does once.
one_start "$work/none" plain >/dev/null
one_start "$work/due" onboarding >/dev/null

: >"$work/headless"; : >"$work/splash"; : >"$work/plain"; : >"$work/onboarding"
for _ in $(seq 1 "$runs"); do
  one_start "$work/none" headless >>"$work/headless"
  one_start "$work/none" splash >>"$work/splash"
  one_start "$work/none" plain >>"$work/plain"
  one_start "$work/due" onboarding >>"$work/onboarding"
done
column_median() { awk -v c="$2" '{ print $c }' "$work/$1" | median; }
headless=$(column_median headless 1)
splash=$(column_median splash 1)
splash_logged=$(column_median splash 2)
splash_finished=$(column_median splash 3)
plain=$(column_median plain 1)
plain_logged=$(column_median plain 2)
onboarding_mapped=$(column_median onboarding 1)
onboarding=$(column_median onboarding 2)

echo "start-up, empty library, median of $runs starts (ms), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "splash mapped: ours $splash ms (Splash shown $splash_logged ms) / peer headless Start-up finished $headless ms /" \
  "difference $((splash - headless)) ms (target below 0: the splash up before the library is ready);" \
  "the same start's own Start-up finished $splash_finished ms"
echo "onboarding page 1: ours $onboarding ms (main window mapped $onboarding_mapped ms) / peer main window mapped" \
  "without onboarding $plain ms (Main window shown $plain_logged ms) / difference $((onboarding - plain)) ms (target ≤ 200 ms)"
