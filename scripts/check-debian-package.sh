#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the Debian package of a build (cpack -G DEB) as a Debian user gets it: lintian finds no error or warning in it; its software-centre metadata
# and desktop entry pass Debian's validators (appstreamcli, desktop-file-validate); its dependencies name the libraries the
# program loads and the programs it calls; installed by dpkg (unpacked into a root of the
# check's own), dpkg -L lists the program, its modules, resources, desktop entry, icons, the
# compressed manual page, the copyright file, the licences' texts and the credits; every licence
# the copyright file names is shipped; and the program unpacked from it starts there.
# The package is the one scripts/make-debian-package.sh made into PACKAGE_FOLDER (the tests'
# shared one), or one this check makes itself when no folder is given.
# Usage: check-debian-package.sh BUILD [PACKAGE_FOLDER]
set -euo pipefail
build="$(cd "$1" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
if [ -n "${2:-}" ]; then
  deb="$(find "$2" -maxdepth 1 -name 'corvelane-forge_*.deb' -print -quit 2>/dev/null || true)"
  [ -n "$deb" ] || { echo "no corvelane-forge_*.deb in $2: scripts/make-debian-package.sh makes it" >&2; exit 1; }
else
  deb="$("$(dirname "$0")/make-debian-package.sh" "$build" "$work/out")"
fi
failed=0
fail() { echo "$*" >&2; failed=1; }

depends="$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//')"
# A library of each kind the program loads at start, and what it calls while it runs.
for package in libqt6widgets6 libasound2 libsqlite3-0 libflac12 libcurl4 libupnp13 avahi-daemon xdg-utils ca-certificates fonts-inter; do
  grep -qxF "$package" <<<"$depends" || fail "the package does not depend on $package (Depends: $(tr '\n' ' ' <<<"$depends"))"
done
# Debian's own check of the package: neither errors nor warnings. Lintian runs the checks
# that can give an error or a warning, named by their tags (the tags' definitions it ships
# give each one's severity): the ones that only inform (its spelling check of the binaries'
# strings took a second of the five) report nothing this check fails on. Where the definitions
# are not found, every check runs.
lintian_tags="$(find /usr/share/lintian/tags -name '*.tag' -exec awk '
  function emit() { if (severe) print (spaced ? check "/" tag : tag) }
  FNR == 1 { emit(); tag = ""; check = ""; spaced = 0; severe = 0 }
  /^Tag:/ { tag = $2 }
  /^Check:/ { check = $2 }
  /^Name-Spaced: yes/ { spaced = 1 }
  /^Severity: (error|warning)$/ { severe = 1 }
  END { emit() }' {} + 2>/dev/null | paste -sd, || true)"
if ! lintian --fail-on error,warning ${lintian_tags:+--tags "$lintian_tags"} "$deb" >"$work/lintian" 2>&1 ||
  grep -q '^[EW]: ' "$work/lintian"; then
  fail "lintian finds errors or warnings in $(basename "$deb"):"$'\n'"$(grep -v '^running with root' "$work/lintian")"
fi
# Unpacked by dpkg into a root of its own (its database there: dpkg -L answers from it), the
# program finds its libraries and resources beside it. Unpacked only: configuring would run the
# package's scripts, which belong to a real system.
mkdir -p "$work/root/var/lib/dpkg/info" "$work/root/var/lib/dpkg/updates" "$work/root/var/lib/dpkg/triggers"
touch "$work/root/var/lib/dpkg/status" "$work/root/var/lib/dpkg/available"
dpkg --root="$work/root" --force-depends --force-not-root --unpack "$deb" >"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log" >&2; exit 1; }
contents="$(dpkg --root="$work/root" -L corvelane-forge)"
for path in /usr/bin/corvelane-forge /usr/lib/corvelane/libVeriloxQuali.so.2 /usr/lib/corvelane/libcorvelane-ffmpeg.so \
  /usr/lib/corvelane/libcorvelane-pictures.so /usr/lib/corvelane/libcorvelane-pdf.so \
  /usr/lib/corvelane/libcorvelane-web-signin.so /usr/share/corvelane/strings/en \
  /usr/share/applications/corvelane-forge.desktop /usr/share/metainfo/com.corvelane.Forge.metainfo.xml \
  /usr/share/icons/hicolor/256x256/apps/corvelane-forge.png \
  /usr/share/man/man1/corvelane-forge.1.gz /usr/share/doc/corvelane-forge/copyright \
  /usr/share/doc/corvelane-forge/LICENSE /usr/share/doc/corvelane-forge/LICENSE-OFL-1.1 \
  /usr/share/doc/corvelane-forge/CREDITS /usr/share/doc/corvelane-forge/changelog.gz \
  /usr/share/doc/corvelane-forge/README.md.gz; do
  grep -qxF "$path" <<<"$contents" || fail "dpkg -L lists no $path in the package"
done
# What software centres read, as they read it: no network, the launcher it names beside it.
appstreamcli validate --no-net --explain "$work/root/usr/share/metainfo/com.corvelane.Forge.metainfo.xml" >"$work/appstream" 2>&1 ||
  fail "appstreamcli finds faults in the package's metainfo:"$'\n'"$(cat "$work/appstream")"
desktop-file-validate "$work/root/usr/share/applications/corvelane-forge.desktop" >"$work/desktop" 2>&1 && [ ! -s "$work/desktop" ] ||
  fail "desktop-file-validate finds faults in the package's desktop entry:"$'\n'"$(cat "$work/desktop")"
grep -q '^Keywords=' "$work/root/usr/share/applications/corvelane-forge.desktop" || fail "the desktop entry has no Keywords"
groff -man -Tascii -P-cbou <(gzip -dc "$work/root/usr/share/man/man1/corvelane-forge.1.gz") 2>/dev/null >"$work/manual" || true
for section in SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT "EXIT STATUS" FILES "REPORTING BUGS" "SEE ALSO"; do
  grep -qx "$section" "$work/manual" || fail "the manual page has no $section section"
done
gzip -t "$work/root/usr/share/man/man1/corvelane-forge.1.gz" 2>/dev/null || fail "the package's manual page is not gzip-compressed"
# The README a user of the package reads is the installed program's, whole, and the manual
# points at it. It stands alone: every link in it opens a file of the package (a relative one
# beside it, an absolute one at its place), and no line runs a script of the checkout.
doc="$work/root/usr/share/doc/corvelane-forge"
gzip -dc "$doc/README.md.gz" >"$work/readme" 2>/dev/null || fail "the package's README.md.gz does not decompress"
cmp -s "$work/readme" "$(dirname "$0")/../docs/installed/README.md" ||
  fail "the package's README.md.gz is not docs/installed/README.md of the checkout"
grep -qF /usr/share/doc/corvelane-forge/README.md.gz "$work/manual" || fail "the manual page does not name the package's README"
links="$(grep -o '](\([^)]*\))' "$work/readme" | sed 's/^](//; s/)$//' || true)"
[ -n "$links" ] || fail "the package's README links to nothing (not even its licences)"
while IFS= read -r link; do
  [ -n "$link" ] || continue
  case "$link" in
    *://* | mailto:*) fail "the package's README links outside the package: $link"; continue ;;
    /*) target="$work/root$link" ;;
    *) target="$doc/${link%%#*}" ;;
  esac
  [ -f "$target" ] || fail "the package's README links to $link, which the package does not hold"
done <<<"$links"
if grep -nE '(^|[ `(])\.?/?scripts/' "$work/readme" >"$work/scripts-lines"; then
  fail "the package's README runs scripts of the checkout, which the package has not:"$'\n'"$(cat "$work/scripts-lines")"
fi
"$(dirname "$0")/check-licences-shipped.sh" "$work/root/usr/share/doc/corvelane-forge" >/dev/null || failed=1
version="$("$work/root/usr/bin/corvelane-forge" --version 2>&1)" || fail "the unpacked program does not start: $version"
case "$version" in "corvelane-forge "[0-9]*) ;; *) fail "the unpacked program answered --version with: $version" ;; esac
if ldd "$work/root/usr/bin/corvelane-forge" | grep -q 'not found'; then
  fail "the unpacked program misses libraries: $(ldd "$work/root/usr/bin/corvelane-forge" | grep 'not found')"
fi
[ "$failed" = 0 ] && echo "$(basename "$deb"): $(wc -l <<<"$depends") dependencies, $(wc -l <<<"$contents") entries; $version starts from it"
exit "$failed"
