#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the Debian package of a build (cpack -G DEB, as a release makes it, but for gzip's level)
# into OUT, emptied first, and prints its path. The package checks read the one package this
# makes: making it is most of their cost (dpkg-shlibdeps and its dpkg-query calls, the
# stripping and dpkg-deb's compression), and every one of them would make the same package
# again. cpack writes CMake's install manifest in the build folder as an install does; the
# build's own manifests are put back as they were.
# Usage: make-debian-package.sh BUILD OUT
set -euo pipefail
build="$(cd "$1" && pwd)"
out="$2"
rm -rf "$out"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
# shellcheck source=scripts/install-manifests.sh
. "$(dirname "$0")/install-manifests.sh"
keep_manifests "$build" "$out/kept"
restore() {
  put_back_manifests "$build" "$out/kept"
  rm -rf "$out/kept" "$out/_CPack_Packages"
}
trap restore EXIT
# gzip's fastest level: the same files in the same gzip members, a package whose size no check
# reads (a release's is made at 6, cmake/debian/finish-package.cmake).
(cd "$build" && cpack -G DEB -B "$out" -D CORVELANE_PACKAGE_GZIP_LEVEL=1 >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log" >&2; exit 1; }
deb="$(find "$out" -maxdepth 1 -name 'corvelane-forge_*.deb' -print -quit)"
[ -n "$deb" ] || { echo "cpack made no corvelane-forge_*.deb" >&2; cat "$out/cpack.log" >&2; exit 1; }
echo "$deb"
