#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The README's uninstall line removes exactly what its install line put in /usr/local, whatever
# ran in between: the install line run into a root of the check's own (its usr/local), then an
# install of the build elsewhere (CMake writes its install manifest again, as the making of the
# Debian package does) and the Debian package unpacked by dpkg into the same root, then the
# README's uninstall line. Afterwards no installed file is left under usr/local, nor a folder
# the install made (the desktop's MIME cache, which desktop-file-utils writes beside a desktop
# entry, included), nothing of the later install is gone, and every file of the package is
# there as dpkg installed it (dpkg -V).
# The package is the one scripts/make-debian-package.sh made into PACKAGE_FOLDER (the tests'
# shared one), or one this check makes itself when no folder is given.
# The build's own manifests are put back as they were.
# Usage: check-uninstall.sh SOURCE BUILD [PACKAGE_FOLDER]
set -euo pipefail
source="$(cd "$1" && pwd)"
build="$(cd "$2" && pwd)"
work="$(mktemp -d)"
# shellcheck source=scripts/install-manifests.sh
. "$source/scripts/install-manifests.sh"
keep_manifests "$build" "$work/kept"
restore() {
  put_back_manifests "$build" "$work/kept"
  rm -rf "$work"
}
trap restore EXIT

# The README's lines, as written there (the build folder is the README's build/).
install_line="$(grep -m1 -E '^    cmake --install build' "$source/README.md" | sed 's/^ *//; s/ *# as root$//')"
uninstall_line="$(grep -m1 -E '^    \./scripts/uninstall\.sh' "$source/README.md" | sed 's/^ *//; s/ *# as root$//')"
[ -n "$install_line" ] && [ -n "$uninstall_line" ] || { echo "the README has no install or no uninstall line" >&2; exit 1; }
# Run where build/ is this build: a folder of the check's own whose build/ is a link to it.
mkdir "$work/checkout"
ln -s "$build" "$work/checkout/build"
ln -s "$source/scripts" "$work/checkout/scripts"
root="$work/root"
# The folders Debian makes below /usr/local whatever is installed: they stay.
standard="bin etc games include lib man sbin share src share/man"
for folder in $standard; do mkdir -p "$root/usr/local/$folder"; done
# Into the check's root by the prefix, not DESTDIR: the manifest then names the files where
# they are, and the uninstall line reaches nothing outside that root.
case "$install_line" in
  "cmake --install build "*) ;;
  *) echo "the install line does not begin with cmake --install build: $install_line" >&2; exit 1 ;;
esac
install_line="cmake --install build --prefix $(printf %q "$root/usr/local")${install_line#cmake --install build}"
(cd "$work/checkout" && bash -c "$install_line") >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; echo "the install line failed: $install_line" >&2; exit 1; }
installed="$(find "$root/usr/local" -type f | wc -l)"
[ "$installed" -gt 0 ] || { echo "the install line put nothing under usr/local" >&2; exit 1; }
# What desktop-file-utils' trigger does once any package with a desktop entry is installed.
update-desktop-database "$root/usr/local/share/applications"
[ -s "$root/usr/local/share/applications/mimeinfo.cache" ] || { echo "update-desktop-database wrote no cache" >&2; exit 1; }

# Another install of the same build since, into a prefix outside the root: the manifest CMake
# writes now names its files, not the README's install's.
cmake --install "$build" --prefix "$work/later" >"$work/later.log" 2>&1 || { cat "$work/later.log" >&2; exit 1; }
later="$(cd "$work/later" && find . -type f | sort)"
if [ -n "${3:-}" ]; then
  deb="$(find "$3" -maxdepth 1 -name 'corvelane-forge_*.deb' -print -quit 2>/dev/null || true)"
  [ -n "$deb" ] || { echo "no corvelane-forge_*.deb in $3: scripts/make-debian-package.sh makes it" >&2; exit 1; }
else
  deb="$("$source/scripts/make-debian-package.sh" "$build" "$work/out")"
fi
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
dpkg --root="$root" --force-depends --force-not-root --force-script-chrootless --unpack "$deb" >"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log" >&2; exit 1; }

(cd "$work/checkout" && bash -c "$uninstall_line") >"$work/uninstall.log" 2>&1 ||
  { cat "$work/uninstall.log" >&2; echo "the uninstall line failed: $uninstall_line" >&2; exit 1; }
failed=0
left="$(find "$root/usr/local" -type f)"
[ -z "$left" ] || { echo "the uninstall line left $(wc -l <<<"$left") installed files, such as $(head -n 1 <<<"$left")" >&2; failed=1; }
folders="$(cd "$root/usr/local" && find . -mindepth 1 -type d | sed 's|^\./||' | sort)"
standard_sorted="$(tr ' ' '\n' <<<"$standard" | sort)"
[ "$folders" = "$standard_sorted" ] ||
  { echo "the uninstall line left folders the install made:"$'\n'"$(comm -23 <(echo "$folders") <(echo "$standard_sorted"))" >&2; failed=1; }
[ "$(cd "$work/later" && find . -type f | sort)" = "$later" ] ||
  { echo "the uninstall line removed files of the install made after it, in $work/later" >&2; failed=1; }
changed="$(dpkg --root="$root" -V corvelane-forge 2>&1)" || true
[ -z "$changed" ] || { echo "the uninstall line changed the package's files:"$'\n'"$changed" >&2; failed=1; }
[ "$failed" = 0 ] && echo "the uninstall line removed the $installed files installed under /usr/local and the folders it made; the package's files are whole"
exit "$failed"
