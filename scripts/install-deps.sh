#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages of one list, skipping those already installed; the package lists
# are refreshed only when something is missing.
#
#   install-deps.sh run           what building and running the program needs (scripts/run.sh)
#   install-deps.sh [test]        that and what the tests and benchmarks add (scripts/test.sh)
#   install-deps.sh --print run   prints a list, one package a line ("--print test": the
#                                 packages the tests and benchmarks add, never one of the run list)
#
# A package goes into the run list only when the build or the program uses it: a compiler or
# build tool, a library whose headers the program includes or whose shared objects it loads,
# a program, daemon or file the program calls or reads while it runs, or a command the README
# gives a user after the run command. Everything else (peers the tests compare against, daemons
# they start, fixture makers, test frameworks) goes into the test list; scripts/check-run-packages.sh, run by the tests,
# holds both lists to that.
set -euo pipefail

run_packages=(
  # the compiler and the build tools, the compiler cache the run and test commands share and the
  # faster linker
  g++ cmake ninja-build pkgconf protobuf-compiler ccache lld
  # libraries the program links (and the headers it builds against)
  libsqlite3-dev libicu-dev rapidjson-dev libspdlog-dev libfmt-dev libssl-dev
  libflac-dev libogg-dev libwavpack-dev libavformat-dev libavcodec-dev libavutil-dev
  libswresample-dev libsoxr-dev libchromaprint-dev libasound2-dev libudev-dev libcurl4-openssl-dev libxml2-dev
  libsecret-1-dev libblkid-dev libmount-dev libvips-dev libtag1-dev libboost-dev libavahi-client-dev
  libsystemd-dev libxcb1-dev libupnp-dev qt6-base-dev nlohmann-json3-dev libprotobuf-dev
  # the web sign-in window's engine, in the module loaded at the first sign-in
  qt6-webengine-dev
  # the loudness meter of the ReplayGain tasks
  libebur128-dev
  # the booklet pages' renderer
  libpoppler-qt6-dev
  # what the program calls while it runs: the daemon that announces the remote API to companion
  # apps, the opener of folders and web addresses (xdg-open), and the certificates libcurl checks
  # every secure connection against (libcurl only recommends them)
  avahi-daemon xdg-utils ca-certificates
  # apt-cache, which the update check asks whether an apt source holds the installed package
  apt
  # the interface's font (its letter drawings are Inter's outlines too); without it the window
  # falls back to DejaVu Sans
  fonts-inter
  # the commands the README gives a user after the run command: curl (a folder added through
  # the remote API), playerctl and busctl (driving the player over the session bus),
  # dbus-run-session (a session bus where no desktop gives one), aplay (the devices ALSA offers)
  curl playerctl systemd dbus-daemon alsa-utils
)

test_packages=(
  # the checkout itself
  git
  # the test and benchmark frameworks
  libgtest-dev libgmock-dev libbenchmark-dev
  # the FFT reference of the tests and benchmarks (never linked into the program)
  libfftw3-dev
  # peers and fixture makers used by the tests
  sqlite3 flac wavpack sox ffmpeg
  dbus dbus-x11 gnome-keyring libsecret-tools at-spi2-core
  # the screen reader a program test listens through (its debug log), and its speech server
  orca speech-dispatcher
  libglib2.0-bin e2fsprogs openssl icu-devtools
  python3-mutagen libimage-exiftool-perl cuetools libchromaprint-tools
  python3-websockets avahi-utils wrk apache2-utils
  mpd mpc python3-dbusmock iproute2
  gmediarender gstreamer1.0-plugins-good
  # the static file server beside which the served-file benchmark reads
  nginx-light
  # the music player beside whose collection filter the window benchmark types its search
  strawberry
  libvips-tools libplist-utils
  # tests only: a plain JPEG decoder, and the PDF renderer beside which booklet pages are read
  libjpeg-turbo-progs poppler-utils
  # the ReplayGain peer of the loudness tasks' tests and benchmark
  loudgain
  # the desktop interface under a virtual X server, and its font
  xvfb xauth xdotool fonts-dejavu-core
  # tests only: a font with CJK letters, so that the windows draw a library's CJK names
  fonts-wqy-microhei
  # tests only: a small window manager, which keeps an active window as a desktop does
  openbox
  # tests only: ImageMagick (covers made for fixtures, icons read back, and import, the peer of
  # the program tests' window capture tool), the window's icon property read with xprop, and the
  # PNG writer that capture tool links
  imagemagick x11-utils libpng-dev
  # tests only: the pairing code selected in the window, read back from the X server
  xclip
  # tests only: a desktop user's sound server, whose sink the program plays to through ALSA's
  # pulse plugin, and its recorder (scripts/check-desktop-sound.sh)
  pulseaudio pulseaudio-utils libasound2-plugins
  # tests only: a clock of its own for one test process (a computer whose clock is off the
  # share's, tests/library/sync/LeftoverTagCopiesTest.cpp)
  libfaketime
  # tests only: the processor load beside which the program tests are run again
  # (scripts/loaded-runs.sh, docs/build-time.md)
  stress-ng
  # tools the tests call that a minimal Debian root lacks: file types, time zones and locales,
  # mount and findmnt's companions, and the debugger that reads a stuck program's threads
  file tzdata locales mount gdb
  # the manual page read back as man would show it, the Debian package's dependencies
  # (dpkg-shlibdeps and file, which the package's making calls), and Debian's check of the package
  groff-base dpkg-dev lintian
  # the package's software-centre metadata and desktop entry checked as Debian checks them
  appstream desktop-file-utils
  # the spelling of the program's sources, scripts, texts and documents
  codespell
  # the compiler of the fuzz programs (scripts/fuzz.sh), which the tests check their sources
  # against
  clang-14
)

usage() {
  echo "usage: $0 [run|test] | --print run|test" >&2
  exit 2
}

if [ "${1:-}" = --print ]; then
  [ $# -eq 2 ] || usage
  case "$2" in
    run) printf '%s\n' "${run_packages[@]}" ;;
    test) printf '%s\n' "${test_packages[@]}" ;;
    *) usage ;;
  esac
  exit 0
fi
[ $# -le 1 ] || usage
list="${1:-test}"
case "$list" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) usage ;;
esac

# One query for the whole list (a query per package cost about a second on two busy cores);
# a package dpkg does not know prints no line and counts as missing.
declare -A installed=()
while read -r name status; do
  [ "$status" = "install ok installed" ] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done
# Root installs; anyone else through sudo where it is set up. Without it (Debian installed with
# a root password has no sudo), the user is told what to run as root: the desktop's user builds
# and runs the program, root installs the packages once.
as_root() {
  echo "These packages are missing: ${missing[*]}" >&2
  echo "Install them as root (in a root shell: su -) with this line, then run your command again as yourself:" >&2
  printf '    %q %s\n' "$root/scripts/install-deps.sh" "$list" >&2
  exit 1
}
if ((${#missing[@]})); then
  root="$(cd "$(dirname "$0")/.." && pwd)"
  export DEBIAN_FRONTEND=noninteractive
  if [ "$(id -u)" -eq 0 ]; then
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  elif command -v sudo >/dev/null; then
    { sudo apt-get update -qq && sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"; } || as_root
  else
    as_root
  fi
fi
