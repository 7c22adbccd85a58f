#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the Debian package of a build (cpack -G DEB) into a folder of its own and checks it as
# a Debian user gets it: its dependencies name the libraries the program loads and the programs
# it calls, it holds the program, its modules, resources, desktop entry, icons, manual page,
# licence and credits, and the program unpacked from it starts there.
# Usage: check-debian-package.sh BUILD
set -euo pipefail
build="$(cd "$1" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; exit 1; }
deb="$(find "$work/out" -maxdepth 1 -name 'corvelane-forge_*.deb' -print -quit)"
[ -n "$deb" ] || { echo "cpack made no corvelane-forge_*.deb" >&2; cat "$work/cpack.log" >&2; exit 1; }
failed=0
fail() { echo "$*" >&2; failed=1; }

depends="$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//')"
# A library of each kind the program loads at start, and what it calls while it runs.
for package in libqt6widgets6 libasound2 libsqlite3-0 libflac12 libcurl4 libupnp13 avahi-daemon xdg-utils ca-certificates fonts-inter; do
  grep -qxF "$package" <<<"$depends" || fail "the package does not depend on $package (Depends: $(tr '\n' ' ' <<<"$depends"))"
done
# Unpacked anywhere, the program finds its libraries and resources beside it; the names the
# unpacking lists are the package's contents.
contents="$(dpkg-deb -X "$deb" "$work/root" | sed 's#^\./#/#')"
for path in /usr/bin/corvelane-forge /usr/lib/libVeriloxQuali.so.2 /usr/lib/corvelane/libcorvelane-ffmpeg.so \
  /usr/lib/corvelane/libcorvelane-pictures.so /usr/lib/corvelane/libcorvelane-pdf.so \
  /usr/lib/corvelane/libcorvelane-web-signin.so /usr/share/corvelane/strings/en/ \
  /usr/share/applications/corvelane-forge.desktop /usr/share/icons/hicolor/256x256/apps/corvelane-forge.png \
  /usr/share/man/man1/corvelane-forge.1 /usr/share/doc/corvelane-forge/LICENSE /usr/share/doc/corvelane-forge/CREDITS; do
  grep -qxF "$path" <<<"$contents" || fail "the package holds no $path"
done
version="$("$work/root/usr/bin/corvelane-forge" --version 2>&1)" || fail "the unpacked program does not start: $version"
case "$version" in "corvelane-forge "[0-9]*) ;; *) fail "the unpacked program answered --version with: $version" ;; esac
if ldd "$work/root/usr/bin/corvelane-forge" | grep -q 'not found'; then
  fail "the unpacked program misses libraries: $(ldd "$work/root/usr/bin/corvelane-forge" | grep 'not found')"
fi
[ "$failed" = 0 ] && echo "$(basename "$deb"): $(wc -l <<<"$depends") dependencies, $(wc -l <<<"$contents") entries; $version starts from it"
exit "$failed"
