#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# DSD64 and 24-bit / 96 kHz playback beside mpd, in one run: a 10-minute stereo DSD64 DSF and a
# 10-minute 24/96 FLAC, each played by ours and by mpd in turn to the same ALSA device, a sink
# that takes frames at the rate it was opened at and offers the native DSD formats beside the
# PCM ones (bench/audio/paced-pcm.c, built here with cc), as a DAC that takes both would. Over
# SPAN seconds of playing (20 unless given), from 3 s after playing began: each process's CPU
# seconds and their ratio (target at most 2.0), and the format, rate and bytes per second each
# opened the device at, as the sink logged them; then the same over the span after it, and from
# the process's start to the first span's end (the whole load, however soon it ends).
#   bench/audio/compare-dsd-playback.sh [SPAN]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
program="${BUILD_DIR:-$root/build}/app/corvelane-forge"
span="${1:-20}"
for tool in mpd mpc sox cc python3; do
  command -v "$tool" >/dev/null || { echo "$tool missing" >&2; exit 1; }
done
[ -x "$program" ] || { echo "no program at $program" >&2; exit 1; }
source "$root/bench/app/process-usage.sh"

cc -shared -fPIC -DPIC -O2 -o "$work/libasound_module_pcm_cvl_paced.so" "$root/bench/audio/paced-pcm.c" -lasound
cat >"$work/asound.conf" <<CONF
</usr/share/alsa/alsa.conf>
pcm_type.cvl_paced { lib "$work/libasound_module_pcm_cvl_paced.so" }
pcm.!default { type cvl_paced log "$work/opened.log" }
CONF
export ALSA_CONFIG_PATH="$work/asound.conf" HOME="$work/home"
mkdir -p "$HOME" "$work/music"

# A DSF of pseudo-random DSD (the players copy DSD whatever it holds), blocks of 4096 bytes a
# channel as the format stores them.
python3 - "$work/music/dsd64.dsf" <<'PY'
import os, struct, sys
rate, seconds, ch, block = 2822400, 600, 2, 4096
samples = rate * seconds
blocks = (samples // 8 + block - 1) // block
size = blocks * block * ch
pattern = os.urandom(block * ch * 64)
with open(sys.argv[1], "wb") as f:
    f.write(b"DSD " + struct.pack("<QQQ", 28, 28 + 52 + 12 + size, 0))
    f.write(b"fmt " + struct.pack("<QIIIIIIQII", 52, 1, 0, 2, ch, rate, 1, samples, block, 0))
    f.write(b"data" + struct.pack("<Q", 12 + size))
    for _ in range(blocks // 64):
        f.write(pattern)
    f.write(pattern[:(blocks % 64) * block * ch])
PY
sox -n -r 96000 -b 24 -c 2 "$work/music/pcm-96k.flac" synth 600 pinknoise vol 0.3

# CPU seconds of the process over the span, 3 s after it began to play, and over the span
# after that: ours loads a track ahead into memory as fast as it can read it, so the first span
# holds what is left of the load of the whole track and the second what playing it from memory
# costs. Then the CPU seconds from the process's start to the first span's end, which hold the
# whole load however soon it ends.
cpu_over_span() {
  local pid=$1 t0 t1 t2 hz
  hz=$(getconf CLK_TCK)
  sleep 3
  t0=$(ticks "$pid")
  sleep "$span"
  t1=$(ticks "$pid")
  sleep "$span"
  t2=$(ticks "$pid")
  awk -v a=$((t1 - t0)) -v b=$((t2 - t1)) -v c="$t1" -v hz="$hz" 'BEGIN { printf "%.2f %.2f %.2f\n", a / hz, b / hz, c / hz }'
}
opened_as() { tail -n 1 "$work/opened.log" 2>/dev/null | awk '{ printf "%s~%s~Hz~%s~B/s", $1, $2, $6 }'; }
playing() { [ -s "$work/opened.log" ]; }

ours_once() {
  local file=$1 pid
  rm -rf "$work/data" "$work/config" "$work/opened.log"
  XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" CORVELANE_REMOTE_ADDRESS=127.0.0.1 \
    "$program" --headless "$file" >/dev/null 2>"$work/ours.err" &
  pid=$!; pids+=("$pid")
  wait_for playing 300
  # Said once the player has ended: the next one starts as soon as this line is read.
  local said
  said="$(cpu_over_span "$pid") $(opened_as)"
  kill -TERM "$pid"; wait "$pid" || true
  echo "$said"
}

mkdir -p "$work/mpd"
cat > "$work/mpd/mpd.conf" <<CONF
music_directory "$work/music"
playlist_directory "$work/mpd"
db_file "$work/mpd/database"
state_file "$work/mpd/state"
log_file "$work/mpd/mpd.log"
bind_to_address "127.0.0.1"
port "16613"
zeroconf_enabled "no"
auto_update "no"
audio_output {
  type "alsa"
  name "sink"
  device "default"
}
CONF
mpc_() { mpc -q -h 127.0.0.1 -p 16613 "$@"; }
mpd_once() {
  local name=$1 pid
  rm -f "$work/opened.log"
  mpd --no-daemon --stderr "$work/mpd/mpd.conf" 2>"$work/mpd/stderr" &
  pid=$!; pids+=("$pid")
  wait_for "mpc -h 127.0.0.1 -p 16613 status" 600
  mpc_ update --wait
  mpc_ clear
  mpc_ add "$name"
  mpc_ play
  wait_for playing 300
  local said
  said="$(cpu_over_span "$pid") $(opened_as)"
  kill -TERM "$pid"; wait "$pid" || true
  rm -f "$work/mpd/state"
  echo "$said"
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg); two spans of ${span} s of playing each"
printf "%-10s %-13s %9s %9s %7s   %-34s %-34s\n" track span "ours CPU" "mpd CPU" "ratio" "ours opened" "mpd opened"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
for name in dsd64.dsf pcm-96k.flac; do
  read -r ours_first ours_second ours_start ours_dev < <(ours_once "$work/music/$name")
  read -r mpd_first mpd_second mpd_start mpd_dev < <(mpd_once "$name")
  printf "%-10s %-13s %8ss %8ss %7s   %-34s %-34s\n" "${name%%.*}" first "$ours_first" "$mpd_first" \
    "$(ratio "$ours_first" "$mpd_first")" "${ours_dev//\~/ }" "${mpd_dev//\~/ }"
  printf "%-10s %-13s %8ss %8ss %7s\n" "" second "$ours_second" "$mpd_second" "$(ratio "$ours_second" "$mpd_second")"
  printf "%-10s %-13s %8ss %8ss %7s\n" "" "start-first" "$ours_start" "$mpd_start" "$(ratio "$ours_start" "$mpd_start")"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
