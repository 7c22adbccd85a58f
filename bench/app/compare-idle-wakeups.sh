#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Wake-ups per second and CPU share of the program over a measured span (60 s unless given),
# idle and while one track plays in the middle of a queue, beside mpd idle and playing the
# same file to the same ALSA file device, in one run. Everything comes from /proc: context
# switches summed over every thread's status, CPU time from the process's stat.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
program="${BUILD_DIR:-$root/build}/app/corvelane-forge"
span="${1:-60}"
for tool in mpd mpc sox dbus-daemon playerctl; do
  command -v "$tool" >/dev/null || { echo "$tool missing" >&2; exit 1; }
done
[ -x "$program" ] || { echo "no program at $program" >&2; exit 1; }

source "$root/bench/app/process-usage.sh"

# The ALSA default both players write to: a file of raw frames, not paced by a clock.
cat > "$work/asound.conf" <<CONF
</usr/share/alsa/alsa.conf>
pcm.!default { type file slave.pcm "null" file "$work/out.raw" format "raw" }
CONF
export ALSA_CONFIG_PATH="$work/asound.conf"
mkdir -p "$work/music"
for n in 1 2 3; do
  sox -n -r 44100 -b 16 -c 2 "$work/music/track$n.wav" synth $((span + 60)) sine $((220 * n)) vol 0.3
done

# Ours, on a private session bus (its media-control objects are served there).
eval "$(dbus-daemon --session --fork --print-address=1 --print-pid=1 | {
  read -r address; read -r pid; echo "export DBUS_SESSION_BUS_ADDRESS='$address'; bus_pid=$pid"; })"
pids+=("$bus_pid")
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" CORVELANE_REMOTE_ADDRESS=127.0.0.1
"$program" >/dev/null 2>"$work/ours-idle.err" &
ours=$!; pids+=("$ours")
wait_for "grep -q 'Start-up finished' '$work/ours-idle.err'" 600
read -r ours_idle_w ours_idle_c < <(measure "$ours")
kill -TERM "$ours"; wait "$ours" || true
rm -rf "$work/data" "$work/config"
"$program" "$work/music/track1.wav" "$work/music/track2.wav" "$work/music/track3.wav" \
  >/dev/null 2>"$work/ours-play.err" &
ours=$!; pids+=("$ours")
wait_for "[ \"\$(playerctl -p corvelane status)\" = Playing ]" 600
playerctl -p corvelane next
wait_for "[ \"\$(playerctl -p corvelane metadata title)\" = track2 ]" 600
read -r ours_play_w ours_play_c < <(measure "$ours")
kill -TERM "$ours"; wait "$ours" || true

# mpd, its ALSA output on the same default device.
mkdir -p "$work/mpd"
cat > "$work/mpd/mpd.conf" <<CONF
music_directory "$work/music"
playlist_directory "$work/mpd"
db_file "$work/mpd/database"
state_file "$work/mpd/state"
log_file "$work/mpd/mpd.log"
pid_file "$work/mpd/mpd.pid"
bind_to_address "127.0.0.1"
port "16611"
zeroconf_enabled "no"
auto_update "no"
audio_output {
  type "alsa"
  name "file"
  device "default"
}
CONF
mpd --no-daemon --stderr "$work/mpd/mpd.conf" 2>"$work/mpd/stderr" &
mpd_pid=$!; pids+=("$mpd_pid")
mpc_() { mpc -q -h 127.0.0.1 -p 16611 "$@"; }
wait_for "mpc -h 127.0.0.1 -p 16611 status" 600
mpc_ update --wait
read -r mpd_idle_w mpd_idle_c < <(measure "$mpd_pid")
mpc_ add track1.wav track2.wav track3.wav
mpc_ play 2
wait_for "mpc -h 127.0.0.1 -p 16611 status | grep -q playing" 600
read -r mpd_play_w mpd_play_c < <(measure "$mpd_pid")

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
echo "over ${span} s             wake-ups/s   CPU %"
printf "ours idle            %10s %8s\n" "$ours_idle_w" "$ours_idle_c"
printf "mpd idle             %10s %8s\n" "$mpd_idle_w" "$mpd_idle_c"
printf "ours playing         %10s %8s\n" "$ours_play_w" "$ours_play_c"
printf "mpd playing          %10s %8s\n" "$mpd_play_w" "$mpd_play_c"
echo "playing, ours / mpd: wake-ups $(ratio "$ours_play_w" "$mpd_play_w"), CPU $(ratio "$ours_play_c" "$mpd_play_c")"
