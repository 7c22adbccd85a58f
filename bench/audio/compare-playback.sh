#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Playback beside mpd, in one run: each generated track (a 30-s and a 10-minute 24-bit / 96 kHz
# FLAC, a 30-s 24-bit / 192 kHz one) played alone by ours and by mpd in turn, both through
# ALSA's default device into a PulseAudio null sink of a private server, which takes the frames
# at the stream's own rate as a sound card would. Over SPAN seconds of playing (20 unless
# given), from the moment the sink has received a second of sound: each process's CPU time as
# a share of one core, its resident memory at the end, and ours beside its play slot.
# The memory play decodes a whole track into its slot as 64-bit floating-point frames (the
# stage that applies the software volume reads those), so the slot of a track holds
# frames x channels x 8 bytes, up to the engine's per-slot bound; the figure printed as
# "ours less its slot" is what the rest of the program holds (target at most 60 MB).
#   bench/audio/compare-playback.sh [SPAN]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
program="${BUILD_DIR:-$root/build}/app/corvelane-forge"
span="${1:-20}"
for tool in mpd mpc sox pulseaudio pactl; do
  command -v "$tool" >/dev/null || { echo "$tool missing" >&2; exit 1; }
done
[ -x "$program" ] || { echo "no program at $program" >&2; exit 1; }
source "$root/bench/app/process-usage.sh"

# A private sound server: a null sink that consumes at the stream's rate, its socket in the
# run's folder; ALSA's default device is that server for both players.
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" PULSE_SERVER="unix:$work/pulse.socket"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --log-target=stderr \
  -L "module-native-protocol-unix socket=$work/pulse.socket auth-anonymous=1" \
  -L "module-null-sink sink_name=bench rate=192000" -L "module-always-sink" \
  2>"$work/pulse.log" &
pids+=("$!")
wait_for "pactl info" 300
pactl set-default-sink bench
cat >"$work/asound.conf" <<CONF
</usr/share/alsa/alsa.conf>
pcm.!default { type pulse }
ctl.!default { type pulse }
CONF
export ALSA_CONFIG_PATH="$work/asound.conf"

mkdir -p "$work/music"
sox -n -r 96000 -b 24 -c 2 "$work/music/short-96k.flac" synth 30 pinknoise vol 0.3
sox -n -r 96000 -b 24 -c 2 "$work/music/long-96k.flac" synth 600 pinknoise vol 0.3
sox -n -r 192000 -b 24 -c 2 "$work/music/short-192k.flac" synth 30 pinknoise vol 0.3

# Sound flows once a client's stream into the sink runs (connected and not corked).
sound_flowing() { pactl list sink-inputs 2>/dev/null | grep -q 'Corked: no'; }
# "<CPU % of one core> <resident MB>" of the process over the span.
usage() {
  local pid=$1 t0 t1 hz
  hz=$(getconf CLK_TCK)
  t0=$(ticks "$pid")
  sleep "$span"
  t1=$(ticks "$pid")
  awk -v t=$((t1 - t0)) -v span="$span" -v hz="$hz" -v rss="$(awk '/VmRSS/ { print $2 }' /proc/"$pid"/status)" \
    'BEGIN { printf "%.2f %.1f\n", 100 * t / hz / span, rss / 1024 }'
}

ours_once() {
  local file=$1 pid
  rm -rf "$work/data" "$work/config"
  XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" CORVELANE_REMOTE_ADDRESS=127.0.0.1 \
    "$program" --headless "$file" >/dev/null 2>"$work/ours.err" &
  pid=$!; pids+=("$pid")
  wait_for sound_flowing 300
  usage "$pid"
  kill -TERM "$pid"; wait "$pid" || true
}

mkdir -p "$work/mpd"
cat > "$work/mpd/mpd.conf" <<CONF
music_directory "$work/music"
playlist_directory "$work/mpd"
db_file "$work/mpd/database"
state_file "$work/mpd/state"
log_file "$work/mpd/mpd.log"
bind_to_address "127.0.0.1"
port "16612"
zeroconf_enabled "no"
auto_update "no"
audio_output {
  type "alsa"
  name "sink"
  device "default"
}
CONF
mpc_() { mpc -q -h 127.0.0.1 -p 16612 "$@"; }
mpd_once() {
  local name=$1 pid
  mpd --no-daemon --stderr "$work/mpd/mpd.conf" 2>"$work/mpd/stderr" &
  pid=$!; pids+=("$pid")
  wait_for "mpc -h 127.0.0.1 -p 16612 status" 600
  mpc_ update --wait
  mpc_ clear
  mpc_ add "$name"
  mpc_ play
  wait_for sound_flowing 300
  usage "$pid"
  kill -TERM "$pid"; wait "$pid" || true
  rm -f "$work/mpd/state"
}

# The slot of a track: every frame of it as 64-bit floats, per channel.
slot_mb() { awk -v s="$1" -v r="$2" 'BEGIN { printf "%.1f", s * r * 2 * 8 / 1048576 }'; }

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg); ${span} s of playing each"
printf "%-16s %9s %9s %9s %9s %9s %11s %9s\n" track "ours CPU%" "mpd CPU%" "CPU x" "ours MB" "mpd MB" "ours' slot" "rest MB"
for track in short-96k:30:96000 long-96k:600:96000 short-192k:30:192000; do
  IFS=: read -r name seconds rate <<<"$track"
  read -r ours_cpu ours_mb < <(ours_once "$work/music/$name.flac")
  read -r mpd_cpu mpd_mb < <(mpd_once "$name.flac")
  slot=$(slot_mb "$seconds" "$rate")
  printf "%-16s %9s %9s %9s %9s %9s %11s %9s\n" "$name" "$ours_cpu" "$mpd_cpu" \
    "$(awk -v a="$ours_cpu" -v b="$mpd_cpu" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }')" \
    "$ours_mb" "$mpd_mb" "$slot" "$(awk -v a="$ours_mb" -v b="$slot" 'BEGIN { printf "%.1f", a - b }')"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
