#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The program's main thread while one track plays to ALSA's own "file" device: CPU seconds of
# the main thread and of the rest of the process over a stretch of playing time, as a share of
# that time. The main thread should sleep between the device's callbacks (target under 1 %
# beside the render thread's own share). Needs sox.
#   bench/controller/main-thread-cpu.sh [seconds]   (default 10)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
program="${BUILD_DIR:-$root/build}/app/corvelane-forge"
seconds="${1:-10}"
work="$(mktemp -d)"
trap 'kill -KILL "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT

sox -n -r 44100 -b 16 -c 2 "$work/only.wav" synth $((seconds + 30)) sine 440 vol 0.3
cat > "$work/asound.conf" <<CONF
</usr/share/alsa/alsa.conf>
pcm.!default { type file slave.pcm "null" file "$work/out.raw" format "raw" }
CONF
export ALSA_CONFIG_PATH="$work/asound.conf" HOME="$work/home" XDG_DATA_HOME="$work/home/data" \
       XDG_CONFIG_HOME="$work/home/config" XDG_CACHE_HOME="$work/home/cache" CORVELANE_REMOTE_ADDRESS=127.0.0.1
mkdir -p "$work/home/data" "$work/home/config"
"$program" "$work/only.wav" >"$work/run.log" 2>&1 &
pid=$!

# Playing: a second of sound (32-bit float stereo) has reached the device.
for _ in $(seq 1 600); do
  [ -f "$work/out.raw" ] && [ "$(stat -c %s "$work/out.raw")" -gt 352800 ] && break
  sleep 0.1
done
[ -f "$work/out.raw" ] || { echo "the program played nothing" >&2; cat "$work/run.log" >&2; exit 1; }

ticks() { awk '{ print $14 + $15 }' "$1"; }
# The whole process: its own line counts every thread, those that ended too.
process_ticks() { ticks /proc/"$pid"/stat; }
hz=$(getconf CLK_TCK)
main0=$(ticks /proc/"$pid"/task/"$pid"/stat); all0=$(process_ticks); rss0=$(awk '/VmRSS/ { print $2 }' /proc/"$pid"/status)
start=$(date +%s%N)
sleep "$seconds"
main1=$(ticks /proc/"$pid"/task/"$pid"/stat); all1=$(process_ticks); rss1=$(awk '/VmRSS/ { print $2 }' /proc/"$pid"/status)
elapsed=$(( ($(date +%s%N) - start) / 1000000 ))

quit_start=$(date +%s%N)
kill -TERM "$pid"
wait "$pid" || true
quit_ms=$(( ($(date +%s%N) - quit_start) / 1000000 ))
python3 - "$hz" "$elapsed" "$main0" "$main1" "$all0" "$all1" "$rss0" "$rss1" "$quit_ms" <<'PY'
import sys
hz, ms, m0, m1, a0, a1, r0, r1, quit_ms = map(float, sys.argv[1:])
wall = ms / 1000.0
main = (m1 - m0) / hz
rest = (a1 - a0) / hz - main
print(f"one track playing for {wall:.1f} s: main thread {100 * main / wall:.2f} % of a core, "
      f"other threads {100 * rest / wall:.2f} %; RSS {r0 / 1024:.1f} -> {r1 / 1024:.1f} MB; "
      f"quit after SIGTERM {quit_ms:.0f} ms")
PY
