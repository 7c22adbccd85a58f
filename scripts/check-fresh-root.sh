#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the README as a newcomer on a truly fresh Debian 12 root: a root made by
# `mmdebstrap --variant=apt bookworm` (nothing but apt and the essential packages), entered with
# chroot as root. There it runs the README's "Getting it" lines (with this checkout as the
# repository), then scripts/check-readme-commands.sh: the run command, every user line after
# it with only what the run command installed, the Debian package installed with apt, and last
# the test command at a terminal. Its output ends with the test command's summary; the log and
# the times are kept in the work folder it names.
#
# Run by hand as root (it mounts /proc, /sys, /dev and /run inside the root; /tmp stays on the
# root's file system, as Debian 12 keeps it); it downloads
# about 600 packages and builds from nothing, so it takes most of an hour on three cores and is
# not part of the test command.
# Usage: check-fresh-root.sh [REV]      JOBS=n build jobs (default 3); KEEP=1 keeps the root;
#   ROOT=FOLDER runs again in a root kept before (what it installed stays: quicker, not fresh)
set -euo pipefail
source_root="$(cd "$(dirname "$0")/.." && pwd)"
rev="$(git -C "$source_root" rev-parse "${1:-HEAD}")"
jobs="${JOBS:-3}"
[ "$(id -u)" = 0 ] || { echo "run it as root: it makes and enters a Debian root" >&2; exit 1; }
command -v mmdebstrap >/dev/null || { apt-get update -qq && apt-get install -y -qq mmdebstrap; }
if [ -n "${ROOT:-}" ]; then
  root="$(cd "$ROOT" && pwd)"
  work="$(dirname "$root")"
  KEEP=1
  rm -rf "$work/source" "$root/root/corvelane-forge"
else
  work="$(mktemp -d /var/tmp/fresh-root.XXXXXX)"
  root="$work/root"
fi
mounted=()
cleanup() {
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[$i]}" 2>/dev/null || true; done
  if [ "${KEEP:-0}" = 1 ]; then echo "kept: $work"; else rm -rf "$root" "$work/source"; fi
}
trap cleanup EXIT
mount_in() {
  mkdir -p "$root/$2"
  mount "${@:3}" "$1" "$root/$2"
  mounted+=("$root/$2")
}

if [ -z "${ROOT:-}" ]; then
  echo "== mmdebstrap --variant=apt bookworm $root"
  mmdebstrap --variant=apt bookworm "$root" >"$work/mmdebstrap.log" 2>&1 || { tail -n 30 "$work/mmdebstrap.log" >&2; exit 1; }
fi
cp /etc/resolv.conf "$root/etc/resolv.conf"
git clone -q --no-hardlinks "$source_root" "$work/source"
git -C "$work/source" checkout -q "$rev"
# The root is a mount of its own, as a machine's root is: namespaces the tests make can then
# mark it private.
mount --bind "$root" "$root"
mounted+=("$root")
mount_in proc proc -t proc
mount_in sysfs sys -t sysfs
mount_in /dev dev --rbind
mount_in devpts dev/pts -t devpts
mount_in tmpfs dev/shm -t tmpfs
mount_in tmpfs run -t tmpfs
mount_in "$work/source" mnt/source --bind -o ro

cat >"$root/root/newcomer.sh" <<SCRIPT
set -euo pipefail
cd /root
echo "== the README's \"Getting it\" lines, this checkout as the repository"
apt-get update && apt-get install -y git
git clone /mnt/source corvelane-forge
cd corvelane-forge
# The check's own tools, which no README line uses: sox makes the files the README plays, and
# dbus gives the lines that drive a running copy the session bus a desktop has.
apt-get install -y --no-install-recommends sox dbus >/dev/null
start=\$(date +%s)
FRESH_ROOT=1 JOBS=$jobs scripts/check-readme-commands.sh
echo "== every README command worked in \$(( (\$(date +%s) - start) / 60 )) minutes at JOBS=$jobs"
SCRIPT
echo "== the README in the fresh root (its log: $work/newcomer.log)"
status=0
chroot "$root" /usr/bin/env -i HOME=/root TERM=xterm LANG=C.UTF-8 \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin bash /root/newcomer.sh 2>&1 |
  tee "$work/newcomer.log" || status=$?
exit "$status"
