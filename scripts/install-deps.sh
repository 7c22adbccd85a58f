#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Idempotent: the package lists are refreshed only when something is missing.
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build pkg-config ccache git lld
  # libraries
  libsqlite3-dev libicu-dev rapidjson-dev libspdlog-dev libfmt-dev libssl-dev
  libflac-dev libogg-dev libwavpack-dev libavformat-dev libavcodec-dev libavutil-dev
  libswresample-dev libsoxr-dev libchromaprint-dev libasound2-dev libudev-dev libcurl4-openssl-dev libxml2-dev
  libsecret-1-dev libblkid-dev libmount-dev libvips-dev libtag1-dev libboost-dev libavahi-client-dev
  libsystemd-dev libxcb1-dev libupnp-dev qt6-base-dev nlohmann-json3-dev
  # the Cast envelope schema, compiled in the build
  protobuf-compiler libprotobuf-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # the FFT reference of the tests and benchmarks (never linked into the program)
  libfftw3-dev
  # the loudness meter of the ReplayGain tasks, and the analysis library's loudness reference
  libebur128-dev
  # peers and fixture makers used by the tests
  sqlite3 flac wavpack sox ffmpeg alsa-utils curl
  dbus dbus-x11 gnome-keyring libsecret-tools
  libglib2.0-bin e2fsprogs openssl icu-devtools
  python3-mutagen libimage-exiftool-perl cuetools libchromaprint-tools
  python3-websockets avahi-daemon avahi-utils wrk apache2-utils
  mpd mpc playerctl python3-dbusmock iproute2
  gmediarender gstreamer1.0-plugins-good
  # the static file server beside which the served-file benchmark reads
  nginx-light
  libvips-tools libplist-utils
  # the ReplayGain peer of the loudness tasks' tests and benchmark
  loudgain
  # the desktop interface under a virtual X server, and its font
  xvfb xauth xdotool fonts-dejavu-core
  # tests only: the window read back from the X server (ImageMagick's import) by the window test,
  # and its icon property read with xprop
  imagemagick x11-utils
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
