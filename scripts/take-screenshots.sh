#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes the README's window pictures again: six albums of short FLAC files with covers drawn by
# ImageMagick and embedded with metaflac, in a home of their own, shown by the built program
# at 1280x800 in the light and the dark appearance without its debug logs. Run by hand after a
# change of the window's look; not a test.
# Usage: scripts/take-screenshots.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
program="$build/app/corvelane-forge"
shot_tool="$build/tests/cvl_window_shot"
for tool in "$program" "$shot_tool"; do
  [ -x "$tool" ] || { echo "take-screenshots: $tool is not built" >&2; exit 1; }
done
for command in sox flac metaflac convert sqlite3 xvfb-run xdotool dbus-run-session curl; do
  command -v "$command" >/dev/null || { echo "take-screenshots: $command is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_CACHE_HOME="$work/home/.cache" CORVELANE_WINDOW_SHOT="$shot_tool"
mkdir -p "$XDG_CONFIG_HOME/corvelane" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$work/music"
# No sound card needed: the default device takes the samples and drops them.
printf '</usr/share/alsa/alsa.conf>\npcm.!default { type null }\n' >"$work/asound.conf"
export ALSA_CONFIG_PATH="$work/asound.conf"

albums=("Harbour Lights|Mara Quell|#1d4e89:#f4a259" "Slow Rivers|The Aldermen|#2a9d8f:#e9c46a"
        "Northern Wires|Ilse Brandt|#264653:#e76f51" "Paper Satellites|Juno Park|#6d597a:#eaac8b"
        "Quiet Engines|Tomas Ferro|#3d405b:#81b29a" "Glass Orchard|Wren & Vale|#9c6644:#ede0d4")
number=0
for entry in "${albums[@]}"; do
  IFS='|' read -r album artist colours <<<"$entry"
  number=$((number + 1))
  cover="$work/cover$number.png"
  convert -size 600x600 "gradient:${colours%%:*}-${colours##*:}" -fill white -font DejaVu-Sans -pointsize 44 \
    -gravity south -annotate +0+60 "$album" "$cover"
  for track in 1 2 3 4; do
    wav="$work/tone.wav"
    sox -D -n -r 96000 -b 24 -c 2 "$wav" synth $((150 + 20 * track)) sine $((220 * number + 55 * track)) vol 0.2
    file="$work/music/$album $track.flac"
    flac -s -f -o "$file" "$wav" -T "TITLE=Movement $track" -T "ARTIST=$artist" -T "ALBUMARTIST=$artist" \
      -T "ALBUM=$album" -T "TRACKNUMBER=$track" -T "DATE=202$number"
    metaflac --import-picture-from="3||||$cover" "$file"
  done
done

mkdir -p "$root/screenshots"
"$root/tests/support/x-server-run.sh" -s '-screen 0 1280x800x24' dbus-run-session -- /usr/bin/python3 \
  "$root/scripts/take_screenshots.py" "$program" "$work/program.out" "$work/music" \
  "$XDG_DATA_HOME/Corvelane/CorvelaneDatabase.sqlite" "$root/screenshots" \
  "$XDG_CONFIG_HOME/corvelane/defaults.json" $((${#albums[@]} * 4)) || {
  echo "take-screenshots: the session failed; the program's log:" >&2
  tail -40 "$work/program.out" >&2
  exit 1
}
